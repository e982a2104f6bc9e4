// Rules of the service core that a well-behaved client never shows: requests out of order,
// another protocol version, tables that would grow past their limits, writes the property rules
// refuse, a nickname taken in the room.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/Log.h"
#include "server/rooms/RoomService.h"
#include "server/rooms/TableRoomRules.h"
#include "wire/Codec.h"
#include "wire/Limits.h"

namespace {

// Stands in for a client's connection. Tests call the service directly and read its answers here
// as soon as the call returns, with no network or thread between.
struct FakeLink final : server::PeerLink {
    void Send(std::shared_ptr<const std::string> frame) override {
        // A frame may carry several messages, and they are kept in order. A frame that does not
        // decode fails the test and adds nothing.
        auto messages = wire::DecodeServerFrame(*frame);
        ASSERT_TRUE(messages.ok()) << messages.error();
        for (auto& m : *messages) received.push_back(std::move(m));
    }
    void Close() override { closed = true; }

    // Searches from the newest message back and gives nullptr when there is none of that type. An
    // answer to an earlier request also counts, so tests clear received where an old one could
    // mislead. The pointer leads into the vector: the next message or a clear may invalidate it.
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

// Time moves only when a test sets now_, so timeouts and back-offs of minutes are checked without
// waiting. Derived fixtures choose the settings the service runs with.
class ServiceFixture : public ::testing::Test {
protected:
    explicit ServiceFixture(server::RoomServiceSettings settings) : service_(std::move(settings)) {}

    // Copies share one link, so a Peer can be passed around or stored and still show everything
    // the service sent.
    struct Peer {
        std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
        server::PeerId id = 0;
    };

