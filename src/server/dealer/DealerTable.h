#pragma once

#include "engine/App.h"
#include "engine/Random.h"
#include "engine/Result.h"
#include "lobby/GameMode.h"
#include "lobby/GameType.h"
#include "net/HouseBank.h"
#include "platform/RoomClient.h"

namespace server::dealer {

// What a dealt table is: read from the room it deals.
struct TableChoice {
    lobby::GameType gameType = lobby::GameType::TEXASHOLDEM;
    lobby::GameMode gameMode = lobby::GameMode::NORMAL;
    int maxPlayers = 5;
    float smallBlind = 10;
};

// The choice a room was created with: its "GAME_TYPE", "GAME_MODE" and "smallBlind" and its
// seats. A room that does not describe a table this game plays is an error.
engine::Result<TableChoice> ChoiceOfRoom(const platform::Room& room);

// Whether a room's properties describe a table the house can deal: a game type and mode of this
// game and a small blind. Other rooms are plain rooms of the service.
bool DealsTable(const platform::Properties& roomProperties);

// Builds the house dealer's table in `app`: the table's controllers (seats, cards, turn clock,
// hand flow and the message layer as the house dealer) with no screen. The dealer holds no seat,
// is the room's master and keeps every seat's chips. `client` is in the room already.
// `turnSeconds` is the turn clock's length; `bank` keeps the players' chips (none: each buy-in is
// granted at the table alone); `dealRandom` shuffles the decks (null: the system's secure source).
void BuildDealerTable(engine::App& app, platform::RoomClient& client, const TableChoice& choice, float turnSeconds,
                      net::HouseBank* bank = nullptr, engine::RandomSource* dealRandom = nullptr);

}  // namespace server::dealer
