// The only translation unit of the server that includes Beast: it compiles slowly, so every
// other file sees the NetworkServer interface alone.
#include "server/net/NetworkServer.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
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
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(10);
constexpr auto ADVANCE_INTERVAL = std::chrono::milliseconds(250);
// Connections to the admin port at once: a few scrapers and probes.
constexpr int MAX_ADMIN_CONNECTIONS = 16;
// A refused connection is answered, then drained for a moment so that the answer is not lost
// to a reset; only so many linger at once, the rest are closed straight away.
constexpr int MAX_LINGERING_REFUSALS = 64;
constexpr auto REFUSAL_LINGER = std::chrono::seconds(1);

std::chrono::steady_clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

std::string EndpointText(const tcp::endpoint& endpoint) {
    const auto address = endpoint.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

void RaiseToAtLeast(std::atomic<std::uint64_t>& peak, std::uint64_t value) {
    auto seen = peak.load();
    while (seen < value && !peak.compare_exchange_weak(seen, value)) {
    }
}

// Which port a connection came in on: the player port takes every request and the rooms;
// the admin port serves the HTTP routes only.
enum class Listener { PLAYERS, ADMIN };

// The open connections of each port, by remote address, so that one host cannot take every
// descriptor the process has.
struct ConnectionCounts {
    std::mutex mutex;
    std::unordered_map<std::string, int> perAddress;
    int players = 0;
    int admin = 0;
};

}  // namespace

// A route answered asynchronously for every path under a prefix.
struct PrefixRoute {
    std::string method;
    std::string prefix;
    AsyncHttpHandler handler;
};

struct NetworkServer::Impl : std::enable_shared_from_this<NetworkServer::Impl> {
    explicit Impl(NetworkServerOptions opts) : options(std::move(opts)), service(options.rooms), ioc(options.threads) {}

    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

    NetworkServerOptions options;
    // Declared before the I/O context so that the context, and with it every connection, goes first.
    mutable std::mutex serviceMutex;
    RoomService service;
    // Exact routes by method and path; prefix routes longest prefix first. Set before Start.
    std::map<std::pair<std::string, std::string>, AsyncHttpHandler> routes;
    std::vector<PrefixRoute> prefixRoutes;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> httpRequests{0};
    std::atomic<std::uint64_t> webSocketsAccepted{0};
    std::atomic<std::uint64_t> slowPeersDropped{0};
    std::atomic<std::uint64_t> connectionsRefused{0};
    std::atomic<std::uint64_t> closesForced{0};
    std::atomic<std::uint64_t> queuedBytes{0};
    std::atomic<std::uint64_t> peakPeerQueuedBytes{0};
    std::atomic<int> lingeringRefusals{0};
    // Declared before the I/O context: the connections it destroys give their slots back here.
    ConnectionCounts connections;
    std::atomic<int> livePeers{0};
    std::atomic<bool> stopping{false};
    std::string boundAddress;
    std::uint16_t boundPort = 0;
    std::string adminAddress;
    std::uint16_t adminPort = 0;
    bool started = false;
    bool stopped = false;

    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    tcp::acceptor adminAcceptor{ioc};
    std::vector<std::thread> threads;
};

namespace {

using Impl = NetworkServer::Impl;
// Every connection lives on a strand; naming its type (rather than Asio's type-erased
// executor) keeps the per-message dispatch cheap.
using Strand = asio::strand<asio::io_context::executor_type>;
using Stream = beast::basic_stream<tcp, Strand>;
using WebSocket = websocket::stream<Stream>;

// One open connection counted against its port's limits, given back when the last owner of
// the connection lets it go.
class ConnectionSlot {
public:
    // A slot for a connection from `address`, or nothing when the port's limits are reached.
    static std::optional<ConnectionSlot> Take(Impl& server, Listener port, const std::string& address) {
        auto& counts = server.connections;
        std::lock_guard lock(counts.mutex);
        if (port == Listener::ADMIN) {
            if (counts.admin >= MAX_ADMIN_CONNECTIONS) return std::nullopt;
            ++counts.admin;
            return ConnectionSlot(server, port, address);
        }
        auto& fromAddress = counts.perAddress[address];
        if (counts.players >= server.options.maxConnections || fromAddress >= server.options.maxConnectionsPerAddress) {
            if (fromAddress == 0) counts.perAddress.erase(address);
            return std::nullopt;
        }
        ++fromAddress;
        ++counts.players;
        return ConnectionSlot(server, port, address);
    }

