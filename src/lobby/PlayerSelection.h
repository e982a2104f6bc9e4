#pragma once

#include <cstdint>
#include <vector>

#include "engine/Controller.h"
#include "lobby/GameMode.h"
#include "lobby/GameSpeed.h"
#include "lobby/GameType.h"

namespace lobby {

// Extras of a cash table.
struct Selection_Normal {
    bool isAutoRebuy = false;
    bool isAutoTopOff = false;
    // The blinds table: ascending small-blind amounts. It is content the cash panels load; its
    // positions must stay below 100 because the room code keeps them in two digits.
    std::vector<float> smallBlinds;
};

// The prize paid to the winner of a sit-and-go table.
struct Selection_SitNGo {
    float reward = 0;
};

// The spin-and-win prize: the buy-in when chosen, multiplied by the wheel's result later.
struct Selection_SpinNWin {
    float reward = 0;
};

// The player's choice of table, carried from the home screen into the table screen. It lives
// for the whole run of the app and is never cleared: each path that leads to a table overwrites
// the fields it writes, and the rest keep the values of an earlier choice.
class PlayerSelection : public engine::KeptController<PlayerSelection> {
public:
    bool isPrivateTable = false;
    GameType gameType = GameType::TEXASHOLDEM;
    GameMode gameMode = GameMode::NORMAL;
    GameSpeed gameSpeed = GameSpeed::NORMAL;
    std::int32_t smallBlindIndex = 0;
    float smallBlind = 0;
    float buyInAmount = 0;
    // Every path to a table sets this before the table reads it; five seats is the smallest
    // cash table, a harmless value should anything read it earlier.
    std::int32_t maxPlayers = 5;
    Selection_Normal selection_Normal;
    Selection_SitNGo selection_SitNGo;
    Selection_SpinNWin selection_SpinNWin;

    GameType GetGameType() const { return gameType; }
    void SetGameType(GameType type) { gameType = type; }
    GameMode GetGameMode() const { return gameMode; }
    void SetGameMode(GameMode mode) { gameMode = mode; }
    GameSpeed GetGameSpeed() const { return gameSpeed; }
    void SetGameSpeed(GameSpeed speed) { gameSpeed = speed; }

    void SetPlayerSelection_Normal(bool isAutoRebuy, bool isAutoTopOff);
    // The tournament panels call these as they call the cash one; the prizes are written
    // directly, so there is nothing for them to store.
    void SetPlayerSelection_SitNGo() {}
    void SetPlayerSelection_SpinNWin() {}
};

}  // namespace lobby
