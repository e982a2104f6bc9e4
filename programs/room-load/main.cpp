// room-load: opens rooms of five peers over loopback WebSocket against a running poker-server
// and measures how long via-server calls take from send to delivery. The last line printed is
// one JSON object with the figures.
//
// Each peer holds one socket, and a process may hold only so many, so the peers are spread over
// child processes when they would not fit in one. The parent reads the server's /metrics at the
// start and end of the measured window (and every half second between, for the peak of its
// memory) and adds up what the children measured.
//
// --attack runs hostile clients (Attack.h) in one more child process, from a loopback source
// address of their own, starting a warm-up before the measured window and ending after it; with
// --rooms 0 the attack runs alone, for what it costs the server's memory.
//
// --house-tables N opens N tables the house deals instead, one light player at each
// (HouseTables.h), and measures what they cost the server: its CPU and memory per table, the
// hands its dealers settle per second, and how long a player's move takes from its request to
// the dealer's relay of it.
#include <CLI/CLI.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Attack.h"
#include "HouseTables.h"
#include "LoadRun.h"
#include "engine/Json.h"
#include "server/daemon/HttpProbe.h"
#include "server/daemon/ProcessStats.h"

namespace {

using Json = engine::OrderedJson;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadByte(int fd, char expected) {
    char c = 0;
    return read(fd, &c, 1) == 1 && c == expected;
}

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

Json Sparse(const LatencyHistogram& histogram) {
    Json buckets = Json::array();
    const auto& counts = histogram.Counts();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] != 0) buckets.push_back(Json::array({i, counts[i]}));
    }
    return buckets;
}

void AddSparse(LatencyHistogram& histogram, const Json& buckets) {
    for (const auto& bucket : buckets) histogram.Add(bucket[0].get<std::size_t>(), bucket[1].get<std::uint64_t>());
}

struct Child {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
};

// Forks a child joined to this process by a pipe each way; the child runs `run` with its ends
// (to the parent, from the parent), after closing `inherited`, and exits with what it returns.
// Nullopt when a pipe cannot be made.
template <typename Run>
std::optional<Child> ForkChild(const std::vector<Child>& inherited, Run run) {
    int up[2];
    int down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        for (const auto& other : inherited) {
            close(other.toChild);
            close(other.fromChild);
        }
        _exit(run(up[1], down[0]));
    }
    close(up[1]);
    close(down[0]);
    return Child{pid, down[1], up[0]};
}

struct Scrape {
    double at = 0;
    double cpuSeconds = 0;
    double residentBytes = 0;
    double connections = 0;
    // The house dealers' figures; none (0) on a server whose players deal.
    bool houseDeals = false;
    double tablesDealt = 0;
    double handsSettled = 0;
    double movesRefused = 0;
};

bool ReadMetrics(const platform::RoomClientAddress& address, Scrape& scrape, std::string& error) {
    const auto page = server::HttpProbe(address.host, address.port, "GET", "/metrics");
    scrape.at = SteadySeconds();
    if (!page.ok() || page->status != 200) {
        error = "cannot read http://" + address.ToString() + "/metrics" + (page.ok() ? "" : ": " + page.error());
        return false;
    }
    const auto cpu = server::PrometheusValue(page->body, "process_cpu_seconds_total");
    const auto rss = server::PrometheusValue(page->body, "process_resident_memory_bytes");
    const auto connections = server::PrometheusValue(page->body, "poker_rooms_connections");
    if (!cpu.ok() || !rss.ok() || !connections.ok()) {
        error = "the server's /metrics lacks the process or room figures";
        return false;
    }
    scrape.cpuSeconds = *cpu;
    scrape.residentBytes = *rss;
    scrape.connections = *connections;
    const auto tables = server::PrometheusValue(page->body, "poker_dealer_tables");
    const auto hands = server::PrometheusValue(page->body, "poker_dealer_hands_total");
    const auto refused = server::PrometheusValue(page->body, "poker_dealer_moves_refused_total");
    scrape.houseDeals = tables.ok();
    scrape.tablesDealt = tables.ok() ? *tables : 0;
    scrape.handsSettled = hands.ok() ? *hands : 0;
    scrape.movesRefused = refused.ok() ? *refused : 0;
    return true;
}

