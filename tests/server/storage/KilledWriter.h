#pragma once

// The crash tests' harness: a writer process that reports each acknowledgement on a line of its
// standard output, killed with SIGKILL mid-stream.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

extern char** environ;

namespace storage_test {

// Runs `program where`, handing each line it prints to `line`, until `enough()` holds or a
// minute has gone; then kills it and hands over the lines it printed before it died, which were
// acknowledged too. A writer that could not start, or that ended before it was killed, fails the
// test.
inline void RunAndKill(const std::string& program, const std::string& where,
                       const std::function<void(const std::string&)>& line, const std::function<bool()>& enough) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string path = program;
    std::string argument = where;
    char* argv[] = {path.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ADD_FAILURE() << "cannot start " << program;
        return;
    }
    std::string pending;
    const auto take = [&](const char* data, std::size_t size) {
        pending.append(data, size);
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            line(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char buffer[4096];
    while (!enough() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const auto got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;  // the writer ended by itself: the caller's checks say why
        take(buffer, static_cast<std::size_t>(got));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended before it was killed";
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) take(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
}

}  // namespace storage_test