    ConnectionSlot(ConnectionSlot&& other) noexcept
        : server_(std::exchange(other.server_, nullptr)), port_(other.port_), address_(std::move(other.address_)) {}
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ~ConnectionSlot() {
        if (server_ == nullptr) return;
        auto& counts = server_->connections;
        std::lock_guard lock(counts.mutex);
        if (port_ == Listener::ADMIN) {
            --counts.admin;
            return;
        }
        --counts.players;
        const auto found = counts.perAddress.find(address_);
        if (found != counts.perAddress.end() && --found->second <= 0) counts.perAddress.erase(found);
    }

private:
    ConnectionSlot(Impl& server, Listener port, std::string address)
        : server_(&server), port_(port), address_(std::move(address)) {}

    Impl* server_;
    Listener port_;
    std::string address_;
};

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
    WebSocketPeer(WebSocket ws, Impl& server, std::string remote, ConnectionSlot slot)
        : ws_(std::move(ws)), server_(server), remote_(std::move(remote)), slot_(std::move(slot)),
          closeDeadline_(ws_.get_executor()),
          budgetPause_(ws_.get_executor()),
          budget_(server.options.requestBurst) {}

    ~WebSocketPeer() override { server_.queuedBytes -= pendingBytes_; }

    awaitable<void> Run(http::request<http::string_body> request) {
        auto self = shared_from_this();
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = HANDSHAKE_TIMEOUT;
        // Beast counts the idle time from the start of each read. It must not ping by itself:
        // its frames would cut into the ones this class writes.
        timeouts.idle_timeout =
            Seconds(std::max(server_.options.webSocketIdleSeconds, 2 * server_.options.rooms.peerTimeoutSeconds));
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
        out.cost = frame->size() + QUEUED_FRAME_OVERHEAD;
        pendingBytes_ += out.cost;
        server_.queuedBytes += out.cost;
        RaiseToAtLeast(server_.peakPeerQueuedBytes, pendingBytes_);
        out.payload = std::move(frame);
        queue_.push_back(std::move(out));
        // Nothing more is queued from here on, so no peer holds more than the limit and one frame.
        if (pendingBytes_ > server_.options.sendQueueLimitBytes) overflow_ = true;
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
        std::size_t cost = 0;     // what the entry is counted at in the peer's queue
    };

    // What one queued frame costs beyond its bytes: the queue entry, the shared string with
    // its control block, the terminating zero and the allocator's header on each allocation.
    // A frame shared by several peers is counted in full by each, which errs on the safe side.
    static constexpr std::size_t QUEUED_FRAME_OVERHEAD = sizeof(Outgoing) + sizeof(std::string) + 16 + 1 + 3 * 16;

    enum class Step { NONE, EVICT, SHUT_DOWN };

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

    // With mutex_ held.
    void DropQueue() {
        server_.queuedBytes -= pendingBytes_;
        pendingBytes_ = 0;
        queue_.clear();
    }

    // Runs on the strand: writes what is queued, as far as the socket takes it without
    // blocking, and carries out what the state asks for next. The overflow and the close are
    // looked at even while a wait for the socket is under way: a peer that never reads must
    // still be evicted and closed.
    void WriteNow() {
        auto& socket = beast::get_lowest_layer(ws_).socket();
        Step step = Step::NONE;
        bool startClose = false;
        bool resumeReading = false;
        {
            std::lock_guard lock(mutex_);
            flushScheduled_ = false;
            if (ended_ || !socket.is_open()) {
                DropQueue();
                step = Step::SHUT_DOWN;
            } else if (overflow_ && !overflowHandled_) {
                overflowHandled_ = true;
                DropQueue();
                step = Step::EVICT;
            } else {
                if (closeRequested_ && !closeDeadlineSet_) {
                    closeDeadlineSet_ = true;
                    SetCloseDeadline();
                }
                const bool written = !waitingToWrite_ && WriteQueued(socket.native_handle());
                if (broken_) {
                    step = Step::SHUT_DOWN;
                } else {
                    startClose = written && closeRequested_ && queue_.empty() && !closeStarted_;
                    if (startClose) closeStarted_ = true;
                    resumeReading = readPaused_ && !budgetPaused_ && !closeRequested_ &&
                                    pendingBytes_ <= server_.options.readPauseBytes / 2;
                    if (resumeReading) readPaused_ = false;
                }
            }
        }
        if (step == Step::EVICT) return Evict();
        if (step == Step::SHUT_DOWN) return ShutDown();
        if (resumeReading) ReadWithinBudget();
        if (startClose) ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }

