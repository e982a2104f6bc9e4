#include "server/rooms/TableRoomRules.h"

namespace server {

// The keys are the game's shared key texts, written out here: the service does not link the
// game's table messages.
RoomPropertyRules TablePropertyRules() {
    RoomPropertyRules rules;
    // A table is created with its description "GAME_TYPE", "GAME_MODE" and "smallBlind" as its
    // lobby-visible properties. Rewriting them later would move the table under other players'
    // random matches.
    rules.lobbyPropertiesFixed = true;
    // The turn the master is running and its clock: a peer back in the foreground takes its turn
    // and elapsed time from these, so only the master speaks for them.
    rules.masterOnlyKeys = {"CURRENT_TURN_INDEX", "ELAPSED_TURN_TIME",
                            // The seat holders a house dealer publishes for its players.
                            "SEAT_HOLDERS"};
    // "IS_ROOM_ACTIVE" ends the table for every peer: each leaves on any value that does not read
    // as true, and the game only ever writes false. It is written by the first peer to come back
    // to the foreground once every human peer was in the background, before that peer clears its
    // own "IS_APPLICATION_PAUSED"; the rule does not count the writer, so the write also passes
    // when the writer's flag is already cleared, and it needs every other peer paused.
    rules.unanimousKeys = {{"IS_ROOM_ACTIVE", "IS_APPLICATION_PAUSED", true}};
    return rules;
}

RoomServiceSettings TableRoomServiceSettings() {
    RoomServiceSettings settings;
    settings.propertyRules = TablePropertyRules();
    // The players of a table the house deals trust its master alone for seats, cards and chips.
    settings.houseRoomKey = "HOUSE_DEALER";
    return settings;
}

}  // namespace server
