// The record API through the real daemon on loopback: whole-record saves per second from many
// players at once, each on its own keep-alive connection, on SQLite and on PostgreSQL (when
// POKER_TEST_POSTGRES names a server), and password sign-ins per second at the product's
// Argon2id cost.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "account/User.h"
#include "server/accounts/AccessToken.h"
#include "server/daemon/ServerDaemon.h"

namespace {

// A daemon with its records in `db` ("" : a fresh SQLite file), and the key its tokens use.
struct BenchServer {
    explicit BenchServer(std::string db, server::accounts::PasswordHashCost cost) {
        std::string pattern = (std::filesystem::temp_directory_path() / "records-bench-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so the string must be writable and afterwards
        // holds the real directory name. If it fails, daemon stays null, which is what the
        // benchmarks test before they go on.
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The key member is generated before this body runs. The temporary stream closes at the
        // end of the statement, so the key is fully on disk before the daemon is given its path.
        std::ofstream(dir / "token.key") << key.ToText() << '\n';
        server::ServerDaemonOptions options;
        // With port 0 the system picks a free port, so the base URL can only be formed from
        // Address() once Start has succeeded.
        options.port = 0;
        options.threads = 2;
        // All players connect from the same loopback address, up to 64 at once here, so the
        // per-address limit has to be well above that.
        options.maxConnectionsPerAddress = 1000;
        options.db = db.empty() ? "sqlite:" + (dir / "records.db").string() : db;
        options.tokenKeyFile = (dir / "token.key").string();
        options.accounts.mailOutbox = (dir / "outbox").string();
        options.accounts.publicUrl = "http://127.0.0.1";
        options.accounts.hashCost = cost;
        daemon = std::make_unique<server::ServerDaemon>(options);
        if (auto started = daemon->Start(); !started) {
            error = started.error();
            // A null daemon is the sign of failure for callers; the reason stays behind in error.
            daemon.reset();
            return;
        }
        base = "http://" + daemon->Address();
    }
    ~BenchServer() {
        // The daemon goes first because its key, outbox and, by default, its database live in the
        // directory removed next. The error_code overload keeps a failed removal from throwing out
        // of the destructor.
        daemon.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    server::accounts::TokenKey key = server::accounts::TokenKey::Generate();
    std::filesystem::path dir;
    std::unique_ptr<server::ServerDaemon> daemon;
    std::string base;
    std::string error;
};

// One request per player, all in flight at once; each player keeps its connection.
class Players {
public:
    Players() {
        // A static local is initialised once per process, so several Players objects share a
        // single libcurl global set-up, done before the first handle is made.
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        (void)initialised;
        multi_ = curl_multi_init();
    }
    ~Players() {
        // Easy handles go before the header lists, because libcurl keeps a pointer to each list
        // and does not copy it. Round has already detached the handles from multi_, which can
        // therefore be closed last.
        for (auto* handle : handles_) curl_easy_cleanup(handle);
        for (auto* list : headers_) curl_slist_free_all(list);
        curl_multi_cleanup(multi_);
    }

    // Adds a player whose every round sends `method` `url` with `body` (kept alive here).
    void Add(const std::string& method, const std::string& url, std::string body, const std::string& token) {
        auto* handle = curl_easy_init();
        // libcurl does not copy CURLOPT_POSTFIELDS, so the body must stay at one address for as
        // long as the handle is used. Holding it through a unique_ptr ensures that: when the
        // vector grows, the pointers move but the strings do not.
        bodies_.push_back(std::make_unique<std::string>(std::move(body)));
        urls_.push_back(std::make_unique<std::string>(url));
        methods_.push_back(std::make_unique<std::string>(method));
        curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
        if (!token.empty()) list = curl_slist_append(list, ("Authorization: Bearer " + token).c_str());
        headers_.push_back(list);
        curl_easy_setopt(handle, CURLOPT_URL, urls_.back()->c_str());
        // POSTFIELDS alone would make the request a POST. The custom verb turns it into a PUT for
        // the saves while the body is still sent from memory.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, methods_.back()->c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bodies_.back()->c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodies_.back()->size()));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
        // The answer's body is discarded, but the full size must be returned, since a smaller
        // count makes libcurl abort the transfer. The unary plus turns the lambda into a plain
        // function pointer, which a variadic function such as curl_easy_setopt needs.
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        handles_.push_back(handle);
    }

    // Every player's request once, concurrently; the number answered 200.
    int Round() {
        // A finished handle runs again only after being removed and added anew, hence the add and
        // remove around each round. The connections stay in the multi handle's cache, so later
        // rounds can reuse them.
        for (auto* handle : handles_) curl_multi_add_handle(multi_, handle);
        int running = 0;
        do {
            curl_multi_perform(multi_, &running);
            // Sleeps until a socket is ready or 100 ms have passed, so waiting for the daemon does
            // not spin a core that the daemon could use.
            if (running) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
        } while (running);
        int ok = 0;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            if (message->msg == CURLMSG_DONE && message->data.result == CURLE_OK && status == 200) ++ok;
        }
        // Handles are removed only after the messages have been read, because removing one
        // invalidates the message that belongs to it.
        for (auto* handle : handles_) curl_multi_remove_handle(multi_, handle);
        return ok;
    }

private:
    CURLM* multi_ = nullptr;
    std::vector<CURL*> handles_;
    std::vector<curl_slist*> headers_;
    std::vector<std::unique_ptr<std::string>> bodies_, urls_, methods_;
};

// A record of about 400 bytes: the challenges left at their defaults are dropped.
std::string Record(int player) {
    account::User user;
    user.playerName = "Player " + std::to_string(player);
    user.chips = "1234567";
    auto json = user.ToJsonValue();
    json.erase("challenges");
    return json.dump();
}

void Saves(benchmark::State& state, const std::string& db) {
    // Saves carry tokens issued directly with the server's key and never send a password, so the
    // cheapest hash cost does not affect the figure.
    BenchServer bench(db, server::accounts::PasswordHashCost::TEST_ONLY_MINIMUM);
    if (!bench.daemon) {
        state.SkipWithError(("the daemon did not start: " + bench.error).c_str());
        return;
    }
    const int players = static_cast<int>(state.range(0));
    Players clients;
    std::size_t bytes = 0;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (int p = 0; p < players; ++p) {
        const std::string user = "bench-" + std::to_string(p);
        auto record = Record(p);
        // Keeps the size of the last record built. Sizes differ only by the digits of the player
        // number: "Player 9" is one byte shorter than "Player 10".
        bytes = record.size();
        // Each player writes a record of its own, with a token for that same user. The token lasts
        // 24 hours, so it does not expire during a run.
        clients.Add("PUT", bench.base + "/db/users/" + user, std::move(record),
                    server::accounts::IssueAccessToken(bench.key, user, now, 24 * 3600));
    }
    int failed = 0;
    // Adds up the shortfall of each round: with 16 players and 14 answers of 200, failed grows by
    // 2. One failure in the whole run marks the result as an error.
    for (auto _ : state) failed += players - clients.Round();
    if (failed) state.SkipWithError((std::to_string(failed) + " saves failed").c_str());
    state.SetItemsProcessed(state.iterations() * players);
    state.counters["record_bytes"] = static_cast<double>(bytes);
}

void BM_RecordSavesSqlite(benchmark::State& state) { Saves(state, ""); }
// Real time is what counts here, because the work is done on the daemon's threads while this
// thread mostly waits in poll.
BENCHMARK(BM_RecordSavesSqlite)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RecordSavesPostgres(benchmark::State& state) {
    const char* uri = std::getenv("POKER_TEST_POSTGRES");
    // An empty variable is treated like an unset one. Passing it on would make BenchServer choose
    // SQLite and report that under the PostgreSQL name.
    if (!uri || !*uri) {
        state.SkipWithError("POKER_TEST_POSTGRES is not set: no PostgreSQL to measure");
        return;
    }
    Saves(state, uri);
}
BENCHMARK(BM_RecordSavesPostgres)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

// Sign-ins at the product's Argon2id cost: every round signs `players` accounts in at once.
void BM_PasswordSignIns(benchmark::State& state) {
    BenchServer bench("", server::accounts::PasswordHashCost::INTERACTIVE);
    if (!bench.daemon) {
        state.SkipWithError(("the daemon did not start: " + bench.error).c_str());
        return;
    }
    const int players = static_cast<int>(state.range(0));
    Players signUps;
    // Sign-ups and sign-ins use separate sets of connections, so the first timed round also opens
    // the sign-in connections.
    Players signIns;
    for (int p = 0; p < players; ++p) {
        const std::string email = "player" + std::to_string(p) + "@example.com";
        signUps.Add("POST", bench.base + "/auth/signup",
                    R"({"email":")" + email + R"(","password":"correct horse","displayName":"P"})", "");
        signIns.Add("POST", bench.base + "/auth/signin", R"({"email":")" + email + R"(","password":"correct horse"})", "");
    }
    // Accounts are created once, before timing starts. Every one must exist, or the sign-ins below
    // would count as failures.
    if (signUps.Round() != players) {
        state.SkipWithError("the sign-ups failed");
        return;
    }
    int failed = 0;
    for (auto _ : state) failed += players - signIns.Round();
    if (failed) state.SkipWithError((std::to_string(failed) + " sign-ins failed").c_str());
    state.SetItemsProcessed(state.iterations() * players);
}
BENCHMARK(BM_PasswordSignIns)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
