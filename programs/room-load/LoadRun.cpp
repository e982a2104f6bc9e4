#include "LoadRun.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "engine/Random.h"
#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"

#include "WorkerPool.h"

namespace {

using platform::Value;

// A send time travels as two 32-bit integers (seconds and microseconds of the steady clock,
// which every process on the machine shares).
std::pair<std::int32_t, std::int32_t> Stamp(double seconds) {
    const auto micros = static_cast<std::int64_t>(seconds * 1e6);
    return {static_cast<std::int32_t>(micros / 1'000'000), static_cast<std::int32_t>(micros % 1'000'000)};
}

double Unstamp(const Value& high, const Value& low) {
    const auto* s = std::get_if<std::int32_t>(&high);
    const auto* us = std::get_if<std::int32_t>(&low);
    if (s == nullptr || us == nullptr) return -1;
    return static_cast<double>(*s) + static_cast<double>(*us) / 1e6;
}

// Attempts a peer makes to connect before the run gives up on it.
constexpr int MAX_CONNECT_ATTEMPTS = 5;

class Worker;

struct LoadPeer final : platform::RoomClientListener {
    void OnRemoteCall(const platform::RemoteCall& call) override;
    void OnPlayerPropertiesChanged(const platform::RoomPlayer&, const platform::PlayerPropertiesChange& change) override;
    void OnDisconnected(const platform::Disconnection& disconnection) override;
    void OnCreateRoomFailed(const platform::OperationFailure&) override;
    void OnJoinRoomFailed(const platform::OperationFailure&) override;

    Worker* worker = nullptr;
    std::unique_ptr<platform::RoomClient> client;
    std::atomic<bool> queued{false};  // waiting in the worker's ready list
    std::string nickname;
    bool connectRequested = false;
    int connectAttempts = 0;
    double retryAt = 0;  // a failed connect is tried again from then
    bool joinRequested = false;
    double nextProperty = 0;
    int ticks = 0;
};

struct LoadRoom {
    std::string name;
    std::vector<LoadPeer*> peers;  // the first one creates the room and is its master
};

// Drives a slice of the rooms on one thread. A client is dispatched when its transport reports
// news (and every 100 ms anyway, for its keep-alive), so one thread keeps up with thousands of
// clients; sends happen at their scheduled times, taken from a heap.
class Worker {
public:
    Worker(const LoadOptions& options, Shared& shared, platform::RoomClientWebSocket& connector, int firstRoom,
           int roomCount, int workerCount)
        : options_(options), shared_(shared), random_(static_cast<std::uint64_t>(firstRoom) * 7919 + 17) {
        platform::RoomClientSettings settings;
        settings.now = SteadySeconds;
        for (int r = 0; r < roomCount; ++r) {
            LoadRoom room;
            room.name = options.roomPrefix + "-" + std::to_string(firstRoom + r);
            for (int p = 0; p < options.peersPerRoom; ++p) {
                auto peer = std::make_unique<LoadPeer>();
                peer->worker = this;
                peer->nickname = "p" + std::to_string(p);
                LoadPeer* raw = peer.get();
                peer->client = std::make_unique<platform::RoomClient>(
                    connector.CreateTransport(options.server, [this, raw] { Notify(raw); }), settings);
                peer->client->AddListener(peer.get());
                room.peers.push_back(peer.get());
                peers_.push_back(std::move(peer));
            }
            rooms_.push_back(std::move(room));
        }
        connectRate_ = options.connectsPerSecond / std::max(1, workerCount);
    }

