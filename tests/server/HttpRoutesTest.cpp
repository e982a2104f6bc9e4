// The server's HTTP routes: answers given later from other threads, prefix routes, and the
// fields a handler adds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "server/daemon/HttpProbe.h"
#include "server/net/NetworkServer.h"

namespace {

using server::HttpReply;
using server::HttpRequest;
using server::HttpResponse;

// Each test adds its routes first, then calls Start, then probes the running server through Get
// over a loopback connection, so what is checked is the answer as a client receives it.
class HttpRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        server::NetworkServerOptions options;
        // Port 0 lets the system pick a free port, so a run never clashes with a port in use; Get
        // asks Port() for the one picked and so belongs after Start.
        options.port = 0;
        network_ = std::make_unique<server::NetworkServer>(options);
    }
    // The server stops first because a handler may append to workers_, and the loop must not walk
    // the vector while one still can. The joins are needed because destroying a joinable
    // std::thread ends the process.
    void TearDown() override {
        network_->Stop();
        for (auto& worker : workers_) worker.join();
    }
    // A failed probe is recorded without ending the test and gives a default response, so callers
    // can compare fields without checking first.
    server::HttpProbeResponse Get(const std::string& method, const std::string& path, const std::string& body = {}) {
        auto answer = server::HttpProbe("127.0.0.1", network_->Port(), method, path, body);
        EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
        return answer.ok() ? *answer : server::HttpProbeResponse{};
    }

    std::unique_ptr<server::NetworkServer> network_;
    std::vector<std::thread> workers_;
};

TEST_F(HttpRoutes, AnAnswerMayComeLaterFromAnotherThread) {
    network_->RouteAsync("POST", "/echo", [this](const HttpRequest& request, HttpReply reply) {
        // The request is copied: it is only valid until the reply.
        workers_.emplace_back([body = request.body, reply = std::move(reply)] {
            // The pause makes it all but certain that the handler has returned before the reply is
            // called, which is the case under test.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            reply(HttpResponse{201, "text/plain; charset=utf-8", "got " + body});
        });
    });
    ASSERT_TRUE(network_->Start().ok());
    const auto answer = Get("POST", "/echo", "cards");
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.body, "got cards");
}

TEST_F(HttpRoutes, AReplyDroppedOrThrownAnswersInternalError) {
    // The reply is destroyed uncalled when the handler returns, and that alone must produce the
    // 500; otherwise the client would be left waiting.
    network_->RouteAsync("GET", "/dropped", [](const HttpRequest&, HttpReply) {});
    network_->RouteAsync("GET", "/throws", [](const HttpRequest&, HttpReply) { throw std::runtime_error("broken"); });
    // The first call settles the answer, and the second must neither replace it nor add to it.
    network_->RouteAsync("GET", "/twice", [](const HttpRequest&, HttpReply reply) {
        reply(HttpResponse{200, "text/plain; charset=utf-8", "first\n"});
        reply(HttpResponse{200, "text/plain; charset=utf-8", "second\n"});
    });
    ASSERT_TRUE(network_->Start().ok());
    EXPECT_EQ(Get("GET", "/dropped").status, 500);
    EXPECT_EQ(Get("GET", "/throws").status, 500);
    EXPECT_EQ(Get("GET", "/twice").body, "first\n");
}

TEST_F(HttpRoutes, AnExactRouteWinsThenTheLongestPrefix) {
    // The body names the route that ran and the path it was given, so one comparison checks both.
    // The label is captured by value because the parameter is gone once the factory returns.
    auto answer = [](std::string text) {
        return [text](const HttpRequest& request, HttpReply reply) {
            reply(HttpResponse{200, "text/plain; charset=utf-8", text + " " + request.path});
        };
    };
    // The shorter prefix is added first, so taking the first match would send /db/users/abc to
    // "db" and fail.
    network_->RoutePrefixAsync("GET", "/db/", answer("db"));
    network_->RoutePrefixAsync("GET", "/db/users/", answer("users"));
    network_->RouteAsync("GET", "/db/users/exact", answer("exact"));
    network_->RoutePrefixAsync("PUT", "/db/", answer("put"));
    ASSERT_TRUE(network_->Start().ok());
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* body;
    };
    // The query is cut from the path a handler sees. Routes are chosen per method: PUT falls back
    // to "/db/" although GET has a longer prefix. A path known only under other methods gives 405,
    // while "/dbx" lacks the prefix's slash and gives 404.
    const Case cases[] = {
        {"GET", "/db/gamesettings", 200, "db /db/gamesettings"},
        {"GET", "/db/users/abc?x=1", 200, "users /db/users/abc"},
        {"GET", "/db/users/exact", 200, "exact /db/users/exact"},
        {"PUT", "/db/users/abc", 200, "put /db/users/abc"},
        {"DELETE", "/db/users/abc", 405, "method not allowed\n"},
        {"GET", "/dbx", 404, "not found\n"},
    };
    for (const auto& c : cases) {
        const auto got = Get(c.method, c.path);
        EXPECT_EQ(got.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(got.body, c.body) << c.method << " " << c.path;
    }
}

TEST_F(HttpRoutes, AddedFieldsAreWrittenUnlessTheyWouldSplitTheAnswer) {
    network_->Route("GET", "/fields", [](const HttpRequest&) {
        HttpResponse response{429, "application/json", "{}"};
        // One good field and two that must not go out: a line break in a value would start a
        // header line of its own, and a space is not allowed in a field name.
        response.headers = {{"Retry-After", "60"}, {"X-Injected", "a\r\nSet-Cookie: stolen=1"}, {"Bad Name", "x"}};
        return response;
    });
    ASSERT_TRUE(network_->Start().ok());
    const auto answer = Get("GET", "/fields");
    EXPECT_EQ(answer.status, 429);
    EXPECT_NE(answer.headers.find("Retry-After: 60\r\n"), std::string::npos) << answer.headers;
    EXPECT_EQ(answer.headers.find("stolen"), std::string::npos) << answer.headers;
    EXPECT_EQ(answer.headers.find("Bad Name"), std::string::npos) << answer.headers;
}

}  // namespace
