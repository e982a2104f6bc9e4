// Mail through a small SMTP server of the test's own on loopback, and into the outbox.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "AccountsFixture.h"
#include "server/accounts/Mailer.h"

namespace server::accounts {
namespace {

// Speaks just enough SMTP for one session, without TLS, and records what the client sent.
// It gives up by itself after a few seconds without a client.
class FakeSmtpServer {
public:
    // The socket is already listening when the constructor returns, so a client may connect at
    // once even if the thread hasn't run yet. The thread starts last because Serve uses listener_.
    FakeSmtpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        // Port 0 made the system choose; this reads back which port it was.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeSmtpServer() {
        // The thread still uses the listener, so it has to end before the socket is closed.
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::uint16_t Port() const { return port_; }
    // Everything the client sent, once the session is over.
    std::string Transcript() {
        // Joining first means the thread has stopped writing transcript_ when it is read. Call it
        // only after Send, or it waits for a client that isn't coming until the poll times out.
        if (thread_.joinable()) thread_.join();
        return transcript_;
    }

private:
    bool WaitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 5 seconds, so a client that stays silent can't hang the test run.
        return ::poll(&p, 1, 5000) == 1;
    }
    void Say(int fd, const std::string& line) { (void)!::write(fd, line.data(), line.size()); }

    void Serve() {
        if (!WaitReadable(listener_)) return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        Say(fd, "220 fake ESMTP\r\n");
        // TCP keeps no line boundaries: a read may bring half a line or several. This holds the
        // bytes not yet handled, while transcript_ keeps everything.
        std::string pending;
        bool inData = false;
        char buffer[4096];
        while (WaitReadable(fd)) {
            const auto n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            transcript_.append(buffer, static_cast<std::size_t>(n));
            pending.append(buffer, static_cast<std::size_t>(n));
            // Handles as many complete lines as have arrived, then goes back for more when the
            // rest is only a part.
            for (;;) {
                if (inData) {
                    // A line with a single dot ends the mail. Until it has arrived whole, the text
                    // stays in pending, so an end split over two reads is still found. The 5 below
                    // is its length.
                    const auto end = pending.find("\r\n.\r\n");
                    if (end == std::string::npos) break;
                    pending.erase(0, end + 5);
                    inData = false;
                    Say(fd, "250 queued\r\n");
                    continue;
                }
                const auto eol = pending.find("\r\n");
                if (eol == std::string::npos) break;
                const auto line = pending.substr(0, eol);
                pending.erase(0, eol + 2);
                if (line.rfind("EHLO", 0) == 0) {
                    // The dash marks a reply that goes on, the space its last line. Neither
                    // STARTTLS nor AUTH is offered, which the password test depends on.
                    Say(fd, "250-fake\r\n250 8BITMIME\r\n");
                } else if (line == "DATA") {
                    inData = true;
                    Say(fd, "354 go on\r\n");
                } else if (line == "QUIT") {
                    Say(fd, "221 bye\r\n");
                    ::close(fd);
                    return;
                } else {
                    // Other commands, such as MAIL FROM and RCPT TO, are accepted unseen; the
                    // tests check them in the transcript.
                    Say(fd, "250 ok\r\n");
                }
            }
        }
        ::close(fd);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string transcript_;
};

// The body has bare \n line ends on purpose, so the tests can see them turned into the \r\n that
// mail requires.
Mail ResetMail() { return Mail{"ada@example.com", "Reset your password", "Open this:\nhttp://x/auth/reset-password?token=T\n"}; }

TEST(MailerTest, SendsThroughAnSmtpServer) {
    FakeSmtpServer smtp;
    Mailer mailer(MailSettings{"", "smtp://127.0.0.1:" + std::to_string(smtp.Port()), "", "", "poker@example.com"});
    const auto sent = mailer.Send(ResetMail(), 1'800'000'000);
    ASSERT_TRUE(sent) << sent.error();
    const auto transcript = smtp.Transcript();
    EXPECT_NE(transcript.find("MAIL FROM:<poker@example.com>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<ada@example.com>"), std::string::npos);
    EXPECT_NE(transcript.find("Subject: Reset your password\r\n"), std::string::npos);
    EXPECT_NE(transcript.find("http://x/auth/reset-password?token=T\r\n"), std::string::npos);
}

TEST(MailerTest, APasswordIsNeverSentWithoutTls) {
    FakeSmtpServer smtp;  // offers no STARTTLS
    // The same server as before, but now with a user and a password. As the connection can't be
    // encrypted, Send has to fail before it logs in, and it must not fall back to sending the mail
    // without a login.
    Mailer mailer(MailSettings{"", "smtp://127.0.0.1:" + std::to_string(smtp.Port()), "poker", "hunter2 secret",
                               "poker@example.com"});
    EXPECT_FALSE(mailer.Send(ResetMail(), 1'800'000'000));
    const auto transcript = smtp.Transcript();
    EXPECT_EQ(transcript.find("AUTH"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("DATA"), std::string::npos);
}

TEST(MailerTest, WritesWholeMailsIntoTheOutboxAndRefusesHeaderInjection) {
    accounts_test::TempFolder folder;
    const auto outbox = folder.Path() / "outbox";
    Mailer mailer(MailSettings{outbox.string(), "", "", "", "poker@example.com"});
    ASSERT_TRUE(mailer.Send(ResetMail(), 1'800'000'000));
    // The same mail at the same second must give a second file and not overwrite the first.
    ASSERT_TRUE(mailer.Send(ResetMail(), 1'800'000'000));
    const auto mails = accounts_test::OutboxMails(outbox);
    ASSERT_EQ(mails.size(), 2u);
    // rfind with position 0 tests whether the text starts with "Date: ".
    EXPECT_EQ(mails[0].rfind("Date: ", 0), 0u);
    EXPECT_NE(mails[0].find("\r\n\r\nOpen this:\r\n"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
        EXPECT_EQ(entry.path().extension(), ".eml");  // no temporary file left behind
    }
    // The line break in the recipient would add a header of its own, so the mail is refused.
    EXPECT_FALSE(mailer.Send(Mail{"ada@example.com\r\nBcc: eve@example.com", "x", "y"}, 0));
    // Check refuses an address that isn't SMTP and, below, settings with neither an outbox nor a
    // server.
    EXPECT_FALSE(Mailer(MailSettings{"", "http://127.0.0.1:1", "", "", "a@b.co"}).Check());
    EXPECT_FALSE(Mailer(MailSettings{"", "", "", "", "a@b.co"}).Check());
}

}  // namespace
}  // namespace server::accounts
