// The only translation unit of the server that includes Beast: it compiles slowly, so every
// other file sees the NetworkServer interface alone.
#include "server/net/NetworkServer.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "engine/Log.h"
#include "wire/Codec.h"
#include "wire/Limits.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;

namespace {

constexpr std::string_view LOG = "rooms";
constexpr std::string_view HTTP_LOG = "http";
// A peer whose unsent frames pass this is reading too slowly to keep up with its room.
constexpr std::size_t MAX_PENDING_BYTES = 8 * 1024 * 1024;
constexpr auto HTTP_TIMEOUT = std::chrono::seconds(30);
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(10);
constexpr auto ADVANCE_INTERVAL = std::chrono::milliseconds(250);

std::string EndpointText(const tcp::endpoint& endpoint) {
    const auto address = endpoint.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

}  // namespace

struct NetworkServer::Impl {
    explicit Impl(NetworkServerOptions opts) : options(std::move(opts)), service(options.rooms), ioc(options.threads) {}

    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

    NetworkServerOptions options;
    // Declared before the I/O context so that the context, and with it every connection, goes first.
    mutable std::mutex serviceMutex;
    RoomService service;
    std::map<std::pair<std::string, std::string>, HttpHandler> routes;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> httpRequests{0};
    std::atomic<std::uint64_t> webSocketsAccepted{0};
    std::atomic<std::uint64_t> slowPeersDropped{0};
    std::atomic<int> livePeers{0};
    std::atomic<bool> stopping{false};
    std::string boundAddress;
    std::uint16_t boundPort = 0;
    bool started = false;
    bool stopped = false;

    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::vector<std::thread> threads;
};

namespace {

using Impl = NetworkServer::Impl;
// Every connection lives on a strand; naming its type (rather than Asio's type-erased
// executor) keeps the per-message dispatch cheap.
using Strand = asio::strand<asio::io_context::executor_type>;
using Stream = beast::basic_stream<tcp, Strand>;
using WebSocket = websocket::stream<Stream>;

class WebSocketPeer;

// Peers that the service queued frames for while this thread held the service lock. They are
// written after the lock is released, so that no thread makes socket calls while it holds the
// lock every other thread waits on.
thread_local std::vector<std::shared_ptr<WebSocketPeer>> peersToFlush;

void FlushQueuedPeers();

// Runs `work` on the service under its lock, then writes out what it queued.
template <typename Work>
void WithService(Impl& server, Work&& work) {
    {
        std::lock_guard lock(server.serviceMutex);
        work(server.service);
    }
    FlushQueuedPeers();
}

// One room-service peer over WebSocket. Beast does the handshake, the reading and the closing
// handshake; the frames the service sends are written by this class itself. Each is a
// complete binary WebSocket frame (server frames carry no mask), so a frame queued for five
// peers is encoded once and each peer adds only its two to ten header bytes. Whatever is
// queued goes out in one non-blocking send on the connection's strand (where Beast also
// closes the socket, so the descriptor is never stale), sparing the completion handlers of an
// asynchronous write; only when the socket's buffer is full does the peer wait for it to drain.
//
// Beast would write a pong or a close frame of its own while reading if the peer sent a ping
// or a close; our client sends neither until it closes, and a frame cut by such a write only
// spoils that one connection.
class WebSocketPeer final : public PeerLink, public std::enable_shared_from_this<WebSocketPeer> {
public:
    WebSocketPeer(WebSocket ws, Impl& server, std::string remote)
        : ws_(std::move(ws)), server_(server), remote_(std::move(remote)) {}

    awaitable<void> Run(http::request<http::string_body> request) {
        auto self = shared_from_this();
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = HANDSHAKE_TIMEOUT;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, "poker-server"); }));
        ws_.read_message_max(wire::MAX_CLIENT_FRAME_BYTES);
        ws_.auto_fragment(false);
        ws_.binary(true);

        beast::error_code ec;
        co_await ws_.async_accept(request, redirect_error(use_awaitable, ec));
        if (ec) {
            engine::Log::Debug(LOG, "WebSocket handshake with " + remote_ + " failed: " + ec.message());
            co_return;
        }
        ++server_.webSocketsAccepted;
        ++server_.livePeers;
        WithService(server_, [&](RoomService& service) {
            id_ = service.Connect(self, remote_, server_.Now(), AddressKeyOf(remote_));
        });
        // The coroutine ends here; the read chain keeps the connection alive from now on.
        asio::dispatch(ws_.get_executor(), [self] { self->Read(); });
    }

    // Called with the service lock held: only queues.
    void Send(std::shared_ptr<const std::string> frame) override {
        std::lock_guard lock(mutex_);
        if (ended_ || closeRequested_ || overflow_) return;
        Outgoing out;
        out.headerSize = FrameHeader(frame->size(), out.header);
        pendingBytes_ += frame->size();
        out.payload = std::move(frame);
        queue_.push_back(std::move(out));
        if (pendingBytes_ > MAX_PENDING_BYTES) overflow_ = true;
        ScheduleFlush();
    }

    void Close() override {
        std::lock_guard lock(mutex_);
        closeRequested_ = true;
        ScheduleFlush();
    }

    // Called after the service lock is released: has the queue written on the strand.
    void Flush() {
        if (ws_.get_executor().running_in_this_thread()) return WriteNow();
        asio::post(ws_.get_executor(), [self = shared_from_this()] { self->WriteNow(); });
    }