    // On the strand with mutex_ held.
    void SetCloseDeadline() {
        closeDeadline_.expires_after(Seconds(server_.options.closeGraceSeconds));
        closeDeadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || !beast::get_lowest_layer(self->ws_).socket().is_open()) return;  // it went in time
            bool ended = false;
            {
                std::lock_guard lock(self->mutex_);
                ended = self->ended_;
            }
            if (!ended) {
                ++self->server_.closesForced;
                engine::Log::Info(LOG, "shutting down the connection of " + self->remote_ +
                                           ": it did not take its last frames in time");
            }
            self->ShutDown();
        });
    }

    // On the strand: the peer reads too slowly to keep up with its room. Its room carries on
    // without it; there is no point in queueing a last message it would not read.
    void Evict() {
        ++server_.slowPeersDropped;
        engine::Log::Warning(LOG, "closing the connection of " + remote_ + ": it reads too slowly (over " +
                                      std::to_string(server_.options.sendQueueLimitBytes / 1024) +
                                      " KiB waiting to be sent)");
        WithService(server_, [&](RoomService& service) { service.Disconnect(id_, server_.Now()); });
        ShutDown();
    }

    // On the strand: resets the connection at once, which ends every operation waiting on it.
    // A plain close would leave the unsent bytes, and the descriptor's memory in the kernel,
    // waiting on a peer that may never read. When no read is under way (reading was paused)
    // nothing else would notice, so the peer ends here.
    void ShutDown() {
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(ws_).socket();
        if (socket.is_open()) {
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
        }
        bool reading = false;
        {
            std::lock_guard lock(mutex_);
            reading = !readPaused_ && !budgetPaused_;
        }
        if (!reading) Ended(beast::error_code{});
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
                DropQueue();
                broken_ = true;
                return false;
            }
            auto left = static_cast<std::size_t>(sent);
            while (left > 0 && !queue_.empty()) {
                auto& out = queue_.front();
                const std::size_t remaining = out.headerSize + out.payload->size() - out.written;
                if (left >= remaining) {
                    left -= remaining;
                    pendingBytes_ -= out.cost;
                    server_.queuedBytes -= out.cost;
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
            tcp::socket::wait_write, [self = shared_from_this()](beast::error_code) {
                {
                    std::lock_guard lock(self->mutex_);
                    self->waitingToWrite_ = false;
                }
                // A failed wait (the socket was closed) ends the peer there.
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
        RefillBudget();
        budget_ -= messages.ok() ? static_cast<double>(messages->size()) : 1.0;
        WithService(server_,
                    [&](RoomService& service) { service.ReceiveDecoded(id_, std::move(messages), server_.Now()); });
        // A peer that does not read its answers is not read from either, so that its requests
        // cannot pile up answers without end; the writer picks reading up again once the queue
        // has drained.
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            if (pendingBytes_ > server_.options.readPauseBytes) {
                readPaused_ = true;
                return;
            }
        }
        ReadWithinBudget();
    }

    // On the strand: the budget of requests, refilled for the time since it was last looked at.
    void RefillBudget() {
        const double now = server_.Now();
        const auto& options = server_.options;
        budget_ = std::min(options.requestBurst, budget_ + (now - budgetAt_) * options.requestsPerSecond);
        budgetAt_ = now;
    }

    // On the strand: reads the next frame, or first waits until the peer's budget is paid back.
    // A peer with thousands of tiny requests a second gets them answered at the budget's pace,
    // and the service's time goes to everyone else.
    void ReadWithinBudget() {
        if (server_.options.requestsPerSecond <= 0) return Read();
        RefillBudget();
        if (budget_ >= 0) return Read();
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            budgetPaused_ = true;
        }
        budgetPause_.expires_after(Seconds(-budget_ / server_.options.requestsPerSecond));
        budgetPause_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec) return;  // cancelled: the peer has ended
            {
                std::lock_guard lock(self->mutex_);
                if (self->ended_) return;
                self->budgetPaused_ = false;
                // Paused for its send queue as well: the writer takes reading up once that drains.
                if (self->readPaused_) return;
            }
            self->ReadWithinBudget();
        });
    }

    // On the strand; once per connection, whichever way it ends.
    void Ended(beast::error_code ec) {
        if (endCalled_) return;
        endCalled_ = true;
        WithService(server_, [&](RoomService& service) {
            if (ec == websocket::error::message_too_big) {
                service.Refuse(id_, "a frame over " + std::to_string(wire::MAX_CLIENT_FRAME_BYTES) + " bytes",
                               server_.Now());
            }
            // Nothing happens here if the service closed this peer itself.
            service.Disconnect(id_, server_.Now());
        });
        bool waitingToWrite = false;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            // The read chain ended with an error, or was paused: either way no read is under way.
            readPaused_ = true;
            waitingToWrite = waitingToWrite_;
            DropQueue();
        }
        budgetPause_.cancel();
        // A wait for the socket to drain would hold the peer for as long as the other end keeps
        // its window shut, with nothing left to write.
        beast::error_code ignored;
        if (waitingToWrite) beast::get_lowest_layer(ws_).socket().cancel(ignored);
        --server_.livePeers;
    }

    WebSocket ws_;
    Impl& server_;
    std::string remote_;
    ConnectionSlot slot_;
    asio::steady_timer closeDeadline_;
    // The requests the peer may still make before it waits (strand only, but for the pause flag).
    asio::steady_timer budgetPause_;
    double budget_ = 0;
    double budgetAt_ = 0;
    PeerId id_ = 0;
    beast::flat_buffer buffer_;

    std::mutex mutex_;
    std::deque<Outgoing> queue_;
    std::size_t pendingBytes_ = 0;
    bool flushScheduled_ = false;
    bool waitingToWrite_ = false;
    bool readPaused_ = false;
    bool budgetPaused_ = false;
    bool closeRequested_ = false;
    bool closeDeadlineSet_ = false;
    bool closeStarted_ = false;
    bool overflow_ = false;
    bool overflowHandled_ = false;
    bool broken_ = false;
    bool ended_ = false;
    bool endCalled_ = false;  // on the strand only
};

