#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Result.h"

// Hostile clients on raw sockets, run beside the load to see what they cost the relay:
//   flood         connections that send frames of tiny requests and never read the answers
//   idle-drop     connections that leave answers waiting behind a full socket, then fall silent
//   slow-reader   peers that never read, in rooms where a talker sends large calls
//   slow-headers  one host opening every connection it can and trickling its HTTP headers
//   guess         connections joining rooms by random private codes as fast as they may
//   idle          well-behaved peers in the lobby that only ping (for memory per peer)
// A connection the server ends is opened again, at most `connectsPerSecond` in all.
enum class AttackMode { FLOOD, IDLE_DROP, SLOW_READER, SLOW_HEADERS, GUESS, IDLE };

engine::Result<AttackMode> ParseAttackMode(std::string_view name);
std::string_view AttackModeName(AttackMode mode);

struct AttackOptions {
    AttackMode mode = AttackMode::FLOOD;
    // The target: an IPv4 loopback address only (127.0.0.0/8).
    std::string host = "127.0.0.1";
    std::uint16_t port = 7777;
    std::string path = "/rooms";
    // The address the attacker's connections come from, so that they draw on a per-address
    // budget of their own and not the load's. Loopback too.
    std::string source = "127.0.0.2";
    // Hostile connections held at once (for slow-reader: the non-readers; a talker per four
    // of them comes on top).
    int connections = 64;
    double connectsPerSecond = 1000;
};

struct AttackResult {
    std::uint64_t connectsTried = 0;
    std::uint64_t connectsFailed = 0;    // refused or reset before the upgrade
    std::uint64_t upgrades = 0;          // "101 Switching Protocols"
    std::uint64_t refused = 0;           // any other answer to the upgrade (503 past the limits)
    std::uint64_t closedByServer = 0;    // open connections the server ended
    std::uint64_t framesSent = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t mostOpen = 0;          // connections open at once, at the most
};

// True for an IPv4 address in 127.0.0.0/8.
bool IsLoopbackIpv4(const std::string& host);

// Runs the attack until `keepGoing` returns false (it is asked every few milliseconds) and
// closes every connection it opened. Fails at once on a target or source that is not loopback.
engine::Status RunAttack(const AttackOptions& options, AttackResult& result, const std::function<bool()>& keepGoing);
