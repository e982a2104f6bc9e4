#include "HouseTables.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "engine/Random.h"
#include "lobby/GameMode.h"
#include "lobby/GameType.h"
#include "net/PlayerData.h"
#include "net/STATIC_STRINGS.h"
#include "net/TableCalls.h"
#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"

#include "WorkerPool.h"

namespace {

namespace calls = net::calls;
using table::MoveType;

constexpr int MAX_CONNECT_ATTEMPTS = 5;
// How long the players have to open their tables and be seated.
constexpr double SETUP_SECONDS = 300;
constexpr int SEATS = 5;

class TableWorker;

// One table's player. Its listener runs on its worker's thread (DispatchReports).
struct LightPlayer final : platform::RoomClientListener {
    void OnRemoteCall(const platform::RemoteCall& call) override;
    void OnRoomPropertiesChanged(const platform::RoomPropertiesChange& change) override;
    void OnDisconnected(const platform::Disconnection& disconnection) override;
    void OnCreateRoomFailed(const platform::OperationFailure&) override;

    bool FromMaster(const platform::RemoteCall& call) const {
        return call.senderActorNumber != 0 && call.senderActorNumber == client->MasterClientActorNumber();
    }
    // The room's master is a peer other than this one: the dealer has taken the room over.
    bool DealerIsMaster() const {
        const int master = client->MasterClientActorNumber();
        return client->InRoom() && master != 0 && master != client->LocalPlayer().actorNumber;
    }
    int RoomPlayerIndex() const;
    void RequestMove(MoveType type);

    TableWorker* worker = nullptr;
    int index = 0;
    std::unique_ptr<platform::RoomClient> client;
    std::atomic<bool> queued{false};
    std::string nickname;
    std::string room;
    bool connectRequested = false;
    int connectAttempts = 0;
    double retryAt = 0;
    bool createRequested = false;
    bool announced = false;
    int seat = -1;
    bool noSeat = false;
    // The turn this player answers next: raised each time the turn becomes its seat's, so that
    // an answer scheduled for an earlier turn is not sent.
    std::uint64_t turn = 0;
    bool myTurn = false;
    // The hand's betting has begun ("RPC_StartRoundOnNetwork" since the blinds were named): a
    // move before it is refused, so a turn published during the deal is answered from then on.
    bool betting = false;
    // When the request awaiting its relay was sent; -1 when none is.
    double requestSentAt = -1;
};

class TableWorker {
public:
    TableWorker(const HouseTableOptions& options, Shared& shared, platform::RoomClientWebSocket& connector,
                int firstTable, int tableCount, int workerCount)
        : options_(options), shared_(shared), random_(static_cast<std::uint64_t>(firstTable) * 7919 + 29) {
        platform::RoomClientSettings settings;
        settings.now = SteadySeconds;
        for (int t = 0; t < tableCount; ++t) {
            auto player = std::make_unique<LightPlayer>();
            player->worker = this;
            player->index = static_cast<int>(players_.size());
            const std::string number = std::to_string(firstTable + t);
            player->nickname = "p";
            player->nickname += number;
            player->room = options.roomPrefix + "-" + number;
            LightPlayer* raw = player.get();
            player->client = std::make_unique<platform::RoomClient>(
                connector.CreateTransport(options.server, [this, raw] { Notify(raw); }), settings);
            player->client->AddListener(player.get());
            players_.push_back(std::move(player));
        }
        connectRate_ = options.connectsPerSecond / std::max(1, workerCount);
    }