void FlushQueuedPeers() {
    // Flushing can queue more (a dropped slow peer leaves its room), so run until nothing is left.
    while (!peersToFlush.empty()) {
        auto peers = std::move(peersToFlush);
        peersToFlush.clear();
        for (auto& peer : peers) peer->Flush();
    }
}

HttpResponse PlainAnswer(int status, std::string body) {
    return HttpResponse{status, "text/plain; charset=utf-8", std::move(body)};
}

// The handler of an exact route, else of the longest prefix that matches; null when none
// does. `otherMethod` tells whether the path has a route for another method.
const AsyncHttpHandler* FindRoute(const Impl& server, const HttpRequest& request, bool& otherMethod) {
    otherMethod = false;
    const auto exact = server.routes.find({request.method, request.path});
    if (exact != server.routes.end()) return &exact->second;
    for (const auto& [key, handler] : server.routes) {
        if (key.second == request.path) otherMethod = true;
    }
    for (const auto& route : server.prefixRoutes) {
        if (!request.path.starts_with(route.prefix)) continue;
        if (route.method == request.method) return &route.handler;
        otherMethod = true;
    }
    return nullptr;
}

// The completion of one asynchronous answer. Whoever holds the reply may answer from any
// thread; the answer is handed to the connection's own executor. A reply dropped unanswered
// answers 500, so the connection never waits for ever. It keeps the server's state alive,
// since a worker may answer after the server has stopped.
template <typename Completion>
class PendingAnswer {
public:
    PendingAnswer(Completion completion, std::shared_ptr<Impl> server)
        : completion_(std::move(completion)), server_(std::move(server)) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() { Deliver(PlainAnswer(500, "internal error\n")); }