// A child's side: runs its share with `run` (RunLoad, RunHouseTables) and reports through the
// pipes: 'R' once set up, after the parent's 'G' the measured window, then `describe`'s report of
// the result as one JSON line, held until the parent's 'X'; 'F' when the share could not be set up.
template <typename Options, typename Result, typename Describe>
int RunShare(bool (*run)(const Options&, Result&, const std::function<void()>&, const std::function<void()>&,
                         const std::function<void()>&, std::string&),
             const Options& options, int toParent, int fromParent, const Describe& describe) {
    Result result;
    std::string error;
    const bool ok = run(
        options, result, [&] { WriteAll(toParent, "R"); }, [&] { ReadByte(fromParent, 'G'); },
        [&] {
            const Json report = describe(result);
            WriteAll(toParent, report.dump() + "\n");
            ReadByte(fromParent, 'X');
        },
        error);
    if (!ok) {
        std::cerr << "room-load: " << error << '\n';
        WriteAll(toParent, "F");
        return 1;
    }
    return 0;
}

// A rooms child: runs its share of the rooms and reports through the pipes.
int RunChild(const LoadOptions& options, int toParent, int fromParent) {
    return RunShare(RunLoad, options, toParent, fromParent, [](const LoadResult& result) {
        Json report;
        report["callsSent"] = result.callsSent;
        report["disconnects"] = result.disconnects;
        report["failures"] = result.failures;
        report["connectFailures"] = result.connectFailures;
        report["setupSeconds"] = result.setupSeconds;
        report["calls"] = Sparse(result.calls);
        report["properties"] = Sparse(result.properties);
        return report;
    });
}

// The attacker's side: waits for 'A', attacks until the parent writes again (or goes, or the
// hard bound passes), then reports its counts as one JSON line.
int RunAttacker(const AttackOptions& options, double bound, int toParent, int fromParent) {
    if (!ReadByte(fromParent, 'A')) return 1;
    const double deadline = SteadySeconds() + bound;
    AttackResult result;
    const auto ran = RunAttack(options, result, [&] {
        pollfd fd{fromParent, POLLIN, 0};
        return poll(&fd, 1, 0) == 0 && SteadySeconds() < deadline;
    });
    if (!ran.ok()) {
        std::cerr << "room-load: " << ran.error() << '\n';
        WriteAll(toParent, "{}\n");
        return 1;
    }
    Json report;
    report["connects_tried"] = result.connectsTried;
    report["connects_failed"] = result.connectsFailed;
    report["upgrades"] = result.upgrades;
    report["refused"] = result.refused;
    report["closed_by_server"] = result.closedByServer;
    report["most_open"] = result.mostOpen;
    report["frames_sent"] = result.framesSent;
    report["bytes_sent"] = result.bytesSent;
    report["bytes_read"] = result.bytesRead;
    WriteAll(toParent, report.dump() + "\n");
    return 0;
}

// A house-tables child: plays its share of the tables and reports through the pipes.
int RunHouseChild(const HouseTableOptions& options, int toParent, int fromParent) {
    return RunShare(RunHouseTables, options, toParent, fromParent, [](const HouseTableResult& result) {
        Json report;
        report["movesSent"] = result.movesSent;
        report["movesUnanswered"] = result.movesUnanswered;
        report["handsSeen"] = result.handsSeen;
        report["disconnects"] = result.disconnects;
        report["failures"] = result.failures;
        report["connectFailures"] = result.connectFailures;
        report["notSeated"] = result.notSeated;
        report["setupSeconds"] = result.setupSeconds;
        report["moves"] = Sparse(result.moves);
        return report;
    });
}