    void Run() {
        const bool setUp = RunSetupPhase(
            shared_, SETUP_SECONDS, [this](double now, double elapsed) { Setup(now, elapsed); },
            [this] { return SetupComplete(); }, [this](double now, double until) { Service(now, until); },
            [this](double elapsed) {
                result.setupSeconds = elapsed;
                for (const auto& player : players_) result.notSeated += player->noSeat ? 1 : 0;
            });
        if (!setUp) return;
        while (shared_.phase == Phase::MEASURE) {
            const double now = SteadySeconds();
            Service(now, now + 0.1);
        }
        // Requests still awaiting their relay now will not have it measured.
        for (const auto& player : players_) {
            if (Measuring(player->requestSentAt)) ++result.movesUnanswered;
            player->requestSentAt = -1;
        }
        ++shared_.drainedWorkers;
        while (shared_.phase != Phase::DONE) Service(SteadySeconds(), SteadySeconds() + 0.1);
        for (auto& player : players_) {
            if (player->client->State() != platform::ClientState::DISCONNECTED) (void)player->client->Disconnect();
        }
        players_.clear();
    }

    void ConnectFailed(LightPlayer& player) {
        ++result.connectFailures;
        if (shared_.phase != Phase::SETUP) return;
        if (player.connectAttempts >= MAX_CONNECT_ATTEMPTS) {
            ++result.playersAbandoned;
            shared_.failed = true;
            return;
        }
        player.connectRequested = false;
        player.createRequested = false;
        player.retryAt = SteadySeconds() + 0.1 * (1 << player.connectAttempts);
    }

    bool Measuring(double at) const {
        return shared_.phase != Phase::SETUP && at >= shared_.measureStart && at < shared_.measureEnd;
    }

    // The turn became `player`'s: it answers once it has thought.
    void TurnIsMine(LightPlayer& player) {
        const double think = options_.thinkMin + random_.Value01() * (options_.thinkMax - options_.thinkMin);
        answers_.push({SteadySeconds() + think, player.index, player.turn});
    }

    void Notify(LightPlayer* player) {
        if (player->queued.exchange(true)) return;
        {
            std::lock_guard lock(readyMutex_);
            ready_.push_back(player);
        }
        wake_.notify_one();
    }

    const HouseTableOptions& Options() const { return options_; }

    HouseTableResult result;

private:
    struct Answer {
        double at = 0;
        int player = 0;
        std::uint64_t turn = 0;
        bool operator>(const Answer& other) const { return at > other.at; }
    };

    // Sends the answers that are due, dispatches the players with news, sweeps all of them now
    // and then, and sleeps until `until`, the next answer or the next news.
    void Service(double now, double until) {
        while (!answers_.empty() && answers_.top().at <= now) {
            const Answer answer = answers_.top();
            answers_.pop();
            LightPlayer& player = *players_[static_cast<std::size_t>(answer.player)];
            if (player.myTurn && player.turn == answer.turn) player.RequestMove(MoveType::CALL);
        }
        if (!answers_.empty()) until = std::min(until, answers_.top().at);
        if (now >= nextSweep_) {
            nextSweep_ = now + 0.1;
            for (auto& player : players_) player->client->DispatchReports();
        }
        std::vector<LightPlayer*> batch;
        {
            std::unique_lock lock(readyMutex_);
            if (ready_.empty() && until > now) {
                wake_.wait_for(lock, std::chrono::duration<double>(std::min(until, nextSweep_) - now));
            }
            batch.swap(ready_);
        }
        for (auto* player : batch) {
            player->queued = false;
            player->client->DispatchReports();
        }
    }

    void Setup(double now, double elapsed) {
        const auto allowed = static_cast<std::size_t>(elapsed * connectRate_) + 1;
        for (auto& player : players_) {
            if (connected_ >= allowed) break;
            if (player->connectRequested || player->retryAt > now) continue;
            player->connectRequested = true;
            ++player->connectAttempts;
            ++connected_;
            (void)player->client->Connect({"load", player->nickname});
        }
        for (auto& player : players_) {
            platform::RoomClient& client = *player->client;
            if (!player->createRequested && client.State() == platform::ClientState::CONNECTED) {
                player->createRequested = true;
                platform::RoomOptions room;
                room.maxPlayers = SEATS;
                room.customProperties = {
                    {"GAME_TYPE", std::string(lobby::GameTypeName(lobby::GameType::TEXASHOLDEM))},
                    {"GAME_MODE", std::string(lobby::GameModeName(lobby::GameMode::NORMAL))},
                    {"smallBlind", options_.smallBlind}};
                room.lobbyProperties = {"GAME_TYPE", "GAME_MODE", "smallBlind"};
                (void)client.CreateRoom(player->room, room);
            }
            // A table's player announces itself to its master, as the table's own client does;
            // the dealer is that master once it has joined.
            if (!player->announced && player->DealerIsMaster()) {
                player->announced = true;
                (void)client.Call(calls::NotifyMasterClient_MyPlayerJoinedRoom::INFO.target,
                                  calls::NotifyMasterClient_MyPlayerJoinedRoom::INFO.name,
                                  calls::Encode(calls::NotifyMasterClient_MyPlayerJoinedRoom{player->RoomPlayerIndex()}));
            }
            client.Flush();
        }
    }