    void Deliver(HttpResponse response) {
        std::optional<Completion> completion;
        {
            std::lock_guard lock(mutex_);
            if (!completion_) return;
            completion.emplace(std::move(*completion_));
            completion_.reset();
        }
        auto executor = asio::get_associated_executor(*completion);
        asio::post(executor, [done = std::move(*completion), answer = std::move(response)]() mutable {
            std::move(done)(std::move(answer));
        });
    }

private:
    std::mutex mutex_;
    std::optional<Completion> completion_;
    std::shared_ptr<Impl> server_;
};

awaitable<HttpResponse> Serve(Impl& server, const HttpRequest& request) {
    bool otherMethod = false;
    const AsyncHttpHandler* handler = FindRoute(server, request, otherMethod);
    if (!handler) co_return otherMethod ? PlainAnswer(405, "method not allowed\n") : PlainAnswer(404, "not found\n");
    // The initiation runs inside the co_await; nothing it captures outlives the statement.
    auto answer = co_await asio::async_initiate<decltype(use_awaitable), void(HttpResponse)>(
        [handler, &request, &server](auto completion) {
            using Pending = PendingAnswer<decltype(completion)>;
            auto pending = std::make_shared<Pending>(std::move(completion), server.shared_from_this());
            HttpReply reply = [pending](HttpResponse response) { pending->Deliver(std::move(response)); };
            try {
                (*handler)(request, std::move(reply));
            } catch (const std::exception& error) {
                engine::Log::Error(HTTP_LOG, request.method + " " + request.path + " failed: " + error.what());
                pending->Deliver(PlainAnswer(500, "internal error\n"));
            }
        },
        use_awaitable);
    co_return answer;
}

// A header field a handler adds, unless its name or value would break the response apart.
bool SafeHeaderField(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (c <= ' ' || c == ':' || c == 0x7f) return false;
    }
    return value.find_first_of("\r\n") == std::string::npos && value.find('\0') == std::string::npos;
}