// The measured window, once the children are set up and `start` is read: tells every child to
// go, reads the server's memory every half second into `peakResident` until `seconds` after
// `start`, then reads `end` and hands each child's report to `add`. False (with `error`) when
// `end` could not be read or a child ended without a report.
template <typename Add>
bool MeasureWindow(const std::vector<Child>& children, const platform::RoomClientAddress& metricsAddress,
                   const Scrape& start, double seconds, Scrape& end, double& peakResident, std::string& error,
                   const Add& add) {
    for (const auto& child : children) WriteAll(child.toChild, "G");
    peakResident = start.residentBytes;
    const double windowEnd = start.at + seconds;
    for (double now = SteadySeconds(); now < windowEnd; now = SteadySeconds()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(0.5, windowEnd - now)));
        Scrape sample;
        if (SteadySeconds() < windowEnd && ReadMetrics(metricsAddress, sample, error)) {
            peakResident = std::max(peakResident, sample.residentBytes);
        }
    }
    bool ok = ReadMetrics(metricsAddress, end, error);
    peakResident = std::max(peakResident, end.residentBytes);
    for (const auto& child : children) {
        const auto report = Json::parse(ReadLine(child.fromChild), nullptr, false);
        if (report.is_discarded()) {
            ok = false;
            error = "a load process ended without a report";
            continue;
        }
        add(report);
    }
    return ok;
}

// Lets every child go ('X') and closes the way to it.
void ReleaseChildren(const std::vector<Child>& children) {
    for (const auto& child : children) {
        WriteAll(child.toChild, "X");
        close(child.toChild);
    }
}

