#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/Result.h"

namespace server::accounts {

struct Mail {
    std::string to;  // a checked address: no line breaks
    std::string subject;
    std::string body;  // plain text, lines joined by "\n"
};

struct MailSettings {
    std::string outbox;        // used when smtpUrl is empty
    std::string smtpUrl;       // "smtp://host:port" or "smtps://host:port"
    std::string smtpUser;
    std::string smtpPassword;  // already read from its file
    std::string from = "poker@localhost";
};

// Sends mail through an SMTP server with libcurl (certificates verified; with a user, only
// over TLS), or, with no server, writes each mail whole into the outbox folder: a temporary
// file renamed to "<seconds>-<pid>-<counter>.eml", so a reader never sees half a mail.
// Send blocks: call it off the I/O threads.
class Mailer {
public:
    explicit Mailer(MailSettings settings);
    // Whether the settings can send at all (an SMTP URL of another scheme cannot).
    engine::Status Check() const;
    engine::Status Send(const Mail& mail, std::int64_t nowSeconds);

    // The whole message as sent: headers, a blank line, the body, CRLF line ends.
    std::string Format(const Mail& mail, std::int64_t nowSeconds) const;

private:
    engine::Status WriteToOutbox(const std::string& message, std::int64_t nowSeconds);
    engine::Status SendBySmtp(const Mail& mail, const std::string& message);

    MailSettings settings_;
    std::atomic<std::uint64_t> counter_{0};
};

}  // namespace server::accounts