awaitable<void> Session(Impl& server, Stream::socket_type socket, Listener port, ConnectionSlot slot,
                        std::string remote) {
    beast::error_code ec;
    Stream stream(std::move(socket));
    beast::flat_buffer buffer;
    while (!server.stopping) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(8 * 1024);
        parser.body_limit(server.options.maxHttpBodyBytes);
        // A client that trickles its headers in holds a descriptor: it gets a few seconds for
        // them, then a little more for the body.
        stream.expires_after(Seconds(server.options.httpHeaderTimeoutSeconds));
        co_await http::async_read_header(stream, buffer, parser, redirect_error(use_awaitable, ec));
        if (!ec) {
            stream.expires_after(Seconds(server.options.httpRequestTimeoutSeconds));
            co_await http::async_read(stream, buffer, parser, redirect_error(use_awaitable, ec));
        }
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

        if (port == Listener::PLAYERS && websocket::is_upgrade(request) && path == server.options.roomPath) {
            stream.expires_never();
            auto peer = std::make_shared<WebSocketPeer>(WebSocket(std::move(stream)), server, remote, std::move(slot));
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
        const auto answer = co_await Serve(server, incoming);

        http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
        response.set(http::field::server, "poker-server");
        response.set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) {
            if (SafeHeaderField(name, value)) response.set(name, value);
        }
        response.keep_alive(request.keep_alive());
        response.body() = answer.body;
        response.prepare_payload();
        stream.expires_after(Seconds(server.options.httpRequestTimeoutSeconds));
        co_await http::async_write(stream, response, redirect_error(use_awaitable, ec));
        if (ec || !response.keep_alive()) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

// Answers a connection over its port's limits with a 503 and closes it. The answer goes out
// before the request is read; the request is then read and thrown away for a moment, since
// closing a socket with unread input resets the connection and the client might lose the answer.
awaitable<void> RefuseConnection(Impl& server, Stream::socket_type socket, std::string why) {
    static constexpr std::string_view ANSWER =
        "HTTP/1.1 503 Service Unavailable\r\nServer: poker-server\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Connection: close\r\nRetry-After: 5\r\nContent-Length: 21\r\n\r\ntoo many connections\n";
    ++server.connectionsRefused;
    engine::Log::Debug(LOG, "refused a connection: " + why);
    beast::error_code ec;
    // A fresh socket's buffer takes the short answer whole.
    ::send(socket.native_handle(), ANSWER.data(), ANSWER.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    socket.shutdown(tcp::socket::shutdown_send, ec);
    if (++server.lingeringRefusals > MAX_LINGERING_REFUSALS) {
        --server.lingeringRefusals;
        co_return;  // the socket closes here
    }
    Stream stream(std::move(socket));
    stream.expires_after(REFUSAL_LINGER);
    std::array<char, 4096> discard{};
    while (!ec) co_await stream.async_read_some(asio::buffer(discard), redirect_error(use_awaitable, ec));
    --server.lingeringRefusals;
}

awaitable<void> Listen(Impl& server, tcp::acceptor& acceptor, Listener port) {
    while (true) {
        Stream::socket_type socket(asio::make_strand(server.ioc));
        beast::error_code ec;
        co_await acceptor.async_accept(socket, redirect_error(use_awaitable, ec));
        if (ec) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            // Out of file descriptors, most likely: wait a little rather than spin.
            engine::Log::Warning(LOG, "accepting a connection failed: " + ec.message());
            asio::steady_timer pause(server.ioc, std::chrono::milliseconds(100));
            co_await pause.async_wait(redirect_error(use_awaitable, ec));
            continue;
        }
        const auto remoteEndpoint = socket.remote_endpoint(ec);
        const std::string remote = ec ? std::string("unknown peer") : EndpointText(remoteEndpoint);
        const std::string address = ec ? remote : remoteEndpoint.address().to_string();
        auto executor = socket.get_executor();
        auto slot = ConnectionSlot::Take(server, port, address);
        if (!slot) {
            asio::co_spawn(executor, RefuseConnection(server, std::move(socket), remote + " is over the connection limits"),
                           asio::detached);
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        if (server.options.socketSendBufferBytes > 0) {
            socket.set_option(asio::socket_base::send_buffer_size(server.options.socketSendBufferBytes), ec);
        }
        asio::co_spawn(executor, Session(server, std::move(socket), port, std::move(*slot), remote), asio::detached);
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
    RouteAsync(std::move(method), std::move(path),
               [handler = std::move(handler)](const HttpRequest& request, HttpReply reply) { reply(handler(request)); });
}

void NetworkServer::RouteAsync(std::string method, std::string path, AsyncHttpHandler handler) {
    impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void NetworkServer::RoutePrefixAsync(std::string method, std::string prefix, AsyncHttpHandler handler) {
    auto& routes = impl_->prefixRoutes;
    routes.push_back(PrefixRoute{std::move(method), std::move(prefix), std::move(handler)});
    std::stable_sort(routes.begin(), routes.end(),
                     [](const PrefixRoute& a, const PrefixRoute& b) { return a.prefix.size() > b.prefix.size(); });
}

namespace {

// Opens `acceptor` on host:port and returns the address it is bound to.
engine::Result<tcp::endpoint> OpenAcceptor(asio::io_context& ioc, tcp::acceptor& acceptor, const std::string& host,
                                           std::uint16_t port) {
    const std::string wanted = host + ":" + std::to_string(port);
    beast::error_code ec;
    tcp::resolver resolver(ioc);
    const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
    if (ec || endpoints.empty()) return engine::Fail("cannot resolve " + wanted + ": " + ec.message());
    const tcp::endpoint endpoint = *endpoints.begin();
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return engine::Fail("cannot listen on " + wanted + ": " + ec.message());
    auto local = acceptor.local_endpoint(ec);
    if (ec) return engine::Fail("cannot listen on " + wanted + ": " + ec.message());
    return local;
}

}  // namespace

engine::Status NetworkServer::Start() {
    auto& server = *impl_;
    if (server.started) return engine::Fail("the server has already started");
    const auto& options = server.options;
    if (options.adminPort > 0xFFFF) return engine::Fail("the admin port " + std::to_string(options.adminPort) + " is not a port");
    const auto local = OpenAcceptor(server.ioc, server.acceptor, options.host, options.port);
    if (!local.ok()) return engine::Fail(local.error());
    server.boundPort = local->port();
    server.boundAddress = EndpointText(*local);
    if (options.adminPort >= 0) {
        const auto admin = OpenAcceptor(server.ioc, server.adminAcceptor, options.adminHost,
                                        static_cast<std::uint16_t>(options.adminPort));
        if (!admin.ok()) {
            beast::error_code ignored;
            server.acceptor.close(ignored);
            return engine::Fail(admin.error());
        }
        server.adminPort = admin->port();
        server.adminAddress = EndpointText(*admin);
        asio::co_spawn(server.ioc, Listen(server, server.adminAcceptor, Listener::ADMIN), asio::detached);
    }
    server.started = true;

    asio::co_spawn(server.ioc, Listen(server, server.acceptor, Listener::PLAYERS), asio::detached);
    asio::co_spawn(server.ioc, AdvanceService(server), asio::detached);
    const int threads = std::max(1, server.options.threads);
    for (int i = 0; i < threads; ++i) server.threads.emplace_back([&server] { server.ioc.run(); });
    return engine::Ok{};
}

std::string NetworkServer::Address() const { return impl_->boundAddress; }

std::uint16_t NetworkServer::Port() const { return impl_->boundPort; }

std::string NetworkServer::AdminAddress() const { return impl_->adminAddress; }

std::uint16_t NetworkServer::AdminPort() const { return impl_->adminPort; }

void NetworkServer::Stop() {
    auto& server = *impl_;
    if (!server.started || server.stopped) return;
    server.stopped = true;
    server.stopping = true;
    asio::post(server.ioc, [&server] {
        beast::error_code ec;
        server.acceptor.close(ec);
        server.adminAcceptor.close(ec);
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

PeerId NetworkServer::ConnectHouse(std::shared_ptr<PeerLink> link, std::string description) {
    PeerId id = 0;
    WithService(*impl_, [&](RoomService& service) { id = service.ConnectHouse(std::move(link), std::move(description), impl_->Now()); });
    return id;
}

void NetworkServer::ReceiveFromHouse(PeerId peer, std::string_view frame) {
    WithService(*impl_, [&](RoomService& service) { service.Receive(peer, frame, impl_->Now()); });
}

void NetworkServer::DisconnectHouse(PeerId peer) {
    WithService(*impl_, [&](RoomService& service) { service.Disconnect(peer, impl_->Now()); });
}

double NetworkServer::Now() const { return impl_->Now(); }

RoomServiceMetrics NetworkServer::RoomMetrics() const {
    std::lock_guard lock(impl_->serviceMutex);
    return impl_->service.Metrics();
}

std::optional<std::string> NetworkServer::AccountOf(std::string_view gameVersion, std::string_view roomName,
                                                    int actorNumber) const {
    std::lock_guard lock(impl_->serviceMutex);
    return impl_->service.AccountOf(gameVersion, roomName, actorNumber);
}

NetworkServerMetrics NetworkServer::Metrics() const {
    auto& server = *impl_;
    NetworkServerMetrics metrics;
    metrics.httpRequests = server.httpRequests;
    metrics.webSocketsAccepted = server.webSocketsAccepted;
    metrics.slowPeersDropped = server.slowPeersDropped;
    {
        std::lock_guard lock(server.connections.mutex);
        metrics.connectionsOpen = static_cast<std::uint64_t>(server.connections.players);
    }
    metrics.connectionsRefused = server.connectionsRefused;
    metrics.closesForced = server.closesForced;
    metrics.queuedBytes = server.queuedBytes;
    metrics.peakPeerQueuedBytes = server.peakPeerQueuedBytes;
    return metrics;
}

}  // namespace server
