#pragma once

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/Result.h"
#include "server/accounts/GoogleTestKeys.h"
#include "server/daemon/ServerDaemon.h"

namespace accounts_test {

// A poker-server daemon on a free loopback port with its accounts and records in memory,
// cheap password hashing, Google sign-in trusting `google`, and its mail outbox in `folder`.
inline engine::Result<std::unique_ptr<server::ServerDaemon>> StartAccountsDaemon(const std::filesystem::path& folder,
                                                                                 const TestSigningKey& google) {
    std::filesystem::create_directories(folder);
    const auto keys = folder / "google-keys.json";
    std::ofstream(keys) << JwksOf({&google});
    server::ServerDaemonOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.threads = 1;
    options.db = "memory:";
    options.accounts.hashCost = server::accounts::PasswordHashCost::TEST_ONLY_MINIMUM;
    options.accounts.googleClientId = TEST_CLIENT_ID;
    options.accounts.googleKeysFile = keys.string();
    options.accounts.mailOutbox = (folder / "outbox").string();
    auto daemon = std::make_unique<server::ServerDaemon>(options);
    if (auto started = daemon->Start(); !started) return engine::Error{started.error()};
    return daemon;
}

}  // namespace accounts_test
