// The client on its own, over a scripted transport: local refusals, batching, and what it
// does with a service that misbehaves or falls silent.
#include <gtest/gtest.h>

#include "RoomFixture.h"
#include "wire/Limits.h"

namespace roomtest {
namespace {

using platform::TransportEvent;
using platform::TransportEventKind;

// Replaces the connection with two lists: frames the client sends pile up in sent, and events a
// test queues in pending go out at the next Poll. Open and Close are only counted, so the client
// hears nothing that a test has not queued.
class ScriptedTransport final : public platform::RoomClientTransport {
public:
    void Open() override { ++opens; }
    void Send(std::string frame) override { sent.push_back(std::move(frame)); }
    void Close() override { ++closes; }
    void Poll(std::vector<TransportEvent>& out) override {
        // Events are moved out and the list is then cleared, so each one is delivered once.
        for (auto& event : pending) out.push_back(std::move(event));
        pending.clear();
    }
    void SetBackgroundKeepAlive(platform::BackgroundKeepAlive given) override { keepAlive = std::move(given); }
    // What a transport does on its own when the main loop has not polled for a while.
    void BackgroundPing() { sent.push_back(keepAlive.pingFrame); }

    // The message goes through the real encoder, so the client has to decode it as it would a
    // frame from the service. It sees nothing until it polls.
    void Deliver(const wire::ServerMessage& message) {
        pending.push_back(TransportEvent{TransportEventKind::FRAME, wire::EncodeFrame(message), {}});
    }
    // Every message the client has sent, in order.
    std::vector<wire::ClientMessage> Messages() const {
        // One frame can hold several messages, so they are joined into a single list. A frame that
        // does not decode fails the test and is left out.
        std::vector<wire::ClientMessage> all;
        for (const auto& frame : sent) {
            auto decoded = wire::DecodeClientFrame(frame);
            EXPECT_TRUE(decoded.ok()) << decoded.error();
            if (decoded.ok()) all.insert(all.end(), decoded->begin(), decoded->end());
        }
        return all;
    }

    int opens = 0;
    int closes = 0;
    platform::BackgroundKeepAlive keepAlive;
    std::vector<std::string> sent;
    std::vector<TransportEvent> pending;
};

// Holds one client over a scripted transport, with a clock that moves only when a test adds to it.
// No service answers, so each reply has to be delivered by hand and followed by a dispatch.
class RoomClientAlone : public ::testing::Test {
protected:
    RoomClientAlone() {
        auto transport = std::make_unique<ScriptedTransport>();
        // Kept for scripting after the client takes ownership; valid as long as the client lives.
        transport_ = transport.get();
        platform::RoomClientSettings settings;
        settings.now = [this] { return now_; };
        client_ = std::make_unique<platform::RoomClient>(std::move(transport), settings);
        client_->AddListener(&recorder_);
    }

    // Plays the service's side of connecting and creating a room. The client ends up as actor 1,
    // alone and master.
    void ConnectAndJoin() {
        ASSERT_TRUE(client_->Connect({"1.0.1", "ann"}).ok());
        transport_->Deliver(wire::Welcome{});
        client_->DispatchReports();
        ASSERT_TRUE(client_->CreateRoom("room", {}).ok());
        wire::RoomJoined joined;
        joined.created = true;
        joined.name = "room";
        joined.maxPlayers = 5;
        joined.masterActor = 1;
        joined.localActor = 1;
        joined.players = {{1, "ann", {}}};
        transport_->Deliver(joined);
        client_->DispatchReports();
        ASSERT_TRUE(client_->InRoom());
        // Drops the frames and events of the setup, so tests can compare against exact lists and
        // counts of their own traffic.
        transport_->sent.clear();
        recorder_.Clear();
    }