// Waits for every child to end; returns how many failed.
int ReapChildren(const std::vector<Child>& children) {
    int failedChildren = 0;
    for (const auto& child : children) {
        int status = 0;
        waitpid(child.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedChildren;
        close(child.fromChild);
    }
    return failedChildren;
}

// --house-tables: the tables' players spread over `processes` children; the server is read at
// the start and end of the measured window, and its memory every half second between.
int RunHouse(const HouseTableOptions& options, int processes, double warmup,
             const platform::RoomClientAddress& metricsAddress) {
    std::cerr << "room-load: " << options.tables << " house tables, one player each, in " << processes
              << " process(es)\n";
    Scrape baseline;
    std::string error;
    if (!ReadMetrics(metricsAddress, baseline, error)) {
        std::cerr << "room-load: " << error << '\n';
        return 1;
    }
    if (!baseline.houseDeals) {
        std::cerr << "room-load: the server deals no tables (its /metrics has no poker_dealer_tables): start it with "
                     "--dealer house\n";
        return 1;
    }
    std::vector<Child> children;
    const long stamp = static_cast<long>(getpid());
    for (int i = 0; i < processes; ++i) {
        const int share = options.tables / processes + (i < options.tables % processes ? 1 : 0);
        auto child = ForkChild(children, [&](int toParent, int fromParent) {
            HouseTableOptions mine = options;
            mine.tables = share;
            mine.roomPrefix = "house-" + std::to_string(stamp) + "-" + std::to_string(i);
            return RunHouseChild(mine, toParent, fromParent);
        });
        if (!child) {
            std::cerr << "room-load: pipe failed\n";
            return 1;
        }
        children.push_back(*child);
    }
    bool ok = true;
    for (auto& child : children) ok = ReadByte(child.fromChild, 'R') && ok;
    Scrape start;
    Scrape end;
    double peakResident = 0;
    Json total = {{"movesSent", 0},  {"movesUnanswered", 0}, {"handsSeen", 0},  {"disconnects", 0},
                  {"failures", 0},   {"connectFailures", 0}, {"notSeated", 0}, {"setupSeconds", 0.0}};
    LatencyHistogram moves;
    if (ok && warmup > 0) {
        // The tables play a while unmeasured: their hands, begun together, drift apart.
        std::cerr << "room-load: tables seated; playing " << warmup << " s before measuring\n";
        std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    }
    ok = ok && ReadMetrics(metricsAddress, start, error);
    if (ok) {
        std::cerr << "room-load: tables seated, " << start.tablesDealt << " dealt, " << start.connections
                  << " connections on the server; measuring for " << options.seconds << " s\n";
        ok = MeasureWindow(children, metricsAddress, start, options.seconds, end, peakResident, error,
                           [&](const Json& report) {
                               for (const char* key : {"movesSent", "movesUnanswered", "handsSeen", "disconnects",
                                                       "failures", "connectFailures", "notSeated"}) {
                                   total[key] = total[key].get<std::uint64_t>() + report[key].get<std::uint64_t>();
                               }
                               total["setupSeconds"] = std::max(total["setupSeconds"].get<double>(),
                                                                report["setupSeconds"].get<double>());
                               AddSparse(moves, report["moves"]);
                           });
    } else if (error.empty()) {
        error = "a load process could not set up its tables";
    }
    ReleaseChildren(children);
    const int failedChildren = ReapChildren(children);
    if (!ok) {
        std::cerr << "room-load: " << error << '\n';
        return 1;
    }
    const double window = end.at - start.at;
    const double tables = std::max(1.0, end.tablesDealt);
    const double cpu = window > 0 ? (end.cpuSeconds - start.cpuSeconds) / window : 0.0;
    Json summary;
    summary["house_tables"] = options.tables;
    summary["seconds"] = options.seconds;
    summary["processes"] = processes;
    summary["tables_dealt"] = end.tablesDealt;
    summary["hands_per_second"] = window > 0 ? (end.handsSettled - start.handsSettled) / window : 0.0;
    summary["hands_seen"] = total["handsSeen"];
    summary["moves_sent"] = total["movesSent"];
    summary["moves_relayed"] = moves.Total();
    summary["moves_unanswered"] = total["movesUnanswered"];
    summary["moves_refused"] = end.movesRefused - start.movesRefused;
    summary["p50_ms"] = moves.Percentile(0.50);
    summary["p90_ms"] = moves.Percentile(0.90);
    summary["p99_ms"] = moves.Percentile(0.99);
    summary["max_ms"] = moves.Max();
    summary["server_cpu"] = cpu;
    // A core's milliseconds each second, per table dealt.
    summary["server_cpu_ms_per_table"] = cpu * 1000.0 / tables;
    summary["server_rss_mib"] = end.residentBytes / (1024.0 * 1024.0);
    summary["server_rss_peak_mib"] = peakResident / (1024.0 * 1024.0);
    summary["server_rss_before_mib"] = baseline.residentBytes / (1024.0 * 1024.0);
    summary["server_kib_per_table"] = (end.residentBytes - baseline.residentBytes) / 1024.0 / tables;
    summary["server_connections"] = end.connections;
    summary["disconnects"] = total["disconnects"];
    summary["failures"] = total["failures"];
    summary["connect_failures"] = total["connectFailures"];
    summary["not_seated"] = total["notSeated"];
    summary["setup_seconds"] = total["setupSeconds"];
    std::cout << summary.dump() << std::endl;
    return failedChildren == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"room-load: load test for the room service of poker-server"};
    std::string serverText = "127.0.0.1:7777";
    LoadOptions options;
    int processes = 0;
    std::string metricsText;
    std::string attackName;
    AttackOptions attack;
    double attackWarmup = 3.0;
    HouseTableOptions house;
    house.tables = 0;
    double houseWarmup = 30.0;
    app.add_option("--server", serverText, "HOST:PORT of a running poker-server")->capture_default_str();
    app.add_option("--metrics", metricsText, "HOST:PORT whose /metrics to read (default: --server), such as its admin port");
    app.add_option("--rooms", options.rooms, "rooms of five peers (0 with --attack: the attack alone)")
        ->check(CLI::Range(0, 100000))
        ->capture_default_str();
    app.add_option("--seconds", options.seconds, "length of the measured window")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option("--io-threads", options.ioThreads, "WebSocket threads per process")->capture_default_str();
    app.add_option("--workers", options.workers, "threads that drive the peers, per process")->capture_default_str();
    app.add_option("--connect-rate", options.connectsPerSecond, "new connections per second, per process")
        ->capture_default_str();
    app.add_option("--processes", processes, "processes to spread the peers over (0: as few as the open-file limit allows)");
    app.add_option("--attack", attackName,
                   "hostile clients beside the load: flood, idle-drop, slow-reader, slow-headers, guess, or idle "
                   "(peers that only ping)");
    app.add_option("--attack-connections", attack.connections, "hostile connections held at once")
        ->check(CLI::Range(1, 20000))
        ->capture_default_str();
    app.add_option("--attack-source", attack.source, "loopback address the hostile connections come from")
        ->capture_default_str();
    app.add_option("--attack-warmup", attackWarmup, "seconds the attack runs before the measured window")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    app.add_option("--house-tables", house.tables,
                   "tables the house deals, one light player at each, instead of the rooms of peers")
        ->check(CLI::Range(0, 20000));
    app.add_option("--think", house.thinkMax, "seconds a table's player may think before it answers its turn")
        ->check(CLI::Range(0.0, 14.0))
        ->capture_default_str();
    app.add_option("--house-warmup", houseWarmup, "seconds the house tables play before the measured window")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    const auto address = platform::ParseRoomClientAddress(serverText);
    if (!address.ok()) {
        std::cerr << "--server: " << address.error() << '\n';
        return 2;
    }
    options.server = *address;
    auto metricsAddress = *address;
    if (!metricsText.empty()) {
        const auto parsed = platform::ParseRoomClientAddress(metricsText);
        if (!parsed.ok()) {
            std::cerr << "--metrics: " << parsed.error() << '\n';
            return 2;
        }
        metricsAddress = *parsed;
    }
    const bool attacking = !attackName.empty();
    if (house.tables > 0) {
        if (attacking) {
            std::cerr << "--house-tables: runs without --attack\n";
            return 2;
        }
        house.server = *address;
        house.seconds = options.seconds;
        house.ioThreads = options.ioThreads;
        house.workers = options.workers;
        house.connectsPerSecond = std::min(house.connectsPerSecond, options.connectsPerSecond);
        house.thinkMin = std::min(house.thinkMin, house.thinkMax);
        const auto limit = server::RaiseOpenFileLimit();
        const int perProcess = std::max(1, static_cast<int>(limit > 200 ? limit - 200 : 1));
        if (processes <= 0) processes = (house.tables + perProcess - 1) / perProcess;
        processes = std::clamp(processes, 1, house.tables);
        return RunHouse(house, processes, houseWarmup, metricsAddress);
    }
    if (attacking) {
        const auto mode = ParseAttackMode(attackName);
        if (!mode.ok()) {
            std::cerr << "--attack: " << mode.error() << '\n';
            return 2;
        }
        attack.mode = *mode;
        attack.host = address->host;
        attack.port = address->port;
        attack.path = address->path;
        if (!IsLoopbackIpv4(attack.host) || !IsLoopbackIpv4(attack.source)) {
            std::cerr << "--attack: hostile clients run on loopback only (127.x.x.x), from --attack-source "
                      << attack.source << " to --server " << attack.host << '\n';
            return 2;
        }
    } else if (options.rooms == 0) {
        std::cerr << "--rooms: 0 rooms only with --attack\n";
        return 2;
    }

    const auto fileLimit = server::RaiseOpenFileLimit();
    const int peers = options.rooms * options.peersPerRoom;
    const int roomsPerProcess = std::max(1, static_cast<int>((fileLimit > 200 ? fileLimit - 200 : 1) / options.peersPerRoom));
    if (processes <= 0 || options.rooms == 0) processes = (options.rooms + roomsPerProcess - 1) / roomsPerProcess;
    std::cerr << "room-load: " << options.rooms << " rooms, " << peers << " peers in " << processes
              << " process(es), open-file limit " << fileLimit << '\n';

    Scrape baseline;
    std::string error;
    if (!ReadMetrics(metricsAddress, baseline, error)) {
        std::cerr << "room-load: " << error << '\n';
        return 1;
    }

    // Fork before any thread exists.
    std::vector<Child> children;
    const long stamp = static_cast<long>(getpid());
    for (int i = 0; i < processes; ++i) {
        const int share = options.rooms / processes + (i < options.rooms % processes ? 1 : 0);
        auto child = ForkChild({}, [&](int toParent, int fromParent) {
            LoadOptions mine = options;
            mine.rooms = share;
            mine.roomPrefix = "load-" + std::to_string(stamp) + "-" + std::to_string(i);
            return RunChild(mine, toParent, fromParent);
        });
        if (!child) {
            std::cerr << "room-load: pipe failed\n";
            return 1;
        }
        children.push_back(*child);
    }
    Child attacker;
    if (attacking) {
        auto child = ForkChild(children, [&](int toParent, int fromParent) {
            return RunAttacker(attack, attackWarmup + options.seconds + 60.0, toParent, fromParent);
        });
        if (!child) {
            std::cerr << "room-load: pipe failed\n";
            return 1;
        }
        attacker = *child;
    }

    bool allReady = true;
    for (auto& child : children) allReady = ReadByte(child.fromChild, 'R') && allReady;
    if (allReady && attacking) {
        std::cerr << "room-load: attack " << AttackModeName(attack.mode) << " with " << attack.connections
                  << " connections from " << attack.source << ", " << attackWarmup << " s before measuring\n";
        WriteAll(attacker.toChild, "A");
        std::this_thread::sleep_for(std::chrono::duration<double>(attackWarmup));
    }
    Scrape start;
    Scrape end;
    LoadResult total;
    double peakResident = 0;
    bool ok = allReady && ReadMetrics(metricsAddress, start, error);
    if (ok) {
        std::cerr << "room-load: rooms ready, " << start.connections << " connections on the server; measuring for "
                  << options.seconds << " s\n";
        // The server's CPU is read over the measured window itself; its memory every half second.
        ok = MeasureWindow(children, metricsAddress, start, options.seconds, end, peakResident, error,
                           [&](const Json& report) {
                               total.callsSent += report["callsSent"].get<std::uint64_t>();
                               total.disconnects += report["disconnects"].get<std::uint64_t>();
                               total.failures += report["failures"].get<std::uint64_t>();
                               total.connectFailures += report["connectFailures"].get<std::uint64_t>();
                               total.setupSeconds = std::max(total.setupSeconds,
                                                             static_cast<double>(report["setupSeconds"].get<float>()));
                               AddSparse(total.calls, report["calls"]);
                               AddSparse(total.properties, report["properties"]);
                           });
    } else if (error.empty()) {
        error = "a load process could not set up its rooms";
    }
    ReleaseChildren(children);
    Json attackReport;
    if (attacking) {
        WriteAll(attacker.toChild, "X");
        close(attacker.toChild);
        attackReport = Json::parse(ReadLine(attacker.fromChild), nullptr, false);
        if (attackReport.is_discarded()) attackReport = Json::object();
        children.push_back(attacker);
    }
    const int failedChildren = ReapChildren(children);
    if (!ok) {
        std::cerr << "room-load: " << error << '\n';
        return 1;
    }

    const double window = end.at - start.at;
    Json summary;
    summary["rooms"] = options.rooms;
    summary["peers"] = peers;
    summary["seconds"] = options.seconds;
    summary["processes"] = processes;
    summary["calls_sent"] = total.callsSent;
    summary["deliveries"] = total.calls.Total();
    summary["calls_per_second"] = static_cast<double>(total.calls.Total()) / options.seconds;
    summary["p50_ms"] = total.calls.Percentile(0.50);
    summary["p90_ms"] = total.calls.Percentile(0.90);
    summary["p99_ms"] = total.calls.Percentile(0.99);
    summary["max_ms"] = total.calls.Max();
    summary["property_updates"] = total.properties.Total();
    summary["property_p99_ms"] = total.properties.Percentile(0.99);
    summary["server_cpu"] = window > 0 ? (end.cpuSeconds - start.cpuSeconds) / window : 0.0;
    summary["server_rss_mib"] = end.residentBytes / (1024.0 * 1024.0);
    summary["server_rss_peak_mib"] = peakResident / (1024.0 * 1024.0);
    summary["server_rss_start_mib"] = start.residentBytes / (1024.0 * 1024.0);
    summary["server_rss_before_mib"] = baseline.residentBytes / (1024.0 * 1024.0);
    summary["server_connections"] = end.connections;
    summary["disconnects"] = total.disconnects;
    summary["failures"] = total.failures;
    summary["connect_failures"] = total.connectFailures;  // retried until they got through
    summary["setup_seconds"] = total.setupSeconds;
    if (attacking) {
        summary["attack"] = AttackModeName(attack.mode);
        summary["attack_connections"] = attack.connections;
        summary["attack_report"] = attackReport;
    }
    std::cout << summary.dump() << std::endl;
    return failedChildren == 0 ? 0 : 1;
}
