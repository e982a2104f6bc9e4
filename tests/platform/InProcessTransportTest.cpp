// What only the in-process transport offers: injected latency and cut connections, on the
// virtual clock, as the multi-peer scenario tests use them.
#include <gtest/gtest.h>

#include "RoomFixture.h"
#include "server/rooms/InProcessRoomNetwork.h"

namespace roomtest {
namespace {

using platform::CallTarget;

// Puts several named clients on one network and drives them frame by frame on a virtual clock. The
// network and each client read the same now_, so a test decides exactly how much time passes
// between two events.
class InProcessNetwork : public ::testing::Test {
protected:
    InProcessNetwork() : network_([this] { return now_; }, Settings()) {}

    static server::RoomServiceSettings Settings() {
        server::RoomServiceSettings settings;
        // The silent-cut test measures its wait against these 10 s.
        settings.peerTimeoutSeconds = 10.0;
        return settings;
    }

    // The client owns the transport, so the raw pointer is good only while the client lives; tests
    // use it to set latency or cut the link. The recorder is declared before the client and so
    // outlives it as its listener.
    struct Peer {
        Recorder recorder;
        server::InProcessRoomTransport* transport = nullptr;
        std::unique_ptr<platform::RoomClient> client;
    };

    Peer& Add(const std::string& name) {
        auto peer = std::make_unique<Peer>();
        auto transport = network_.CreateTransport(name);
        // The pointer has to be taken here, before the transport is moved into the client.
        peer->transport = transport.get();
        platform::RoomClientSettings settings;
        settings.now = [this] { return now_; };
        peer->client = std::make_unique<platform::RoomClient>(std::move(transport), settings);
        peer->client->AddListener(&peer->recorder);
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(peer->client->Connect({"1.0.1", name}).ok());
        // The peer must be in the list before the wait, since Frame dispatches only for listed
        // peers. The list holds pointers, so references returned earlier stay good as it grows.
        peers_.push_back(std::move(peer));
        RunUntil([&] { return peers_.back()->client->IsConnected(); });
        return *peers_.back();
    }

    // One turn of a 60 Hz main loop: time moves, the network carries what is due, then each client
    // reports what has reached it.
    void Frame() {
        now_ += 1.0 / 60.0;
        network_.Advance();
        for (auto& peer : peers_) peer->client->DispatchReports();
    }

    // Checks the condition before the first frame, so one that already holds costs no time. The
    // limit counts virtual seconds: 120 s are about 7200 frames. False means that the limit
    // passed.
    bool RunUntil(const std::function<bool()>& done, double limit = 120.0) {
        const double start = now_;
        while (!done()) {
            if (now_ - start > limit) return false;
            Frame();
        }
        return true;
    }

    // The second peer must be called bob and be the second to join, since the wait looks for
    // exactly that entry. Both recorders are cleared at the end, so a test's event lists start
    // empty.
    void MakeRoom(Peer& master, Peer& other) {
        ASSERT_TRUE(master.client->CreateRoom("room", {}).ok());
        ASSERT_TRUE(RunUntil([&] { return master.client->InRoom(); }));
        ASSERT_TRUE(other.client->JoinRoom("room").ok());
        ASSERT_TRUE(RunUntil([&] { return other.client->InRoom() && master.recorder.Has("entered 2 bob"); }));
        master.recorder.Clear();
        other.recorder.Clear();
    }