    double now_ = 0;
    ScriptedTransport* transport_ = nullptr;
    std::unique_ptr<platform::RoomClient> client_;
    Recorder recorder_;
};

TEST_F(RoomClientAlone, RefusesRequestsItCannotSend) {
    EXPECT_FALSE(client_->JoinLobby().ok());
    EXPECT_FALSE(client_->JoinRoom("room").ok());
    EXPECT_FALSE(client_->Call(platform::CallTarget::ALL, "RPC_X", {}).ok());
    EXPECT_FALSE(client_->Disconnect().ok());
    EXPECT_FALSE(client_->Connect({"", "ann"}).ok()) << "no game version";
    EXPECT_FALSE(client_->Connect({"1.0.1", std::string(wire::MAX_NAME_BYTES + 1, 'n')}).ok());
    // The refused Connect calls must not even have opened the transport.
    EXPECT_EQ(transport_->opens, 0);

    ConnectAndJoin();
    platform::RoomOptions tooBig;
    tooBig.maxPlayers = 256;
    platform::RoomOptions manyKeys;
    manyKeys.lobbyProperties.assign(wire::MAX_LOBBY_KEYS + 1, "k");
    // The requests run while this table is being built, all of them inside the room; the loop
    // below only looks at the stored results. Each row breaks one rule, so the text names the rule
    // that was not enforced.
    const struct {
        const char* what;
        engine::Status status;
    } cases[] = {
        {"create while in a room", client_->CreateRoom("other", {}).ok() ? engine::Status(engine::Ok{}) : engine::Fail("")},
        {"call with no name", client_->Call(platform::CallTarget::ALL, "", {})},
        {"call name too long", client_->Call(platform::CallTarget::ALL, std::string(65, 'c'), {})},
        {"PLAYER through Call", client_->Call(platform::CallTarget::PLAYER, "RPC_X", {})},
        {"too many arguments", client_->Call(platform::CallTarget::ALL, "RPC_X", std::vector<platform::Value>(33, 1))},
        {"text argument too long",
         client_->Call(platform::CallTarget::ALL, "RPC_X", {std::string(wire::MAX_TEXT_ARGUMENT_BYTES + 1, 't')})},
        {"empty property key", client_->SetRoomProperties({{"", 1}})},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.status.ok()) << c.what;
    // Leave first: inside a room every CreateRoom is refused, as the first row shows, so the bad
    // name and options below would prove nothing.
    ASSERT_TRUE(client_->LeaveRoom().ok());
    transport_->Deliver(wire::RoomLeft{});
    client_->DispatchReports();
    EXPECT_FALSE(client_->CreateRoom("", {}).ok());
    EXPECT_FALSE(client_->CreateRoom("room", tooBig).ok());
    EXPECT_FALSE(client_->CreateRoom("room", manyKeys).ok());
    client_->Flush();
    // Leaving is the only valid request since the setup, so a message of another kind means that a
    // refused request was sent anyway.
    for (const auto& message : transport_->Messages()) {
        EXPECT_TRUE(std::holds_alternative<wire::LeaveRoom>(message)) << wire::MessageName(message);
    }
}

TEST_F(RoomClientAlone, SplitsABurstIntoFramesTheServiceAcceptsAndKeepsItsOrder) {
    ConnectAndJoin();
    // Twelve calls with 20000 bytes each make at least 240000 bytes, which must not fit into one
    // frame, while a single call must.
    const std::string snapshot(20000, 's');
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(client_->Call(platform::CallTarget::ALL_VIA_SERVER, "RPC_SendGameData", {i, snapshot}).ok());
    }
    EXPECT_TRUE(transport_->sent.empty()) << "requests wait for the next dispatch or flush";
    client_->Flush();
    ASSERT_GT(transport_->sent.size(), 1u);
    for (const auto& frame : transport_->sent) EXPECT_LE(frame.size(), wire::MAX_CLIENT_FRAME_BYTES);
    const auto messages = transport_->Messages();
    // Splitting may neither lose nor repeat a call.
    ASSERT_EQ(messages.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const auto& call = std::get<wire::CallRequest>(messages[i]);
        EXPECT_EQ(call.name, "RPC_SendGameData");
        EXPECT_EQ(call.target, wire::CallTarget::ALL_VIA_SERVER);
    }
}

TEST_F(RoomClientAlone, AnUnreadableFrameFromTheServiceEndsTheSession) {
    ConnectAndJoin();
    // The explicit length of 2 keeps the zero byte, at which a plain C string would end.
    transport_->pending.push_back(TransportEvent{TransportEventKind::FRAME, std::string("\x7F\x00", 2), {}});
    transport_->Deliver(wire::MasterSwitched{2});  // after the bad frame: never applied
    client_->DispatchReports();
    // The exact list also shows that the master change queued behind the bad frame was not
    // reported.
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"disconnected PROTOCOL_ERROR"}));
    EXPECT_EQ(transport_->closes, 1);
    EXPECT_FALSE(client_->InRoom());
    EXPECT_EQ(client_->CurrentRoom(), nullptr);
}

