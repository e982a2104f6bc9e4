// Runs the real poker client binary headless: alone on its own room service, and two of them
// at one poker-server on loopback, as two players on one machine would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Json.h"
#include "server/daemon/HttpProbe.h"
#include "table/HandHistoryCheck.h"

extern char** environ;

namespace {

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Environment variables set for a child ("NAME=value") or taken away from it ("NAME").
using EnvironmentChanges = std::vector<std::string>;

// No display and no sound device: the client draws in memory and plays into silence. Its data
// folder (the hand histories) is a scratch one, not the user's.
EnvironmentChanges HeadlessEnvironment() {
    return {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + ::testing::TempDir() + "poker-client-data"};
}

// A child process with its standard output and standard error on pipes; killed if still
// running at the end.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> arguments, const EnvironmentChanges& changes = HeadlessEnvironment())
        : arguments_(std::move(arguments)) {
        int out[2];
        int err[2];
        if (pipe(out) != 0) return;
        if (pipe(err) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        fcntl(err[0], F_SETFL, O_NONBLOCK);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments_) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (const std::string& change : changes) {
            if (change.find('=') != std::string::npos) variables.push_back(change);
        }
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            const std::string name = text.substr(0, text.find('='));
            const bool changed = std::any_of(changes.begin(), changes.end(), [&name](const std::string& change) {
                return change.substr(0, change.find('=')) == name;
            });
            if (!changed) variables.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& Output() const { return output_; }
    const std::string& Errors() const { return errors_; }

    // Reads what the process has written so far, waiting at most `seconds` for more.
    void Drain(double seconds) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(seconds * 1000)) <= 0) return;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(out_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(got));
        while ((got = read(err_, buffer, sizeof buffer)) > 0) errors_.append(buffer, static_cast<std::size_t>(got));
    }

    // The first full line of output, read for at most `seconds`.
    std::string FirstLine(double seconds) {
        const double deadline = SteadyNow() + seconds;
        while (output_.find('\n') == std::string::npos && SteadyNow() < deadline && Running()) Drain(0.1);
        return output_.substr(0, output_.find('\n'));
    }

    // Waits for the process to end by itself; its exit code, or -1 if it did not end in time.
    int Wait(double seconds) {
        const double deadline = SteadyNow() + seconds;
        while (SteadyNow() < deadline) {
            Drain(0.05);
            if (!Running()) {
                Drain(0);
                return exitCode_;
            }
        }
        return -1;
    }

    int Terminate(double seconds) {
        if (Running()) kill(pid_, SIGTERM);
        return Wait(seconds);
    }

    // The last line of output that parses as a JSON object, or null.
    engine::OrderedJson LastJsonLine() const {
        std::size_t end = output_.size();
        while (end > 0) {
            const std::size_t begin = output_.rfind('\n', end - 1);
            const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
            auto parsed = engine::OrderedJson::parse(output_.substr(from, end - from), nullptr, false);
            if (!parsed.is_discarded() && parsed.is_object()) return parsed;
            if (begin == std::string::npos) break;
            end = begin;
        }
        return nullptr;
    }

private:
    bool Running() {
        if (pid_ <= 0 || reaped_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        reaped_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }

    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
    int exitCode_ = -1;
    std::string output_;
    std::string errors_;
};

std::vector<std::string> Client(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {POKER_CLIENT_BINARY, "--headless", "--mute"});
    return arguments;
}

// Real time is slow under the sanitizers; these bounds only keep a broken run from hanging.
constexpr double PLAY_SECONDS = 600;

std::vector<std::string> Names(const engine::OrderedJson& list) {
    std::vector<std::string> names;
    if (!list.is_array()) return names;
    for (const auto& name : list) {
        if (name.is_string()) names.push_back(name.get<std::string>());
    }
    return names;
}

TEST(ClientProcess, RefusesHandCountsItCannotKeep) {
    const std::vector<std::vector<std::string>> cases = {
        {"--hands", "0"},
        {"--hands", "-3"},
        {"--with-humans", "1"},  // without --hands
        {"--hands", "1", "--with-humans", "9"},
        {"--hands", "1", "--screenshot", "never.png"},
    };
    for (const auto& arguments : cases) {
        ChildProcess process(Client(arguments));
        ASSERT_TRUE(process.Started());
        const int code = process.Wait(60);
        std::string shown;
        for (const auto& argument : arguments) shown += argument + " ";
        EXPECT_NE(code, 0) << shown;
        EXPECT_NE(code, -1) << shown << "did not end";
        EXPECT_TRUE(process.LastJsonLine().is_null()) << shown;
    }
}

// The lines a process wrote to standard error.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The progress lines of a run of `hands` hands played to their end.
std::string Progress(int hands) {
    std::string lines;
    for (int hand = 1; hand <= hands; ++hand) {
        lines += "hand " + std::to_string(hand) + " of " + std::to_string(hands) + " played\n";
    }
    return lines;
}