    void Run() {
        const bool setUp = RunSetupPhase(
            shared_, 300, [this](double now, double elapsed) { Setup(now, elapsed); },
            [this] { return SetupComplete(); }, [this](double now, double until) { Service(now, until); },
            [this](double elapsed) { result.setupSeconds = elapsed; });
        if (!setUp) return;
        if (shared_.phase == Phase::DONE) return;
        const double start = shared_.measureStart;
        for (std::size_t r = 0; r < rooms_.size(); ++r) {
            schedule_.push({start + random_.Value01() * options_.callInterval, static_cast<int>(r), -1});
            for (std::size_t p = 0; p < rooms_[r].peers.size(); ++p) {
                schedule_.push({start + random_.Value01() * options_.propertyInterval, static_cast<int>(r),
                                static_cast<int>(p)});
            }
        }
        while (shared_.phase == Phase::MEASURE) {
            const double now = SteadySeconds();
            double nextDue = now + 0.1;
            while (!schedule_.empty() && schedule_.top().at <= now && now < shared_.measureEnd) {
                auto action = schedule_.top();
                schedule_.pop();
                Act(action);
                action.at += action.peer < 0 ? options_.callInterval : options_.propertyInterval;
                schedule_.push(action);
            }
            if (!schedule_.empty() && now < shared_.measureEnd) nextDue = std::min(nextDue, schedule_.top().at);
            Service(now, nextDue);
        }
        ++shared_.drainedWorkers;
        while (shared_.phase != Phase::DONE) Service(SteadySeconds(), SteadySeconds() + 0.1);
        for (auto& peer : peers_) {
            if (peer->client->State() != platform::ClientState::DISCONNECTED) (void)peer->client->Disconnect();
        }
        peers_.clear();
    }

    // A connect that failed (a server at its connection limits refuses some, a full backlog
    // drops others) is tried again after a pause that grows with each attempt.
    void ConnectFailed(LoadPeer& peer) {
        ++result.connectFailures;
        if (shared_.phase != Phase::SETUP) return;
        if (peer.connectAttempts >= MAX_CONNECT_ATTEMPTS) {
            ++result.peersAbandoned;
            shared_.failed = true;
            return;
        }
        peer.connectRequested = false;
        peer.retryAt = SteadySeconds() + 0.1 * (1 << peer.connectAttempts);
    }

    bool Measuring(double sent) const { return sent >= shared_.measureStart && sent < shared_.measureEnd; }

    // From a WebSocket thread: this peer has news.
    void Notify(LoadPeer* peer) {
        if (peer->queued.exchange(true)) return;
        {
            std::lock_guard lock(readyMutex_);
            ready_.push_back(peer);
        }
        wake_.notify_one();
    }

    LoadResult result;

private:
    struct Action {
        double at = 0;
        int room = 0;
        int peer = -1;  // -1: the master's call; otherwise that peer's property
        bool operator>(const Action& other) const { return at > other.at; }
    };

    // Dispatches the peers with news, sweeps all of them now and then, and sleeps until
    // `until` or the next news.
    void Service(double now, double until) {
        if (now >= nextSweep_) {
            nextSweep_ = now + 0.1;
            for (auto& peer : peers_) peer->client->DispatchReports();
        }
        std::vector<LoadPeer*> batch;
        {
            std::unique_lock lock(readyMutex_);
            if (ready_.empty() && until > now) {
                wake_.wait_for(lock, std::chrono::duration<double>(std::min(until, nextSweep_) - now));
            }
            batch.swap(ready_);
        }
        for (auto* peer : batch) {
            peer->queued = false;
            peer->client->DispatchReports();
        }
    }

    void Act(const Action& action) {
        auto& room = rooms_[static_cast<std::size_t>(action.room)];
        if (action.peer < 0) {
            auto* master = room.peers.front();
            if (!master->client->InRoom()) return;
            const auto [s, us] = Stamp(SteadySeconds());
            if (master->client->Call(platform::CallTarget::ALL_VIA_SERVER, "RPC_Load", {s, us}).ok()) {
                ++result.callsSent;
                master->client->Flush();
            }
            return;
        }
        auto* peer = room.peers[static_cast<std::size_t>(action.peer)];
        if (!peer->client->InRoom()) return;
        const auto [s, us] = Stamp(SteadySeconds());
        (void)peer->client->SetLocalPlayerProperties({{"TICK", ++peer->ticks}, {"SENT_S", s}, {"SENT_US", us}});
        peer->client->Flush();
    }

