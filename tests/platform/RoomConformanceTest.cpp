// The behaviour of the room service and its client, run once over the in-process transport
// (virtual clock) and once over WebSocket (a real server on loopback).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "RoomFixture.h"
#include "engine/Log.h"
#include "wire/CallArguments.h"
#include "wire/Limits.h"

namespace roomtest {
namespace {

using platform::CallTarget;
using platform::Properties;
using platform::RoomOptions;
using platform::Value;

// The lobby list names the same three keys that Table fills, because a random join compares its
// expectations only with properties listed there. A test that needs a key left out overwrites
// lobbyProperties on the returned options, as the random-join test does with smallBlind.
RoomOptions TableOptions(int maxPlayers, Properties properties, bool isVisible = true) {
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.isVisible = isVisible;
    options.customProperties = std::move(properties);
    options.lobbyProperties = {"GAME_TYPE", "GAME_MODE", "smallBlind"};
    return options;
}

// The texts are wrapped in std::string so that each Value holds text, whatever conversion a bare
// pointer would get. smallBlind stays a float, and its kind matters: a random join that asks for
// the integer 1 does not match a room holding 1.0f.
Properties Table(const char* type, const char* mode, float smallBlind) {
    return {{"GAME_TYPE", std::string(type)}, {"GAME_MODE", std::string(mode)}, {"smallBlind", smallBlind}};
}

// Each test runs once for each TransportKind listed at the end, so it may rely only on what holds
// for both. Results are awaited with PumpUntil on a condition rather than after a fixed number of
// steps, and reports from different senders are not assumed to arrive in one order.
class RoomConformance : public ::testing::TestWithParam<TransportKind>, public RoomTestBase {
protected:
    // gtest builds a new fixture for each test, so the harness starts afresh too. That is why the
    // tests can compare Metrics() with exact numbers.
    void SetUp() override { StartHarness(GetParam()); }
};

TEST_P(RoomConformance, ConnectsJoinsTheLobbyAndDisconnects) {
    auto& ann = NewPeer("ann");
    // Connect only starts the attempt; its outcome arrives as a report once the loop is pumped.
    // The next two checks run before any pumping, so they see the client still connecting.
    ASSERT_TRUE(ann->Connect({"1.0.1", "ann"}).ok());
    EXPECT_FALSE(ann->Connect({"1.0.1", "ann"}).ok()) << "a second connect while connecting";
    EXPECT_FALSE(ann->CreateRoom("early", {}).ok()) << "requests wait for the connection";
    ASSERT_TRUE(PumpUntil([&] { return ann.recorder.Has("connected"); }));
    ASSERT_TRUE(ann->JoinLobby().ok());
    ASSERT_TRUE(PumpUntil([&] { return ann.recorder.Has("lobby"); }));
    EXPECT_TRUE(ann->InLobby());
    EXPECT_EQ(ann->LocalPlayer().nickname, "ann");
    // Zero is the actor number of a player outside any room; the numbers a room gives out start at
    // 1.
    EXPECT_EQ(ann->LocalPlayer().actorNumber, 0);

    // The game reconnects from inside the disconnection report: that must work.
    struct Reconnect : platform::RoomClientListener {
        // Set before AddListener, because OnDisconnected dereferences it.
        platform::RoomClient* client = nullptr;
        void OnDisconnected(const platform::Disconnection&) override {
            EXPECT_TRUE(client->Connect({"1.0.1", "ann"}).ok());
        }
    } reconnect;
    reconnect.client = ann.client.get();
    ann->AddListener(&reconnect);
    ASSERT_TRUE(ann->Disconnect().ok());
    // The report has not been delivered yet. Had Disconnect run the listener inside the call, its
    // Connect would already have moved the state on from DISCONNECTED.
    EXPECT_EQ(ann->State(), platform::ClientState::DISCONNECTED);
    // Waits for a count of two, since the recorder still holds the first "connected" and Has would
    // be true at once.
    ASSERT_TRUE(PumpUntil([&] { return ann.recorder.Count("connected") == 2; }));
    EXPECT_EQ(ann.recorder.events,
              (std::vector<std::string>{"connected", "lobby", "disconnected CLIENT_REQUEST", "connected"}));
    // The listener lives in this function's frame, so the client must drop its pointer before the
    // test returns. It would also reconnect again at the next disconnection.
    ann->RemoveListener(&reconnect);
    // One connection remains: the service has let go of the first and counts the second. This is
    // waited for because the service may notice the close later than the client does.
    EXPECT_TRUE(PumpUntil([&] { return harness_->Metrics().connections == 1; }));
}

TEST_P(RoomConformance, CreatorIsMasterAndPlayersAreListedInJoinOrder) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    auto& cy = Connected("cy");
    // Set before cy is in any room. The properties belong to the session and travel with the join,
    // which is why every peer's player list holds SEAT_INDEX -1 further down.
    ASSERT_TRUE(cy->SetLocalPlayerProperties({{"SEAT_INDEX", -1}}).ok());

    ASSERT_TRUE(ann->CreateRoom("1000035482-917", TableOptions(5, Table("TEXASHOLDEM", "NORMAL", 10.0f))).ok());
    ASSERT_TRUE(PumpUntil([&] { return ann->InRoom(); }));
    EXPECT_EQ(ann.recorder.events, (std::vector<std::string>{"created", "joined"}));
    EXPECT_TRUE(ann->IsMasterClient());
    EXPECT_EQ(ann->LocalPlayer().actorNumber, 1);

    ASSERT_TRUE(bob->JoinRoom("1000035482-917").ok());
    ASSERT_TRUE(PumpUntil([&] { return bob->InRoom(); }));
    ASSERT_TRUE(cy->JoinRoom("1000035482-917").ok());
    // Cy being in the room does not mean that the others have heard of it, so their reports are
    // awaited as well before the logs are compared.
    ASSERT_TRUE(PumpUntil([&] { return cy->InRoom() && ann.recorder.Has("entered 3 cy") && bob.recorder.Has("entered 3 cy"); }));

