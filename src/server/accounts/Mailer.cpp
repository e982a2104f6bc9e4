/*
 * Builds plain-text mail messages and delivers them, either over SMTP through libcurl or as files
 * in an outbox folder. Send is the way in: it checks the settings and the header values, has
 * Format build the full message, then picks one of the two routes by whether an SMTP URL is set.
 * Both routes get the same finished text, so an outbox file shows what a server would have been
 * handed. The outbox counter is atomic and curl's global setup runs once, which lets several
 * worker threads send through one Mailer.
 */
#include "server/accounts/Mailer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "server/accounts/Secrets.h"

namespace server::accounts {

namespace {

// substr clamps the length, so a text shorter than the prefix just compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Header values must pass this before they are put into a message: a CR or LF inside one would end
// its line and turn the rest into a header of its own.
bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Uses gmtime_r, which fills the caller's struct, because gmtime shares one static buffer between
// threads. The zone is written as a fixed +0000 to match the UTC fields: 0 gives "Thu, 01 Jan 1970
// 00:00:00 +0000" in the C locale.
std::string DateHeader(std::int64_t nowSeconds) {
    const std::time_t t = static_cast<std::time_t>(nowSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

// Takes what follows the last "@", so "poker@localhost" gives "localhost"; a sender without one
// falls back to the same word, and the Message-ID still has a right-hand side.
std::string DomainOf(std::string_view address) {
    const auto at = address.rfind('@');
    return at == std::string_view::npos ? std::string("localhost") : std::string(address.substr(at + 1));
}

// The read position of one transfer. The text is borrowed, so it must outlive the
// curl_easy_perform call that reads it.
struct Upload {
    const std::string* text;
    std::size_t sent = 0;
};

// libcurl calls this until it returns 0, which marks the end of the mail. With a 16384-byte
// buffer, a message of 40000 bytes goes out as 16384, 16384 and 7232 bytes, then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const auto n = std::min(size * count, upload->text->size() - upload->sent);
    std::memcpy(buffer, upload->text->data() + upload->sent, n);
    upload->sent += n;
    return n;
}

// Global setup has to be finished before any handle is made; call_once also makes threads that
// arrive during it wait.
void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Mailer::Mailer(MailSettings settings) : settings_(std::move(settings)) {}

engine::Status Mailer::Check() const {
    if (HasLineBreak(settings_.from)) return engine::Fail("the mail sender has a line break");
    if (settings_.smtpUrl.empty()) {
        if (settings_.outbox.empty()) return engine::Fail("neither an SMTP server nor a mail outbox is set");
        return engine::Ok{};
    }
    if (!StartsWith(settings_.smtpUrl, "smtp://") && !StartsWith(settings_.smtpUrl, "smtps://")) {
        return engine::Fail("the SMTP URL must start with smtp:// or smtps://");
    }
    return engine::Ok{};
}

std::string Mailer::Format(const Mail& mail, std::int64_t nowSeconds) const {
    std::string body;
    // Line ends are made uniform by dropping each CR and writing each LF as CRLF: "a\nb" and
    // "a\r\nb" both become "a\r\nb", and a lone CR vanishes.
    for (const char c : mail.body) {
        if (c == '\n') {
            body += "\r\n";
        } else if (c != '\r') {
            body += c;
        }
    }
    std::string message;
    message += "Date: " + DateHeader(nowSeconds) + "\r\n";
    message += "From: " + settings_.from + "\r\n";
    message += "To: " + mail.to + "\r\n";
    // 18 random bytes encode to exactly 24 base64 characters, enough to tell apart mails sent
    // within the same second.
    message += "Message-ID: <" + RandomUrlSafe(18) + "@" + DomainOf(settings_.from) + ">\r\n";
    message += "Subject: " + mail.subject + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=utf-8\r\n";
    message += "Content-Transfer-Encoding: 8bit\r\n";
    message += "\r\n";
    message += body;
    if (!body.empty() && body.substr(body.size() - 2) != "\r\n") message += "\r\n";
    return message;
}

// The checks come before Format because Format copies the recipient and subject into the headers
// as they are.
engine::Status Mailer::Send(const Mail& mail, std::int64_t nowSeconds) {
    if (auto checked = Check(); !checked) return checked;
    if (mail.to.empty() || HasLineBreak(mail.to) || HasLineBreak(mail.subject)) {
        return engine::Fail("a mail header has a line break");
    }
    const auto message = Format(mail, nowSeconds);
    return settings_.smtpUrl.empty() ? WriteToOutbox(message, nowSeconds) : SendBySmtp(mail, message);
}

engine::Status Mailer::WriteToOutbox(const std::string& message, std::int64_t nowSeconds) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(settings_.outbox, error);
    if (error) return engine::Fail("cannot make the mail outbox: " + error.message());
    // The process id separates processes sharing a folder and the counter separates mails of the
    // same second, for example "1700000000-4242-0.eml" and then "1700000000-4242-1.eml".
    const auto name = std::to_string(nowSeconds) + "-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter_.fetch_add(1)) + ".eml";
    const auto final = fs::path(settings_.outbox) / name;
    // The temporary file sits in the same folder as the final one, since a rename is atomic only
    // within one filesystem.
    const auto temporary = fs::path(settings_.outbox) / ("." + name + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << message;
        // Flushing pushes buffered data out now, so that a full disk shows in the stream state
        // tested next. The enclosing block then closes the file before it is renamed.
        out.flush();
        if (!out) {
            fs::remove(temporary, error);
            return engine::Fail("cannot write a mail into the outbox");
        }
    }
    fs::rename(temporary, final, error);
    if (error) {
        fs::remove(temporary, error);
        return engine::Fail("cannot move a mail into the outbox: " + error.message());
    }
    return engine::Ok{};
}

// The mail supplies only the envelope recipient here; the message already carries its own headers.
// Blocks until the transfer ends or times out.
engine::Status Mailer::SendBySmtp(const Mail& mail, const std::string& message) {
    EnsureCurl();
    CURL* curl = curl_easy_init();
    if (!curl) return engine::Fail("libcurl could not start");
    // libcurl keeps pointers to the upload state and the recipient list rather than copies, so
    // both must stay alive until curl_easy_perform returns.
    Upload upload{&message};
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + mail.to + ">").c_str());
    const auto from = "<" + settings_.from + ">";
    curl_easy_setopt(curl, CURLOPT_URL, settings_.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host that was connected to, on top of the
    // chain check above.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A password never crosses the network in the clear: with a user, STARTTLS is required.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, settings_.smtpUser.empty() ? static_cast<long>(CURLUSESSL_TRY)
                                                                       : static_cast<long>(CURLUSESSL_ALL));
    if (!settings_.smtpUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.smtpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.smtpPassword.c_str());
    }
    // At most 10 seconds to connect, within 30 seconds for the whole transfer, so a silent server
    // cannot hold a worker thread for longer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const auto code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) return engine::Fail(std::string("the SMTP server refused the mail: ") + curl_easy_strerror(code));
    return engine::Ok{};
}

}  // namespace server::accounts
