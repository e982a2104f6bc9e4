// The only translation unit of the client that includes Beast: it compiles slowly, so the
// rest of the game sees the RoomClientTransport interface alone.
#include "platform/RoomClientWebSocket.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "wire/Limits.h"

namespace platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;

namespace {

// One allowance shared by the TCP connect and the WebSocket handshake; it starts after the name is
// resolved.
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);

// Runs on the steady clock, so a change of the system time cannot distort the idle times measured
// with it.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The io_context and worker threads shared by all connections of one connector. The work guard
// keeps run() from returning while no connection exists, and liveConnections counts the Run
// coroutines that have not finished.
struct RoomClientWebSocket::Impl {
    explicit Impl(int threadCount) : ioc(threadCount), work(asio::make_work_guard(ioc)) {
        // At least one worker starts, even for a count of 0. The threads start in the body, when
        // every member they could touch exists.
        for (int i = 0; i < std::max(1, threadCount); ++i) threads.emplace_back([this] { ioc.run(); });
    }
    ~Impl() {
        // Let connections that are closing say goodbye to the service, then stop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // Waits at most one second, since a silent service could hold a closing handshake open for
        // longer; stop() then abandons whatever is left.
        while (liveConnections > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        work.reset();
        ioc.stop();
        for (auto& thread : threads) thread.join();
    }

    asio::io_context ioc;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::vector<std::thread> threads;
    std::atomic<int> liveConnections{0};
};

namespace {

using Impl = RoomClientWebSocket::Impl;

// One connection (one Open of a transport). The main loop calls Send, Close and Poll; the
// worker threads run Run and Writer on the connection's strand.
class Connection final : public std::enable_shared_from_this<Connection> {
public:
    // Every I/O object is built on the one strand, so its handlers never run at the same time,
    // however many workers there are. lastPoll_ starts at the present, so the background allowance
    // counts from here until the first Poll.
    Connection(Impl& connector, RoomClientAddress address, BackgroundKeepAlive keepAlive,
               std::function<void()> onEvent)
        : connector_(connector),
          strand_(asio::make_strand(connector.ioc)),
          resolver_(strand_),
          ws_(strand_),
          wake_(strand_),
          address_(std::move(address)),
          keepAlive_(std::move(keepAlive)),
          onEvent_(std::move(onEvent)),
          lastPoll_(SteadySeconds()) {}

    // Kept apart from the constructor because Run calls shared_from_this, which needs a shared_ptr
    // that already owns the object. The count goes up before the spawn, and Run lowers it when it
    // ends.
    void Start() {
        ++connector_.liveConnections;
        asio::co_spawn(strand_, Run(), asio::detached);
    }

    void Send(std::string frame) {
        std::lock_guard lock(mutex_);
        // Frames for a closing or ended connection are dropped. Frames sent before the opening
        // wait in pending_ until Writer starts.
        if (closeRequested_ || ended_) return;
        pending_.push_back(std::move(frame));
        PostWake();
    }

    void Close() {
        std::lock_guard lock(mutex_);
        if (closeRequested_) return;
        closeRequested_ = true;
        // Unread events go, so the old connection reports nothing more, but pending_ stays: Writer
        // still sends those frames before it closes.
        events_.clear();
        PostWake();
        // A connection still being made is abandoned at once.
        asio::post(strand_, [self = shared_from_this()] {
            // Read on the strand, where Run sets it. Cancelling makes the step that Run is waiting
            // for fail; once opened, the orderly close is left to Writer.
            if (!self->opened_) {
                self->resolver_.cancel();
                beast::get_lowest_layer(self->ws_).close();
            }
        });
    }

    // Returns true once the connection has reported its end.
    bool Poll(std::vector<TransportEvent>& out) {
        // Recorded even when no event waits: this is the sign of a running main loop that Writer's
        // keep-alive measures against.
        lastPoll_ = SteadySeconds();
        std::lock_guard lock(mutex_);
        bool closed = false;
        for (auto& event : events_) {
            closed = closed || event.kind == TransportEventKind::CLOSED;
            out.push_back(std::move(event));
        }
        events_.clear();
        return closed;
    }

    void SetKeepAlive(BackgroundKeepAlive keepAlive) {
        std::lock_guard lock(mutex_);
        keepAlive_ = std::move(keepAlive);
    }

private:
    // Call with mutex_ held. One posted wake serves any number of Sends until Writer clears the
    // flag. With an empty batch Writer does not suspend between clearing it and starting its wait,
    // so a wake posted in between runs on the strand after the wait has begun and is not lost.
    void PostWake() {
        if (wakePosted_) return;
        wakePosted_ = true;
        asio::post(strand_, [self = shared_from_this()] { self->wake_.cancel(); });
    }