    // Bob gets no "entered" line for ann: she was there before him, so she comes with the player
    // list of the room he joins.
    EXPECT_EQ(bob.recorder.events, (std::vector<std::string>{"joined", "entered 3 cy"}));
    EXPECT_EQ(ann.recorder.events, (std::vector<std::string>{"created", "joined", "entered 2 bob", "entered 3 cy"}));
    // Each client keeps its own copy of the room, so all three copies are checked against the same
    // values.
    for (auto* peer : {&ann, &bob, &cy}) {
        const auto* room = (*peer)->CurrentRoom();
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->name, "1000035482-917");
        EXPECT_EQ(room->maxPlayers, 5);
        EXPECT_TRUE(room->isOpen);
        EXPECT_TRUE(room->isVisible);
        EXPECT_EQ(room->customProperties, Table("TEXASHOLDEM", "NORMAL", 10.0f));
        EXPECT_EQ(room->lobbyProperties, (std::vector<std::string>{"GAME_TYPE", "GAME_MODE", "smallBlind"}));
        EXPECT_EQ(room->masterActorNumber, 1);
        ASSERT_EQ(room->players.size(), 3u);
        EXPECT_EQ(room->players[0].actorNumber, 1);
        EXPECT_EQ(room->players[0].nickname, "ann");
        EXPECT_EQ(room->players[1].actorNumber, 2);
        EXPECT_EQ(room->players[2].actorNumber, 3);
        EXPECT_EQ(room->players[2].nickname, "cy");
        EXPECT_EQ(room->players[2].customProperties, (Properties{{"SEAT_INDEX", -1}}));
        // For ann the second half is false, so the check passes whatever the first half says; her
        // role was checked above. For bob and cy the second half is true, so it fails if either
        // believes it is the master.
        EXPECT_FALSE((*peer)->IsMasterClient() && peer != &ann);
    }
    EXPECT_EQ(cy->LocalPlayer().actorNumber, 3);
    EXPECT_EQ(harness_->Metrics().rooms, 1u);
}

TEST_P(RoomConformance, JoinByNameFailsWithAReadableMessage) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    // Two places and two members, so the next join finds the room full.
    MakeRoom("full", TableOptions(2, {}), {&ann, &bob});
    auto& cy = Connected("cy");
    MakeRoom("closed", TableOptions(5, {}), {&cy});
    ASSERT_TRUE(cy->SetRoomIsOpen(false).ok());
    auto& dee = Connected("dee", "2.0");
    MakeRoom("other-version", TableOptions(5, {}), {&dee});

    // A room of another game version gives the same code and message as a name that does not
    // exist, so the caller cannot tell the two apart.
    const struct {
        const char* room;
        platform::ReturnCode code;
        const char* message;
    } cases[] = {
        {"missing", platform::ReturnCode::ROOM_NOT_FOUND, "This room does not exist."},
        {"full", platform::ReturnCode::ROOM_FULL, "This room is full."},
        {"closed", platform::ReturnCode::ROOM_CLOSED, "This room is closed."},
        {"other-version", platform::ReturnCode::ROOM_NOT_FOUND, "This room does not exist."},
    };
    auto& eve = Connected("eve");
    // The report shows that the service has applied the closing. Without the wait, eve's join
    // could overtake cy's request on another connection and find the room still open.
    PumpUntil([&] { return cy.recorder.Has("room [open]"); });
    for (const auto& c : cases) {
        // Cleared for each case, so that failures[0] belongs to the join just sent and the wait
        // below does not end on an earlier failure.
        eve.recorder.Clear();
        ASSERT_TRUE(eve->JoinRoom(c.room).ok()) << c.room;
        ASSERT_TRUE(PumpUntil([&] { return !eve.recorder.failures.empty(); })) << c.room;
        EXPECT_EQ(eve.recorder.failures[0].code, c.code) << c.room;
        EXPECT_EQ(eve.recorder.failures[0].message, c.message) << c.room;
        // A failed join must bring the client back to where it was, connected and in the lobby, or
        // the next case could not send its request.
        EXPECT_EQ(eve->State(), platform::ClientState::CONNECTED) << c.room;
        EXPECT_TRUE(eve->InLobby()) << c.room;
    }
    // After the failures the same client still creates and joins normally.
    ASSERT_TRUE(eve->CreateRoom("fresh", {}).ok());
    EXPECT_TRUE(PumpUntil([&] { return eve->InRoom(); }));
}

// The budget is kept for the address, not for the connection, so reconnecting does not renew it.
// With a limit of 4, say, the creation is guess 1 and the loop's i = 1 to 3 are guesses 2 to 4,
// which leaves none for the named join of "late".
TEST_P(RoomConformance, ConnectionsFromOneAddressShareOneBudgetOfFailedJoins) {
    auto& host = Connected("host");
    MakeRoom("table", TableOptions(5, {}), {&host});  // a creation: the address's first guess
    // Each guesser is a connection of its own that fails one join and goes.
    for (int i = 1; i < server::JoinLimits{}.addressGuesses; ++i) {
        auto& guesser = Connected("guesser " + std::to_string(i));
        ASSERT_TRUE(guesser->JoinRoom("guess " + std::to_string(i)).ok());
        ASSERT_TRUE(PumpUntil([&] { return !guesser.recorder.failures.empty(); })) << i;
        ASSERT_EQ(guesser.recorder.failures[0].code, platform::ReturnCode::ROOM_NOT_FOUND) << i;
        ASSERT_TRUE(guesser->Disconnect().ok());
    }
    auto& late = Connected("late");
    // This room exists and has free places, so a refusal can come only from the spent budget and
    // not from the name.
    ASSERT_TRUE(late->JoinRoom("table").ok());
    ASSERT_TRUE(PumpUntil([&] { return !late.recorder.failures.empty(); }));
    EXPECT_EQ(late.recorder.failures[0].code, platform::ReturnCode::NOT_ALLOWED);
    // rfind with position 0 tests for a prefix. The waiting time that follows depends on the
    // clock, so it is not compared.
    EXPECT_EQ(late.recorder.failures[0].message.rfind("Too many failed joins: wait ", 0), 0u)
        << late.recorder.failures[0].message;
    // Only the join turned away by the budget counts here; the guesses that ended in
    // ROOM_NOT_FOUND do not.
    EXPECT_EQ(harness_->Metrics().joinsRefused, 1u);
    // Joining at random asks for no name and still works.
    ASSERT_TRUE(late->JoinRandomRoom({}).ok());
    EXPECT_TRUE(PumpUntil([&] { return late->InRoom(); }));
}

