// Rules of the service core that a well-behaved client never shows: requests out of order,
// another protocol version, tables that would grow past their limits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/rooms/RoomService.h"
#include "wire/Codec.h"
#include "wire/Limits.h"

namespace {

struct FakeLink final : server::PeerLink {
    void Send(std::shared_ptr<const std::string> frame) override {
        auto messages = wire::DecodeServerFrame(*frame);
        ASSERT_TRUE(messages.ok()) << messages.error();
        for (auto& m : *messages) received.push_back(std::move(m));
    }
    void Close() override { closed = true; }

    template <typename T>
    const T* Last() const {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (const auto* m = std::get_if<T>(&*it)) return m;
        }
        return nullptr;
    }

    std::vector<wire::ServerMessage> received;
    bool closed = false;
};

class RoomServiceCore : public ::testing::Test {
protected:
    struct Peer {
        std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
        server::PeerId id = 0;
    };

    Peer Connect() {
        Peer peer;
        peer.id = service_.Connect(peer.link, "test", now_);
        return peer;
    }
    Peer Greeted(const std::string& nickname) {
        auto peer = Connect();
        Send(peer, wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", nickname});
        return peer;
    }
    void Send(const Peer& peer, const wire::ClientMessage& message) {
        service_.Receive(peer.id, wire::EncodeFrame(message), now_);
    }

    double now_ = 0;
    server::RoomService service_{server::RoomServiceSettings{10.0}};
};

TEST_F(RoomServiceCore, RefusesAPeerThatBreaksTheSessionRules) {
    const struct {
        const char* what;
        std::vector<wire::ClientMessage> messages;
        wire::CloseCause cause;
    } cases[] = {
        {"a request before Hello", {wire::JoinLobby{}}, wire::CloseCause::PROTOCOL_ERROR},
        {"a second Hello",
         {wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "a"}, wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "a"}},
         wire::CloseCause::PROTOCOL_ERROR},
        {"another protocol version", {wire::Hello{wire::PROTOCOL_VERSION + 1, "1.0.1", "a"}},
         wire::CloseCause::UNSUPPORTED_PROTOCOL},
        {"no game version", {wire::Hello{wire::PROTOCOL_VERSION, "", "a"}}, wire::CloseCause::PROTOCOL_ERROR},
    };
    for (const auto& c : cases) {
        auto peer = Connect();
        std::string frame;
        for (const auto& message : c.messages) wire::AppendMessage(frame, message);
        service_.Receive(peer.id, frame, now_);
        EXPECT_TRUE(peer.link->closed) << c.what;
        const auto* closing = peer.link->Last<wire::Closing>();
        ASSERT_NE(closing, nullptr) << c.what;
        EXPECT_EQ(closing->cause, c.cause) << c.what;
    }
    EXPECT_EQ(service_.Metrics().connections, 0u);
    // A frame for a peer the service has forgotten is ignored.
    service_.Receive(12345, wire::EncodeFrame(wire::ClientMessage{wire::Ping{}}), now_);
}

