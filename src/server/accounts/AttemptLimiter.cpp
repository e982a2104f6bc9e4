/*
 * Counts attempts per key in fixed windows, each starting at the first attempt counted in it.
 * WaitLeft only reads, so an attempt weighs on later checks once Count records it; Forgive takes
 * one back.
 */
#include "server/accounts/AttemptLimiter.h"

#include <algorithm>

namespace server::accounts {

AttemptLimiter::AttemptLimiter(std::int64_t windowSeconds, std::size_t maxKeys)
    : windowSeconds_(std::max<std::int64_t>(1, windowSeconds)), maxKeys_(std::max<std::size_t>(1, maxKeys)) {}

std::int64_t AttemptLimiter::WaitLeft(const std::string& key, int limit, std::int64_t now) const {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(key);
    if (found == windows_.end()) return 0;
    const auto end = found->second.start + windowSeconds_;
    // With a 60-second window started at 100 and the limit reached, now 130 leaves 30 to wait; at
    // 160 the window is over.
    if (now >= end || found->second.count < limit) return 0;
    return end - now;
}

void AttemptLimiter::Count(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(key);
    if (found == windows_.end()) {
        if (windows_.size() >= maxKeys_) {
            // Walks the whole map, so it runs only when a new key finds it full.
            std::erase_if(windows_, [&](const auto& entry) { return now >= entry.second.start + windowSeconds_; });
            // Still full of live windows: the newest key goes unlimited rather than evicting a
            // key that is being limited now.
            if (windows_.size() >= maxKeys_) return;
        }
        found = windows_.emplace(key, Window{now, 0}).first;
    }
    auto& window = found->second;
    // An expired entry is restarted in place, making this attempt its first.
    if (now >= window.start + windowSeconds_) window = Window{now, 0};
    ++window.count;
}

void AttemptLimiter::Forgive(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(key);
    // The window's start stays, so forgiving never moves its end.
    if (found != windows_.end() && found->second.count > 0) --found->second.count;
}

}  // namespace server::accounts
