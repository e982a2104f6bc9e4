#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

// How many rooms one peer, and one remote address, may fail to join by name before the service
// stops looking names up for it, and for how long.
//
// A private room is found only by its code, and most of a code is the table's settings: about
// 808,000 codes are left to guess. Every join by name that finds no room to enter (none by that
// name, or closed, or full) and every room creation (it tells whether the name was taken) is a
// guess. Within a window a peer may make `peerGuesses` of them and an address `addressGuesses`;
// the last one starts a back-off during which every join by name and every creation is refused
// unread. Each further back-off doubles, up to `maxBackOffSeconds`, until the address has made
// no guess for `memorySeconds`.
//
// At the limit an address makes 20 guesses, waits 60 s, makes 20, waits 120 s, ... waits 1920 s,
// then makes 20 an hour: 120 guesses in its first hour and 20 in each hour after. Finding one private room takes
// half the codes on average, 404,000 guesses: about 20,200 hours (2.3 years) from one address,
// where a room lives for hours. A player who mistypes a code makes a few failed joins at most
// and never meets the limit; a successful join resets nothing, so joins of a room of one's own
// buy an attacker no guesses.
struct JoinLimits {
    int peerGuesses = 10;
    int addressGuesses = 20;
    double windowSeconds = 600.0;
    double firstBackOffSeconds = 60.0;
    double maxBackOffSeconds = 3600.0;
    double memorySeconds = 24 * 3600.0;
    // Addresses remembered at once; past this, new addresses are limited per peer only.
    std::size_t maxAddresses = 100000;
};

// The guesses of one peer or one address and the back-off they have earned.
class GuessRecord {
public:
    // Seconds left before the next guess is looked at; 0 when it may be made now.
    double WaitLeft(double now) const { return now < blockedUntil_ ? blockedUntil_ - now : 0.0; }
    // Counts one guess; the `limit`-th of a window starts a back-off, whose length it returns
    // (0 when the guess started none).
    double Count(double now, int limit, const JoinLimits& limits);
    // Nothing about it is worth keeping any more.
    bool Forgotten(double now, const JoinLimits& limits) const;

private:
    int guesses_ = 0;
    double windowStart_ = 0;
    double lastGuess_ = 0;
    double blockedUntil_ = 0;
    int backOffs_ = 0;  // since the record was last forgotten
};

// The guess records of every remote address that made one lately.
class AddressGuesses {
public:
    explicit AddressGuesses(const JoinLimits& limits) : limits_(limits) {}

    // Seconds the address must still wait; 0 when it may guess (always for an empty key).
    double WaitLeft(std::string_view address, double now) const;
    // As GuessRecord::Count.
    double Count(const std::string& address, double now);
    // Drops the records that have been forgotten.
    void Prune(double now);
    std::size_t Size() const { return records_.size(); }

private:
    const JoinLimits& limits_;
    std::unordered_map<std::string, GuessRecord> records_;
};

// The key under which a remote endpoint's guesses are counted, from its text form ("1.2.3.4:5"
// or "[2001:db8::1]:5"): the IPv4 address, or the /64 network of an IPv6 address, since one
// host usually holds a whole /64. Text that is neither is its own key.
std::string AddressKeyOf(std::string_view endpoint);

}  // namespace server
