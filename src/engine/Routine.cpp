#include "engine/Routine.h"

#include <algorithm>
#include <limits>

#include "engine/Assert.h"

namespace engine {
namespace {

thread_local RoutineScheduler* currentScheduler = nullptr;

// Restores the previous scheduler on every exit, including an exception, so a routine that starts
// another one still sees its own scheduler afterwards.
struct CurrentSchedulerScope {
    RoutineScheduler* previous;
    explicit CurrentSchedulerScope(RoutineScheduler* scheduler) : previous(currentScheduler) {
        currentScheduler = scheduler;
    }
    ~CurrentSchedulerScope() { currentScheduler = previous; }
};

}  // namespace

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> self) noexcept {
    auto& promise = self.promise();
    // A finished child hands control straight to the parent awaiting it, within the same Resume
    // call, and the entry then points at the parent again. The outermost routine has no parent, so
    // the no-op handle returns control to Resume.
    if (promise.continuation) {
        if (promise.entry) promise.entry->innermost = promise.continuation;
        return promise.continuation;
    }
    return std::noop_coroutine();
}

// Links a child to its awaiting parent and returns the child's handle to run next. The child
// inherits the entry, so waits inside it are recorded for the whole routine.
std::coroutine_handle<> Routine::AwaitFrom(std::coroutine_handle<> parent, RoutineEntry* entry) noexcept {
    auto& promise = handle_.promise();
    promise.continuation = parent;
    promise.entry = entry;
    if (entry) entry->innermost = handle_;
    return handle_;
}

// An exception that ended the child surfaces in the parent at its co_await.
void Routine::await_resume() {
    if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

RoutineScheduler::~RoutineScheduler() {
    for (auto& entry : entries_) {
        if (entry && entry->top) entry->top.destroy();
    }
}

RoutineScheduler* RoutineScheduler::Current() { return currentScheduler; }

RoutineHandle RoutineScheduler::Start(const void* owner, Routine routine) {
    if (!routine.Valid()) return {};
    ++changes_;
    auto entry = std::make_unique<RoutineEntry>();
    entry->id = nextId_++;
    entry->owner = owner;
    entry->scheduler = this;
    entry->top = routine.Release();
    entry->innermost = entry->top;
    entry->top.promise().entry = entry.get();
    RoutineEntry& started = *entry;
    const RoutineHandle handle{started.id};
    entries_.push_back(std::move(entry));
    Resume(started);
    return handle;
}

void RoutineScheduler::Resume(RoutineEntry& entry) {
    CurrentSchedulerScope scope(this);
    ++changes_;
    entry.wait = WaitKind::NONE;
    entry.condition = nullptr;
    entry.running = true;
    ++depth_;
    entry.innermost.resume();
    --depth_;
    entry.running = false;
    if (entry.top.done() || entry.stopped) {
        std::exception_ptr error = entry.top.done() ? entry.top.promise().error : nullptr;
        entry.top.destroy();
        entry.top = {};
        entry.stopped = true;
        if (depth_ == 0) Compact();
        if (error) std::rethrow_exception(error);
    }
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    for (auto& entry : entries_) {
        if (!entry || entry->id != handle.id || entry->stopped) continue;
        entry->stopped = true;
        // A routine that stops itself is destroyed once it suspends; any other one now.
        if (!entry->running && entry->top) {
            entry->top.destroy();
            entry->top = {};
        }
    }
    if (depth_ == 0) Compact();
}

// Owners are compared by address only. A routine may stop its own group: its entry is marked here,
// and Resume destroys the frame once it suspends.
void RoutineScheduler::StopAll(const void* owner) {
    for (auto& entry : entries_) {
        if (!entry || entry->owner != owner || entry->stopped) continue;
        entry->stopped = true;
        if (!entry->running && entry->top) {
            entry->top.destroy();
            entry->top = {};
        }
    }
    if (depth_ == 0) Compact();
}

// True for a routine that is merely waiting, and false as soon as it is stopped, even if it is
// still executing up to its next suspension.
bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e && e->id == handle.id && !e->stopped; });
}

std::size_t RoutineScheduler::Count() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e && !e->stopped; }));
}

void RoutineScheduler::Compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const auto& e) { return !e || (e->stopped && !e->running); }),
                   entries_.end());
}

