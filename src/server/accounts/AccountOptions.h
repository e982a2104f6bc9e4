#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace server::accounts {

// What the cost of one Argon2id password hash is. The product always hashes at `INTERACTIVE`;
// `TEST_ONLY_MINIMUM` exists so a test suite that signs up many accounts runs quickly.
enum class PasswordHashCost { INTERACTIVE, TEST_ONLY_MINIMUM };

// How often one remote address, or one account, may fail to sign in, and ask for a reset mail,
// within a window before it is told to wait.
struct AttemptLimits {
    int perAddress = 10;
    int perAccount = 10;
    int resetsPerAddress = 10;
    int resetsPerAccount = 3;
    std::int64_t windowSeconds = 600;
    // Addresses and accounts remembered at once; past this the oldest windows are dropped.
    std::size_t maxRemembered = 100000;
};

struct AccountOptions {
    std::string googleClientId;    // the audience Google id tokens must carry; empty: Google sign-in refused
    std::string googleKeysFile;    // Google's signing keys as a JWKS JSON file ({"keys":[{"kid","kty":"RSA","alg":"RS256","n","e"}]})
    std::string mailOutbox;        // folder a mail is written to when no SMTP server is set
    std::string smtpUrl;           // "smtp://host:port" or "smtps://..."; empty: the outbox
    std::string smtpUser;
    std::string smtpPasswordFile;  // the SMTP password is read from this file, never from a flag
    std::string mailFrom = "poker@localhost";
    std::string publicUrl;         // base of the links in mails, "http://127.0.0.1:7777"
    int hashThreads = 2;           // Argon2id workers, off the I/O threads
    std::function<std::int64_t()> now;  // seconds since the epoch; unset: the system clock

    PasswordHashCost hashCost = PasswordHashCost::INTERACTIVE;
    AttemptLimits attempts;
};

}  // namespace server::accounts