TEST_P(RoomConformance, RoomNamesAreUniquePerGameVersion) {
    auto& ann = Connected("ann");
    MakeRoom("1000035482-917", {}, {&ann});
    auto& bob = Connected("bob");
    ASSERT_TRUE(bob->CreateRoom("1000035482-917", {}).ok());
    ASSERT_TRUE(PumpUntil([&] { return !bob.recorder.failures.empty(); }));
    EXPECT_EQ(bob.recorder.events, (std::vector<std::string>{"create-failed NAME_TAKEN"}));
    EXPECT_EQ(bob.recorder.failures[0].message, "A room with this name already exists.");
    // The game's answer to a taken name: try again with another, at once.
    ASSERT_TRUE(bob->CreateRoom("1000035482-918", {}).ok());
    ASSERT_TRUE(PumpUntil([&] { return bob->InRoom(); }));

    // The same name under another version is a separate room, so this creation succeeds while
    // ann's room still exists. The player count of one shows that cy was not placed in ann's room.
    auto& other = Connected("cy", "1.0.2");
    ASSERT_TRUE(other->CreateRoom("1000035482-917", {}).ok());
    ASSERT_TRUE(PumpUntil([&] { return other->InRoom(); }));
    EXPECT_TRUE(other.recorder.Has("created"));
    EXPECT_EQ(other->CurrentRoom()->players.size(), 1u) << "versions never meet";
}

// Each TEXASHOLDEM room has a smallBlind of its own, so a case that asks for one value aims at a
// single room. A missing match for 3.0, for instance, can come only from closed-3 being closed, as
// no other room holds that value.
TEST_P(RoomConformance, RandomJoinMatchesOnlyOpenVisibleRoomsWithFreePlacesOnLobbyProperties) {
    auto& ann = Connected("ann");
    MakeRoom("open-1", TableOptions(9, Table("TEXASHOLDEM", "NORMAL", 1.0f)), {&ann});
    auto& bob = Connected("bob");
    MakeRoom("private-2", TableOptions(9, Table("TEXASHOLDEM", "NORMAL", 2.0f), false), {&bob});
    auto& cy = Connected("cy");
    MakeRoom("closed-3", TableOptions(9, Table("TEXASHOLDEM", "NORMAL", 3.0f)), {&cy});
    ASSERT_TRUE(cy->SetRoomIsOpen(false).ok());
    auto& dee = Connected("dee");
    // With a single place the creator alone fills the room.
    MakeRoom("full-4", TableOptions(1, Table("TEXASHOLDEM", "NORMAL", 4.0f)), {&dee});
    auto& eve = Connected("eve");
    auto hidden = TableOptions(9, Table("TEXASHOLDEM", "NORMAL", 5.0f));
    // The room still holds smallBlind 5.0 in its custom properties but no longer lists it for the
    // lobby, so asking for 5.0 must not find it.
    hidden.lobbyProperties = {"GAME_TYPE", "GAME_MODE"};
    MakeRoom("blind-unlisted-5", hidden, {&eve});
    auto& fay = Connected("fay");
    MakeRoom("omaha-6", TableOptions(5, Table("OMAHAHOLDEM", "SITNGO", 1.0f)), {&fay});
    auto& gus = Connected("gus", "9.9");
    MakeRoom("other-version-7", TableOptions(5, Table("TEXASHOLDEM", "NORMAL", 7.0f)), {&gus});
    // The closing has to reach the service before the first seeker asks, or closed-3 could still
    // match.
    PumpUntil([&] { return cy.recorder.Has("room [open]"); });

    // An expectedMaxPlayers of 0 accepts rooms of any size. Where several rooms qualify the oldest
    // wins: asking only for TEXASHOLDEM leaves open-1 and blind-unlisted-5, and asking for nothing
    // leaves omaha-6 as well, yet both cases give open-1.
    const struct {
        const char* what;
        Properties expected;
        int expectedMaxPlayers;
        const char* room;  // null: no match
    } cases[] = {
        {"all three values equal", Table("TEXASHOLDEM", "NORMAL", 1.0f), 0, "open-1"},
        {"a subset of the values, oldest room first", {{"GAME_TYPE", std::string("TEXASHOLDEM")}}, 0, "open-1"},
        {"no expectations at all", {}, 0, "open-1"},
        {"an invisible room is never matched", Table("TEXASHOLDEM", "NORMAL", 2.0f), 0, nullptr},
        {"a closed room is not matched", Table("TEXASHOLDEM", "NORMAL", 3.0f), 0, nullptr},
        {"a full room is not matched", Table("TEXASHOLDEM", "NORMAL", 4.0f), 0, nullptr},
        {"a property that is not lobby-visible", Table("TEXASHOLDEM", "NORMAL", 5.0f), 0, nullptr},
        {"a value of another kind", {{"smallBlind", 1}}, 0, nullptr},
        {"another game type", Table("OMAHAHOLDEM", "SITNGO", 1.0f), 0, "omaha-6"},
        {"the size must match when given", Table("TEXASHOLDEM", "NORMAL", 1.0f), 5, nullptr},
        {"and matches when it does", Table("TEXASHOLDEM", "NORMAL", 1.0f), 9, "open-1"},
        {"another version's room", Table("TEXASHOLDEM", "NORMAL", 7.0f), 0, nullptr},
    };
    for (const auto& c : cases) {
        // A new client for each case starts with an empty log, so the event lists below can be
        // exact.
        auto& seeker = Connected("seeker");
        ASSERT_TRUE(seeker->JoinRandomRoom(c.expected, c.expectedMaxPlayers).ok()) << c.what;
        // Either outcome ends the wait, so a wrong result shows up at once in the checks below
        // instead of as a timeout.
        ASSERT_TRUE(PumpUntil([&] { return seeker->InRoom() || !seeker.recorder.failures.empty(); })) << c.what;
        if (c.room == nullptr) {
            EXPECT_EQ(seeker.recorder.events, (std::vector<std::string>{"random-failed NO_MATCH"})) << c.what;
            ASSERT_FALSE(seeker.recorder.failures.empty());
            EXPECT_EQ(seeker.recorder.failures[0].message, "No open room matches.");
        } else {
            ASSERT_TRUE(seeker->InRoom()) << c.what;
            EXPECT_EQ(seeker->CurrentRoom()->name, c.room) << c.what;
            EXPECT_EQ(seeker.recorder.events, (std::vector<std::string>{"joined"})) << c.what;
            ASSERT_TRUE(seeker->LeaveRoom().ok());
            ASSERT_TRUE(PumpUntil([&] { return seeker.recorder.Has("left-room"); })) << c.what;
        }
        ASSERT_TRUE(seeker->Disconnect().ok());
    }
}