void RoutineScheduler::RunDue(double now, std::uint64_t frame) {
    now_ = now;
    frame_ = frame;
    // Routines started during this pass are appended and already ran up to their first wait,
    // which cannot end in this frame, so the pass covers only the entries present now. Entries
    // are kept by pointer so that starting routines does not move them.
    std::vector<RoutineEntry*> due;
    due.reserve(entries_.size());
    for (auto& entry : entries_) {
        if (!entry || entry->stopped || entry->running) continue;
        // A wait never ends in the frame it began, so a wait of zero seconds resumes in the next
        // one. The frame number must therefore grow between calls.
        if (entry->suspendFrame >= frame) continue;
        bool ready = false;
        switch (entry->wait) {
            // The small tolerance absorbs rounding in summed time: ten steps of 0.1 give
            // 0.9999999999999999, which still meets a wake time of 1.0.
            case WaitKind::SECONDS: ready = now + 1e-9 >= entry->wakeTime; break;
            case WaitKind::FRAME: ready = true; break;
            case WaitKind::CONDITION: ready = true; break;  // checked just before resuming
            case WaitKind::NONE: ready = false; break;
        }
        if (ready) due.push_back(entry.get());
    }
    // Seconds-waits resume in the order their times came due, then in start order, so a large
    // virtual frame step keeps the order a small one would give.
    std::stable_sort(due.begin(), due.end(), [](const RoutineEntry* a, const RoutineEntry* b) {
        // Frame and condition waits sort ahead of timed ones. With wake times 2.0 and 1.5 and a
        // frame wait, the order is the frame wait, 1.5, 2.0.
        const double ta = a->wait == WaitKind::SECONDS ? a->wakeTime : -std::numeric_limits<double>::infinity();
        const double tb = b->wait == WaitKind::SECONDS ? b->wakeTime : -std::numeric_limits<double>::infinity();
        return ta < tb;
    });
    // Holding the depth above zero keeps the pointers in due valid while routines finish or stop
    // each other.
    ++depth_;
    std::exception_ptr firstError;
    for (RoutineEntry* entry : due) {
        // A routine resumed earlier in this pass may have stopped this one.
        if (entry->stopped) continue;
        if (entry->wait == WaitKind::CONDITION && !entry->condition()) continue;
        try {
            Resume(*entry);
        } catch (...) {
            // One failing routine does not keep the others from resuming; the first exception is
            // rethrown after the pass and later ones are dropped.
            if (!firstError) firstError = std::current_exception();
        }
    }
    --depth_;
    Compact();
    if (firstError) std::rethrow_exception(firstError);
}

double RoutineScheduler::NextWakeTime() const {
    // -1 stands for no timed wait, which relies on wake times not being negative.
    double next = -1;
    for (const auto& entry : entries_) {
        if (!entry || entry->stopped || entry->wait != WaitKind::SECONDS) continue;
        if (next < 0 || entry->wakeTime < next) next = entry->wakeTime;
    }
    return next;
}

bool RoutineScheduler::HasFrameWaits() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) {
        // Condition waits count too, because they are polled once per frame.
        return e && !e->stopped && (e->wait == WaitKind::FRAME || e->wait == WaitKind::CONDITION);
    });
}

void WaitSeconds::Suspend(std::coroutine_handle<> h, RoutineEntry* entry) const noexcept {
    POKER_ASSERT(entry != nullptr, "a routine waits before it was started");
    entry->innermost = h;
    entry->wait = WaitKind::SECONDS;
    entry->wakeTime = entry->scheduler->Now() + seconds;
    entry->suspendFrame = entry->scheduler->Frame();
}

void WaitFrame::Suspend(std::coroutine_handle<> h, RoutineEntry* entry) const noexcept {
    POKER_ASSERT(entry != nullptr, "a routine waits before it was started");
    entry->innermost = h;
    entry->wait = WaitKind::FRAME;
    entry->suspendFrame = entry->scheduler->Frame();
}

void WaitCondition::Suspend(std::coroutine_handle<> h, RoutineEntry* entry) noexcept {
    POKER_ASSERT(entry != nullptr, "a routine waits before it was started");
    entry->innermost = h;
    entry->wait = WaitKind::CONDITION;
    entry->condition = std::move(condition);
    entry->suspendFrame = entry->scheduler->Frame();
}

}  // namespace engine

