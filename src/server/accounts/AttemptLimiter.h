#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server::accounts {

// Counts failures (wrong passwords, reset mails) against keys such as a remote address or an
// account, in fixed windows: a key that has used up `limit` in its window waits for the
// window's end. Thread-safe.
class AttemptLimiter {
public:
    AttemptLimiter(std::int64_t windowSeconds, std::size_t maxKeys);

    // Seconds the key must wait before another attempt (0: it may try now).
    std::int64_t WaitLeft(const std::string& key, int limit, std::int64_t now) const;
    // Counts one attempt against the key.
    void Count(const std::string& key, std::int64_t now);
    // Takes back one attempt counted in the key's current window (one that turned out well).
    void Forgive(const std::string& key);

private:
    struct Window {
        std::int64_t start = 0;
        int count = 0;
    };
    std::int64_t windowSeconds_;
    std::size_t maxKeys_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace server::accounts
