// The only translation unit of the server that includes Beast: it compiles slowly, so every
// other file sees the NetworkServer interface alone.
#include "server/net/NetworkServer.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "engine/Log.h"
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
using WebSocket = websocket::stream<beast::tcp_stream>;

// One room-service peer over WebSocket. The reader hands each frame to the service under the
// service lock; the service's answers are queued by Send (from whichever thread holds that
// lock) and written by the writer, both coroutines on the connection's strand.
class WebSocketPeer final : public PeerLink, public std::enable_shared_from_this<WebSocketPeer> {
public:
    WebSocketPeer(WebSocket ws, Impl& server, std::string remote)
        : ws_(std::move(ws)), wake_(ws_.get_executor()), server_(server), remote_(std::move(remote)) {}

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
        {
            std::lock_guard lock(server_.serviceMutex);
            id_ = server_.service.Connect(self, remote_, server_.Now());
        }
        asio::co_spawn(ws_.get_executor(), Writer(), asio::detached);

        beast::flat_buffer buffer;
        while (true) {
            co_await ws_.async_read(buffer, redirect_error(use_awaitable, ec));
            if (ec) break;
            std::lock_guard lock(server_.serviceMutex);
            if (!ws_.got_binary()) {
                server_.service.Refuse(id_, "a text frame (the room protocol is binary)", server_.Now());
                break;
            }
            const auto data = buffer.cdata();
            server_.service.Receive(id_, std::string_view(static_cast<const char*>(data.data()), data.size()),
                                    server_.Now());
            buffer.consume(buffer.size());
        }
        {
            std::lock_guard lock(server_.serviceMutex);
            if (ec == websocket::error::message_too_big) {
                server_.service.Refuse(id_, "a frame over " + std::to_string(wire::MAX_CLIENT_FRAME_BYTES) + " bytes",
                                       server_.Now());
            }
            // Nothing happens here if the service closed this peer itself.
            server_.service.Disconnect(id_, server_.Now());
        }
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            PostWake();
        }
        --server_.livePeers;
    }

    void Send(std::shared_ptr<const std::string> frame) override {
        std::lock_guard lock(mutex_);
        if (ended_ || closeRequested_ || overflow_) return;
        pendingBytes_ += frame->size();
        pending_.push_back(std::move(frame));
        if (pendingBytes_ > MAX_PENDING_BYTES) overflow_ = true;
        PostWake();
    }

    void Close() override {
        std::lock_guard lock(mutex_);
        closeRequested_ = true;
        PostWake();
    }

private:
    // Called with mutex_ held. One wake-up in flight is enough: the writer takes everything
    // queued each time it runs.
    void PostWake() {
        if (wakePosted_) return;
        wakePosted_ = true;
        asio::post(ws_.get_executor(), [self = shared_from_this()] { self->wake_.cancel(); });
    }

    awaitable<void> Writer() {
        auto self = shared_from_this();
        beast::error_code ec;
        while (true) {
            std::vector<std::shared_ptr<const std::string>> batch;
            bool close = false;
            bool overflow = false;
            {
                std::lock_guard lock(mutex_);
                if (ended_) co_return;
                batch.swap(pending_);
                pendingBytes_ = 0;
                close = closeRequested_;
                overflow = overflow_;
                wakePosted_ = false;
            }
            if (overflow) {
                ++server_.slowPeersDropped;
                engine::Log::Warning(LOG, "closing the connection of " + remote_ + ": it reads too slowly (over " +
                                              std::to_string(MAX_PENDING_BYTES / (1024 * 1024)) +
                                              " MiB waiting to be sent)");
                {
                    std::lock_guard lock(server_.serviceMutex);
                    server_.service.Disconnect(id_, server_.Now());
                }
                beast::get_lowest_layer(ws_).close();
                co_return;
            }
            // Queued frames go out together, as few WebSocket messages as the batch limit allows.
            std::size_t next = 0;
            while (next < batch.size()) {
                std::vector<asio::const_buffer> buffers;
                std::size_t bytes = 0;
                do {
                    buffers.push_back(asio::buffer(*batch[next]));
                    bytes += batch[next]->size();
                    ++next;
                } while (next < batch.size() && bytes + batch[next]->size() <= wire::SERVER_BATCH_BYTES);
                co_await ws_.async_write(buffers, redirect_error(use_awaitable, ec));
                if (ec) co_return;
            }
            if (!batch.empty()) continue;
            if (close) {
                co_await ws_.async_close(websocket::close_code::normal, redirect_error(use_awaitable, ec));
                co_return;
            }
            wake_.expires_at(asio::steady_timer::time_point::max());
            co_await wake_.async_wait(redirect_error(use_awaitable, ec));
        }
    }

    WebSocket ws_;
    asio::steady_timer wake_;
    Impl& server_;
    std::string remote_;
    PeerId id_ = 0;

    std::mutex mutex_;
    std::vector<std::shared_ptr<const std::string>> pending_;
    std::size_t pendingBytes_ = 0;
    bool wakePosted_ = false;
    bool closeRequested_ = false;
    bool overflow_ = false;
    bool ended_ = false;
};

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

awaitable<void> Session(Impl& server, tcp::socket socket) {
    beast::error_code ec;
    const auto remoteEndpoint = socket.remote_endpoint(ec);
    const std::string remote = ec ? std::string("unknown peer") : EndpointText(remoteEndpoint);
    beast::tcp_stream stream(std::move(socket));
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
        tcp::socket socket(asio::make_strand(server.ioc));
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
        std::lock_guard lock(server.serviceMutex);
        server.service.Advance(server.Now());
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
    {
        std::lock_guard lock(server.serviceMutex);
        server.service.Shutdown();
    }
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
