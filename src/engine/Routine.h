#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class RoutineScheduler;
struct RoutineEntry;

// A timed routine: a coroutine that waits game seconds, frames or a condition between steps.
//
//     Routine Deal() {
//         co_await Wait(0.5f);
//         ...
//         co_await OtherRoutine();   // runs the other routine to its end first
//     }
//
// A routine does nothing until it is started (Behaviour::StartRoutine); it then runs at once up
// to its first wait, like a plain call. A routine may also be awaited by a running routine.
class [[nodiscard]] Routine {
public:
    struct promise_type {
        RoutineEntry* entry = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle handle) : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine from another runs it in place; the awaiting routine resumes when it ends.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        return AwaitFrom(parent, parent.promise().entry);
    }
    void await_resume();

private:
    friend class RoutineScheduler;
    std::coroutine_handle<> AwaitFrom(std::coroutine_handle<> parent, RoutineEntry* entry) noexcept;
    Handle Release() { return std::exchange(handle_, {}); }
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Identifies a started routine so it can be stopped; 0 means none.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

enum class WaitKind { NONE, SECONDS, FRAME, CONDITION };

// One started routine as the scheduler tracks it.
struct RoutineEntry {
    std::uint64_t id = 0;
    const void* owner = nullptr;
    RoutineScheduler* scheduler = nullptr;
    Routine::Handle top;
    std::coroutine_handle<> innermost;
    WaitKind wait = WaitKind::NONE;
    double wakeTime = 0;
    std::uint64_t suspendFrame = 0;
    std::function<bool()> condition;
    bool running = false;
    bool stopped = false;
};

// The time and frame of a loop's last pass over its apps. A scheduler that follows it counts
// the waits started outside its own frames from that pass, whether or not its app ran in it.
struct RoutineClock {
    double now = 0;
    std::uint64_t frame = 0;
};

// Runs the started routines of one app. Each frame the loop resumes, in start order, every
// routine whose wait is over; a wait never ends in the frame it began, so "wait 0 seconds" and
// "next frame" both resume on the following frame.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    RoutineHandle Start(const void* owner, Routine routine);
    void Stop(RoutineHandle handle);
    void StopAll(const void* owner);
    bool IsRunning(RoutineHandle handle) const;
    std::size_t Count() const;

    // Sets the game time and frame that waits started from now on count from.
    void SetTime(double now, std::uint64_t frame) {
        now_ = now;
        frame_ = frame;
    }
    // Waits started from now on count from `clock` whenever it is later than the last SetTime
    // (null: from SetTime alone). A loop that runs only some of its apps keeps one clock for all.
    void FollowClock(const RoutineClock* clock) { clock_ = clock; }
    // Resumes every routine whose wait is over at this time and frame.
    void RunDue(double now, std::uint64_t frame);
    // The earliest game time at which a seconds-wait ends, or a negative number if none waits
    // on time. Frame and condition waits make the next frame due.
    double NextWakeTime() const;
    bool HasFrameWaits() const;
    // Counts the starts and resumptions of routines: while it stays the same, so do the waits.
    std::uint64_t Changes() const { return changes_; }

    double Now() const { return clock_ != nullptr && clock_->frame > frame_ ? clock_->now : now_; }
    std::uint64_t Frame() const { return clock_ != nullptr && clock_->frame > frame_ ? clock_->frame : frame_; }
    // The scheduler whose routines run now (set while a routine is resumed or started).
    static RoutineScheduler* Current();

private:
    friend struct WaitSeconds;
    friend struct WaitFrame;
    friend struct WaitCondition;
    void Resume(RoutineEntry& entry);
    void Finish(std::size_t index);
    void Compact();

    std::vector<std::unique_ptr<RoutineEntry>> entries_;
    std::uint64_t nextId_ = 1;
    std::uint64_t changes_ = 0;
    double now_ = 0;
    std::uint64_t frame_ = 0;
    const RoutineClock* clock_ = nullptr;
    int depth_ = 0;
};

// Awaitables for routines.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        Suspend(h, h.promise().entry);
    }
    void await_resume() const noexcept {}
    void Suspend(std::coroutine_handle<> h, RoutineEntry* entry) const noexcept;
};

struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        Suspend(h, h.promise().entry);
    }
    void await_resume() const noexcept {}
    void Suspend(std::coroutine_handle<> h, RoutineEntry* entry) const noexcept;
};

struct WaitCondition {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        Suspend(h, h.promise().entry);
    }
    void await_resume() const noexcept {}
    void Suspend(std::coroutine_handle<> h, RoutineEntry* entry) noexcept;
};

inline WaitSeconds Wait(double seconds) { return WaitSeconds{seconds}; }
inline WaitFrame NextFrame() { return {}; }
inline WaitCondition WaitUntil(std::function<bool()> condition) { return WaitCondition{std::move(condition)}; }

}  // namespace engine