    Peer Connect(const std::string& address = {}) {
        Peer peer;
        peer.id = service_.Connect(peer.link, "test", now_, address);
        return peer;
    }
    // Hello must be a peer's first message, so tests that are not about the greeting start here.
    // The answer to it stays in received.
    Peer Greeted(const std::string& nickname, const std::string& address = {}) {
        auto peer = Connect(address);
        Send(peer, wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", nickname});
        return peer;
    }
    // Messages go through the real encoder and arrive as frames, so the service decodes them as it
    // would from a client.
    void Send(const Peer& peer, const wire::ClientMessage& message) {
        service_.Receive(peer.id, wire::EncodeFrame(message), now_);
    }

    double now_ = 0;
    server::RoomService service_;
};

class RoomServiceCore : public ServiceFixture {
protected:
    // No property rules; peers time out after the default 10 s.
    RoomServiceCore() : ServiceFixture(server::RoomServiceSettings{}) {}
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
        // All of a case's messages share one frame, so for the second Hello the service must
        // refuse the peer partway through a frame.
        std::string frame;
        for (const auto& message : c.messages) wire::AppendMessage(frame, message);
        service_.Receive(peer.id, frame, now_);
        EXPECT_TRUE(peer.link->closed) << c.what;
        // The peer must be told the cause as well as be closed; the link alone would show only
        // that it ended.
        const auto* closing = peer.link->Last<wire::Closing>();
        ASSERT_NE(closing, nullptr) << c.what;
        EXPECT_EQ(closing->cause, c.cause) << c.what;
    }
    // Refused peers must be dropped from the service's own count, not just have their links
    // closed.
    EXPECT_EQ(service_.Metrics().connections, 0u);
    // A frame for a peer the service has forgotten is ignored.
    service_.Receive(12345, wire::EncodeFrame(wire::ClientMessage{wire::Ping{}}), now_);
}

TEST_F(RoomServiceCore, AnswersRequestsThatDoNotFitTheSessionWithAFailure) {
    auto ann = Greeted("ann");
    // All of these come from one greeted peer in no room, so they also show that a failed request
    // leaves the session usable for the next.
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
        // Without this, a case that got no answer would be judged by the failure of the case
        // before it.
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
    // The halves use different keys, so merging adds them up instead of overwriting: each holds 5
    // values of 1000 bytes, and together they would make ten entries with 10,000 bytes of values.
    for (int i = 0; i < 5; ++i) half["a" + std::to_string(i)] = std::string(1000, 'x');
    wire::Properties otherHalf;
    for (int i = 0; i < 5; ++i) otherHalf["b" + std::to_string(i)] = std::string(1000, 'y');
    Send(ann, wire::SetPlayerProperties{half});
    Send(ann, wire::SetPlayerProperties{otherHalf});
    EXPECT_EQ(ann.link->Last<wire::OperationFailed>()->code, wire::ReturnCode::TOO_LARGE);
    Send(ann, wire::SetRoomProperties{half});
    Send(ann, wire::SetRoomProperties{otherHalf});
    // The operation is what tells this failure from the one for player properties, which is still
    // in received.
    EXPECT_EQ(ann.link->Last<wire::OperationFailed>()->operation, wire::Operation::SET_ROOM_PROPERTIES);
    EXPECT_FALSE(ann.link->closed);
}

TEST_F(RoomServiceCore, CountsWhatItDoesAndForgetsSilentPeers) {
    auto ann = Greeted("ann");
    auto bob = Greeted("bob");
    auto mute = Connect();  // never says Hello
    Send(ann, wire::CreateRoom{"room", true, true, 5, {}, {}, {}});
    Send(bob, wire::JoinRoom{"room", {}});
    // The length is given because a string built from the literal alone would stop at the zero
    // byte and be empty. This call reaches both players, its sender included.
    Send(ann, wire::CallRequest{wire::CallTarget::ALL_VIA_SERVER, 0, "RPC_X", std::string("\x00", 1)});
    // A call to an absent player still counts as relayed but is delivered to nobody: 2 calls
    // relayed, 2 + 0 deliveries.
    Send(ann, wire::CallRequest{wire::CallTarget::PLAYER, 7, "RPC_Gone", std::string("\x00", 1)});
    auto metrics = service_.Metrics();
    EXPECT_EQ(metrics.connections, 3u);
    EXPECT_EQ(metrics.rooms, 1u);
    EXPECT_EQ(metrics.playersInRooms, 2u);
    EXPECT_EQ(metrics.callsRelayed, 2u);
    EXPECT_EQ(metrics.callDeliveries, 2u) << "to ann and bob; nobody is player 7";

    // Ann is heard at 5, so at 11 she has been silent for 6 s. Bob and the mute peer were last
    // heard at 0, and their 11 s exceed the 10 s allowed.
    now_ = 5;
    Send(ann, wire::Ping{});
    now_ = 11;
    service_.Advance(now_);
    EXPECT_TRUE(mute.link->closed);
    EXPECT_TRUE(bob.link->closed);
    EXPECT_FALSE(ann.link->closed);
    // This is bob leaving. The mute peer was in no room, so its timeout shows only in the counters
    // and on its own link.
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

// The code of the last answer to a join by name.
wire::ReturnCode JoinAnswer(const FakeLink& link) {
    if (link.Last<wire::RoomJoined>() != nullptr) return wire::ReturnCode::OK;
    const auto* failed = link.Last<wire::OperationFailed>();
    return failed == nullptr ? wire::ReturnCode::INVALID_REQUEST : failed->code;
}

class JoinLimit : public RoomServiceCore {
protected:
    // A room to find by name, opened by a peer of its own address.
    void Open(const std::string& name, bool isOpen = true, std::uint8_t maxPlayers = 0) {
        // The host has an address of its own because a creation is held to the join limit too:
        // from a blocked address it would be refused.
        auto host = Greeted("host", "192.0.2.1");
        Send(host, wire::CreateRoom{name, isOpen, true, maxPlayers, {}, {}, {}});
        ASSERT_NE(host.link->Last<wire::RoomJoined>(), nullptr);
    }
    wire::ReturnCode Join(const Peer& peer, const std::string& name) {
        peer.link->received.clear();
        Send(peer, wire::JoinRoom{name, {}});
        return JoinAnswer(*peer.link);
    }
    // Joins by name that find nothing, from one peer.
    void Miss(const Peer& peer, int times) {
        for (int i = 0; i < times; ++i) ASSERT_EQ(Join(peer, "guess " + std::to_string(i)), wire::ReturnCode::ROOM_NOT_FOUND);
    }
    // Taken from the default limits, so the loops below follow if those change.
    static constexpr int PEER_GUESSES = server::JoinLimits{}.peerGuesses;
    static constexpr int ADDRESS_GUESSES = server::JoinLimits{}.addressGuesses;
};

TEST_F(JoinLimit, APeerIsRefusedEveryJoinByNameOnceItHasFailedTooOften) {
    Open("closed", false);
    Open("full", true, 1);
    Open("open");
    const struct {
        const char* what;
        std::string name;
        wire::ReturnCode answer;
    } misses[] = {
        {"no such room", "missing", wire::ReturnCode::ROOM_NOT_FOUND},
        {"a closed room", "closed", wire::ReturnCode::ROOM_CLOSED},
        {"a full room", "full", wire::ReturnCode::ROOM_FULL},
    };
    // A new guesser for each case starts with no failures, so each kind of failure has to reach
    // the limit by itself.
    for (const auto& c : misses) {
        auto guesser = Greeted("guesser");
        // Each of the allowed guesses still gets its true answer; the refusals start with the one
        // after.
        for (int i = 0; i < PEER_GUESSES; ++i) ASSERT_EQ(Join(guesser, c.name), c.answer) << c.what << " " << i;
        // The counter runs on across the cases, so only the difference belongs to this one.
        const auto refusedBefore = service_.Metrics().joinsRefused;
        EXPECT_EQ(Join(guesser, "open"), wire::ReturnCode::NOT_ALLOWED) << c.what << ": not even looked up";
        EXPECT_EQ(guesser.link->Last<wire::OperationFailed>()->message, "Too many failed joins: wait 60 s.") << c.what;
        Send(guesser, wire::CreateRoom{"mine", true, true, 0, {}, {}, {}});
        EXPECT_EQ(JoinAnswer(*guesser.link), wire::ReturnCode::NOT_ALLOWED) << c.what << ": a creation is a guess too";
        // The link was not cleared before the creation, so the NOT_ALLOWED above could be the
        // join's. A step of 2 shows that both were refused.
        EXPECT_EQ(service_.Metrics().joinsRefused - refusedBefore, 2u) << c.what;
        EXPECT_FALSE(guesser.link->closed) << c.what;
        EXPECT_EQ(Join(Greeted("player"), "open"), wire::ReturnCode::OK) << c.what << ": another peer is not limited";
    }
}

TEST_F(JoinLimit, ThePeersOfOneAddressShareOneLimitThatOutlivesTheirConnections) {
    // Sinks are registered for the whole process, so this one is taken out again at the end.
    auto capture = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(capture);
    // One failed join per connection, each closed before the next opens.
    for (int i = 0; i < ADDRESS_GUESSES; ++i) {
        auto peer = Greeted("guesser", "203.0.113.7");
        Miss(peer, 1);
        service_.Disconnect(peer.id, now_);
    }
    Open("open");
    auto again = Greeted("guesser", "203.0.113.7");
    // This peer has not failed once itself, yet its first join is refused for a room that exists
    // and is open.
    EXPECT_EQ(Join(again, "open"), wire::ReturnCode::NOT_ALLOWED);
    EXPECT_EQ(Join(Greeted("neighbour", "203.0.113.8"), "open"), wire::ReturnCode::OK);
    EXPECT_EQ(service_.Metrics().joinsRefused, 1u);
    EXPECT_TRUE(capture->Contains("address 203.0.113.7 failed too many joins: no join by name from it for 60.0 s"));
    engine::Log::RemoveSink(capture);
}

// With a first back-off of 60 s the blocks run from 0 to 60, 60 to 180 and 180 to 420. Each is
// tried one second before its end and again exactly at its end.
TEST_F(JoinLimit, TheBackOffEndsAndDoublesEachTimeTheLimitIsReachedAgain) {
    auto guesser = Greeted("guesser", "198.51.100.4");
    double backOff = server::JoinLimits{}.firstBackOffSeconds;
    int inWindow = 0;  // guesses already made in the current window
    for (int round = 0; round < 3; ++round) {
        // The join that proves a block has ended is itself a miss in the new window, so later
        // rounds need one guess fewer to reach the limit.
        Miss(guesser, PEER_GUESSES - inWindow);
        const double blockedAt = now_;
        // The try made here is refused but does not lengthen the block. It also keeps the guesser
        // connected: Advance then finds it silent for 1 s, not for the whole back-off, which would
        // exceed the peer timeout.
        now_ = blockedAt + backOff - 1;
        ASSERT_EQ(Join(guesser, "missing"), wire::ReturnCode::NOT_ALLOWED) << "round " << round;
        EXPECT_EQ(guesser.link->Last<wire::OperationFailed>()->message, "Too many failed joins: wait 1 s.");
        now_ = blockedAt + backOff;
        service_.Advance(now_);
        // Looked up again: the first guess of the next window.
        ASSERT_EQ(Join(guesser, "missing"), wire::ReturnCode::ROOM_NOT_FOUND) << "round " << round;
        inWindow = 1;
        backOff *= 2;
    }
    Open("open");  // now: a host silent over the back-offs would have timed out
    EXPECT_EQ(Join(guesser, "open"), wire::ReturnCode::OK);
}

TEST_F(JoinLimit, AJoinThatSucceedsForgivesNoFailureAndAFewMistakesCostNothing) {
    Open("open");
    auto player = Greeted("player", "198.51.100.9");
    // The misses add up to 3, then 3 + (PEER_GUESSES - 4), one short of the limit, and the last
    // one reaches it. Had a successful join cleared the count, the final join would be let in; had
    // it counted as a guess, the second would be refused.
    Miss(player, 3);  // a mistyped code or two
    EXPECT_EQ(Join(player, "open"), wire::ReturnCode::OK) << "a few failed joins never get in the way";
    // The player has to leave first, because a join from inside a room would fail for that reason
    // instead.
    Send(player, wire::LeaveRoom{});
    Miss(player, PEER_GUESSES - 4);
    EXPECT_EQ(Join(player, "open"), wire::ReturnCode::OK) << "the successful join counted as no guess";
    Send(player, wire::LeaveRoom{});
    Miss(player, 1);
    EXPECT_EQ(Join(player, "open"), wire::ReturnCode::NOT_ALLOWED) << "the join between forgave nothing";
}

TEST(AddressKey, NamesTheHostOrItsIPv6Network) {
    // The port is dropped, and an IPv6 address is cut to its first four groups, so hosts of one
    // /64 network share a key however the address is written. An IPv4 address mapped into IPv6
    // gets the same key as its plain form. Text that is no endpoint is its own key.
    const struct {
        const char* endpoint;
        const char* key;
    } cases[] = {
        {"192.0.2.10:51234", "192.0.2.10"},
        {"[2001:db8:1:2:3:4:5:6]:443", "2001:db8:1:2::/64"},
        {"[2001:db8:1:2::9]:443", "2001:db8:1:2::/64"},
        {"[::ffff:192.0.2.10]:80", "192.0.2.10"},
        {"unknown peer", "unknown peer"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(server::AddressKeyOf(c.endpoint), c.key) << c.endpoint;
}

TEST_F(RoomServiceCore, GivesEachPlayerOfARoomANicknameNoOtherPlayerThereHas) {
    // This name is as long as allowed, so the two bytes of " 2" have to replace its last two.
    const std::string longName(wire::MAX_NAME_BYTES, 'n');
    // Numbering this one cuts it inside its two-byte character, which must go whole.
    const std::string straddling = std::string(wire::MAX_NAME_BYTES - 3, 'z') + "\xC3\xAB" + "z";
    // Names are compared without regard to case but keep the spelling asked for. "ANN" gets 3
    // because "ann 2" is taken, and "Ann 2" clashes with that same name and becomes "Ann 2 2". One
    // player may have an empty name; the next gets "2" with no space in front.
    const struct {
        std::string wanted;
        std::string given;
    } arrivals[] = {
        {"Ann", "Ann"},
        {"ann", "ann 2"},
        {"ANN", "ANN 3"},
        {"Ann 2", "Ann 2 2"},
        {"Bob", "Bob"},
        {"", ""},
        {"", "2"},
        {longName, longName},
        {longName, longName.substr(0, wire::MAX_NAME_BYTES - 2) + " 2"},
        {straddling, straddling},
        {straddling, std::string(wire::MAX_NAME_BYTES - 3, 'z') + " 2"},
    };
    std::vector<Peer> peers;
    for (const auto& arrival : arrivals) {
        peers.push_back(Greeted(arrival.wanted));
        // The reference holds only until the next push_back, so it is used within this turn of the
        // loop and peers are reached by index afterwards.
        auto& peer = peers.back();
        if (peers.size() == 1) {
            Send(peer, wire::CreateRoom{"room", true, true, 0, {}, {}, {}});
        } else {
            Send(peer, wire::JoinRoom{"room", {}});
        }
        const auto* joined = peer.link->Last<wire::RoomJoined>();
        ASSERT_NE(joined, nullptr) << arrival.wanted;
        // The newcomer must be last in the list it receives, since the checks read its own entry
        // from there.
        ASSERT_EQ(joined->players.back().actorNumber, joined->localActor);
        EXPECT_EQ(joined->players.back().nickname, arrival.given) << arrival.wanted;
        // The players already there must be told the name as given, not as asked for. The first
        // peer created the room, so nobody was there to be told.
        if (peers.size() > 1) {
            EXPECT_EQ(peers.front().link->Last<wire::PlayerEntered>()->player.nickname, arrival.given) << arrival.wanted;
        }
    }

    // A name is taken only while its holder is in the room: the lowest free number comes back.
    Send(peers[1], wire::LeaveRoom{});
    auto later = Greeted("aNN");
    Send(later, wire::JoinRoom{"room", {}});
    EXPECT_EQ(later.link->Last<wire::RoomJoined>()->players.back().nickname, "aNN 2");
    // Names are distinct within a room, not across rooms.
    Send(peers[1], wire::CreateRoom{"another", true, true, 0, {}, {}, {}});
    EXPECT_EQ(peers[1].link->Last<wire::RoomJoined>()->players.back().nickname, "ann");
}

// A poker table's room, with the rules the daemon and the in-process network run it with.
class TableRoom : public ServiceFixture {
protected:
    TableRoom() : ServiceFixture(server::TableRoomServiceSettings()) {}

    // What the creator writes when it creates the room: the lobby-visible description and the
    // master's turn, all accepted at creation.
    static wire::Properties AtCreation() {
        return {{"GAME_TYPE", std::string("TEXASHOLDEM")}, {"GAME_MODE", std::string("NORMAL")},
                {"smallBlind", 10.0f}, {"ELAPSED_TURN_TIME", std::string("40")},
                {"CURRENT_TURN_INDEX", std::string("0")}};
    }
};

// Whether a peer has published "IS_APPLICATION_PAUSED", and which way.
enum class Focus { UNSAID, FOREGROUND, BACKGROUND };

wire::Properties FocusProperties(Focus focus) {
    if (focus == Focus::UNSAID) return {};
    return {{"IS_APPLICATION_PAUSED", focus == Focus::BACKGROUND}};
}

TEST_F(TableRoom, AcceptsARoomPropertyWriteOnlyFromAWriterTheRulesAllow) {
    constexpr auto FG = Focus::FOREGROUND;
    constexpr auto BG = Focus::BACKGROUND;
    const std::string text = "3";
    // For ending the room, the flags of the players other than the writer decide: bob may do it
    // with his own flag at foreground while ann and cy are in the background, but not while cy is
    // in the foreground. Being the master gives no exception, and the text "False" is held to the
    // same rule as the boolean.
    const struct {
        const char* what;
        std::array<Focus, 3> focus;  // ann (the creator and master), bob, cy
        int writer;                  // 0 ann, 1 bob, 2 cy
        wire::Properties changes;
        bool accepted;
    } cases[] = {
        {"the master moves the turn", {FG, FG, FG}, 0,
         {{"CURRENT_TURN_INDEX", text}, {"ELAPSED_TURN_TIME", std::string("0")}}, true},
        {"another player moves the turn", {FG, FG, FG}, 1, {{"CURRENT_TURN_INDEX", text}}, false},
        {"another player sets the turn clock", {FG, FG, FG}, 2, {{"ELAPSED_TURN_TIME", std::string("39")}}, false},
        {"any player writes a key no rule names", {FG, FG, FG}, 1, {{"NOTE", 1}}, true},
        {"the master rewrites a lobby-visible property", {FG, FG, FG}, 0,
         {{"GAME_TYPE", std::string("OMAHAHOLDEM")}}, false},
        {"another player rewrites a lobby-visible property", {FG, FG, FG}, 1, {{"smallBlind", 0.5f}}, false},
        {"one refused key refuses the whole write", {FG, FG, FG}, 0,
         {{"CURRENT_TURN_INDEX", text}, {"GAME_MODE", std::string("SITNGO")}}, false},
        {"the room ends while another player is in the foreground", {BG, BG, FG}, 1, {{"IS_ROOM_ACTIVE", false}},
         false},
        {"the master ends the room while the others are in the foreground", {BG, FG, FG}, 0,
         {{"IS_ROOM_ACTIVE", false}}, false},
        {"the room ends while another player has not said", {BG, BG, Focus::UNSAID}, 0, {{"IS_ROOM_ACTIVE", false}},
         false},
        {"the room ends, in text, while another player is in the foreground", {BG, BG, FG}, 0,
         {{"IS_ROOM_ACTIVE", std::string("False")}}, false},
        {"the first player back ends the room while every player is in the background", {BG, BG, BG}, 2,
         {{"IS_ROOM_ACTIVE", false}}, true},
        {"the first player back ends the room with its own flag already cleared", {BG, FG, BG}, 1,
         {{"IS_ROOM_ACTIVE", false}}, true},
    };
    const char* names[] = {"ann", "bob", "cy"};
    const std::vector<std::string> lobbyKeys{"GAME_TYPE", "GAME_MODE", "smallBlind"};
    int round = 0;
    for (const auto& c : cases) {
        // Players of earlier cases stay connected in their rooms, so each case needs a room name
        // of its own.
        const std::string room = "room-" + std::to_string(++round);
        std::vector<Peer> peers;
        for (int i = 0; i < 3; ++i) peers.push_back(Greeted(names[i]));
        // The creator becomes the master, so ann has to come first. Of the 5 places three are
        // taken here, which leaves room for the late player.
        Send(peers[0], wire::CreateRoom{room, true, true, 5, AtCreation(), lobbyKeys, FocusProperties(c.focus[0])});
        for (int i = 1; i < 3; ++i) Send(peers[i], wire::JoinRoom{room, FocusProperties(c.focus[i])});
        // Clears what creating and joining sent, so a failure or a RoomChanged seen below can come
        // only from the write under test.
        for (auto& peer : peers) peer.link->received.clear();
        const auto refusedBefore = service_.Metrics().propertyWritesRefused;

        Send(peers[c.writer], wire::SetRoomProperties{c.changes});

        const auto* failed = peers[c.writer].link->Last<wire::OperationFailed>();
        EXPECT_EQ(failed == nullptr, c.accepted) << c.what;
        if (failed != nullptr) {
            EXPECT_EQ(failed->operation, wire::Operation::SET_ROOM_PROPERTIES) << c.what;
            EXPECT_EQ(failed->code, wire::ReturnCode::NOT_ALLOWED) << c.what;
            EXPECT_FALSE(failed->message.empty()) << c.what;
        }
        // An accepted write is announced to all three, the writer included; a refused one is
        // announced to nobody, so no client acts on a value the room does not have.
        for (const auto& peer : peers) EXPECT_EQ(peer.link->Last<wire::RoomChanged>() != nullptr, c.accepted) << c.what;
        EXPECT_EQ(service_.Metrics().propertyWritesRefused - refusedBefore, c.accepted ? 0u : 1u) << c.what;
        EXPECT_FALSE(peers[c.writer].link->closed) << c.what;

        // A player entering now finds the room as the write left it.
        auto late = Greeted("dee");
        Send(late, wire::JoinRoom{room, {}});
        const auto* joined = late.link->Last<wire::RoomJoined>();
        ASSERT_NE(joined, nullptr) << c.what;
        wire::Properties expected = AtCreation();
        // An accepted write changes only the keys it names, so the expected table is the creation
        // values with those merged in.
        if (c.accepted) wire::MergeProperties(expected, c.changes);
        EXPECT_EQ(joined->properties, expected) << c.what;
    }
}

}  // namespace
