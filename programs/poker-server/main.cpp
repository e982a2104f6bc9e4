// poker-server: the room service (WebSocket), the accounts and the player records (HTTP), with
// health and metrics endpoints.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>

#include "engine/Log.h"
#include "platform/RoomClientAddress.h"
#include "server/daemon/ServerDaemon.h"
#include "server/daemon/ShutdownSignals.h"
#include "server/dealer/DaemonDealers.h"

namespace {

// Does a store address carry a password ("postgres://user:secret@host/db", "...?password=x",
// "host=h password=x")?
bool HoldsPassword(std::string_view where) {
    if (where.find("password=") != std::string_view::npos) return true;
    const auto scheme = where.find("://");
    if (scheme == std::string_view::npos) return false;
    const auto rest = where.substr(scheme + 3);
    const auto at = rest.find('@');
    return at != std::string_view::npos && rest.substr(0, at).find(':') != std::string_view::npos;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"poker-server: the real-time room service, the accounts and the player records of the poker game"};
    app.set_config("--config", "", "read options from this INI or TOML file (keys are the long option names)");
    std::string listen = "127.0.0.1:7777";
    int threads = 2;
    double peerTimeout = 10.0;
    int maxPerAddress = 64;
    int maxConnections = 10000;
    std::string adminListen;
    std::string logLevel = "info";
    std::string logFile;
    app.add_option("--listen", listen, "HOST:PORT to listen on; port 0 picks a free port")->capture_default_str();
    app.add_option("--threads", threads, "I/O threads")->check(CLI::Range(1, 64))->capture_default_str();
    app.add_option("--peer-timeout", peerTimeout, "seconds of silence after which a peer is dropped")
        ->check(CLI::Range(0.5, 3600.0))
        ->capture_default_str();
    app.add_option("--max-connections-per-address", maxPerAddress,
                   "connections one remote address may hold; more are answered 503")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--max-connections", maxConnections, "connections the player port holds in all; more are answered 503")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    int joinGuesses = server::JoinLimits{}.addressGuesses;
    app.add_option("--join-guesses", joinGuesses,
                   "rooms one address may fail to join by name, or create, in 10 minutes before it waits "
                   "(a load generator on one address needs more)")
        ->check(CLI::Range(1, 100000000))
        ->capture_default_str();
    app.add_option("--admin-listen", adminListen,
                   "HOST:PORT for /health and /metrics outside the player port's limits (off unless given)");
    app.add_option("--log-level", logLevel, "debug, info, warning or error")
        ->check(CLI::IsMember({"debug", "info", "warning", "error"}))
        ->capture_default_str();
    app.add_option("--log-file", logFile, "also append the log, with timestamps, to this file");