TEST_P(RoomConformance, MasterPassesToTheLowestJoinNumberWhenItLeavesAndAnEmptyRoomIsRemoved) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    auto& cy = Connected("cy");
    auto& dee = Connected("dee");
    // Join numbers follow the order of this list: ann 1, bob 2, cy 3 and dee 4. The numbers in the
    // expected lines below depend on it.
    MakeRoom("room", TableOptions(5, {}), {&ann, &bob, &cy, &dee});
    ASSERT_TRUE(bob->SetLocalPlayerProperties({{"SEAT_INDEX", 3}}).ok());
    // Everyone must have seen the change before ann leaves, so that it comes first in each log and
    // the lists below have one possible order.
    ASSERT_TRUE(PumpUntil([&] {
        return ann.recorder.Has("player 2 SEAT_INDEX") && bob.recorder.Has("player 2 SEAT_INDEX") &&
               cy.recorder.Has("player 2 SEAT_INDEX") && dee.recorder.Has("player 2 SEAT_INDEX");
    }));

    ASSERT_TRUE(ann->LeaveRoom().ok());
    ASSERT_TRUE(PumpUntil([&] {
        return ann.recorder.Has("left-room") && bob.recorder.Has("master 2") && cy.recorder.Has("master 2") &&
               dee.recorder.Has("master 2");
    }));
    EXPECT_FALSE(ann->InRoom());
    EXPECT_EQ(ann->LocalPlayer().actorNumber, 0);
    EXPECT_TRUE(ann->InLobby());
    for (auto* peer : {&bob, &cy, &dee}) {
        // The departure is reported before the new master. Of the remaining numbers 2, 3 and 4 the
        // lowest takes over, which is bob.
        EXPECT_EQ(peer->recorder.events, (std::vector<std::string>{"player 2 SEAT_INDEX", "left 1 LEFT", "master 2"}))
            << peer->name;
    }
    EXPECT_TRUE(bob->IsMasterClient());

    // The departed player is reported with its last properties (the table frees its seat).
    cy.recorder.Clear();
    // Bob drops the connection without leaving the room first, so the others see the cause
    // DISCONNECTED where ann's departure gave LEFT.
    ASSERT_TRUE(bob->Disconnect().ok());
    ASSERT_TRUE(PumpUntil([&] { return cy.recorder.Has("master 3"); }));
    EXPECT_EQ(cy.recorder.events, (std::vector<std::string>{"left 2 DISCONNECTED", "master 3"}));
    ASSERT_EQ(cy.recorder.departed.size(), 1u);
    EXPECT_EQ(cy.recorder.departed[0].customProperties, (Properties{{"SEAT_INDEX", 3}}));

    // A player that is not the master leaving changes no master.
    cy.recorder.Clear();
    ASSERT_TRUE(dee->LeaveRoom().ok());
    ASSERT_TRUE(PumpUntil([&] { return cy.recorder.Has("left 4 LEFT"); }));
    EXPECT_EQ(cy.recorder.events, (std::vector<std::string>{"left 4 LEFT"}));

    ASSERT_TRUE(cy->LeaveRoom().ok());
    // Nobody is left in the room to receive a report, so its removal is read from the service's
    // own count.
    ASSERT_TRUE(PumpUntil([&] { return harness_->Metrics().rooms == 0; }));
    // While the old room existed this would fail with NAME_TAKEN, so success shows that the name
    // went with the room.
    ASSERT_TRUE(ann->CreateRoom("room", {}).ok());
    ASSERT_TRUE(PumpUntil([&] { return ann->InRoom(); }));
    EXPECT_TRUE(ann.recorder.Has("created")) << "the name of a removed room is free again";
}

TEST_P(RoomConformance, OnlyTheMasterHandsOverItsRoleOrOpensAndClosesTheRoom) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    auto& cy = Connected("cy");
    MakeRoom("room", TableOptions(5, {}), {&ann, &bob, &cy});

    // These refusals come back as the result of the call itself, so nothing has to be pumped. Bob
    // is not the master, and number 9 belongs to nobody in the room.
    EXPECT_FALSE(bob->SetMasterClient(3).ok());
    EXPECT_FALSE(bob->SetRoomIsOpen(false).ok());
    EXPECT_FALSE(ann->SetMasterClient(9).ok()) << "no such player";
    ASSERT_TRUE(ann->SetMasterClient(3).ok());
    ASSERT_TRUE(PumpUntil([&] {
        return ann.recorder.Has("master 3") && bob.recorder.Has("master 3") && cy.recorder.Has("master 3");
    }));
    EXPECT_TRUE(cy->IsMasterClient());
    EXPECT_FALSE(ann->IsMasterClient());

    // A peer that skips the client's checks is refused by the service itself.
    auto& rogue = NewRaw();
    // The raw peer writes wire messages directly and gets join number 4, the next one free. It
    // then tries to make itself master and to close and hide the room, which are two requests the
    // service has to refuse.
    rogue.Send(wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "rogue"});
    rogue.Send(wire::JoinRoom{"room", {}});
    rogue.Send(wire::SetMaster{4});
    rogue.Send(wire::SetRoomFlags{false, false});
    ASSERT_TRUE(PumpUntil([&] {
        int refusals = 0;
        // The count starts again from zero at each poll and covers everything received so far, so
        // polling repeatedly does not count a refusal twice.
        for (const auto& m : rogue.received) {
            if (const auto* f = std::get_if<wire::OperationFailed>(&m); f && f->code == wire::ReturnCode::NOT_ALLOWED) {
                ++refusals;
            }
        }
        return refusals == 2;
    }));
    // The refusals answer messages sent after the join, so the answer to the join is already here
    // when it is read.
    EXPECT_EQ(rogue.Last<wire::RoomJoined>()->masterActor, 3);
    // The marker makes the negative checks below meaningful. It goes through the service after the
    // refused requests, so anything they had published would have reached bob before it.
    ASSERT_TRUE(cy->Call(CallTarget::ALL_VIA_SERVER, "MARK", {}).ok());
    ASSERT_TRUE(PumpUntil([&] { return bob.recorder.Has("call MARK from 3"); }));
    EXPECT_EQ(bob->MasterClientActorNumber(), 3);
    EXPECT_FALSE(bob.recorder.Has("master 4"));
    EXPECT_FALSE(bob.recorder.Has("room [open] [visible]"));
    EXPECT_TRUE(bob->CurrentRoom()->isOpen);

    // The new master may close the room: later joins are refused.
    ASSERT_TRUE(cy->SetRoomIsOpen(false).ok());
    ASSERT_TRUE(PumpUntil([&] { return bob.recorder.Has("room [open]"); }));
    EXPECT_FALSE(bob->CurrentRoom()->isOpen);
    EXPECT_FALSE(cy->CurrentRoom()->isOpen);
}