private:
    struct Outgoing {
        std::shared_ptr<const std::string> payload;
        std::array<unsigned char, 10> header{};
        std::uint8_t headerSize = 0;
        std::size_t written = 0;  // of header and payload together
    };

    static std::uint8_t FrameHeader(std::size_t size, std::array<unsigned char, 10>& header) {
        header[0] = 0x82;  // final frame, binary
        if (size < 126) {
            header[1] = static_cast<unsigned char>(size);
            return 2;
        }
        if (size <= 0xFFFF) {
            header[1] = 126;
            header[2] = static_cast<unsigned char>(size >> 8);
            header[3] = static_cast<unsigned char>(size);
            return 4;
        }
        header[1] = 127;
        for (int i = 0; i < 8; ++i) header[2 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(size) >> (56 - 8 * i));
        return 10;
    }

    // Called with mutex_ held.
    void ScheduleFlush() {
        if (flushScheduled_) return;
        flushScheduled_ = true;
        peersToFlush.push_back(shared_from_this());
    }

    // Runs on the strand: writes what is queued, as far as the socket takes it without blocking.
    void WriteNow() {
        auto& socket = beast::get_lowest_layer(ws_).socket();
        bool overflow = false;
        bool close = false;
        {
            std::lock_guard lock(mutex_);
            flushScheduled_ = false;
            if (ended_ || !socket.is_open()) {
                queue_.clear();
                return;
            }
            if (waitingToWrite_) return;
            overflow = overflow_ && !overflowHandled_;
            if (overflow) {
                overflowHandled_ = true;
                queue_.clear();
            } else if (!WriteQueued(socket.native_handle())) {
                return;
            }
            close = !overflow && closeRequested_ && queue_.empty() && !closeStarted_;
            if (close) closeStarted_ = true;
        }
        if (overflow) {
            ++server_.slowPeersDropped;
            engine::Log::Warning(LOG, "closing the connection of " + remote_ + ": it reads too slowly (over " +
                                          std::to_string(MAX_PENDING_BYTES / (1024 * 1024)) +
                                          " MiB waiting to be sent)");
            WithService(server_, [&](RoomService& service) { service.Disconnect(id_, server_.Now()); });
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        if (close) ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }

    // On the strand with mutex_ held. Returns false when the socket is full (a wait for it is
    // under way) or broken.
    bool WriteQueued(int fd) {
        while (!queue_.empty()) {
            constexpr std::size_t MAX_FRAMES = 32;
            iovec parts[2 * MAX_FRAMES];
            std::size_t count = 0;
            for (std::size_t i = 0; i < queue_.size() && i < MAX_FRAMES; ++i) {
                const auto& out = queue_[i];
                const std::size_t total = out.headerSize + out.payload->size();
                std::size_t offset = out.written;
                if (offset < out.headerSize) {
                    parts[count++] = iovec{const_cast<unsigned char*>(out.header.data()) + offset, out.headerSize - offset};
                    offset = out.headerSize;
                }
                if (offset < total) {
                    parts[count++] = iovec{const_cast<char*>(out.payload->data()) + (offset - out.headerSize), total - offset};
                }
            }
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = count;
            const auto sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    WaitUntilWritable();
                    return false;
                }
                // The reader sees the broken connection and ends the peer.
                queue_.clear();
                return false;
            }
            auto left = static_cast<std::size_t>(sent);
            while (left > 0 && !queue_.empty()) {
                auto& out = queue_.front();
                const std::size_t remaining = out.headerSize + out.payload->size() - out.written;
                if (left >= remaining) {
                    left -= remaining;
                    pendingBytes_ -= std::min(pendingBytes_, out.payload->size());
                    queue_.pop_front();
                } else {
                    out.written += left;
                    left = 0;
                }
            }
        }
        return true;
    }

    // On the strand with mutex_ held.
    void WaitUntilWritable() {
        waitingToWrite_ = true;
        beast::get_lowest_layer(ws_).socket().async_wait(
            tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
                {
                    std::lock_guard lock(self->mutex_);
                    self->waitingToWrite_ = false;
                    if (ec) return;
                }
                self->WriteNow();
            });
    }

    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) return Ended(ec);
        if (!ws_.got_binary()) {
            WithService(server_, [&](RoomService& service) {
                service.Refuse(id_, "a text frame (the room protocol is binary)", server_.Now());
            });
            return Ended(ec);
        }
        const auto data = buffer_.cdata();
        auto messages = wire::DecodeClientFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
        buffer_.consume(buffer_.size());
        WithService(server_,
                    [&](RoomService& service) { service.ReceiveDecoded(id_, std::move(messages), server_.Now()); });
        Read();
    }

    void Ended(beast::error_code ec) {
        WithService(server_, [&](RoomService& service) {
            if (ec == websocket::error::message_too_big) {
                service.Refuse(id_, "a frame over " + std::to_string(wire::MAX_CLIENT_FRAME_BYTES) + " bytes",
                               server_.Now());
            }
            // Nothing happens here if the service closed this peer itself.
            service.Disconnect(id_, server_.Now());
        });
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            queue_.clear();
        }
        --server_.livePeers;
    }

    WebSocket ws_;
    Impl& server_;
    std::string remote_;
    PeerId id_ = 0;
    beast::flat_buffer buffer_;

    std::mutex mutex_;
    std::deque<Outgoing> queue_;
    std::size_t pendingBytes_ = 0;
    bool flushScheduled_ = false;
    bool waitingToWrite_ = false;
    bool closeRequested_ = false;
    bool closeStarted_ = false;
    bool overflow_ = false;
    bool overflowHandled_ = false;
    bool ended_ = false;
};

