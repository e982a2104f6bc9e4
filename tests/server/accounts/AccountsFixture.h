/*
 * Lets tests call the asynchronous account service as if it were synchronous, in surroundings that
 * belong to one test alone. ServiceFixture wires a service to its own store, clock and mail
 * folder, and each of its calls goes through Wait, which blocks until the service reports a
 * result. Mails end up as files in a temporary folder, from which the helper functions read them
 * back and cut out the reset token. The temporary folders vanish with the fixture, so tests leave
 * nothing for each other.
 */
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "server/accounts/AccountService.h"
#include "server/storage/RecordStore.h"

namespace accounts_test {

// A fresh folder under the system's temporary one, removed with the object.
class TempFolder {
public:
    // Process id and counter make the name, for example accounts-test-4242-0 and then
    // accounts-test-4242-1. The counter is shared by all objects and atomic, so folders made on
    // different threads differ too.
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("accounts-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // An earlier process with the same id may have left a folder of this name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // With an error code the removal reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Binary mode keeps the "\r\n" line ends that tests look for. A file that cannot be opened gives
// an empty string.
inline std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mails in an outbox, oldest first (their names start with the time and a counter).
inline std::vector<std::string> OutboxMails(const std::filesystem::path& outbox) {
    std::vector<std::filesystem::path> names;
    // A folder that does not exist counts as an outbox without mails; iterating over it would
    // throw.
    if (std::filesystem::exists(outbox)) {
        for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
            if (entry.path().extension() == ".eml") names.push_back(entry.path());
        }
    }
    // Compares only the number after the last '-', and as a number: "-10.eml" comes after
    // "-9.eml", while sorting by text would swap them. A stem without a number there makes stoll
    // throw.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        const auto counter = [](const std::filesystem::path& p) {
            const auto name = p.stem().string();
            return std::stoll(name.substr(name.rfind('-') + 1));
        };
        return counter(a) < counter(b);
    });
    std::vector<std::string> mails;
    for (const auto& name : names) mails.push_back(ReadWhole(name));
    return mails;
}

// The token of the reset link in a mail ("...?token=T"), or "" when there is none.
inline std::string ResetTokenIn(const std::string& mail) {
    const std::string marker = "/auth/reset-password?token=";
    const auto at = mail.find(marker);
    if (at == std::string::npos) return {};
    const auto start = at + marker.size();
    // The token ends at a line break or space. If neither follows, end is npos and substr takes
    // the rest of the mail.
    const auto end = mail.find_first_of("\r\n ", start);
    return mail.substr(start, end - start);
}

// The service on a store in memory, with a clock the test moves and a cheap hash.
struct ServiceFixture {
    // `sqlite`: the store in an SQLite file, whose completions run on its own thread, instead
    // of in memory.
    explicit ServiceFixture(server::accounts::AccountOptions extra = {}, bool sqlite = false)
        : options(std::move(extra)) {
        // Replaces the memory store that the member initialiser has already made.
        if (sqlite) store = server::storage::OpenRecordStore("sqlite:" + (files.Path() / "records.db").string()).value();
        options.mailOutbox = outbox.Path().string();
        options.publicUrl = options.publicUrl.empty() ? "http://127.0.0.1:7777" : options.publicUrl;
        // Set after the caller's options are taken over, so a test cannot choose another cost
        // here.
        options.hashCost = server::accounts::PasswordHashCost::TEST_ONLY_MINIMUM;
        // Holds a pointer to the fixture. The atomic clock rules out copying or moving it, so that
        // pointer stays valid.
        options.now = [this] { return clock.load(); };
        // Comes last because it needs the final store and options.
        service = std::make_unique<server::accounts::AccountService>(*store, server::accounts::TokenKey::Generate(),
                                                                     options);
    }

    // Turns a call that answers through a callback into one that returns the answer. The callback
    // may run on this thread or another, but must run exactly once: without it get() blocks
    // forever, and a second set_value throws. The promise lives on this stack frame, which stays
    // until the result is there.
    template <typename T, typename Start>
    static server::accounts::AuthResult<T> Wait(Start start) {
        std::promise<server::accounts::AuthResult<T>> promise;
        auto future = promise.get_future();
        start([&promise](server::accounts::AuthResult<T> result) { promise.set_value(std::move(result)); });
        return future.get();
    }

    // The default remote address is the same in all wrappers, so repeated calls count against one
    // address unless a test passes its own. Capturing the arguments by reference works because
    // Wait returns only after done was called.
    server::accounts::AuthResult<server::accounts::Session> SignUp(const std::string& email, const std::string& password,
                                                                  const std::string& name = "Ada",
                                                                  const std::string& remote = "10.0.0.1") {
        return Wait<server::accounts::Session>(
            [&](auto done) { service->SignUp(email, password, name, remote, done); });
    }
    server::accounts::AuthResult<server::accounts::Session> SignIn(const std::string& email, const std::string& password,
                                                                  const std::string& remote = "10.0.0.1") {
        return Wait<server::accounts::Session>([&](auto done) { service->SignIn(email, password, remote, done); });
    }
    server::accounts::AuthResult<server::accounts::Session> Refresh(const std::string& token) {
        return Wait<server::accounts::Session>([&](auto done) { service->Refresh(token, "10.0.0.1", done); });
    }
    server::accounts::AuthResult<server::accounts::Session> Google(const std::string& idToken) {
        return Wait<server::accounts::Session>([&](auto done) { service->SignInWithGoogle(idToken, "10.0.0.1", done); });
    }
    server::accounts::AuthResult<engine::Ok> SignOut(const std::string& token) {
        return Wait<engine::Ok>([&](auto done) { service->SignOut(token, done); });
    }
    server::accounts::AuthResult<engine::Ok> AskReset(const std::string& email, const std::string& remote = "10.0.0.1") {
        return Wait<engine::Ok>([&](auto done) { service->RequestPasswordReset(email, remote, done); });
    }
    server::accounts::AuthResult<engine::Ok> Reset(const std::string& token, const std::string& password) {
        return Wait<engine::Ok>([&](auto done) { service->ResetPassword(token, password, "10.0.0.1", done); });
    }

    // Members are destroyed in reverse order: the service first, then the store it uses, and the
    // folders last, so the database file is not removed under an open store.
    TempFolder outbox;
    TempFolder files;
    // Counted in seconds. Atomic, because the service may read it on another thread while a test
    // moves it.
    std::atomic<std::int64_t> clock{1'800'000'000};
    std::unique_ptr<server::storage::RecordStore> store = server::storage::MakeMemoryRecordStore();
    server::accounts::AccountOptions options;
    std::unique_ptr<server::accounts::AccountService> service;
};

}  // namespace accounts_test
