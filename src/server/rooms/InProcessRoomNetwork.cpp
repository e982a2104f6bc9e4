#include "server/rooms/InProcessRoomNetwork.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <unordered_map>
#include <vector>

namespace server {

using platform::TransportCloseKind;
using platform::TransportEvent;
using platform::TransportEventKind;

namespace {

enum class DeliveryKind { CONNECT, UP_FRAME, UP_CLOSE, DOWN_OPENED, DOWN_FRAME, DOWN_CLOSE };

struct Delivery {
    double due = 0;
    std::uint64_t sequence = 0;
    std::uint64_t link = 0;
    DeliveryKind kind = DeliveryKind::UP_FRAME;
    std::string up;
    std::shared_ptr<const std::string> down;
};

// std::priority_queue keeps the greatest element on top, so this compares backwards to bring up
// the earliest delivery. Of two due at 2.0 with sequences 5 and 7, 5 goes first.
struct LaterFirst {
    bool operator()(const Delivery& a, const Delivery& b) const {
        return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
};

bool IsUp(DeliveryKind kind) {
    return kind == DeliveryKind::CONNECT || kind == DeliveryKind::UP_FRAME || kind == DeliveryKind::UP_CLOSE;
}

}  // namespace

struct InProcessRoomNetwork::State {
    struct Link {
        std::string description;
        std::string address;
        bool house = false;  // a house dealer's connection
        PeerId peer = 0;
        bool serverKnows = false;   // the service holds a peer for this link
        bool clientDone = false;    // the client closed it or has been told it closed
        bool cut = false;
        std::optional<double> latency;
        double lastDueUp = 0;
        double lastDueDown = 0;
        std::vector<TransportEvent> inbox;
        platform::BackgroundKeepAlive keepAlive;
        double lastPoll = 0;
        double lastFallbackPing = 0;
        bool clientSpoke = false;  // the client has sent a frame; only then may pings follow
    };

    // The service's end of a link: it only schedules deliveries toward the client.
    class ServerEnd final : public PeerLink {
    public:
        ServerEnd(State& state, std::uint64_t link) : state_(state), link_(link) {}
        void Send(std::shared_ptr<const std::string> frame) override {
            state_.Schedule(link_, DeliveryKind::DOWN_FRAME, {}, std::move(frame));
        }
        void Close() override {
            // Cleared at once, before the client hears of it, so DeliverDue drops frames still on
            // their way up to a peer the service has closed.
            if (auto* link = state_.Find(link_)) link->serverKnows = false;
            state_.Schedule(link_, DeliveryKind::DOWN_CLOSE, {}, nullptr);
        }

    private:
        State& state_;
        std::uint64_t link_;
    };

    State(Clock clock, RoomServiceSettings settings) : now(std::move(clock)), service(std::move(settings)) {}

    Link* Find(std::uint64_t id) {
        const auto found = links.find(id);
        return found == links.end() ? nullptr : &found->second;
    }

    void Schedule(std::uint64_t id, DeliveryKind kind, std::string up, std::shared_ptr<const std::string> down) {
        auto* link = Find(id);
        if (link == nullptr || link->cut || shutDown) return;
        const double latency = std::max(0.0, link->latency.value_or(defaultLatency));
        double& lastDue = IsUp(kind) ? link->lastDueUp : link->lastDueDown;
        // No delivery is due before the one ahead of it in the same direction, so a drop in
        // latency can't reorder frames. One sent at 10.0 with latency 0.5 is due at 10.5; the
        // next, sent at 10.2 with latency 0.1, is held from 10.3 to 10.5 and follows by sequence.
        const double due = std::max(current + latency, lastDue);
        lastDue = due;
        queue.push(Delivery{due, nextSequence++, id, kind, std::move(up), std::move(down)});
    }

    // Erases the link once neither end needs it. If the client closes before its CONNECT arrives,
    // the link goes at once, and the queued CONNECT finds no link and is skipped.
    void Forget(std::uint64_t id) {
        const auto* link = Find(id);
        if (link != nullptr && link->clientDone && !link->serverKnows) links.erase(id);
    }