    bool SetupComplete() const {
        return std::all_of(players_.begin(), players_.end(),
                           [](const auto& player) { return player->seat >= 0 || player->noSeat; });
    }

    const HouseTableOptions& options_;
    Shared& shared_;
    engine::Random random_;
    std::vector<std::unique_ptr<LightPlayer>> players_;
    std::priority_queue<Answer, std::vector<Answer>, std::greater<>> answers_;
    double connectRate_ = 0;
    std::size_t connected_ = 0;
    double nextSweep_ = 0;

    std::mutex readyMutex_;
    std::condition_variable wake_;
    std::vector<LightPlayer*> ready_;
};

int LightPlayer::RoomPlayerIndex() const {
    const platform::Room* current = client->CurrentRoom();
    if (current == nullptr) return 0;
    for (std::size_t i = 0; i < current->players.size(); ++i) {
        if (current->players[i].actorNumber == client->LocalPlayer().actorNumber) return static_cast<int>(i);
    }
    return 0;
}

void LightPlayer::RequestMove(MoveType type) {
    if (seat < 0 || !client->InRoom()) return;
    const double now = SteadySeconds();
    // A request the dealer refused (it came before the turn began) is never relayed: the turn's
    // clock folds the seat instead.
    if (worker->Measuring(requestSentAt)) ++worker->result.movesUnanswered;
    const calls::Request_MakeMoveOnNetwork request{seat, type, 0};
    if (client->Call(calls::Request_MakeMoveOnNetwork::INFO.target, calls::Request_MakeMoveOnNetwork::INFO.name,
                     calls::Encode(request))
            .ok()) {
        requestSentAt = now;
        if (worker->Measuring(now)) ++worker->result.movesSent;
        client->Flush();
    }
}

void LightPlayer::OnRemoteCall(const platform::RemoteCall& call) {
    if (!FromMaster(call)) return;
    if (call.name == calls::AssignSeatIndexToPlayer::INFO.name) {
        const auto assigned = calls::Decode<calls::AssignSeatIndexToPlayer>(call);
        if (!assigned.ok()) return;
        if (assigned->seatIndex == calls::NO_SEAT) {
            noSeat = true;
            return;
        }
        seat = assigned->seatIndex;
        // The seat record asks for the buy-in; then the seats and the hand, as a seated client asks.
        net::PlayerData record;
        record.playerIndex = seat;
        record.playerName = nickname;
        record.playerBalance = worker->Options().buyIn;
        record.isOccupied = true;
        (void)client->Call(calls::SendMyPlayerInfo::INFO.target, calls::SendMyPlayerInfo::INFO.name,
                           calls::Encode(calls::SendMyPlayerInfo{record.ToJson()}));
        (void)client->Call(calls::RequestPlayerData::INFO.target, calls::RequestPlayerData::INFO.name,
                           calls::Encode(calls::RequestPlayerData{RoomPlayerIndex()}));
        (void)client->Call(calls::RequestGameData::INFO.target, calls::RequestGameData::INFO.name,
                           calls::Encode(calls::RequestGameData{RoomPlayerIndex()}));
        client->Flush();
        return;
    }
    if (seat < 0) return;
    if (call.name == calls::SendBlindsIndexOnNetwork::INFO.name) {
        const auto blinds = calls::Decode<calls::SendBlindsIndexOnNetwork>(call);
        if (!blinds.ok()) return;
        if (worker->Measuring(SteadySeconds())) ++worker->result.handsSeen;
        betting = false;
        // The blind seats post their blinds as soon as they are named.
        if (blinds->smallBlindIndex == seat) RequestMove(MoveType::SMALL_BLIND);
        if (blinds->bigBlindIndex == seat) RequestMove(MoveType::BIG_BLIND);
        return;
    }
    if (call.name == calls::StartRoundOnNetwork::INFO.name) {
        betting = true;
        if (myTurn) worker->TurnIsMine(*this);
        return;
    }
    if (call.name == calls::MakeMoveOnNetwork::INFO.name) {
        const auto move = calls::Decode<calls::MakeMoveOnNetwork>(call);
        if (!move.ok() || move->turnIndex != seat) return;
        if (move->moveType != MoveType::SMALL_BLIND && move->moveType != MoveType::BIG_BLIND) myTurn = false;
        if (requestSentAt < 0) return;
        // This player never folds: a fold of its seat is the turn clock's, its request was refused.
        if (move->moveType == MoveType::FOLD) {
            if (worker->Measuring(requestSentAt)) ++worker->result.movesUnanswered;
        } else if (worker->Measuring(requestSentAt)) {
            worker->result.moves.Add((SteadySeconds() - requestSentAt) * 1000.0);
        }
        requestSentAt = -1;
    }
}

void LightPlayer::OnRoomPropertiesChanged(const platform::RoomPropertiesChange& change) {
    const auto found = change.changes.find(std::string(net::STATIC_STRINGS::ROOM_PROPERTIES::CURRENT_TURN_INDEX));
    if (found == change.changes.end() || seat < 0) return;
    const auto* text = std::get_if<std::string>(&found->second);
    const bool mine = text != nullptr && *text == std::to_string(seat);
    if (mine) {
        myTurn = true;
        ++turn;
        if (betting) worker->TurnIsMine(*this);
    } else {
        myTurn = false;
    }
}

void LightPlayer::OnDisconnected(const platform::Disconnection& disconnection) {
    ++worker->result.disconnects;
    if (disconnection.cause == platform::DisconnectCause::CONNECT_FAILED) worker->ConnectFailed(*this);
}

void LightPlayer::OnCreateRoomFailed(const platform::OperationFailure&) { ++worker->result.failures; }

}  // namespace