TEST(ClientProcess, WithoutADisplayAWindowIsRefusedWithWhatToDoInstead) {
    struct Case {
        const char* name;
        EnvironmentChanges environment;
    };
    const std::string data = "XDG_DATA_HOME=" + ::testing::TempDir() + "poker-client-data";
    const std::vector<Case> cases = {
        // A machine without a desktop: SDL finds no display server and falls back.
        {"no display", {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy", data}},
        {"the offscreen video driver", {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", data}},
        {"the dummy video driver", {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", data}},
    };
    for (const Case& c : cases) {
        ChildProcess process({POKER_CLIENT_BINARY, "--mute", "--quick-play", "texas"}, c.environment);
        ASSERT_TRUE(process.Started()) << c.name;
        const int code = process.Wait(60);
        ASSERT_NE(code, -1) << c.name << ": still running, a game nobody sees";
        EXPECT_NE(code, 0) << c.name;
        EXPECT_NE(process.Errors().find("poker: "), std::string::npos) << c.name << ": " << process.Errors();
        EXPECT_NE(process.Errors().find("--headless"), std::string::npos) << c.name << ": " << process.Errors();
        EXPECT_TRUE(process.Output().empty()) << c.name << ": " << process.Output();
    }
}

TEST(ClientProcess, HeadlessRunsThatCannotReachATableEndWithOneErrorLine) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* error;  // the error line
    };
    // Nothing listens on port 1 of loopback: each connection is refused at once.
    const std::vector<Case> cases = {
        {"a server that is not there",
         {"--server", "127.0.0.1:1", "--hands", "1"},
         "poker: cannot reach the room service at 127.0.0.1:1: Connection refused (no lobby after 10 s)"},
        {"a server that is not there, for a table",
         {"--server", "127.0.0.1:1", "--quick-play", "omaha", "--hands", "2"},
         "poker: cannot reach the room service at 127.0.0.1:1: Connection refused (no lobby after 10 s)"},
        {"the code of no table", {"--join", "1000025482-917", "--hands", "1"},
         "poker: the table could not be joined: This room does not exist."},
        {"the code of no table, for a picture", {"--join", "0100025123-456", "--screenshot", "never.png"},
         "poker: the table could not be joined: This room does not exist."},
        {"a malformed code", {"--join", "10x", "--hands", "1"},
         "poker: the table could not be joined: A room code starts with seven digits, like 1000035482-917."},
    };
    // All at once: the ones without a server each wait out the same bound.
    std::vector<std::unique_ptr<ChildProcess>> processes;
    for (const Case& c : cases) {
        processes.push_back(std::make_unique<ChildProcess>(Client(c.arguments)));
        ASSERT_TRUE(processes.back()->Started()) << c.name;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ChildProcess& process = *processes[i];
        const int code = process.Wait(120);
        ASSERT_NE(code, -1) << c.name << ": still waiting";
        EXPECT_NE(code, 0) << c.name;
        EXPECT_EQ(Lines(process.Errors()), std::vector<std::string>{c.error}) << c.name;
        EXPECT_TRUE(process.Output().empty()) << c.name << ": " << process.Output();
    }
}

TEST(ClientProcess, AloneAtANineSeatOmahaTablePlaysTheHandsAskedForAndSummarisesThem) {
    // No server: the room service runs inside the client on the virtual clock.
    ChildProcess process(
        Client({"--quick-play", "omaha", "--seats", "9", "--name", "Solo", "--seed", "3", "--hands", "2"}));
    ASSERT_TRUE(process.Started());
    ASSERT_EQ(process.Wait(PLAY_SECONDS), 0) << process.Output() << process.Errors();
    EXPECT_EQ(process.Errors(), Progress(2));
    const auto summary = process.LastJsonLine();
    ASSERT_TRUE(summary.is_object()) << process.Output();
    EXPECT_EQ(summary.value("hands", -1), 2);
    EXPECT_GE(summary.value("handsSeen", -1), 2);
    EXPECT_EQ(summary.value("name", ""), "Solo");
    EXPECT_EQ(summary.value("room", "").size(), 14u) << "a room code names the table";
    EXPECT_GE(summary.value("seat", -1), 0);
    EXPECT_LT(summary.value("seat", -1), 9);
    EXPECT_TRUE(Names(summary["humans"]).empty());
    // A cash table seats two or three computer players at once.
    EXPECT_GE(summary.value("computerPlayers", 0), 2);
    EXPECT_LE(summary.value("computerPlayers", 0), 3);
}

TEST(ClientProcess, WritesTheHandsItPlaysAsHandHistoriesAReaderAccepts) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("client-hand-histories-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ChildProcess process(
        Client({"--quick-play", "texas", "--seed", "5", "--hands", "5", "--hand-history", folder.string()}));
    ASSERT_TRUE(process.Started());
    ASSERT_EQ(process.Wait(PLAY_SECONDS), 0) << process.Output() << process.Errors();
    EXPECT_EQ(process.Errors(), Progress(5));
    const auto summary = process.LastJsonLine();
    ASSERT_TRUE(summary.is_object()) << process.Output();
    // One file, named after the table's room code.
    const std::filesystem::path file = folder / (summary.value("room", "") + ".txt");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const table::HandHistoryCheck check = table::CheckHandHistories(text.str());
    EXPECT_EQ(check.hands, summary.value("handsSeen", -1));
    EXPECT_GE(check.hands, 5);
    for (const std::string& problem : check.problems) ADD_FAILURE() << problem;
    std::filesystem::remove_all(folder);
}

TEST(ClientProcess, TwoClientsMeetAtOneServerByRandomMatchAndPlayAHandTogether) {
    ChildProcess server({POKER_SERVER_BINARY, "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(server.Started());
    const std::string line = server.FirstLine(30);
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << "first line: " << line;
    const int port = std::stoi(line.substr(prefix.size()));
    const std::string address = "127.0.0.1:" + std::to_string(port);
    auto metric = [port](const char* name) {
        const auto page = server::HttpProbe("127.0.0.1", static_cast<std::uint16_t>(port), "GET", "/metrics");
        if (!page.ok() || page->status != 200) return -1.0;
        const auto value = server::PrometheusValue(page->body, name);
        return value.ok() ? *value : -1.0;
    };

    // Each counts only a hand dealt to the other as well, so neither stops before they played
    // one together; each writes the hands it saw.
    const std::filesystem::path histories = std::filesystem::path(::testing::TempDir()) / ("two-clients-histories-" + std::to_string(::getpid()));
    std::filesystem::remove_all(histories);
    auto player = [&address, &histories](const std::string& name) {
        return Client({"--server", address, "--quick-play", "texas", "--name", name, "--hands", "1", "--with-humans",
                       "1", "--hand-history", (histories / name).string()});
    };
    ChildProcess ann(player("Ann"));
    ASSERT_TRUE(ann.Started());
    // The second player comes once the first one's table exists, so that the random match
    // finds it instead of both creating a room at the same moment.
    const double deadline = SteadyNow() + 120;
    while (metric("poker_rooms_rooms") < 1 && SteadyNow() < deadline) {
        ann.Drain(0.05);
    }
    ASSERT_GE(metric("poker_rooms_rooms"), 1) << "the first client never sat down: " << ann.Output();
    EXPECT_EQ(metric("poker_rooms_house_rooms"), 1) << "the server does not deal the table";
    ChildProcess bob(player("Bob"));
    ASSERT_TRUE(bob.Started());

    const int annCode = ann.Wait(PLAY_SECONDS);
    const int bobCode = bob.Wait(PLAY_SECONDS);
    EXPECT_EQ(annCode, 0) << ann.Output() << ann.Errors();
    EXPECT_EQ(bobCode, 0) << bob.Output() << bob.Errors();
    EXPECT_NE(ann.Errors().find(Progress(1)), std::string::npos) << ann.Errors();
    EXPECT_NE(bob.Errors().find(Progress(1)), std::string::npos) << bob.Errors();
    const auto annSummary = ann.LastJsonLine();
    const auto bobSummary = bob.LastJsonLine();
    ASSERT_TRUE(annSummary.is_object()) << ann.Output();
    ASSERT_TRUE(bobSummary.is_object()) << bob.Output();

    EXPECT_GE(annSummary.value("hands", 0), 1);
    EXPECT_GE(bobSummary.value("hands", 0), 1);
    EXPECT_FALSE(annSummary.value("room", "").empty());
    EXPECT_EQ(annSummary.value("room", ""), bobSummary.value("room", "")) << "they sat at different tables";
    EXPECT_NE(annSummary.value("seat", -1), bobSummary.value("seat", -1));
    EXPECT_EQ(Names(annSummary["humans"]), std::vector<std::string>{"Bob"});
    EXPECT_EQ(Names(bobSummary["humans"]), std::vector<std::string>{"Ann"});
    // The server dealt the table: each player was dealt only its own cards, saw the other's only
    // when they were shown, and checked every deck it could against the dealer's commitment.
    for (const auto& [name, other] : {std::pair<std::string, std::string>{"Ann", "Bob"}, {"Bob", "Ann"}}) {
        const std::filesystem::path file = histories / name / (annSummary.value("room", "") + ".txt");
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string history = text.str();
        ASSERT_FALSE(history.empty()) << file;
        const table::HandHistoryCheck check = table::CheckHandHistories(history);
        for (const std::string& problem : check.problems) ADD_FAILURE() << name << ": " << problem;
        EXPECT_NE(history.find("Dealt to " + name + " ["), std::string::npos) << history;
        EXPECT_EQ(history.find("Dealt to " + other), std::string::npos) << name << " was dealt " << other << "'s cards";
        EXPECT_NE(history.find("Deck verified"), std::string::npos) << history;
        EXPECT_EQ(history.find("Deck not verified"), std::string::npos) << history;
    }
    // Both left: nobody stays connected (the server notices closed sockets shortly after).
    const double closed = SteadyNow() + 30;
    while (metric("poker_rooms_connections") != 0 && SteadyNow() < closed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(metric("poker_rooms_connections"), 0);
    EXPECT_EQ(server.Terminate(30), 0);
    std::filesystem::remove_all(histories);
}

}  // namespace