    void DeliverDue(double until) {
        while (!queue.empty() && queue.top().due <= until) {
            Delivery delivery = queue.top();
            queue.pop();
            current = delivery.due;
            auto* link = Find(delivery.link);
            if (link == nullptr || link->cut) continue;
            if (stopping && IsUp(delivery.kind)) {
                // The service has shut down: what is still on its way to it is lost.
                if (delivery.kind == DeliveryKind::CONNECT && !link->clientDone) {
                    link->inbox.push_back(TransportEvent{TransportEventKind::CLOSED, "the room service has stopped",
                                                         TransportCloseKind::CONNECT_FAILED});
                }
                continue;
            }
            switch (delivery.kind) {
                case DeliveryKind::CONNECT:
                    link->peer = link->house ? service.ConnectHouse(std::make_shared<ServerEnd>(*this, delivery.link),
                                                                    link->description, current)
                                             : service.Connect(std::make_shared<ServerEnd>(*this, delivery.link),
                                                               link->description, current, link->address);
                    link->serverKnows = true;
                    Schedule(delivery.link, DeliveryKind::DOWN_OPENED, {}, nullptr);
                    break;
                case DeliveryKind::UP_FRAME:
                    if (link->serverKnows) service.Receive(link->peer, delivery.up, current);
                    break;
                case DeliveryKind::UP_CLOSE:
                    if (link->serverKnows) {
                        link->serverKnows = false;
                        service.Disconnect(link->peer, current);
                    }
                    Forget(delivery.link);
                    break;
                case DeliveryKind::DOWN_OPENED:
                    if (!link->clientDone) link->inbox.push_back(TransportEvent{TransportEventKind::OPENED, {}, {}});
                    break;
                case DeliveryKind::DOWN_FRAME:
                    if (!link->clientDone) {
                        link->inbox.push_back(TransportEvent{TransportEventKind::FRAME, *delivery.down, {}});
                    }
                    break;
                case DeliveryKind::DOWN_CLOSE:
                    if (!link->clientDone) {
                        link->inbox.push_back(TransportEvent{TransportEventKind::CLOSED, "closed by the room service",
                                                             TransportCloseKind::CLOSED_BY_SERVER});
                    }
                    break;
            }
        }
    }

    void Advance() {
        const double at = now();
        // A nested call leaves the work to the outer one, which may be in the middle of a delivery
        // and holding a link pointer.
        if (advancing) return;
        advancing = true;
        DeliverDue(at);
        current = at;
        service.Advance(at);
        // A client whose main loop has stopped polling still pings for a while (an app in the
        // background), as the WebSocket transport's worker thread does.
        for (auto& [id, link] : links) {
            if (link.clientDone || link.cut || !link.clientSpoke || link.keepAlive.pingFrame.empty()) continue;
            const double idle = at - link.lastPoll;
            // With an interval of 5 and a background time of 60, a client not polled for 3 seconds
            // sends no ping, one idle for 20 sends at most one every 5 seconds, and one idle for
            // 61 sends none.
            if (idle >= link.keepAlive.intervalSeconds && idle <= link.keepAlive.backgroundSeconds &&
                at - link.lastFallbackPing >= link.keepAlive.intervalSeconds) {
                link.lastFallbackPing = at;
                Schedule(id, DeliveryKind::UP_FRAME, link.keepAlive.pingFrame, nullptr);
            }
        }
        // The second pass delivers what service.Advance and the pings queued with no latency,
        // which would otherwise wait for the next Advance.
        DeliverDue(at);
        advancing = false;
    }