TEST_P(RoomConformance, PropertyChangesAreMergedAndPublishedToEveryPeerIncludingTheSender) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    MakeRoom("room", TableOptions(5, Table("TEXASHOLDEM", "NORMAL", 10.0f)), {&ann, &bob});

    ASSERT_TRUE(ann->SetRoomProperties({{"ELAPSED_TURN_TIME", std::string("40")}}).ok());
    ASSERT_TRUE(ann->SetRoomProperties({{"CURRENT_TURN_INDEX", std::string("0")}}).ok());
    EXPECT_EQ(ann->CurrentRoom()->customProperties.at("CURRENT_TURN_INDEX"), Value{std::string("0")})
        << "the local copy changes at once";
    ASSERT_TRUE(bob->SetLocalPlayerProperties({{"IS_APPLICATION_PAUSED", false}, {"SEAT_INDEX", 1}}).ok());
    ASSERT_TRUE(bob->SetLocalPlayerProperties({{"SEAT_INDEX", 2}}).ok());
    // Four events each: two changes to the room and two to bob. The peer that made a change is
    // told of it too, so both logs reach the same size.
    ASSERT_TRUE(PumpUntil([&] { return ann.recorder.events.size() == 4 && bob.recorder.events.size() == 4; }));
    for (auto* peer : {&ann, &bob}) {
        // Each sender's changes arrive in its order; the two senders may interleave.
        auto& events = peer->recorder.events;
        // Gives the position of a line, or the size of the list, 4, when the line is absent.
        // Comparing two positions would therefore pass with the later line missing, so the checks
        // against 4 below make sure that both later lines are there.
        const auto at = [&](const char* line) { return std::find(events.begin(), events.end(), line) - events.begin(); };
        EXPECT_LT(at("room ELAPSED_TURN_TIME"), at("room CURRENT_TURN_INDEX")) << peer->name;
        EXPECT_LT(at("player 2 IS_APPLICATION_PAUSED SEAT_INDEX"), at("player 2 SEAT_INDEX")) << peer->name;
        EXPECT_LT(at("room CURRENT_TURN_INDEX"), 4) << peer->name;
        EXPECT_LT(at("player 2 SEAT_INDEX"), 4) << peer->name;
        // Three properties from the creation and one from each of ann's changes make five: a
        // change adds to the table and does not replace it.
        EXPECT_EQ((*peer)->CurrentRoom()->customProperties.size(), 5u) << peer->name;
        // The second change overwrote SEAT_INDEX 1 with 2 and left IS_APPLICATION_PAUSED from the
        // first as it was.
        EXPECT_EQ((*peer)->FindPlayer(2)->customProperties,
                  (Properties{{"IS_APPLICATION_PAUSED", false}, {"SEAT_INDEX", 2}}))
            << peer->name;
    }
    EXPECT_EQ(bob->LocalPlayer().customProperties.at("SEAT_INDEX"), Value{2});

    // A later joiner receives the merged tables with the room.
    auto& cy = Connected("cy");
    ASSERT_TRUE(cy->JoinRoom("room").ok());
    ASSERT_TRUE(PumpUntil([&] { return cy->InRoom(); }));
    // Cy's copy comes from the service, while ann's was built up change by change. Their being
    // equal shows that both sides merge in the same way.
    EXPECT_EQ(cy->CurrentRoom()->customProperties, ann->CurrentRoom()->customProperties);
    EXPECT_EQ(cy->FindPlayer(2)->customProperties, bob->FindPlayer(2)->customProperties);

    // Room-empty check: one peer writes a boolean that every peer reads.
    ASSERT_TRUE(cy->SetRoomProperties({{"IS_ROOM_ACTIVE", false}}).ok());
    ASSERT_TRUE(PumpUntil([&] { return ann.recorder.Has("room IS_ROOM_ACTIVE"); }));
    EXPECT_EQ(ann->CurrentRoom()->customProperties.at("IS_ROOM_ACTIVE"), Value{false});

    // Tables are bounded; the client refuses a change that would break the limit.
    Properties tooMany;
    // The keys are new and the room already holds six, so the limit is passed only after merging.
    // With a limit of 64, say, the table would grow to 70 entries.
    for (std::size_t i = 0; i < wire::MAX_PROPERTIES; ++i) tooMany["k" + std::to_string(i)] = 1;
    EXPECT_FALSE(ann->SetRoomProperties(tooMany).ok());
    EXPECT_FALSE(ann->SetLocalPlayerProperties({{"text", std::string(wire::MAX_PROPERTY_TEXT_BYTES + 1, 'x')}}).ok());
}