    void Report(TransportEvent event) {
        {
            std::lock_guard lock(mutex_);
            if (closeRequested_) return;  // the main loop has let go of this connection
            events_.push_back(std::move(event));
        }
        // Called after the lock is released, so a slow callback does not block the main loop's
        // Send or Poll.
        if (onEvent_) onEvent_();
    }

    void ReportClosed(TransportCloseKind kind, std::string message) {
        Report(TransportEvent{TransportEventKind::CLOSED, std::move(message), kind});
    }

    bool CloseRequested() {
        std::lock_guard lock(mutex_);
        return closeRequested_;
    }

    awaitable<void> Run() {
        auto self = shared_from_this();
        beast::error_code ec;
        // Run calls this on each way out. The wake lets a sleeping Writer see ended_ and return;
        // otherwise it would keep its shared_ptr, and with it the connection.
        const auto ended = [&] {
            {
                std::lock_guard lock(mutex_);
                ended_ = true;
                PostWake();
            }
            --connector_.liveConnections;
        };

        // redirect_error puts a failure into ec instead of throwing, so a failed step skips the
        // later ones down to the shared failure branch. CloseRequested is tested again after each
        // wait, because Close may arrive when there is nothing left to cancel.
        const auto results =
            co_await resolver_.async_resolve(address_.host, std::to_string(address_.port), redirect_error(use_awaitable, ec));
        if (!ec && !CloseRequested()) {
            beast::get_lowest_layer(ws_).expires_after(CONNECT_TIMEOUT);
            co_await beast::get_lowest_layer(ws_).async_connect(results, redirect_error(use_awaitable, ec));
        }
        if (!ec && !CloseRequested()) {
            beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);
            co_await ws_.async_handshake(address_.ToString(), address_.path, redirect_error(use_awaitable, ec));
        }
        // After a Close the report is discarded inside Report, so the main loop hears of real
        // failures only.
        if (ec || CloseRequested()) {
            ReportClosed(TransportCloseKind::CONNECT_FAILED,
                         "cannot reach the room service at " + address_.ToString() + (ec ? ": " + ec.message() : ""));
            ended();
            co_return;
        }
        // The TCP stream's deadline has to go, or it would end a healthy connection. The WebSocket
        // layer's idle limit and pings are off too, as RoomClient has its own; its handshake limit
        // still bounds the closing handshake.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(5);
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        // A larger message makes the read fail, which ends the loop below and is reported as LOST.
        ws_.read_message_max(wire::MAX_SERVER_FRAME_BYTES);
        ws_.auto_fragment(false);
        ws_.binary(true);
        opened_ = true;
        Report(TransportEvent{TransportEventKind::OPENED, {}, {}});
        asio::co_spawn(strand_, Writer(), asio::detached);

        beast::flat_buffer buffer;
        while (true) {
            co_await ws_.async_read(buffer, redirect_error(use_awaitable, ec));
            if (ec) break;
            const auto data = buffer.cdata();
            Report(TransportEvent{TransportEventKind::FRAME,
                                  std::string(static_cast<const char*>(data.data()), data.size()), {}});
            // Reads append to the buffer, so without this the next frame would begin with the
            // bytes of this one.
            buffer.consume(buffer.size());
        }
        if (ec == websocket::error::closed) {
            ReportClosed(TransportCloseKind::CLOSED_BY_SERVER, "the room service closed the connection");
        } else {
            ReportClosed(TransportCloseKind::LOST, "the connection to the room service broke: " + ec.message());
        }
        ended();
    }