    std::string dataDir = ".";
    std::string db;
    server::ServerDaemonOptions options;
    std::size_t readPauseKiB = options.readPauseBytes / 1024;
    std::size_t sendQueueLimitKiB = options.sendQueueLimitBytes / 1024;
    app.add_option("--read-pause-kib", readPauseKiB,
                   "KiB of unsent frames (at their memory cost) above which nothing more is read from a peer "
                   "until half of it is sent")
        ->check(CLI::Range(64, 1048576))
        ->capture_default_str();
    // One frame to a peer may be a 4 MiB room snapshot: a lower limit would evict honest peers.
    app.add_option("--send-queue-limit-kib", sendQueueLimitKiB,
                   "KiB of unsent frames past which a peer is evicted from its room and its connection reset; "
                   "above --read-pause-kib")
        ->check(CLI::Range(4096, 4194304))
        ->capture_default_str();
    app.add_option("--requests-per-second", options.requestsPerSecond,
                   "messages a second one connection may send on average; a faster one is read at this pace "
                   "(0: no limit)")
        ->check(CLI::Range(0.0, 1e7))
        ->capture_default_str();
    app.add_option("--request-burst", options.requestBurst,
                   "messages one connection may send at once before --requests-per-second paces it")
        ->check(CLI::Range(256.0, 1e8))
        ->capture_default_str();
    app.add_option("--close-grace", options.closeGraceSeconds,
                   "seconds a connection the service closed gets to take its last frames before its socket is reset")
        ->check(CLI::Range(0.1, 60.0))
        ->capture_default_str();
    app.add_option("--http-header-timeout", options.httpHeaderTimeoutSeconds,
                   "seconds within which an HTTP request's headers must arrive (also a keep-alive connection's "
                   "wait for its next request)")
        ->check(CLI::Range(0.5, 300.0))
        ->capture_default_str();
    app.add_option("--http-request-timeout", options.httpRequestTimeoutSeconds,
                   "seconds for a whole HTTP request and its answer; not below --http-header-timeout")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option("--websocket-idle-timeout", options.webSocketIdleSeconds,
                   "seconds without a frame after which a WebSocket is closed (never below twice --peer-timeout)")
        ->check(CLI::Range(1.0, 86400.0))
        ->capture_default_str();
    std::string dealer = "house";
    app.add_option("--dealer", dealer,
                   "who deals the tables: house (this server runs every table's dealer; players see only their own "
                   "cards and their chips stay here) or peer (one player's app is the room's master)")
        ->check(CLI::IsMember({"house", "peer"}))
        ->capture_default_str();
    auto& accounts = options.accounts;
    app.add_option("--data-dir", dataDir,
                   "folder of the server's files: the records (poker-records.db) and the mail outbox (outbox/)")
        ->capture_default_str();
    app.add_option("--db", db,
                   "the record store: sqlite:FILE, a file path, postgres://USER@HOST:PORT/DB (the password in a libpq "
                   "passfile or the --config file, never here), or none for the room service alone; default "
                   "sqlite:DATA_DIR/poker-records.db");
    app.add_option("--token-key-file", options.tokenKeyFile,
                   "file holding the access-token key (43 characters of URL-safe base64), shared by every node; "
                   "default: a key made on the first start and kept in the record store");
    app.add_option("--google-client-id", accounts.googleClientId,
                   "the Google web client id that Google id tokens must be issued to (Google sign-in is off without it)");
    app.add_option("--google-keys", accounts.googleKeysFile, "Google's signing keys, a JWKS JSON file");
    app.add_option("--mail-outbox", accounts.mailOutbox,
                   "folder password-reset mails are written to when no --smtp-url is set; default DATA_DIR/outbox");
    app.add_option("--smtp-url", accounts.smtpUrl, "smtp://HOST:PORT or smtps://HOST:PORT for password-reset mails");
    app.add_option("--smtp-user", accounts.smtpUser, "the SMTP user name");
    app.add_option("--smtp-password-file", accounts.smtpPasswordFile, "file holding the SMTP password");
    app.add_option("--mail-from", accounts.mailFrom, "the sender of password-reset mails")->capture_default_str();
    app.add_option("--public-url", accounts.publicUrl,
                   "the address players reach this server at, for the links in mails; default http://LISTEN");
    app.add_option("--hash-threads", accounts.hashThreads, "password-hashing workers, off the I/O threads")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // A secret is read from a file; one typed on the command line would be in every process list.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view flag = argv[i];
        if ((flag == "--db" && HoldsPassword(argv[i + 1])) ||
            (flag.starts_with("--db=") && HoldsPassword(flag.substr(5)))) {
            std::cerr << "--db: a password on the command line is visible to every user of this machine; put it in a "
                         "libpq passfile (passfile=FILE in the address) or in the --config file\n";
            return 2;
        }
    }

    // Before any thread starts, so that SIGTERM reaches WaitForShutdownSignal only.
    server::BlockShutdownSignals();

    engine::Log::AddSink(std::make_shared<engine::ConsoleLogSink>());
    if (!logFile.empty()) engine::Log::AddSink(std::make_shared<engine::FileLogSink>(logFile));
    const engine::LogLevel levels[] = {engine::LogLevel::DEBUG, engine::LogLevel::INFO, engine::LogLevel::WARNING,
                                       engine::LogLevel::ERROR};
    const char* names[] = {"debug", "info", "warning", "error"};
    for (int i = 0; i < 4; ++i) {
        if (logLevel == names[i]) engine::Log::SetMinimumLevel(levels[i]);
    }

    const auto address = platform::ParseRoomClientAddress(listen);
    if (!address.ok()) {
        std::cerr << "--listen: " << address.error() << '\n';
        return 2;
    }
    if (!adminListen.empty()) {
        const auto admin = platform::ParseRoomClientAddress(adminListen);
        if (!admin.ok()) {
            std::cerr << "--admin-listen: " << admin.error() << '\n';
            return 2;
        }
        options.adminHost = admin->host;
        options.adminPort = admin->port;
    }
    if (readPauseKiB >= sendQueueLimitKiB) {
        std::cerr << "--read-pause-kib must be below --send-queue-limit-kib\n";
        return 2;
    }
    if (options.httpRequestTimeoutSeconds < options.httpHeaderTimeoutSeconds) {
        std::cerr << "--http-request-timeout must not be below --http-header-timeout\n";
        return 2;
    }
    options.readPauseBytes = readPauseKiB * 1024;
    options.sendQueueLimitBytes = sendQueueLimitKiB * 1024;
    options.maxConnectionsPerAddress = maxPerAddress;
    options.maxConnections = maxConnections;
    options.joinLimits.addressGuesses = joinGuesses;
    options.joinLimits.peerGuesses = std::max(1, std::min(joinGuesses, server::JoinLimits{}.peerGuesses * joinGuesses /
                                                                          server::JoinLimits{}.addressGuesses));
    options.host = address->host;
    options.port = address->port;
    options.threads = threads;
    options.peerTimeoutSeconds = peerTimeout;
    if (db.empty()) db = "sqlite:" + (std::filesystem::path(dataDir) / "poker-records.db").string();
    if (db != "none") {
        std::error_code made;
        std::filesystem::create_directories(dataDir, made);
        if (made) {
            std::cerr << "--data-dir: cannot make " << dataDir << ": " << made.message() << '\n';
            return 2;
        }
        options.db = db;
        if (accounts.mailOutbox.empty() && accounts.smtpUrl.empty()) {
            accounts.mailOutbox = (std::filesystem::path(dataDir) / "outbox").string();
        }
        if (accounts.publicUrl.empty()) accounts.publicUrl = "http://" + listen;
    }
    if (dealer == "house") options.houseDealers = [] { return server::dealer::MakeDaemonDealers(); };
    server::ServerDaemon daemon(options);
    if (auto started = daemon.Start(); !started) {
        engine::Log::Error("server", started.error());
        return 1;
    }
    std::cout << "listening on " << daemon.Address() << std::endl;
    if (daemon.AdminPort() != 0) std::cout << "admin on " << daemon.AdminAddress() << std::endl;

    const int signal = server::WaitForShutdownSignal();
    engine::Log::Info("server", std::string("received ") + server::SignalName(signal) + ", shutting down");
    daemon.Stop();
    engine::Log::Info("server", "stopped");
    return 0;
}