// Names are compared without regard to case, so "ann" clashes with "Ann". The joiner keeps its own
// spelling and gets a number appended.
TEST_P(RoomConformance, EachPlayerOfARoomHasANicknameNoOtherPlayerThereHas) {
    auto& first = Connected("Ann");
    auto& second = Connected("ann");
    MakeRoom("room", TableOptions(5, {}), {&first, &second});
    EXPECT_EQ(first->LocalPlayer().nickname, "Ann");
    EXPECT_EQ(second->LocalPlayer().nickname, "ann 2");
    for (auto* peer : {&first, &second}) {
        EXPECT_EQ((*peer)->FindPlayer(1)->nickname, "Ann") << peer->name;
        EXPECT_EQ((*peer)->FindPlayer(2)->nickname, "ann 2") << peer->name;
    }

    // The numbered name is the room's: out of it the session's own comes back, and a freed
    // number is given again.
    ASSERT_TRUE(second->LeaveRoom().ok());
    // First's report shows that the service has dealt with the departure, so the name is free
    // before the third player asks for it.
    ASSERT_TRUE(PumpUntil([&] { return !second->InRoom() && first.recorder.Has("left 2 LEFT"); }));
    EXPECT_EQ(second->LocalPlayer().nickname, "ann");
    auto& third = Connected("ANN");
    ASSERT_TRUE(third->JoinRoom("room").ok());
    // The two numbers are independent: 3 is the join number, which is not given out again after
    // player 2 leaves, while the 2 in "ANN 2" belongs to the nickname and is reused.
    ASSERT_TRUE(PumpUntil([&] { return third->InRoom() && first.recorder.Has("entered 3 ANN 2"); }));
    EXPECT_EQ(third->LocalPlayer().nickname, "ANN 2");
}

TEST_P(RoomConformance, EachTargetReachesExactlyItsPeersWithTheStampedSender) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    auto& cy = Connected("cy");
    MakeRoom("room", TableOptions(5, {}), {&ann, &bob, &cy});

    // ALL: the sender runs it at once, inside the call.
    ASSERT_TRUE(bob->Call(CallTarget::ALL, "RPC_UpdateBalanceOnNetwork", {2, 1500.5f}).ok());
    // Nothing has been pumped since the call, so this line can only have been recorded inside
    // Call.
    EXPECT_EQ(bob.recorder.events, (std::vector<std::string>{"call RPC_UpdateBalanceOnNetwork from 2"}));
    // ALL_VIA_SERVER: the sender runs it only when the service relays it.
    ASSERT_TRUE(bob->Call(CallTarget::ALL_VIA_SERVER, "RPC_StartRoundOnNetwork", {}).ok());
    EXPECT_EQ(bob.recorder.events.size(), 1u);
    // MASTER from another peer reaches only the master; from the master it runs at once.
    ASSERT_TRUE(cy->Call(CallTarget::MASTER, "RPC_RequestGameData", {3}).ok());
    ASSERT_TRUE(ann->Call(CallTarget::MASTER, "RPC_Self", {}).ok());
    // Cy's request to the master is already sent but not yet dispatched to ann, so her log holds
    // only the call she made to herself.
    EXPECT_EQ(ann.recorder.events, (std::vector<std::string>{"call RPC_Self from 1"}));
    // One player; to oneself it runs at once.
    ASSERT_TRUE(ann->CallPlayer(3, "RPC_AssignSeatIndexToPlayer", {4}).ok());
    ASSERT_TRUE(cy->CallPlayer(3, "RPC_ToMe", {}).ok());
    EXPECT_FALSE(ann->CallPlayer(9, "RPC_Nobody", {}).ok());
    // A marker from every sender: once it has arrived everywhere, so has all that came before.
    for (auto* peer : {&ann, &bob, &cy}) ASSERT_TRUE((*peer)->Call(CallTarget::ALL_VIA_SERVER, "MARK", {}).ok());
    // Each peer needs the marker of every sender, because one sender's marker says nothing about
    // direct calls still on their way from another.
    ASSERT_TRUE(PumpUntil([&] {
        return ann.recorder.Count("call MARK from 3") == 1 && bob.recorder.Count("call MARK from 3") == 1 &&
               cy.recorder.Count("call MARK from 3") == 1 && ann.recorder.Has("call MARK from 2") &&
               bob.recorder.Has("call MARK from 2") && cy.recorder.Has("call MARK from 2") &&
               ann.recorder.Has("call MARK from 1") && bob.recorder.Has("call MARK from 1") &&
               cy.recorder.Has("call MARK from 1");
    }));
    // Calls of different senders may interleave in any order (only via-server calls share one
    // order), so each peer's calls are compared as a sorted list.
    auto withoutMarks = [](const Recorder& recorder) {
        std::vector<std::string> lines;
        for (const auto& line : recorder.events) {
            if (line.rfind("call MARK", 0) != 0) lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // Ann's list also shows what must not reach her: the call addressed to player 3 and the one
    // that cy made to itself.
    EXPECT_EQ(withoutMarks(ann.recorder),
              (std::vector<std::string>{"call RPC_RequestGameData from 3", "call RPC_Self from 1",
                                        "call RPC_StartRoundOnNetwork from 2", "call RPC_UpdateBalanceOnNetwork from 2"}));
    EXPECT_EQ(withoutMarks(bob.recorder),
              (std::vector<std::string>{"call RPC_StartRoundOnNetwork from 2", "call RPC_UpdateBalanceOnNetwork from 2"}));
    EXPECT_EQ(withoutMarks(cy.recorder),
              (std::vector<std::string>{"call RPC_AssignSeatIndexToPlayer from 1", "call RPC_StartRoundOnNetwork from 2",
                                        "call RPC_ToMe from 3", "call RPC_UpdateBalanceOnNetwork from 2"}));
    // Arguments arrive exactly as sent.
    const auto balance = ann.recorder.CallsNamed("RPC_UpdateBalanceOnNetwork");
    ASSERT_EQ(balance.size(), 1u);
    // The kinds must survive as well as the numbers: 2 stays an integer and 1500.5 a float.
    EXPECT_EQ(balance[0].arguments, (std::vector<Value>{2, 1500.5f}));
    EXPECT_EQ(balance[0].target, CallTarget::ALL);
    EXPECT_EQ(cy.recorder.CallsNamed("RPC_AssignSeatIndexToPlayer")[0].arguments, (std::vector<Value>{4}));
    // Each call is counted once, however many peers receive it. The balance, round, game data and
    // seat calls make four and the three markers make seven. RPC_Self and RPC_ToMe ran locally,
    // and RPC_Nobody was refused by the client.
    EXPECT_EQ(harness_->Metrics().callsRelayed, 7u);
}

TEST_P(RoomConformance, OneSendersCallsArriveInOrderAndViaServerCallsInOneOrderEverywhere) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    auto& cy = Connected("cy");
    MakeRoom("room", TableOptions(5, {}), {&ann, &bob, &cy});

    constexpr int COUNT = 40;
    for (int i = 0; i < COUNT; ++i) {
        ASSERT_TRUE(bob->Call(CallTarget::ALL, "RPC_Direct", {i}).ok());
        // Three senders interleave via the server, some calls in the same frame, some not.
        for (auto* peer : {&ann, &bob, &cy}) {
            // The sender puts its own actor number in the arguments, so the receiver can compare
            // it with the number stamped on the call.
            ASSERT_TRUE((*peer)->Call(CallTarget::ALL_VIA_SERVER, "RPC_Ordered", {(*peer).Actor(), i}).ok());
        }
        // Flushing at every seventh and dispatching at every fifth step puts the frame boundaries
        // in changing places. The two coincide only at steps 0 and 35.
        if (i % 7 == 0) bob->Flush();
        if (i % 5 == 0) DispatchAll();
    }
    // Three senders with 40 calls each give 120 ordered calls at every peer. Bob's direct calls
    // are awaited only at ann and cy, since bob ran his own inside Call.
    ASSERT_TRUE(PumpUntil([&] {
        return ann.recorder.CallsNamed("RPC_Ordered").size() == 3 * COUNT &&
               bob.recorder.CallsNamed("RPC_Ordered").size() == 3 * COUNT &&
               cy.recorder.CallsNamed("RPC_Ordered").size() == 3 * COUNT &&
               ann.recorder.CallsNamed("RPC_Direct").size() == COUNT && cy.recorder.CallsNamed("RPC_Direct").size() == COUNT;
    }));
    for (auto* peer : {&ann, &cy}) {
        const auto direct = peer->recorder.CallsNamed("RPC_Direct");
        for (int i = 0; i < COUNT; ++i) EXPECT_EQ(direct[i].arguments[0], Value{i}) << peer->name;
    }
    auto order = [](const Recorder& recorder) {
        std::vector<std::pair<int, int>> seen;
        for (const auto& call : recorder.CallsNamed("RPC_Ordered")) {
            EXPECT_EQ(call.arguments[0], Value{call.senderActorNumber}) << "sender stamped as the true peer";
            seen.emplace_back(call.senderActorNumber, std::get<std::int32_t>(call.arguments[1]));
        }
        return seen;
    };
    // The sequence holds pairs of sender and index, so comparing it with the other two peers'
    // checks how the senders were interleaved, not just how many calls arrived.
    const auto reference = order(ann.recorder);
    EXPECT_EQ(order(bob.recorder), reference);
    EXPECT_EQ(order(cy.recorder), reference);
    // Within the total order each sender's own calls keep their send order.
    std::map<int, int> next;
    for (const auto& [sender, index] : reference) EXPECT_EQ(index, next[sender]++) << "sender " << sender;
}

