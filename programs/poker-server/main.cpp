// poker-server: the room service (WebSocket) with its health and metrics endpoints.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>

#include "engine/Log.h"
#include "platform/RoomClientAddress.h"
#include "server/daemon/ServerDaemon.h"
#include "server/daemon/ShutdownSignals.h"

int main(int argc, char** argv) {
    CLI::App app{"poker-server: the real-time room service of the poker game"};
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
    CLI11_PARSE(app, argc, argv);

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
    server::ServerDaemonOptions options;
    if (!adminListen.empty()) {
        const auto admin = platform::ParseRoomClientAddress(adminListen);
        if (!admin.ok()) {
            std::cerr << "--admin-listen: " << admin.error() << '\n';
            return 2;
        }
        options.adminHost = admin->host;
        options.adminPort = admin->port;
    }
    options.maxConnectionsPerAddress = maxPerAddress;
    options.maxConnections = maxConnections;
    options.joinLimits.addressGuesses = joinGuesses;
    options.joinLimits.peerGuesses = std::max(1, std::min(joinGuesses, server::JoinLimits{}.peerGuesses * joinGuesses /
                                                                          server::JoinLimits{}.addressGuesses));
    options.host = address->host;
    options.port = address->port;
    options.threads = threads;
    options.peerTimeoutSeconds = peerTimeout;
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