bool RunHouseTables(const HouseTableOptions& options, HouseTableResult& result, const std::function<void()>& ready,
                    const std::function<void()>& go, const std::function<void()>& finish, std::string& error) {
    Shared shared;
    platform::RoomClientWebSocket connector(options.ioThreads);
    const bool setUp = RunWorkers<TableWorker>(
        shared, options.tables, options.workers, options.seconds,
        [&](int first, int count, int workerCount) {
            return std::make_unique<TableWorker>(options, shared, connector, first, count, workerCount);
        },
        [&](const TableWorker& worker) {
            const HouseTableResult& mine = worker.result;
            result.moves.Merge(mine.moves);
            result.movesSent += mine.movesSent;
            result.movesUnanswered += mine.movesUnanswered;
            result.handsSeen += mine.handsSeen;
            result.disconnects += mine.disconnects;
            result.failures += mine.failures;
            result.connectFailures += mine.connectFailures;
            result.playersAbandoned += mine.playersAbandoned;
            result.notSeated += mine.notSeated;
            result.setupSeconds = std::max(result.setupSeconds, mine.setupSeconds);
        },
        ready, go, finish);
    if (!setUp) {
        error = result.playersAbandoned > 0
                    ? std::to_string(result.playersAbandoned) + " players could not connect in " +
                          std::to_string(MAX_CONNECT_ATTEMPTS) + " attempts"
                    : "the tables were not all dealt and seated within " +
                          std::to_string(static_cast<int>(SETUP_SECONDS)) + " s";
        return false;
    }
    return true;
}