TEST_P(RoomConformance, APeerCannotPoseAsAnotherAndABadFrameClosesOnlyItsConnection) {
    // The sink is added before any peer exists, so it also sees what the receivers and the service
    // log later. For the unreadable call, a log line is the only positive trace this test can
    // check.
    auto capture = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(capture);
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    MakeRoom("room", TableOptions(5, {}), {&ann, &bob});

    auto& rogue = NewRaw();
    // The raw peer takes ann's nickname on purpose. What identifies it is join number 3, which the
    // service stamps on its calls.
    rogue.Send(wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "ann"});
    rogue.Send(wire::JoinRoom{"room", {{"SEAT_INDEX", 0}}});
    // A call whose arguments claim to come from the master: the stamp says who really sent it.
    rogue.Send(wire::CallRequest{CallTarget::ALL, 0, "RPC_SendMyPlayerInfo", *wire::EncodeArguments(std::vector<Value>{1})});
    // Each receiver is waited for: over WebSocket the copies reach the peers on threads of their own.
    ASSERT_TRUE(PumpUntil([&] {
        // The stamp is 3 although the sender calls itself "ann" and passes 1 as its argument.
        return ann.recorder.Has("call RPC_SendMyPlayerInfo from 3") && bob.recorder.Has("call RPC_SendMyPlayerInfo from 3");
    }));
    EXPECT_EQ(ann->FindPlayer(3)->nickname, "ann 2") << "a nickname taken in the room is numbered";

    // Arguments the receivers cannot read are dropped by them; the session goes on.
    rogue.Send(wire::CallRequest{CallTarget::ALL, 0, "RPC_Garbage", std::string("\x05\x09", 2)});
    // A frame that pretends to be the service's own delivery, stamped with another sender.
    std::string forged;
    // This is a message of the kind only the service sends, stamped with ann's number 1. Arriving
    // from a client it breaks the protocol, so the service closes the connection instead of
    // relaying it.
    wire::AppendMessage(forged, wire::ServerMessage{wire::CallDelivery{1, CallTarget::ALL, "RPC_Forged", "\x00"}});
    rogue.SendBytes(forged);
    ASSERT_TRUE(PumpUntil([&] { return rogue.closed && ann.recorder.Has("left 3 REFUSED") && bob.recorder.Has("left 3 REFUSED"); }));
    const auto* closing = rogue.Last<wire::Closing>();
    // Checked before the pointer is used, because it is null when no closing message has arrived.
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->cause, wire::CloseCause::PROTOCOL_ERROR);
    EXPECT_FALSE(ann.recorder.Has("call RPC_Forged from 1"));
    EXPECT_FALSE(ann.recorder.Has("call RPC_Garbage from 3"));
    // The service relays arguments without reading them, so it is the receiving client that drops
    // the call and logs it. The rogue's connection is closed only for the forged frame that
    // follows.
    EXPECT_TRUE(capture->Contains("dropped remote call RPC_Garbage from player 3"));
    EXPECT_TRUE(capture->Contains("closing the connection of peer"));

    // An oversized frame too.
    auto& big = NewRaw();
    big.Send(wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "big"});
    // One byte over the limit is enough. This peer never joined the room, so ann and bob get no
    // report about it.
    big.SendBytes(std::string(wire::MAX_CLIENT_FRAME_BYTES + 1, '\x0C'));
    ASSERT_TRUE(PumpUntil([&] { return big.closed; }));

    // Everyone else carries on.
    ASSERT_TRUE(ann->Call(CallTarget::ALL_VIA_SERVER, "RPC_AfterIt", {}).ok());
    ASSERT_TRUE(PumpUntil([&] { return bob.recorder.Has("call RPC_AfterIt from 1"); }));
    EXPECT_TRUE(ann->InRoom());
    EXPECT_TRUE(bob->InRoom());
    // The forged frame and the oversized one. The call with unreadable arguments came in a valid
    // frame and is not counted.
    EXPECT_EQ(harness_->Metrics().framesRefused, 2u);
    // The log is shared by the whole process, so the sink would otherwise go on collecting lines
    // from the tests that follow.
    engine::Log::RemoveSink(capture);
}

