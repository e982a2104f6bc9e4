#pragma once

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

}  // namespace sim
