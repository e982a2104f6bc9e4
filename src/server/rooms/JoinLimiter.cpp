/*
 * Turns guesses at room names into waits, and derives the key under which an address is counted.
 * The caller asks WaitLeft first and passes only admitted guesses to Count, which moves the
 * window, the back-off and the record's age together. AddressGuesses creates a record at an
 * address's first counted guess; Prune drops it once Forgotten says so.
 */
#include "server/rooms/JoinLimiter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>

namespace server {

double GuessRecord::Count(double now, int limit, const JoinLimits& limits) {
    if (Forgotten(now, limits)) *this = GuessRecord{};
    if (guesses_ == 0 || now - windowStart_ > limits.windowSeconds) {
        guesses_ = 0;
        windowStart_ = now;
    }
    lastGuess_ = now;
    if (++guesses_ < limit) return 0.0;
    // With the defaults the first back-off is 60 * 2^0 = 60 s and the sixth 60 * 2^5 = 1920 s; the
    // seventh would be 3840 s and is cut to 3600 s.
    const double backOff =
        std::min(limits.maxBackOffSeconds, limits.firstBackOffSeconds * std::ldexp(1.0, std::min(backOffs_, 30)));
    ++backOffs_;
    blockedUntil_ = now + backOff;
    guesses_ = 0;  // the next window opens with the first guess after the back-off
    return backOff;
}

bool GuessRecord::Forgotten(double now, const JoinLimits& limits) const {
    // Memory runs from the end of a back-off when that is later than the last guess, so a long
    // back-off does not use it up.
    return now - std::max(lastGuess_, blockedUntil_) > limits.memorySeconds;
}

double AddressGuesses::WaitLeft(std::string_view address, double now) const {
    if (address.empty()) return 0.0;
    const auto found = records_.find(std::string(address));
    return found == records_.end() ? 0.0 : found->second.WaitLeft(now);
}

double AddressGuesses::Count(const std::string& address, double now) {
    if (address.empty()) return 0.0;
    auto found = records_.find(address);
    if (found == records_.end()) {
        if (records_.size() >= limits_.maxAddresses) Prune(now);
        if (records_.size() >= limits_.maxAddresses) return 0.0;
        found = records_.emplace(address, GuessRecord{}).first;
    }
    return found->second.Count(now, limits_.addressGuesses, limits_);
}

void AddressGuesses::Prune(double now) {
    std::erase_if(records_, [&](const auto& entry) { return entry.second.Forgotten(now, limits_); });
}

std::string AddressKeyOf(std::string_view endpoint) {
    std::string host(endpoint);
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        host = close == std::string::npos ? host.substr(1) : host.substr(1, close - 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
        // A lone colon precedes a port; several mean a bare IPv6 address, kept whole.
        host.resize(colon);
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return host;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return std::string(endpoint);
    // An IPv4 address seen through an IPv6 socket counts as itself.
    static constexpr unsigned char MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(std::begin(MAPPED), std::end(MAPPED), v6.s6_addr)) {
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text) != nullptr) return text;
    }
    // Clearing the lower 64 bits turns 2001:db8::1 into 2001:db8::/64.
    std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
    char text[INET6_ADDRSTRLEN];
    if (inet_ntop(AF_INET6, &v6, text, sizeof text) == nullptr) return std::string(endpoint);
    return std::string(text) + "/64";
}

}  // namespace server