TEST_P(RoomConformance, ASilentPeerIsDroppedAfterTheTimeoutUnlessKeptAliveInTheBackground) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    auto& cy = Connected("cy");
    MakeRoom("room", TableOptions(5, {}), {&ann, &bob, &cy});

    // Bob's app goes to the background with a keep-alive; cy's main loop stops without one.
    bob->SetKeepAliveInBackground(60);
    cy->SetKeepAliveInBackground(0);
    bob.paused = true;
    cy.paused = true;
    ASSERT_TRUE(PumpUntil([&] { return ann.recorder.Has("left 3 TIMED_OUT"); }));
    // Gives bob's session ample time to expire as well. The exact list below then shows that only
    // cy was dropped, although both main loops had stopped.
    PumpFor(2.0);  // twice the service's timeout
    EXPECT_EQ(ann.recorder.events, (std::vector<std::string>{"left 3 TIMED_OUT"}));
    EXPECT_EQ(ann->CurrentRoom()->players.size(), 2u);

    // Back in the foreground: bob is still in the room, cy learns its session ended.
    bob.paused = false;
    cy.paused = false;
    // The service ended cy's session while its loop stood still, so cy's client can report the end
    // only after dispatching resumes.
    ASSERT_TRUE(PumpUntil([&] { return !cy.recorder.disconnections.empty(); }));
    // The other players were told TIMED_OUT, while cy itself sees only that the service closed the
    // connection.
    EXPECT_EQ(cy.recorder.disconnections[0].cause, platform::DisconnectCause::SERVER_CLOSED);
    EXPECT_FALSE(cy->InRoom());
    EXPECT_TRUE(bob->InRoom());
    // InRoom reads bob's local copy. A call that goes through the service and reaches ann shows
    // that the session is alive at the other end too.
    ASSERT_TRUE(bob->Call(CallTarget::ALL_VIA_SERVER, "RPC_Back", {}).ok());
    ASSERT_TRUE(PumpUntil([&] { return ann.recorder.Has("call RPC_Back from 2"); }));
    EXPECT_EQ(harness_->Metrics().peersTimedOut, 1u);
}

TEST_P(RoomConformance, APeerThatOnlySendsWhatNobodyAnswersStaysConnected) {
    // Alone in its room, ann's calls to the other peers reach nobody and nothing comes back;
    // ann is never idle, yet the connection must not look dead to either end.
    auto& ann = Connected("ann");
    MakeRoom("room", TableOptions(5, {}), {&ann});
    // Measured on the harness clock, so the loop covers the same span whether that clock is
    // virtual or real.
    const double start = harness_->Now();
    int sent = 0;
    while (harness_->Now() - start < 3.0) {  // three times both timeouts
        // Ann runs each call locally and there is no other peer to receive it, so no delivery
        // comes back to show that the connection works.
        ASSERT_TRUE(ann->Call(CallTarget::ALL, "RPC_Chatter", {sent++}).ok());
        DispatchAll();
        harness_->Step();
    }
    EXPECT_TRUE(ann->InRoom());
    // The client's side of the check: it did not give up on the silent service. The counter below
    // covers the service's side.
    EXPECT_TRUE(ann.recorder.disconnections.empty());
    EXPECT_EQ(harness_->Metrics().peersTimedOut, 0u);
}

TEST_P(RoomConformance, ReportsStopForAListenerRemovedOrTheRoomLeftFromInsideAReport) {
    auto& ann = Connected("ann");
    auto& bob = Connected("bob");
    MakeRoom("room", TableOptions(5, {}), {&ann, &bob});
    // Bob's table leaves the room and discards its message handler on the first call; a
    // listener after it keeps hearing everything that is still reported.
    struct LeaveOnCall : platform::RoomClientListener {
        // Both pointers are set before the listener is added, since the first call uses them.
        platform::RoomClient* client = nullptr;
        Recorder* handler = nullptr;
        // Removes the next listener in the list while the client is still going through that list,
        // then leaves the room with two further calls from ann on their way.
        void OnRemoteCall(const platform::RemoteCall&) override {
            client->RemoveListener(handler);
            EXPECT_TRUE(client->LeaveRoom().ok());
        }
    } leave;
    Recorder tail;
    leave.client = bob.client.get();
    leave.handler = &bob.recorder;
    // Removed and added again to fix the order as leave, recorder, tail. The recorder must come
    // after the listener that removes it, or it would hear the first call before its removal.
    bob->RemoveListener(&bob.recorder);
    bob->AddListener(&leave);
    bob->AddListener(&bob.recorder);
    bob->AddListener(&tail);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ann->Call(CallTarget::ALL, "RPC_Any", {i}).ok());
    // The wait uses tail for bob's side, because bob.recorder has been removed by then and records
    // nothing more.
    ASSERT_TRUE(PumpUntil([&] { return ann.recorder.Has("left 2 LEFT") && tail.Has("left-room"); }));
    EXPECT_TRUE(bob.recorder.events.empty()) << "removed before its turn in the first report";
    // Tail still hears the first call, whose report was under way when the room was left. The
    // second and third calls are dropped, even though ann sent them while bob was a member.
    EXPECT_EQ(tail.events, (std::vector<std::string>{"call RPC_Any from 1", "left-room"})) << "no calls after leaving";
    // Tail and leave are locals of this test, so the client must forget them before they are
    // destroyed. The recorder was already removed inside the report.
    bob->RemoveListener(&tail);
    bob->RemoveListener(&leave);
}

// A transport added to this list runs through every test above. The last argument turns the kind
// into the test's suffix, and gtest needs those suffixes to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Transports, RoomConformance, ::testing::Values(TransportKind::IN_PROCESS, TransportKind::WEBSOCKET),
                         [](const auto& param) { return TransportKindName(param.param); });

}  // namespace
}  // namespace roomtest