    double now_ = 0;
    server::InProcessRoomNetwork network_;
    // Declared after the network, so the clients are destroyed before it.
    std::vector<std::unique_ptr<Peer>> peers_;
};

TEST_F(InProcessNetwork, FramesTakeTheirLinksLatencyAndKeepTheirOrder) {
    auto& ann = Add("ann");
    auto& bob = Add("bob");
    MakeRoom(ann, bob);
    ann.transport->SetLatency(0.1);
    bob.transport->SetLatency(0.3);

    const double sent = now_;
    ASSERT_TRUE(ann.client->Call(CallTarget::ALL, "RPC_Slow", {1}).ok());
    // Flushing now sends the first call under the 0.1 s latency; left to the next frame, it would
    // go out after the latency has dropped to zero.
    ann.client->Flush();
    // Lower the latency while the first call travels: the second still arrives after it.
    ann.transport->SetLatency(0.0);
    ASSERT_TRUE(ann.client->Call(CallTarget::ALL, "RPC_Slow", {2}).ok());
    ann.client->Flush();
    ASSERT_TRUE(RunUntil([&] { return bob.recorder.calls.size() == 2; }));
    const double arrived = now_;
    EXPECT_GE(arrived - sent, 0.4) << "0.1 s up to the service, 0.3 s down to bob";
    // Arrival is noticed only at frame ends, so two frames, about 0.033 s, are allowed on top of
    // the 0.4 s.
    EXPECT_LT(arrived - sent, 0.4 + 2.0 / 60.0);
    EXPECT_EQ(bob.recorder.calls[0].arguments[0], platform::Value{1});
    EXPECT_EQ(bob.recorder.calls[1].arguments[0], platform::Value{2});
}

TEST_F(InProcessNetwork, ASilentCutIsFoundByBothEndsTimeoutsAndTheClientCanReconnect) {
    auto& ann = Add("ann");
    auto& bob = Add("bob");
    MakeRoom(ann, bob);

    const double cut = now_;
    ann.transport->Cut(server::CutMode::SILENT);
    // Nobody is told of a silent cut, so each end has to find it by itself; the wait lasts until
    // both have.
    ASSERT_TRUE(RunUntil([&] { return bob.recorder.Has("left 1 TIMED_OUT") && !ann.recorder.disconnections.empty(); }));
    EXPECT_GE(now_ - cut, 10.0) << "neither end may notice before its timeout";
    EXPECT_EQ(ann.recorder.disconnections[0].cause, platform::DisconnectCause::SERVER_TIMEOUT);
    EXPECT_TRUE(bob.recorder.Has("master 2"));
    EXPECT_TRUE(bob.client->IsMasterClient());

    ASSERT_TRUE(ann.client->Connect({"1.0.1", "ann"}).ok());
    ASSERT_TRUE(RunUntil([&] { return ann.client->IsConnected(); }));
    // The room still exists because bob stayed in it.
    ASSERT_TRUE(ann.client->JoinRoom("room").ok());
    ASSERT_TRUE(RunUntil([&] { return ann.client->InRoom(); }));
    // Ann was 1 and bob 2; the freed 1 is not given out again.
    EXPECT_EQ(ann.client->LocalPlayer().actorNumber, 3) << "a rejoining peer gets a new join number";
}

TEST_F(InProcessNetwork, AResetIsReportedToBothEndsAtOnce) {
    auto& ann = Add("ann");
    auto& bob = Add("bob");
    MakeRoom(ann, bob);
    ann.transport->Cut(server::CutMode::RESET);
    // Two frames are about 0.033 s, far below the 10 s timeout, so what is reported cannot come
    // from a timeout.
    Frame();
    Frame();
    // The whole list is compared, so the departure must come before the change of master, with
    // nothing else around them.
    EXPECT_EQ(bob.recorder.events, (std::vector<std::string>{"left 1 DISCONNECTED", "master 2"}));
    ASSERT_EQ(ann.recorder.disconnections.size(), 1u);
    EXPECT_EQ(ann.recorder.disconnections[0].cause, platform::DisconnectCause::CONNECTION_LOST);
}

TEST_F(InProcessNetwork, AMainLoopThatStallsRightAfterConnectingKeepsItsConnection) {
    Recorder recorder;
    platform::RoomClientSettings settings;
    settings.now = [this] { return now_; };
    // This client is not in the fixture's list, so nothing dispatches for it until the test does.
    platform::RoomClient client(network_.CreateTransport("ann"), settings);
    client.AddListener(&recorder);
    ASSERT_TRUE(client.Connect({"1.0.1", "ann"}).ok());
    // Past the keep-alive interval with no dispatch: the transport pings on its own.
    for (int step = 0; step < 8; ++step) {
        // Eight steps make 4 s, still short of the 10 s after which the service drops a silent
        // peer.
        now_ += 0.5;
        network_.Advance();
    }
    EXPECT_EQ(network_.Service().Metrics().framesRefused, 0u) << "nothing may reach the service before the Hello";
    client.DispatchReports();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected"}));
}

// Uses a bare transport with no client behind it, so nothing ever sends a Hello. A ping sent in
// that state would be the first frame the service sees.
TEST_F(InProcessNetwork, ATransportPingsOnlyOnceItsClientHasSpoken) {
    auto transport = network_.CreateTransport("mute");
    transport->SetBackgroundKeepAlive({2.0, 60.0, wire::EncodeFrame(wire::ClientMessage{wire::Ping{}})});
    transport->Open();
    for (int step = 0; step < 10; ++step) {
        now_ += 0.5;
        network_.Advance();
    }
    const auto metrics = network_.Service().Metrics();
    // One open connection shows that the zeros below come from a quiet transport and not from a
    // failed Open.
    EXPECT_EQ(metrics.connections, 1u);
    EXPECT_EQ(metrics.framesReceived, 0u);
    EXPECT_EQ(metrics.framesRefused, 0u);
}

TEST(InProcessNetworkLifetime, ATransportThatOutlivesItsNetworkFailsToConnect) {
    double now = 0;
    std::unique_ptr<platform::RoomClient> client;
    Recorder recorder;
    {
        // The inner scope destroys the network while the client lives on; the clock variable sits
        // outside because the client's callback still reads it afterwards.
        server::InProcessRoomNetwork network([&] { return now; });
        platform::RoomClientSettings settings;
        settings.now = [&] { return now; };
        client = std::make_unique<platform::RoomClient>(network.CreateTransport(), settings);
        client->AddListener(&recorder);
        ASSERT_TRUE(client->Connect({"1.0.1", "ann"}).ok());
        client->DispatchReports();
        ASSERT_TRUE(client->IsConnected());
    }
    // The end of the network reaches the client as an event, which this dispatch reports.
    client->DispatchReports();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "disconnected SERVER_CLOSED"}));
    // Connect itself still succeeds; the failure arrives later, through the dispatch.
    ASSERT_TRUE(client->Connect({"1.0.1", "ann"}).ok());
    client->DispatchReports();
    EXPECT_EQ(recorder.events.back(), "disconnected CONNECT_FAILED");
}

}  // namespace
}  // namespace roomtest
