#include "server/daemon/ServerDaemon.h"

#include <cstdio>
#include <future>
#include <sstream>

#include "engine/Log.h"
#include "server/accounts/AccountService.h"
#include "server/bank/ChipBank.h"
#include "server/daemon/ProcessStats.h"
#include "server/records/RecordRoutes.h"
#include "server/storage/RecordStore.h"

namespace server {
namespace {

constexpr std::string_view LOG = "server";

NetworkServerOptions NetworkOptions(const ServerDaemonOptions& options, HouseDealers* dealers,
                                    const accounts::AccountService* const* accounts) {
    NetworkServerOptions network;
    network.rooms.houseDealers = dealers;
    // With a record store the room connections may sign in; the accounts exist from Start on,
    // before the first connection is accepted.
    if (!options.db.empty()) {
        network.rooms.verifyAccessToken = [accounts](std::string_view token) -> engine::Result<std::string> {
            if (*accounts == nullptr) return engine::Fail("the accounts are not open");
            return (*accounts)->Authenticate(token);
        };
    }
    network.host = options.host;
    network.port = options.port;
    network.threads = options.threads;
    network.rooms.peerTimeoutSeconds = options.peerTimeoutSeconds;
    network.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    network.maxConnections = options.maxConnections;
    network.adminHost = options.adminHost;
    network.adminPort = options.adminPort;
    network.rooms.propertyRules = options.propertyRules;
    network.rooms.houseRoomKey = TableRoomServiceSettings().houseRoomKey;
    network.rooms.joinLimits = options.joinLimits;
    network.readPauseBytes = options.readPauseBytes;
    network.sendQueueLimitBytes = options.sendQueueLimitBytes;
    network.requestsPerSecond = options.requestsPerSecond;
    network.requestBurst = options.requestBurst;
    network.closeGraceSeconds = options.closeGraceSeconds;
    network.httpHeaderTimeoutSeconds = options.httpHeaderTimeoutSeconds;
    network.httpRequestTimeoutSeconds = options.httpRequestTimeoutSeconds;
    network.webSocketIdleSeconds = options.webSocketIdleSeconds;
    return network;
}


// What a log may say of a store's address: its kind and, for a file, the file; never a
// connection URI, which may hold a password.
std::string StoreName(const std::string& where, const storage::RecordStore& store) {
    // The prefix "sqlite:" is 7 characters long, so "sqlite:data/poker.db" is logged as "SQLite
    // data/poker.db"; a bare path is logged as it stands.
    if (store.Kind() == "sqlite") return "SQLite " + (where.starts_with("sqlite:") ? where.substr(7) : where);
    return store.Kind();
}

}  // namespace

void WriteMetricSample(std::ostream& out, const char* name, const char* type, const char* help, double value) {
    char number[64];
    std::snprintf(number, sizeof number, "%.10g", value);
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n' << name << ' ' << number << '\n';
}

ServerDaemon::ServerDaemon(ServerDaemonOptions options)
    : options_(std::move(options)),
      dealers_(options_.houseDealers ? options_.houseDealers() : nullptr),
      network_(std::make_unique<NetworkServer>(NetworkOptions(options_, dealers_.get(), &accountsForRooms_))) {
    network_->Route("GET", "/health", [](const HttpRequest&) { return HttpResponse{200, "text/plain; charset=utf-8", "ok\n"}; });
    network_->Route("GET", "/metrics", [this](const HttpRequest&) {
        return HttpResponse{200, "text/plain; version=0.0.4; charset=utf-8", MetricsText()};
    });
}

// Covers an owner that never called Stop. After an explicit Stop this is a second call, so each
// step there has to bear being repeated.
ServerDaemon::~ServerDaemon() { Stop(); }

engine::Status ServerDaemon::OpenRecords() {
    auto store = storage::OpenRecordStore(options_.db);
    if (!store) return engine::Fail("cannot open the record store: " + store.error());
    store_ = std::move(*store);
    if (auto settings = records::EnsureGameSettings(*store_); !settings) return settings;
    auto key = accounts::LoadTokenKey(*store_, options_.tokenKeyFile);
    if (!key) return engine::Fail("cannot load the access-token key: " + key.error());
    accounts_ = std::make_unique<accounts::AccountService>(*store_, *key, options_.accounts);
    accountsForRooms_ = accounts_.get();
    accounts::AddAuthRoutes(*network_, *accounts_);
    records_ = records::AddRecordRoutes(*network_, *store_, [service = accounts_.get()](std::string_view token) {
        return service->Authenticate(token);
    });
    engine::Log::Info(LOG, "accounts and records in " + StoreName(options_.db, *store_));
    // Chips a crash left at tables go back to their owners before anyone can sit again.
    bank_ = std::make_unique<bank::ChipBank>(*store_);
    std::promise<engine::Result<bank::RecoveryReport>> recovered;
    bank_->RecoverAll([&recovered](engine::Result<bank::RecoveryReport> report) { recovered.set_value(std::move(report)); });
    const auto report = recovered.get_future().get();
    if (!report) return engine::Fail("cannot pay back the chips left at tables: " + report.error());
    if (report->failedOwners != 0) {
        engine::Log::Warning(LOG, std::to_string(report->failedOwners) +
                                      " records still hold chips at tables: the next start tries again");
    }
    return engine::Ok{};
}

engine::Status ServerDaemon::Start() {
    openFileLimit_ = RaiseOpenFileLimit();
    if (!options_.db.empty()) {
        if (auto opened = OpenRecords(); !opened) return opened;
    }
    if (auto started = network_->Start(); !started) return started;
    if (dealers_) {
        if (auto started = dealers_->Start(*network_, bank_.get()); !started) {
            network_->Stop();
            return engine::Fail("cannot start the house dealers: " + started.error());
        }
        engine::Log::Info(LOG, "the house deals every room");
    }
    // Without a public address of its own, a reset mail links to this server as it listens.
    if (accounts_ && options_.accounts.publicUrl.empty()) accounts_->SetPublicUrl("http://" + network_->Address());
    engine::Log::Info(LOG, "room service on ws://" + network_->Address() + "/rooms, health and metrics on http://" +
                               network_->Address() + " (" + std::to_string(options_.threads) +
                               " threads, open-file limit " + std::to_string(openFileLimit_) + ")");
    if (network_->AdminPort() != 0) {
        engine::Log::Info(LOG, "health and metrics also on http://" + network_->AdminAddress());
    }
    // The limits keep descriptors for the admin port, the lingering refusals and the store.
    constexpr std::uint64_t RESERVED_DESCRIPTORS = 256;
    if (openFileLimit_ != 0 && static_cast<std::uint64_t>(options_.maxConnections) + RESERVED_DESCRIPTORS > openFileLimit_) {
        engine::Log::Warning(LOG, "the open-file limit " + std::to_string(openFileLimit_) + " is below " +
                                      std::to_string(options_.maxConnections) + " connections and " +
                                      std::to_string(RESERVED_DESCRIPTORS) +
                                      " spare descriptors: the player port may run out of descriptors before it refuses");
    }
    return engine::Ok{};
}

void ServerDaemon::Stop() {
    // The dealers leave their rooms while the service still runs.
    if (dealers_) dealers_->Stop();
    network_->Stop();
    // No request comes in any more; the accounts' workers finish what they hold, then every
    // write the store has taken is made durable before it closes.
    accountsForRooms_ = nullptr;
    accounts_.reset();
    if (store_) store_->Flush();
    bank_.reset();
}

std::string ServerDaemon::MetricsText() const {
    const auto process = ReadProcessStats();
    const auto rooms = network_->RoomMetrics();
    const auto network = network_->Metrics();
    std::ostringstream out;
    WriteMetricSample(out, "process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.",
           process.cpuSeconds);
    WriteMetricSample(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
           static_cast<double>(process.residentBytes));
    WriteMetricSample(out, "process_max_fds", "gauge", "Maximum number of open file descriptors.",
           static_cast<double>(openFileLimit_));
    WriteMetricSample(out, "poker_rooms_connections", "gauge", "Peers connected to the room service.",
           static_cast<double>(rooms.connections));
    WriteMetricSample(out, "poker_rooms_rooms", "gauge", "Rooms open now.", static_cast<double>(rooms.rooms));
    WriteMetricSample(out, "poker_rooms_players", "gauge", "Peers inside a room now.", static_cast<double>(rooms.playersInRooms));
    WriteMetricSample(out, "poker_rooms_calls_relayed_total", "counter", "Remote calls received and relayed.",
           static_cast<double>(rooms.callsRelayed));
    WriteMetricSample(out, "poker_rooms_call_deliveries_total", "counter", "Copies of remote calls sent to peers.",
           static_cast<double>(rooms.callDeliveries));
    WriteMetricSample(out, "poker_rooms_frames_received_total", "counter", "Frames received from peers.",
           static_cast<double>(rooms.framesReceived));
    WriteMetricSample(out, "poker_rooms_frames_refused_total", "counter",
           "Malformed or oversized frames; each closed its connection.", static_cast<double>(rooms.framesRefused));
    WriteMetricSample(out, "poker_rooms_peers_timed_out_total", "counter", "Peers dropped after falling silent.",
           static_cast<double>(rooms.peersTimedOut));
    WriteMetricSample(out, "poker_rooms_property_writes_refused_total", "counter",
           "Room property writes refused by the property rules.", static_cast<double>(rooms.propertyWritesRefused));
    WriteMetricSample(out, "poker_rooms_joins_refused_total", "counter",
           "Joins by name and room creations refused after too many failed joins.",
           static_cast<double>(rooms.joinsRefused));
    WriteMetricSample(out, "poker_rooms_signed_in_peers_total", "counter", "Room connections signed in with an access token.",
           static_cast<double>(rooms.signedInPeers));
    WriteMetricSample(out, "poker_rooms_tokens_refused_total", "counter",
           "Room connections refused for an access token that is not valid.", static_cast<double>(rooms.tokensRefused));
    WriteMetricSample(out, "poker_rooms_slow_peers_dropped_total", "counter", "Peers dropped for reading too slowly.",
           static_cast<double>(network.slowPeersDropped));
    WriteMetricSample(out, "poker_rooms_house_rooms", "gauge", "Rooms the house deals, open now.",
           static_cast<double>(rooms.houseRooms));
    WriteMetricSample(out, "poker_rooms_dealers_missing_total", "counter",
           "Rooms closed because their house dealer never came or went away.", static_cast<double>(rooms.dealersMissing));
    if (dealers_) out << dealers_->MetricsText();
    WriteMetricSample(out, "poker_http_requests_total", "counter", "HTTP requests served.",
           static_cast<double>(network.httpRequests));
    WriteMetricSample(out, "poker_connections_open", "gauge", "Connections open on the player port.",
           static_cast<double>(network.connectionsOpen));
    WriteMetricSample(out, "poker_connections_refused_total", "counter",
           "Connections refused over the per-address or total limit.", static_cast<double>(network.connectionsRefused));
    WriteMetricSample(out, "poker_connections_closes_forced_total", "counter",
           "Closed connections shut down at the deadline because the peer did not read.",
           static_cast<double>(network.closesForced));
    WriteMetricSample(out, "poker_rooms_send_queue_bytes", "gauge", "Unsent frames of every peer, at their memory cost.",
           static_cast<double>(network.queuedBytes));
    WriteMetricSample(out, "poker_rooms_send_queue_peak_bytes", "gauge", "The most one peer has had waiting to be sent.",
           static_cast<double>(network.peakPeerQueuedBytes));
    if (records_) {
        const auto records = records_->Metrics();
        WriteMetricSample(out, "poker_records_reads_total", "counter", "Record reads answered.", static_cast<double>(records.reads));
        WriteMetricSample(out, "poker_records_writes_total", "counter", "Record writes, creations, increments and takes acknowledged.",
               static_cast<double>(records.writes));
        WriteMetricSample(out, "poker_records_redemptions_total", "counter", "Referral codes redeemed.",
               static_cast<double>(records.redemptions));
        WriteMetricSample(out, "poker_records_refused_total", "counter", "Record requests refused by the access rules.",
               static_cast<double>(records.refused));
        WriteMetricSample(out, "poker_records_conflicts_total", "counter",
               "Record requests refused as conflicts (a node that exists, a second redemption).",
               static_cast<double>(records.conflicts));
        WriteMetricSample(out, "poker_records_bad_requests_total", "counter", "Record requests whose path or body could not be read.",
               static_cast<double>(records.badRequests));
        WriteMetricSample(out, "poker_records_store_errors_total", "counter", "Record requests the store failed.",
               static_cast<double>(records.storeErrors));
    }
    if (bank_) {
        const auto bank = bank_->Metrics();
        WriteMetricSample(out, "poker_bank_operations_total", "counter",
               "Chip bank operations done: buy-ins, balances, returns and credits.",
               static_cast<double>(bank.operations));
        WriteMetricSample(out, "poker_bank_refusals_total", "counter",
               "Chip bank operations refused (too few chips, no chips at the table, bad amounts).",
               static_cast<double>(bank.refusals));
        WriteMetricSample(out, "poker_bank_failures_total", "counter",
               "Chip bank operations the store failed or a broken record stopped.", static_cast<double>(bank.failures));
        WriteMetricSample(out, "poker_bank_recovered_escrows_total", "counter",
               "Chips left at tables by a crash and paid back at start.", static_cast<double>(bank.recoveredEscrows));
    }
    return out.str();
}

}  // namespace server