    // The only coroutine that writes once the connection is open, so two writes never overlap. It
    // sends batches until none is left and only then closes or sleeps, which puts every frame
    // queued before Close ahead of the goodbye.
    awaitable<void> Writer() {
        auto self = shared_from_this();
        beast::error_code ec;
        double lastFallbackPing = 0;
        bool clientSpoke = false;  // its first frame, the Hello, must lead
        while (true) {
            std::vector<std::string> batch;
            bool close = false;
            BackgroundKeepAlive keepAlive;
            {
                std::lock_guard lock(mutex_);
                if (ended_) co_return;
                batch.swap(pending_);
                close = closeRequested_;
                wakePosted_ = false;
                keepAlive = keepAlive_;
            }
            // Each frame is one WebSocket message, as the client built it: the service refuses
            // or accepts it whole, as it does over the in-process transport.
            for (const auto& frame : batch) {
                co_await ws_.async_write(asio::buffer(frame), redirect_error(use_awaitable, ec));
                // Run's read loop does the reporting of a broken connection, so nothing is
                // reported here.
                if (ec) co_return;
                clientSpoke = true;
            }
            // More frames may have been queued while these were written, so the queue is checked
            // again before closing or sleeping.
            if (!batch.empty()) continue;
            if (close) {
                co_await ws_.async_close(websocket::close_code::normal, redirect_error(use_awaitable, ec));
                co_return;
            }
            const bool pings = clientSpoke && keepAlive.intervalSeconds > 0 && keepAlive.backgroundSeconds > 0 &&
                               !keepAlive.pingFrame.empty();
            if (pings) {
                wake_.expires_after(std::chrono::duration_cast<asio::steady_timer::duration>(
                    std::chrono::duration<double>(keepAlive.intervalSeconds)));
            } else {
                // With no ping due, sleeps until PostWake cancels the timer.
                wake_.expires_at(asio::steady_timer::time_point::max());
            }
            co_await wake_.async_wait(redirect_error(use_awaitable, ec));
            // A cancelled wait sets ec, so this branch runs only when the time has run out.
            if (!ec && pings) {
                // The timer ran out: the main loop may have stopped (the app is in the background).
                const double now = SteadySeconds();
                const double idle = now - lastPoll_;
                // With an interval of 2 s and an allowance of 60 s, a main loop silent for 3 s
                // gets a ping and one silent for 61 s does not. The ping joins pending_ and goes
                // out on the next pass.
                if (idle >= keepAlive.intervalSeconds && idle <= keepAlive.backgroundSeconds &&
                    now - lastFallbackPing >= keepAlive.intervalSeconds) {
                    lastFallbackPing = now;
                    std::lock_guard lock(mutex_);
                    pending_.push_back(keepAlive.pingFrame);
                }
            }
        }
    }

    Impl& connector_;
    asio::strand<asio::io_context::executor_type> strand_;
    tcp::resolver resolver_;
    websocket::stream<beast::tcp_stream> ws_;
    asio::steady_timer wake_;
    RoomClientAddress address_;
    bool opened_ = false;  // touched on the strand only

    // Guards the settings, both queues and the three flags below. lastPoll_ is atomic instead, so
    // Writer can read it without the lock.
    std::mutex mutex_;
    BackgroundKeepAlive keepAlive_;
    const std::function<void()> onEvent_;
    std::vector<std::string> pending_;
    std::vector<TransportEvent> events_;
    bool wakePosted_ = false;
    bool closeRequested_ = false;
    bool ended_ = false;
    std::atomic<double> lastPoll_;
};

// Holds at most one Connection. Letting go of it does not cut it short: its coroutines own it too
// and finish the goodbye on the worker threads.
class WebSocketTransport final : public RoomClientTransport {
public:
    WebSocketTransport(std::shared_ptr<Impl> connector, RoomClientAddress address, std::function<void()> onEvent)
        : connector_(std::move(connector)), address_(std::move(address)), onEvent_(std::move(onEvent)) {}
    ~WebSocketTransport() override { Close(); }

    void Open() override {
        Close();
        current_ = std::make_shared<Connection>(*connector_, address_, keepAlive_, onEvent_);
        current_->Start();
    }
    void Send(std::string frame) override {
        if (current_) current_->Send(std::move(frame));
    }
    void Close() override {
        if (!current_) return;
        current_->Close();
        current_.reset();
    }
    void Poll(std::vector<TransportEvent>& out) override {
        // After the CLOSED event the connection is dropped, and Send does nothing until the next
        // Open.
        if (current_ && current_->Poll(out)) current_.reset();
    }
    void SetBackgroundKeepAlive(BackgroundKeepAlive keepAlive) override {
        // A copy stays here so that a connection opened later starts with the same settings.
        keepAlive_ = keepAlive;
        if (current_) current_->SetKeepAlive(std::move(keepAlive));
    }

private:
    std::shared_ptr<Impl> connector_;
    RoomClientAddress address_;
    std::function<void()> onEvent_;
    BackgroundKeepAlive keepAlive_;
    std::shared_ptr<Connection> current_;
};

}  // namespace

RoomClientWebSocket::RoomClientWebSocket(int threads) : impl_(std::make_shared<Impl>(threads)) {}

RoomClientWebSocket::~RoomClientWebSocket() = default;

std::unique_ptr<RoomClientTransport> RoomClientWebSocket::CreateTransport(RoomClientAddress address,
                                                                          std::function<void()> onEvent) {
    return std::make_unique<WebSocketTransport>(impl_, std::move(address), std::move(onEvent));
}

}  // namespace platform
