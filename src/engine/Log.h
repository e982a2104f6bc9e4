#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { DEBUG, INFO, WARNING, ERROR };

std::string_view LogLevelName(LogLevel level);

// One line of the log: its level, the subsystem that wrote it ("rooms", "table", ...) and the
// text. The game's own log lines are written exactly as the game defines them.
struct LogLine {
    LogLevel level = LogLevel::INFO;
    std::string subsystem;
    std::string text;
    // The app whose work wrote the line, when several share a process; empty otherwise.
    std::string app;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogLine& line) = 0;
};

// The process-wide log facade. Sinks are added once at start-up (console, file, test capture);
// writing is thread-safe so that worker threads of the server and the HTTP clients may log.
class Log {
public:
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    static void ClearSinks();
    static void SetMinimumLevel(LogLevel level);
    // Whether a line of this level would be written; cheap enough for hot paths.
    static bool Enabled(LogLevel level);
    // The name lines written on this thread are tagged with; the loop sets it to the running
    // app's name. Returns the previous one.
    static const std::string* SetContext(const std::string* appName);

    static void Write(LogLevel level, std::string_view subsystem, std::string_view text);
    static void Debug(std::string_view subsystem, std::string_view text) { Write(LogLevel::DEBUG, subsystem, text); }
    static void Info(std::string_view subsystem, std::string_view text) { Write(LogLevel::INFO, subsystem, text); }
    static void Warning(std::string_view subsystem, std::string_view text) { Write(LogLevel::WARNING, subsystem, text); }
    static void Error(std::string_view subsystem, std::string_view text) { Write(LogLevel::ERROR, subsystem, text); }
};

// Writes "LEVEL subsystem: text" lines to standard error.
class ConsoleLogSink : public LogSink {
public:
    void Write(const LogLine& line) override;
};

// Appends lines with a UTC timestamp to a file.
class FileLogSink : public LogSink {
public:
    explicit FileLogSink(const std::string& path);
    ~FileLogSink() override;
    void Write(const LogLine& line) override;

private:
    std::mutex mutex_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Keeps every line in memory so that tests can check what was logged.
class CaptureLogSink : public LogSink {
public:
    void Write(const LogLine& line) override;
    std::vector<LogLine> Lines() const;
    bool Contains(std::string_view text) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace engine
