/*
 * Passes each log line to the registered sinks and implements the console, file and capture sinks.
 * A line is first checked against the minimum level, then built with the thread's app name and
 * handed to the sinks in the order they were added. The sink list is shared by all threads under
 * one mutex, while the app name is kept per thread.
 */
#include "engine/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    // Read without the lock, so that a line below the level costs one load.
    std::atomic<int> minimum{static_cast<int>(LogLevel::INFO)};
};

// Borrowed, not owned: the string must outlive its time as context, because Write dereferences the
// pointer. Being per thread, it needs no lock.
thread_local const std::string* context = nullptr;

// Built on first use, so logging also works from the initialisers of other static objects.
LogState& State() {
    static LogState state;
    return state;
}

std::string UtcTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same instant as the seconds, so the two parts agree; the remainder drops the
    // whole seconds already held in tm.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[96];  // room for any int in every field, so the text is never cut
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buffer;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::DEBUG: return "DEBUG";
        case LogLevel::INFO: return "INFO";
        case LogLevel::WARNING: return "WARNING";
        case LogLevel::ERROR: return "ERROR";
    }
    return "INFO";
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(State().mutex);
    State().sinks.push_back(std::move(sink));
}

// Takes the lock that Write holds while it calls sinks, so once this returns Log no longer calls
// the sink.
void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(State().mutex);
    auto& sinks = State().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::ClearSinks() {
    std::lock_guard lock(State().mutex);
    State().sinks.clear();
}

void Log::SetMinimumLevel(LogLevel level) { State().minimum.store(static_cast<int>(level)); }

bool Log::Enabled(LogLevel level) { return static_cast<int>(level) >= State().minimum.load(std::memory_order_relaxed); }

// The caller restores the returned pointer when its scope ends, which lets contexts nest.
const std::string* Log::SetContext(const std::string* appName) {
    const std::string* previous = context;
    context = appName;
    return previous;
}

void Log::Write(LogLevel level, std::string_view subsystem, std::string_view text) {
    if (!Enabled(level)) return;
    std::lock_guard lock(State().mutex);
    const LogLine line{level, std::string(subsystem), std::string(text), context ? *context : std::string()};
    // Sinks run with the mutex held, so lines from different threads reach them one at a time. A
    // sink must not call back into Log's writing or sink methods, as the mutex is not recursive.
    for (const auto& sink : State().sinks) sink->Write(line);
}

void ConsoleLogSink::Write(const LogLine& line) {
    if (line.app.empty()) {
        std::fprintf(stderr, "%s %s: %s\n", LogLevelName(line.level).data(), line.subsystem.c_str(), line.text.c_str());
    } else {
        std::fprintf(stderr, "%s [%s] %s: %s\n", LogLevelName(line.level).data(), line.app.c_str(),
                     line.subsystem.c_str(), line.text.c_str());
    }
}

struct FileLogSink::Impl {
    std::ofstream out;
};

FileLogSink::FileLogSink(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->out.open(path, std::ios::app);
}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
FileLogSink::~FileLogSink() = default;

void FileLogSink::Write(const LogLine& line) {
    std::lock_guard lock(mutex_);
    // If the file could not be opened or an earlier write failed, lines are dropped without an
    // error.
    if (!impl_->out) return;
    impl_->out << UtcTimestamp() << ' ' << LogLevelName(line.level) << ' ' << line.subsystem << ": " << line.text
               << '\n';
    // Flushed after every line, so that an abort right after a log call does not lose the line in
    // the stream's buffer.
    impl_->out.flush();
}

void CaptureLogSink::Write(const LogLine& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

std::vector<LogLine> CaptureLogSink::Lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while other threads keep
    // logging.
    return lines_;
}

bool CaptureLogSink::Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& line) { return line.text.find(text) != std::string::npos; });
}

void CaptureLogSink::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace engine