void FlushQueuedPeers() {
    // Flushing can queue more (a dropped slow peer leaves its room), so run until nothing is left.
    while (!peersToFlush.empty()) {
        auto peers = std::move(peersToFlush);
        peersToFlush.clear();
        for (auto& peer : peers) peer->Flush();
    }
}

HttpResponse Serve(Impl& server, const HttpRequest& request) {
    const auto route = server.routes.find({request.method, request.path});
    if (route == server.routes.end()) {
        for (const auto& [key, handler] : server.routes) {
            if (key.second == request.path) return HttpResponse{405, "text/plain; charset=utf-8", "method not allowed\n"};
        }
        return HttpResponse{404, "text/plain; charset=utf-8", "not found\n"};
    }
    try {
        return route->second(request);
    } catch (const std::exception& error) {
        engine::Log::Error(HTTP_LOG, request.method + " " + request.path + " failed: " + error.what());
        return HttpResponse{500, "text/plain; charset=utf-8", "internal error\n"};
    }
}

awaitable<void> Session(Impl& server, Stream::socket_type socket) {
    beast::error_code ec;
    const auto remoteEndpoint = socket.remote_endpoint(ec);
    const std::string remote = ec ? std::string("unknown peer") : EndpointText(remoteEndpoint);
    Stream stream(std::move(socket));
    beast::flat_buffer buffer;
    while (!server.stopping) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(8 * 1024);
        parser.body_limit(server.options.maxHttpBodyBytes);
        stream.expires_after(HTTP_TIMEOUT);
        co_await http::async_read(stream, buffer, parser, redirect_error(use_awaitable, ec));
        if (ec) {
            if (ec == http::error::body_limit || ec == http::error::header_limit) {
                engine::Log::Info(HTTP_LOG, "refused a request from " + remote + ": " + ec.message());
                http::response<http::string_body> refusal{http::status::payload_too_large, 11};
                refusal.set(http::field::server, "poker-server");
                refusal.body() = "request too large\n";
                refusal.keep_alive(false);
                refusal.prepare_payload();
                co_await http::async_write(stream, refusal, redirect_error(use_awaitable, ec));
            }
            break;
        }
        auto request = parser.release();
        const std::string target(request.target());
        const auto question = target.find('?');
        const std::string path = target.substr(0, question);

        if (websocket::is_upgrade(request) && path == server.options.roomPath) {
            stream.expires_never();
            auto peer = std::make_shared<WebSocketPeer>(WebSocket(std::move(stream)), server, remote);
            co_await peer->Run(std::move(request));
            co_return;
        }

        ++server.httpRequests;
        HttpRequest incoming;
        incoming.method = std::string(request.method_string());
        incoming.path = path;
        if (question != std::string::npos) incoming.query = target.substr(question + 1);
        for (const auto& field : request) {
            std::string name(field.name_string());
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            incoming.headers[name] = std::string(field.value());
        }
        incoming.body = std::move(request.body());
        incoming.remote = remote;
        const auto answer = Serve(server, incoming);

        http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
        response.set(http::field::server, "poker-server");
        response.set(http::field::content_type, answer.contentType);
        response.keep_alive(request.keep_alive());
        response.body() = answer.body;
        response.prepare_payload();
        co_await http::async_write(stream, response, redirect_error(use_awaitable, ec));
        if (ec || !response.keep_alive()) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

awaitable<void> Listen(Impl& server) {
    while (true) {
        Stream::socket_type socket(asio::make_strand(server.ioc));
        beast::error_code ec;
        co_await server.acceptor.async_accept(socket, redirect_error(use_awaitable, ec));
        if (ec) {
            if (ec == asio::error::operation_aborted || !server.acceptor.is_open()) co_return;
            // Out of file descriptors, most likely: wait a little rather than spin.
            engine::Log::Warning(LOG, "accepting a connection failed: " + ec.message());
            asio::steady_timer pause(server.ioc, std::chrono::milliseconds(100));
            co_await pause.async_wait(redirect_error(use_awaitable, ec));
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto executor = socket.get_executor();
        asio::co_spawn(executor, Session(server, std::move(socket)), asio::detached);
    }
}

awaitable<void> AdvanceService(Impl& server) {
    asio::steady_timer timer(server.ioc);
    beast::error_code ec;
    while (!server.stopping) {
        timer.expires_after(ADVANCE_INTERVAL);
        co_await timer.async_wait(redirect_error(use_awaitable, ec));
        WithService(server, [&](RoomService& service) { service.Advance(server.Now()); });
    }
}

}  // namespace

NetworkServer::NetworkServer(NetworkServerOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}

NetworkServer::~NetworkServer() { Stop(); }

void NetworkServer::Route(std::string method, std::string path, HttpHandler handler) {
    impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

engine::Status NetworkServer::Start() {
    auto& server = *impl_;
    if (server.started) return engine::Fail("the server has already started");
    const std::string wanted = server.options.host + ":" + std::to_string(server.options.port);
    beast::error_code ec;
    tcp::resolver resolver(server.ioc);
    const auto endpoints =
        resolver.resolve(server.options.host, std::to_string(server.options.port), tcp::resolver::passive, ec);
    if (ec || endpoints.empty()) return engine::Fail("cannot resolve " + wanted + ": " + ec.message());
    const tcp::endpoint endpoint = *endpoints.begin();
    server.acceptor.open(endpoint.protocol(), ec);
    if (!ec) server.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) server.acceptor.bind(endpoint, ec);
    if (!ec) server.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return engine::Fail("cannot listen on " + wanted + ": " + ec.message());
    const auto local = server.acceptor.local_endpoint(ec);
    server.boundPort = local.port();
    server.boundAddress = EndpointText(local);
    server.started = true;

    asio::co_spawn(server.ioc, Listen(server), asio::detached);
    asio::co_spawn(server.ioc, AdvanceService(server), asio::detached);
    const int threads = std::max(1, server.options.threads);
    for (int i = 0; i < threads; ++i) server.threads.emplace_back([&server] { server.ioc.run(); });
    return engine::Ok{};
}

std::string NetworkServer::Address() const { return impl_->boundAddress; }

std::uint16_t NetworkServer::Port() const { return impl_->boundPort; }

void NetworkServer::Stop() {
    auto& server = *impl_;
    if (!server.started || server.stopped) return;
    server.stopped = true;
    server.stopping = true;
    asio::post(server.ioc, [&server] {
        beast::error_code ec;
        server.acceptor.close(ec);
    });
    WithService(server, [](RoomService& service) { service.Shutdown(); });
    // Give the peers a moment to receive the news and close in order.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (server.livePeers > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.ioc.stop();
    for (auto& thread : server.threads) thread.join();
    server.threads.clear();
}

RoomServiceMetrics NetworkServer::RoomMetrics() const {
    std::lock_guard lock(impl_->serviceMutex);
    return impl_->service.Metrics();
}

NetworkServerMetrics NetworkServer::Metrics() const {
    return NetworkServerMetrics{impl_->httpRequests, impl_->webSocketsAccepted, impl_->slowPeersDropped};
}

}  // namespace server
