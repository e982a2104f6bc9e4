#pragma once

#include <chrono>

namespace engine {

// The calendar date and time that records carry (sign-in times, the daily bonus). Game timing
// never reads it: that comes from the loop's clock. Tests install a ManualCalendar to set "now".
class CalendarClock {
public:
    virtual ~CalendarClock() = default;
    virtual std::chrono::sys_seconds NowUtc() const = 0;
    // The device's local date and time.
    virtual std::chrono::local_seconds NowLocal() const = 0;
};

class SystemCalendar final : public CalendarClock {
public:
    std::chrono::sys_seconds NowUtc() const override;
    std::chrono::local_seconds NowLocal() const override;
};

// A calendar that stands still until told otherwise; its local time is UTC plus an offset.
class ManualCalendar final : public CalendarClock {
public:
    explicit ManualCalendar(std::chrono::sys_seconds now, std::chrono::seconds localOffset = {})
        : now_(now), offset_(localOffset) {}

    std::chrono::sys_seconds NowUtc() const override { return now_; }
    std::chrono::local_seconds NowLocal() const override {
        return std::chrono::local_seconds{now_.time_since_epoch() + offset_};
    }
    void Set(std::chrono::sys_seconds now) { now_ = now; }
    void Advance(std::chrono::seconds by) { now_ += by; }

private:
    std::chrono::sys_seconds now_;
    std::chrono::seconds offset_;
};

}  // namespace engine
