#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Loop.h"
#include "net/HouseBank.h"
#include "platform/RoomClient.h"
#include "platform/RoomClientTransport.h"
#include "server/dealer/DealerTable.h"
#include "server/rooms/RoomService.h"

namespace server::dealer {

struct DealerHostSettings {
    // The turn clock's length at every dealt table.
    float turnSeconds = 15;
    // The name the dealers join their rooms under.
    std::string nickname = "Dealer";
    // The dealers' connections run in the server's process: they need no keep-alive, and their
    // apps run only when a message or a timer is due (the host wakes the loop for each message).
    bool inProcessLinks = false;
    // Where a table keeps its players' chips: made for each dealer once it is in its room
    // (`roomName`); none, or a null bank, grants every buy-in at the table alone.
    std::function<std::unique_ptr<net::HouseBank>(engine::App& app, const std::string& roomName,
                                                  platform::RoomClient& client)>
        makeBank;
    // The decks' random source at every dealt table; null shuffles from the system's secure
    // source. A simulation passes its own to replay a run.
    engine::RandomSource* dealRandom = nullptr;
};

// What the dealers of a host have refused of the players, summed over every table.
struct DealerTotals {
    std::uint64_t dealers = 0;  // dealing now
    std::uint64_t handsSettled = 0;
    std::uint64_t droppedCalls = 0;
    std::uint64_t refusedSeatClaims = 0;
    std::uint64_t refusedBalanceClaims = 0;
    std::uint64_t refusedMoves = 0;
};

// Runs the house dealers of a room service on one loop: for each room the service asks for, an
// app that connects as a house peer, joins the room and deals its table (BuildDealerTable); the
// app goes when its room does. DealerWanted may come from any thread (the service's); everything
// else runs on the loop's thread, from Poll.
class DealerHost final : public HouseDealers {
public:
    using TransportFactory = std::function<std::unique_ptr<platform::RoomClientTransport>()>;
    // Makes the connection of the dealer that `app` runs, which may wake the app (App::Wake)
    // when something comes for it: the host wakes it for all else it gives it.
    using AppTransportFactory = std::function<std::unique_ptr<platform::RoomClientTransport>(engine::App& app)>;

    DealerHost(engine::Loop& loop, TransportFactory transports, DealerHostSettings settings = {});
    DealerHost(engine::Loop& loop, AppTransportFactory transports, DealerHostSettings settings = {});
    ~DealerHost() override;
    DealerHost(const DealerHost&) = delete;
    DealerHost& operator=(const DealerHost&) = delete;

    void DealerWanted(const std::string& gameVersion, const std::string& roomName) override;
    // The house deals the rooms that describe a table (DealsTable).
    bool Deals(const wire::Properties& roomProperties) const override { return DealsTable(roomProperties); }

    // Starts the dealers asked for, moves each on, and ends those whose room has gone. Call it
    // once per frame of the loop. It looks only at the dealers still joining and those whose
    // apps ran since it last did: nothing else changes a dealer's stage.
    void Poll();

    // Sends what the dealers queued in the frame that just ran (their apps may not run again
    // soon): those of the dealers that ran, or that Poll gave something to send, since it last did.
    void FlushAll();

    DealerTotals Totals() const;
    // The settings later dealers are made with.
    DealerHostSettings& Settings() { return settings_; }
    // The app dealing `roomName`, or null.
    engine::App* DealerOf(const std::string& roomName) const;

private:
    struct Dealer;
    engine::Loop& loop_;
    AppTransportFactory transports_;
    DealerHostSettings settings_;
    mutable std::mutex wantedMutex_;
    std::vector<std::pair<std::string, std::string>> wanted_;
    // Ends the dealers that are done.
    void Reap();

    // Notes that a dealer's app is running a frame.
    void Ran(Dealer& dealer);
    // Keeps `dealer` for the next FlushAll.
    void ToFlush(Dealer& dealer);

    std::vector<std::unique_ptr<Dealer>> dealers_;
    // The dealers connecting or joining their rooms; those whose apps ran since the last Poll;
    // those with something to send at the next FlushAll. Each dealer is on a list at most once.
    std::vector<Dealer*> joining_;
    std::vector<Dealer*> ranSincePoll_;
    std::vector<Dealer*> toFlush_;
    std::uint64_t nextSerial_ = 0;
    // Dealers whose apps go at the end of the frame; their clients go after them.
    std::vector<std::unique_ptr<Dealer>> finished_;
    std::uint64_t nextSeed_ = 1;
    // What dealers that have gone refused, kept for the totals.
    DealerTotals gone_;
};

}  // namespace server::dealer