TEST_F(RoomServiceCore, AnswersRequestsThatDoNotFitTheSessionWithAFailure) {
    auto ann = Greeted("ann");
    const struct {
        const char* what;
        wire::ClientMessage message;
        wire::Operation operation;
        wire::ReturnCode code;
    } outside[] = {
        {"leave outside a room", wire::LeaveRoom{}, wire::Operation::LEAVE_ROOM, wire::ReturnCode::NOT_IN_ROOM},
        {"room properties outside a room", wire::SetRoomProperties{{{"a", 1}}}, wire::Operation::SET_ROOM_PROPERTIES,
         wire::ReturnCode::NOT_IN_ROOM},
        {"create without a name", wire::CreateRoom{}, wire::Operation::CREATE_ROOM, wire::ReturnCode::INVALID_REQUEST},
        {"an empty lobby key", wire::CreateRoom{"r", true, true, 0, {}, {""}, {}}, wire::Operation::CREATE_ROOM,
         wire::ReturnCode::INVALID_REQUEST},
    };
    for (const auto& c : outside) {
        Send(ann, c.message);
        const auto* failed = ann.link->Last<wire::OperationFailed>();
        ASSERT_NE(failed, nullptr) << c.what;
        EXPECT_EQ(failed->operation, c.operation) << c.what;
        EXPECT_EQ(failed->code, c.code) << c.what;
        ann.link->received.clear();
    }

    Send(ann, wire::CreateRoom{"room", true, true, 0, {}, {}, {}});
    const auto* joined = ann.link->Last<wire::RoomJoined>();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->maxPlayers, wire::MAX_ROOM_PLAYERS) << "0 takes the largest room";
    Send(ann, wire::CreateRoom{"second", true, true, 0, {}, {}, {}});
    EXPECT_EQ(ann.link->Last<wire::OperationFailed>()->code, wire::ReturnCode::ALREADY_IN_ROOM);

    // Each change fits the limits alone; merged, the table would not.
    wire::Properties half;
    for (int i = 0; i < 5; ++i) half["a" + std::to_string(i)] = std::string(1000, 'x');
    wire::Properties otherHalf;
    for (int i = 0; i < 5; ++i) otherHalf["b" + std::to_string(i)] = std::string(1000, 'y');
    Send(ann, wire::SetPlayerProperties{half});
    Send(ann, wire::SetPlayerProperties{otherHalf});
    EXPECT_EQ(ann.link->Last<wire::OperationFailed>()->code, wire::ReturnCode::TOO_LARGE);
    Send(ann, wire::SetRoomProperties{half});
    Send(ann, wire::SetRoomProperties{otherHalf});
    EXPECT_EQ(ann.link->Last<wire::OperationFailed>()->operation, wire::Operation::SET_ROOM_PROPERTIES);
    EXPECT_FALSE(ann.link->closed);
}

TEST_F(RoomServiceCore, CountsWhatItDoesAndForgetsSilentPeers) {
    auto ann = Greeted("ann");
    auto bob = Greeted("bob");
    auto mute = Connect();  // never says Hello
    Send(ann, wire::CreateRoom{"room", true, true, 5, {}, {}, {}});
    Send(bob, wire::JoinRoom{"room", {}});
    Send(ann, wire::CallRequest{wire::CallTarget::ALL_VIA_SERVER, 0, "RPC_X", std::string("\x00", 1)});
    Send(ann, wire::CallRequest{wire::CallTarget::PLAYER, 7, "RPC_Gone", std::string("\x00", 1)});
    auto metrics = service_.Metrics();
    EXPECT_EQ(metrics.connections, 3u);
    EXPECT_EQ(metrics.rooms, 1u);
    EXPECT_EQ(metrics.playersInRooms, 2u);
    EXPECT_EQ(metrics.callsRelayed, 2u);
    EXPECT_EQ(metrics.callDeliveries, 2u) << "to ann and bob; nobody is player 7";

    now_ = 5;
    Send(ann, wire::Ping{});
    now_ = 11;
    service_.Advance(now_);
    EXPECT_TRUE(mute.link->closed);
    EXPECT_TRUE(bob.link->closed);
    EXPECT_FALSE(ann.link->closed);
    const auto* left = ann.link->Last<wire::PlayerLeft>();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->cause, wire::LeaveCause::TIMED_OUT);
    metrics = service_.Metrics();
    EXPECT_EQ(metrics.peersTimedOut, 2u);
    EXPECT_EQ(metrics.connections, 1u);
    EXPECT_EQ(metrics.playersInRooms, 1u);

    service_.Shutdown();
    EXPECT_TRUE(ann.link->closed);
    EXPECT_EQ(ann.link->Last<wire::Closing>()->cause, wire::CloseCause::SERVER_SHUTDOWN);
    EXPECT_EQ(service_.Metrics().rooms, 0u);
}

}  // namespace
