// The room service's relay cost without sockets: the core alone (decode, route, encode once,
// queue to each peer), and a whole in-process round trip through five room clients.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/RoomClient.h"
#include "server/rooms/InProcessRoomNetwork.h"
#include "server/rooms/RoomService.h"
#include "wire/CallArguments.h"
#include "wire/Codec.h"
#include "wire/Limits.h"

namespace {

struct CountingLink final : server::PeerLink {
    // Only the frame's size is added up, so the measured cost is the service's own work with no
    // socket behind it.
    void Send(std::shared_ptr<const std::string> frame) override { bytes += frame->size(); }
    void Close() override {}
    std::size_t bytes = 0;
};

// `rooms` rooms of five peers; returns each room's master.
std::vector<server::PeerId> FillRooms(server::RoomService& service, int rooms) {
    std::vector<server::PeerId> masters;
    for (int r = 0; r < rooms; ++r) {
        for (int p = 0; p < 5; ++p) {
            const auto id = service.Connect(std::make_shared<CountingLink>(), "bench", 0);
            std::string frame;
            // The greeting and the create or join request are appended to one string and handed
            // over in a single Receive, the greeting first.
            wire::AppendMessage(frame, wire::ClientMessage{wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "peer"}});
            const std::string name = "room-" + std::to_string(r);
            // Peer 0 creates the room, and its frame is received before peer 1 connects, so the
            // room exists when the other four ask to join. With 4000 rooms this makes 20,000
            // peers.
            if (p == 0) {
                wire::AppendMessage(frame, wire::ClientMessage{wire::CreateRoom{name, true, true, 5, {}, {}, {}}});
                masters.push_back(id);
            } else {
                wire::AppendMessage(frame, wire::ClientMessage{wire::JoinRoom{name, {}}});
            }
            service.Receive(id, frame, 0);
        }
    }
    return masters;
}

void ServiceRelaysAViaServerCallToFivePeers(benchmark::State& state) {
    server::RoomService service;
    const auto masters = FillRooms(service, static_cast<int>(state.range(0)));
    const auto arguments = *wire::EncodeArguments(std::vector<wire::Value>{2, 5, 40.0f});
    // Encoded once outside the loop, so an iteration times the service's handling of the frame and
    // not the sender's encoding.
    const auto frame = wire::EncodeFrame(
        wire::ClientMessage{wire::CallRequest{wire::CallTarget::ALL_VIA_SERVER, 0, "RPC_MakeMoveOnNetwork", arguments}});
    std::size_t next = 0;
    for (auto _ : state) {
        service.Receive(masters[next], frame, 0);
        // Walks through the rooms in turn. With one room next stays 0; with 4000, a room is used
        // again only after 4000 iterations, so its data is less likely to be in the processor's
        // cache.
        next = (next + 1) % masters.size();
    }
    state.SetItemsProcessed(state.iterations() * 5);
    // kIsRate divides the total by the elapsed time: 1,000 iterations count as 5,000 deliveries.
    state.counters["deliveries/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 5), benchmark::Counter::kIsRate);
}
BENCHMARK(ServiceRelaysAViaServerCallToFivePeers)->Arg(1)->Arg(4000);

void ServicePublishesAPlayerProperty(benchmark::State& state) {
    server::RoomService service;
    const auto masters = FillRooms(service, 1000);
    std::size_t next = 0;
    std::int32_t tick = 0;
    for (auto _ : state) {
        // The value changes on every iteration, so no update repeats the one before. The frame
        // must then be encoded inside the loop, and that cost is part of the figure.
        const auto frame = wire::EncodeFrame(wire::ClientMessage{wire::SetPlayerProperties{{{"TICK", ++tick}}}});
        service.Receive(masters[next], frame, 0);
        next = (next + 1) % masters.size();
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(ServicePublishesAPlayerProperty);

void ClientReadsADeliveredCall(benchmark::State& state) {
    const auto arguments = *wire::EncodeArguments(std::vector<wire::Value>{2, 5, 40.0f});
    const auto frame = wire::EncodeFrame(
        wire::ServerMessage{wire::CallDelivery{1, wire::CallTarget::ALL_VIA_SERVER, "RPC_MakeMoveOnNetwork", arguments}});
    for (auto _ : state) {
        auto messages = wire::DecodeServerFrame(frame);
        // The frame holds exactly one message, a CallDelivery, so front() and std::get match it.
        // The arguments are still encoded inside it and need a second decoding step.
        auto decoded = wire::DecodeArguments(std::get<wire::CallDelivery>(messages->front()).arguments);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(ClientReadsADeliveredCall);

// Five clients in one room on the in-process network: one via-server call from the master to
// all five reports, per iteration.
void InProcessViaServerRoundTrip(benchmark::State& state) {
    // Simulated time, captured by reference by the network and the clients. It is declared before
    // them and so outlives them, as do the network and the counter with respect to the clients.
    double now = 0;
    server::InProcessRoomNetwork network([&] { return now; });
    struct Counter : platform::RoomClientListener {
        void OnRemoteCall(const platform::RemoteCall&) override { ++calls; }
        std::int64_t calls = 0;
    } counter;
    std::vector<std::unique_ptr<platform::RoomClient>> clients;
    platform::RoomClientSettings settings;
    settings.now = [&] { return now; };
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<platform::RoomClient>(network.CreateTransport(), settings));
        clients.back()->AddListener(&counter);
        (void)clients.back()->Connect({"1.0.1", "peer"});
    }
    for (auto& client : clients) client->DispatchReports();
    (void)clients[0]->CreateRoom("room", {});
    // The master's reports are dispatched before the others try to join, and each joiner's before
    // the next one comes.
    clients[0]->DispatchReports();
    for (int i = 1; i < 5; ++i) {
        (void)clients[i]->JoinRoom("room");
        clients[i]->DispatchReports();
    }
    // Delivers what the earlier clients received while later ones joined, so the first timed
    // iteration does not pay for it.
    for (auto& client : clients) client->DispatchReports();
    for (auto _ : state) {
        (void)clients[0]->Call(platform::CallTarget::ALL_VIA_SERVER, "RPC_MakeMoveOnNetwork", {2, 5, 40.0f});
        for (auto& client : clients) client->DispatchReports();
        // Moves the clock on by 0.1 ms, so 10,000 iterations make one simulated second.
        now += 1e-4;
    }
    // Counts the calls the listener really received, five per iteration when all clients report,
    // instead of assuming that number.
    state.SetItemsProcessed(counter.calls);
}
BENCHMARK(InProcessViaServerRoundTrip);

}  // namespace