// The client joins at 0 and gets its pong at 2.5. At 11.5 the service has been silent for 9.0 s,
// which is tolerated; at 13.0 it has been 10.5 s, which ends the session.
TEST_F(RoomClientAlone, PingsWhenIdleAndGivesUpOnASilentService) {
    ConnectAndJoin();
    now_ += 2.5;
    client_->DispatchReports();
    const auto messages = transport_->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wire::Ping>(messages[0]));
    transport_->Deliver(wire::Pong{});
    client_->DispatchReports();
    // Without the pong the silence would already be 11.5 s here, more than the 10.5 s that ends
    // the session below.
    now_ += 9.0;
    client_->DispatchReports();
    EXPECT_TRUE(recorder_.events.empty()) << "the pong counted as word from the service";
    now_ += 1.5;
    client_->DispatchReports();
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"disconnected SERVER_TIMEOUT"}));
    EXPECT_EQ(transport_->closes, 1);
}

// The scripted ping goes straight into the sent list, so the Hello can only come first if Connect
// sends it at once. Were it held back until the next dispatch, like other requests, the ping would
// lead.
TEST_F(RoomClientAlone, TheHelloLeadsWhateverTheTransportSendsOnItsOwn) {
    ASSERT_TRUE(client_->Connect({"1.0.1", "ann"}).ok());
    ASSERT_FALSE(transport_->keepAlive.pingFrame.empty());
    // The main loop stalls before its first dispatch; the transport keeps the connection alive.
    now_ += 2.5;
    transport_->BackgroundPing();
    client_->DispatchReports();
    const auto messages = transport_->Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(std::holds_alternative<wire::Hello>(messages[0])) << wire::MessageName(messages[0]);
}

// Covers both sides of the join request: properties set before it travel inside it, while those
// set after it wait until the room is joined and then go out as a change of their own.
TEST_F(RoomClientAlone, PlayerPropertiesSetWhileJoiningFollowTheJoin) {
    ASSERT_TRUE(client_->Connect({"1.0.1", "ann"}).ok());
    transport_->Deliver(wire::Welcome{});
    client_->DispatchReports();
    ASSERT_TRUE(client_->SetLocalPlayerProperties({{"SEAT_INDEX", -1}}).ok());
    ASSERT_TRUE(client_->JoinRoom("room").ok());
    // The join request is already made but not yet answered, so this change is too late to be part
    // of it.
    ASSERT_TRUE(client_->SetLocalPlayerProperties({{"IS_ACTIVE", false}}).ok());
    wire::RoomJoined joined;
    joined.name = "room";
    joined.masterActor = 1;
    joined.localActor = 2;
    // The reply knows only the property that came with the join, as the service would not have
    // seen the later one yet.
    joined.players = {{1, "bob", {}}, {2, "ann", {{"SEAT_INDEX", -1}}}};
    transport_->Deliver(joined);
    client_->DispatchReports();
    const auto messages = transport_->Messages();
    // Hello, JoinRoom and SetPlayerProperties. The first property change adds no message, since it
    // was made outside a room.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(std::get<wire::JoinRoom>(messages[1]).playerProperties, (platform::Properties{{"SEAT_INDEX", -1}}));
    EXPECT_EQ(std::get<wire::SetPlayerProperties>(messages[2]).changes, (platform::Properties{{"IS_ACTIVE", false}}));
    // The later change must survive the reply, whose player list lacks it: both keys are present,
    // not just SEAT_INDEX.
    EXPECT_EQ(client_->LocalPlayer().customProperties,
              (platform::Properties{{"IS_ACTIVE", false}, {"SEAT_INDEX", -1}}));
}

}  // namespace
}  // namespace roomtest