    void Setup(double now, double elapsed) {
        const auto allowed = static_cast<std::size_t>(elapsed * connectRate_) + 1;
        for (auto& peer : peers_) {
            if (connected_ >= allowed) break;
            if (peer->connectRequested || peer->retryAt > now) continue;
            peer->connectRequested = true;
            ++peer->connectAttempts;
            ++connected_;
            (void)peer->client->Connect({"load", peer->nickname});
        }
        for (auto& room : rooms_) {
            auto* master = room.peers.front();
            if (!master->joinRequested && master->client->State() == platform::ClientState::CONNECTED) {
                master->joinRequested = true;
                platform::RoomOptions roomOptions;
                roomOptions.maxPlayers = options_.peersPerRoom;
                (void)master->client->CreateRoom(room.name, roomOptions);
            }
            if (!master->client->InRoom()) continue;
            for (auto* peer : room.peers) {
                if (!peer->joinRequested && peer->client->State() == platform::ClientState::CONNECTED) {
                    peer->joinRequested = true;
                    (void)peer->client->JoinRoom(room.name);
                }
            }
        }
        for (auto& peer : peers_) peer->client->Flush();
    }

    bool SetupComplete() const {
        for (const auto& room : rooms_) {
            for (const auto* peer : room.peers) {
                const auto* current = peer->client->CurrentRoom();
                if (current == nullptr || static_cast<int>(current->players.size()) != options_.peersPerRoom) {
                    return false;
                }
            }
        }
        return true;
    }

    const LoadOptions& options_;
    Shared& shared_;
    engine::Random random_;
    std::vector<std::unique_ptr<LoadPeer>> peers_;
    std::vector<LoadRoom> rooms_;
    std::priority_queue<Action, std::vector<Action>, std::greater<>> schedule_;
    double connectRate_ = 0;
    std::size_t connected_ = 0;
    double nextSweep_ = 0;

    std::mutex readyMutex_;
    std::condition_variable wake_;
    std::vector<LoadPeer*> ready_;
};

void LoadPeer::OnRemoteCall(const platform::RemoteCall& call) {
    if (call.name != "RPC_Load" || call.arguments.size() != 2) return;
    const double sent = Unstamp(call.arguments[0], call.arguments[1]);
    if (worker->Measuring(sent)) worker->result.calls.Add((SteadySeconds() - sent) * 1000.0);
}

void LoadPeer::OnPlayerPropertiesChanged(const platform::RoomPlayer&, const platform::PlayerPropertiesChange& change) {
    const auto s = change.changes.find("SENT_S");
    const auto us = change.changes.find("SENT_US");
    if (s == change.changes.end() || us == change.changes.end()) return;
    const double sent = Unstamp(s->second, us->second);
    if (worker->Measuring(sent)) worker->result.properties.Add((SteadySeconds() - sent) * 1000.0);
}

void LoadPeer::OnDisconnected(const platform::Disconnection& disconnection) {
    ++worker->result.disconnects;
    if (disconnection.cause == platform::DisconnectCause::CONNECT_FAILED) worker->ConnectFailed(*this);
}
void LoadPeer::OnCreateRoomFailed(const platform::OperationFailure&) { ++worker->result.failures; }
void LoadPeer::OnJoinRoomFailed(const platform::OperationFailure&) { ++worker->result.failures; }

}  // namespace

bool RunLoad(const LoadOptions& options, LoadResult& result, const std::function<void()>& ready,
             const std::function<void()>& go, const std::function<void()>& finish, std::string& error) {
    Shared shared;
    bool setUp = false;
    {
        platform::RoomClientWebSocket connector(options.ioThreads);
        setUp = RunWorkers<Worker>(
            shared, options.rooms, options.workers, options.seconds,
            [&](int first, int count, int workerCount) {
                return std::make_unique<Worker>(options, shared, connector, first, count, workerCount);
            },
            [&](const Worker& worker) {
                result.calls.Merge(worker.result.calls);
                result.properties.Merge(worker.result.properties);
                result.callsSent += worker.result.callsSent;
                result.disconnects += worker.result.disconnects;
                result.failures += worker.result.failures;
                result.connectFailures += worker.result.connectFailures;
                result.peersAbandoned += worker.result.peersAbandoned;
                result.setupSeconds = std::max(result.setupSeconds, worker.result.setupSeconds);
            },
            ready, go, finish);
    }
    if (!setUp) {
        error = result.peersAbandoned > 0
                    ? std::to_string(result.peersAbandoned) + " peers could not connect in " +
                          std::to_string(MAX_CONNECT_ATTEMPTS) + " attempts (" +
                          std::to_string(result.connectFailures) + " failed connects)"
                    : "the rooms were not all set up within 300 s";
        return false;
    }
    return true;
}
