#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Random.h"
#include "sim/TableHarness.h"

namespace sim {

// A simulated human at a table: it acts only through the controls a player sees (the active
// bar, the raise panel, the pre-selection buttons of the passive bar and the tip button), after
// a short thinking time, and now and then not at all, so that its turn clock runs out.
class HumanPlayer {
public:
    HumanPlayer(Peer& peer, std::uint64_t seed) : peer_(&peer), random_(seed) {}

    // Called once per frame.
    void Step(double now);
    Peer& GetPeer() const { return *peer_; }
    // What the player tipped the dealer, as its table took it off the seat.
    float Tipped() const {
        const auto* network = peer_->Network();
        return network != nullptr ? network->tipsCharged : tipped_;
    }

private:
    void Act();
    Peer* peer_;
    engine::Random random_;
    double decideAt_ = -1;
    bool away_ = false;
    int lastTurnSeen_ = -1;
    float tipped_ = 0;
};

// A table's simulated person: its peer, the player that drives it, and whether its connection
// was cut (a cut peer keeps its place until the service lets it go).
struct SeatedHuman {
    Peer* peer;
    HumanPlayer player;
    bool cut = false;
    SeatedHuman(Peer& p, std::uint64_t seed) : peer(&p), player(p, seed) {}
};
using SeatedHumans = std::vector<std::unique_ptr<SeatedHuman>>;

// Whether a human still connected is in the table's room: the table ends when none is.
inline bool AnyInRoom(const SeatedHumans& humans) {
    bool anyInRoom = false;
    for (const auto& human : humans) anyInRoom = anyInRoom || (!human->cut && human->peer->client->InRoom());
    return anyInRoom;
}

// One of the humans still connected and in the room, chosen with `random`; nullptr when none is.
inline SeatedHuman* RandomLiveHuman(const SeatedHumans& humans, engine::Random& random) {
    std::vector<SeatedHuman*> live;
    for (const auto& human : humans) {
        if (!human->cut && human->peer->client->InRoom()) live.push_back(human.get());
    }
    return live.empty() ? nullptr : live[random.Below(static_cast<std::uint32_t>(live.size()))];
}

// Gives the focus back to the apps whose time away is over (an app whose human has left the
// table meanwhile is only forgotten).
inline void ReturnFocus(std::vector<std::pair<Peer*, double>>& focusBack, const SeatedHumans& humans, double now) {
    for (auto it = focusBack.begin(); it != focusBack.end();) {
        if (now >= it->second) {
            for (const auto& human : humans) {
                if (human->peer == it->first) human->peer->app->SetFocus(true);
            }
            it = focusBack.erase(it);
        } else {
            ++it;
        }
    }
}

// What a human picks in the lobby for a table of `seats`: the run's game and mode, a small blind
// of 10 and a buy-in of `buyIn`.
inline Choice TableChoice(bool omaha, lobby::GameMode mode, int seats, float buyIn) {
    Choice choice;
    choice.gameType = omaha ? lobby::GameType::OMAHAHOLDEM : lobby::GameType::TEXASHOLDEM;
    choice.gameMode = mode;
    choice.maxPlayers = seats;
    choice.smallBlind = 10;
    choice.buyIn = buyIn;
    return choice;
}

// Brings a new peer `peerName` choosing `choice` into room `room`, which it opens (`creates`) or
// joins. Returns the seated peer; otherwise nullptr, with why in `fault`, except for a joiner that
// a full or closed room turned away, which is no fault (`fault` stays empty then).
inline Peer* SeatNewPeer(TableHarness& harness, const std::string& peerName, const Choice& choice,
                         const std::string& room, bool creates, std::optional<std::string>& fault) {
    auto peer = harness.AddPeer(peerName, choice);
    if (!peer.ok()) {
        fault = peer.error();
        return nullptr;
    }
    auto status = creates ? harness.CreateTable(**peer, room) : harness.JoinTable(**peer, room);
    if (!status.ok()) {
        if (creates) fault = status.error();
        harness.RemovePeer(**peer);
        return nullptr;
    }
    return *peer;
}

}  // namespace sim