    Clock now;
    RoomService service;
    double defaultLatency = 0;
    double current = 0;
    bool advancing = false;
    bool stopping = false;  // the service has shut down; frames still reach the clients
    bool shutDown = false;  // nothing is scheduled any more
    std::uint64_t nextLink = 1;
    std::uint64_t nextSequence = 1;
    std::unordered_map<std::uint64_t, Link> links;
    std::priority_queue<Delivery, std::vector<Delivery>, LaterFirst> queue;
};

InProcessRoomNetwork::InProcessRoomNetwork(Clock now, RoomServiceSettings settings)
    : state_(std::make_shared<State>(std::move(now), std::move(settings))) {
    state_->current = state_->now();
}

InProcessRoomNetwork::~InProcessRoomNetwork() {
    // Transports may outlive the network; they keep the state alive but must never reach the
    // service again.
    // Every client hears that the service stopped, however long its link's latency.
    state_->stopping = true;
    // Shutdown runs before the delivery so that what it sends is queued in time. The infinite
    // limit makes every queued delivery due, and shutDown comes last because Schedule drops
    // everything once it is set.
    state_->service.Shutdown();
    state_->DeliverDue(std::numeric_limits<double>::infinity());
    state_->shutDown = true;
}

std::unique_ptr<InProcessRoomTransport> InProcessRoomNetwork::CreateTransport(std::string description,
                                                                              std::string address) {
    return std::make_unique<InProcessRoomTransport>(state_, std::move(description), std::move(address));
}

std::unique_ptr<InProcessRoomTransport> InProcessRoomNetwork::CreateHouseTransport(std::string description) {
    return std::make_unique<InProcessRoomTransport>(state_, std::move(description), std::string(), true);
}

void InProcessRoomNetwork::SetLatency(double oneWaySeconds) { state_->defaultLatency = oneWaySeconds; }

void InProcessRoomNetwork::Advance() { state_->Advance(); }

RoomService& InProcessRoomNetwork::Service() { return state_->service; }

// ---- transport ----

InProcessRoomTransport::InProcessRoomTransport(std::shared_ptr<InProcessRoomNetwork::State> state,
                                               std::string description, std::string address, bool house)
    : state_(std::move(state)), description_(std::move(description)), address_(std::move(address)), house_(house) {}

InProcessRoomTransport::~InProcessRoomTransport() { Close(); }

void InProcessRoomTransport::Open() {
    Close();
    auto& state = *state_;
    if (state.shutDown) {
        // The network is gone: the connection fails as one to a server that has stopped would.
        link_ = state.nextLink++;
        auto& link = state.links[link_];
        link.inbox.push_back(TransportEvent{TransportEventKind::CLOSED, "the in-process room service has stopped",
                                            TransportCloseKind::CONNECT_FAILED});
        return;
    }
    const auto id = state.nextLink++;
    auto& link = state.links[id];
    link.description = description_ + " #" + std::to_string(id);
    link.address = address_;
    link.house = house_;
    link.latency = latency_;
    link.keepAlive = keepAlive_;
    link.lastPoll = link.lastFallbackPing = state.now();
    link_ = id;
    state.current = std::max(state.current, state.now());
    state.Schedule(id, DeliveryKind::CONNECT, {}, nullptr);
}

void InProcessRoomTransport::Send(std::string frame) {
    if (link_ == 0) return;
    auto* link = state_->Find(link_);
    if (link == nullptr || link->clientDone) return;
    link->clientSpoke = true;
    state_->current = std::max(state_->current, state_->now());
    state_->Schedule(link_, DeliveryKind::UP_FRAME, std::move(frame), nullptr);
}

// Ends the link without a CLOSED event, since unread events are thrown away. If the service still
// holds a peer, the link stays until UP_CLOSE arrives.
void InProcessRoomTransport::Close() {
    if (link_ == 0) return;
    const auto id = link_;
    link_ = 0;
    auto* link = state_->Find(id);
    if (link == nullptr) return;
    const bool alreadyDone = link->clientDone;
    link->clientDone = true;
    link->inbox.clear();
    if (!alreadyDone && link->serverKnows && !link->cut) {
        state_->current = std::max(state_->current, state_->now());
        state_->Schedule(id, DeliveryKind::UP_CLOSE, {}, nullptr);
    }
    // No UP_CLOSE can cross a cut link, so the flag is cleared here to let Forget erase it.
    // Anything the service sends to that peer later finds no link and is dropped.
    if (link->cut) link->serverKnows = false;
    state_->Forget(id);
}

void InProcessRoomTransport::Poll(std::vector<platform::TransportEvent>& out) {
    state_->Advance();
    if (link_ == 0) return;
    auto* link = state_->Find(link_);
    if (link == nullptr) return;
    link->lastPoll = state_->now();
    for (auto& event : link->inbox) {
        const bool closed = event.kind == TransportEventKind::CLOSED;
        out.push_back(std::move(event));
        // Nothing may follow CLOSED, so later events go with the inbox, and link_ becomes 0 below
        // so that Send and Close do nothing until the next Open.
        if (closed) {
            link->clientDone = true;
            break;
        }
    }
    link->inbox.clear();
    if (link->clientDone) {
        const auto id = link_;
        link_ = 0;
        state_->Forget(id);
    }
}

void InProcessRoomTransport::SetBackgroundKeepAlive(platform::BackgroundKeepAlive keepAlive) {
    keepAlive_ = std::move(keepAlive);
    if (auto* link = link_ == 0 ? nullptr : state_->Find(link_)) link->keepAlive = keepAlive_;
}

void InProcessRoomTransport::SetLatency(std::optional<double> oneWaySeconds) {
    latency_ = oneWaySeconds;
    // This changes only what is scheduled from now on, in both directions. With nullopt the link
    // goes back to the network's latency.
    if (auto* link = link_ == 0 ? nullptr : state_->Find(link_)) link->latency = latency_;
}

// Drops whatever is queued or sent on the link afterwards, in either direction. RESET also informs
// both ends without latency, the client at its next Poll; any other mode tells neither.
void InProcessRoomTransport::Cut(CutMode mode) {
    if (link_ == 0) return;
    auto* link = state_->Find(link_);
    if (link == nullptr || link->cut) return;
    // Set before Disconnect, so that Schedule refuses anything the service sends in answer.
    link->cut = true;
    if (mode == CutMode::RESET) {
        if (link->serverKnows) {
            link->serverKnows = false;
            state_->service.Disconnect(link->peer, state_->now());
        }
        link->inbox.push_back(
            TransportEvent{TransportEventKind::CLOSED, "connection reset", TransportCloseKind::LOST});
    }
}

}  // namespace server
