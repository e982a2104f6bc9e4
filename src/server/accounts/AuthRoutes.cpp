// The /auth/* routes: JSON bodies in, sessions and errors out, and the small reset page.
#include <memory>
#include <string>
#include <utility>

#include "engine/Json.h"
#include "server/accounts/AccountService.h"
#include "server/accounts/AuthBodies.h"
#include "server/net/NetworkServer.h"

namespace server::accounts {

namespace {

using Json = engine::OrderedJson;

// One shared list, built on first use. JsonResponse assigns it to the response's own headers, so
// the Retry-After that ErrorResponse appends stays with that one response. Session answers carry
// tokens, which is why caches are told not to keep them.
const std::vector<std::pair<std::string, std::string>>& NoStore() {
    static const std::vector<std::pair<std::string, std::string>> headers = {{"Cache-Control", "no-store"}};
    return headers;
}

HttpResponse JsonResponse(int status, const Json& body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = body.dump();
    response.headers = NoStore();
    return response;
}

// The kind is sent twice, as the "error" member for programs and as the HTTP status. A
// "TOO_MANY_REQUESTS" error with retryAfterSeconds of 30 becomes a 429 with "Retry-After: 30";
// with 0 the header is left out.
HttpResponse ErrorResponse(const AuthError& error) {
    Json body;
    body["error"] = error.kind;
    body["message"] = error.message;
    auto response = JsonResponse(StatusOfKind(error.kind), body);
    if (error.retryAfterSeconds > 0) response.headers.emplace_back("Retry-After", std::to_string(error.retryAfterSeconds));
    return response;
}

HttpResponse SessionResponse(const Session& session) {
    Json body;
    body["userId"] = session.userId;
    body["email"] = session.email;
    body["displayName"] = session.displayName;
    body["provider"] = session.provider;
    body["accessToken"] = session.accessToken;
    body["expiresIn"] = session.expiresIn;
    body["refreshToken"] = session.refreshToken;
    return JsonResponse(200, body);
}

// Wraps the HTTP reply as the callback the service takes. The callback owns the reply, so it may
// run after the route handler has returned.
SessionDone ReplySession(HttpReply reply) {
    return [reply = std::move(reply)](AuthResult<Session> result) {
        reply(result ? SessionResponse(*result) : ErrorResponse(result.error()));
    };
}

// The same wrapping for calls that have nothing to hand back: success is an empty JSON object, so
// clients can parse the body either way.
AuthDone ReplyEmpty(HttpReply reply) {
    return [reply = std::move(reply)](AuthResult<engine::Ok> result) {
        reply(result ? JsonResponse(200, Json::object()) : ErrorResponse(result.error()));
    };
}

// The remote's address without its port: limits count per host, not per connection.
std::string HostOf(const std::string& remote) {
    // A bracketed IPv6 host keeps its brackets and loses what follows them: "[v6]:5000" becomes
    // "[v6]". Without a closing bracket the text is used whole.
    if (!remote.empty() && remote.front() == '[') {
        const auto close = remote.find(']');
        return close == std::string::npos ? remote : remote.substr(0, close + 1);
    }
    // A single colon marks a port, so "host:5000" becomes "host". When the first and last colon
    // differ, the text is an IPv6 address without brackets; cutting at its last colon would drop
    // part of the address, so it is kept whole.
    const auto colon = remote.rfind(':');
    return colon == std::string::npos || remote.find(':') != colon ? remote : remote.substr(0, colon);
}

// Works one character at a time and does not look at its own output again, so an ampersand it
// writes is not escaped twice. Both quote marks are covered, which lets the result stand inside a
// quoted attribute, as the token does in ResetFormPage.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The title is escaped here but the content is inserted as it is, because it holds markup; callers
// must escape any outside text they put into it. The content policy also limits what the page can
// grow into: scripts, images and outside style sheets are blocked, the inline style block needs
// its 'unsafe-inline' entry, and the form may post only to its own origin.
HttpResponse Page(int status, std::string_view title, const std::string& content) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>" + EscapeHtml(title) + "</title><style>"
        "body{font-family:sans-serif;background:#0b3d2e;color:#f4f4f4;display:flex;justify-content:center;"
        "padding-top:10vh;margin:0}main{background:#145a43;padding:2em;border-radius:12px;max-width:22em;width:90%}"
        "h1{font-size:1.4em;margin-top:0}label{display:block;margin:1em 0 .3em}"
        "input{width:100%;box-sizing:border-box;padding:.6em;font-size:1em;border-radius:6px;border:0}"
        "button{margin-top:1.4em;width:100%;padding:.7em;font-size:1em;border:0;border-radius:6px;"
        "background:#e8b341;color:#222;font-weight:bold}</style></head><body><main><h1>" +
        EscapeHtml(title) + "</h1>" + content + "</main></body></html>\n";
    // The page takes nothing from elsewhere, and the token in its address goes nowhere.
    response.headers = {{"Cache-Control", "no-store"},
                        {"Referrer-Policy", "no-referrer"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'"}};
    return response;
}

// Checks the token's shape only; whether it still works is settled when the form is posted. The
// hidden field carries the token from the link into that post. The length attributes are a help in
// the browser and no substitute for the server's rules, which limit bytes: 600 two-byte letters
// fit maxlength 1024 but make 1200 bytes.
HttpResponse ResetFormPage(const std::string& token) {
    if (!LooksLikeToken(token)) {
        return Page(400, "Reset your password",
                    "<p>This link is not a password reset link. Ask the game for a new mail.</p>");
    }
    return Page(200, "Reset your password",
                "<form method=\"post\" action=\"/auth/reset-password\">"
                "<input type=\"hidden\" name=\"token\" value=\"" + EscapeHtml(token) + "\">"
                "<label for=\"password\">New password (at least 8 characters)</label>"
                "<input id=\"password\" name=\"password\" type=\"password\" minlength=\"8\" maxlength=\"1024\" "
                "autocomplete=\"new-password\" required autofocus>"
                "<button type=\"submit\">Set the new password</button></form>");
}

// Registers a POST route and reduces the remote to its host before the handler sees it. That host
// string is a temporary that lives only for the call to handle, so work that goes on afterwards
// needs its own copy.
void PostJson(NetworkServer& network, const char* path,
          std::function<void(const HttpRequest&, const std::string& remote, HttpReply)> handle) {
    network.RouteAsync("POST", path, [handle = std::move(handle)](const HttpRequest& request, HttpReply reply) {
        handle(request, HostOf(request.remote), std::move(reply));
    });
}

}  // namespace

// The JSON handlers share one pattern: read the body, answer at once if its shape is wrong,
// otherwise move the strings and the reply into the service, which answers through the callback.
// Each request is thus replied to on one path only. The reset page's two routes answer in HTML
// instead, since a browser form calls them.
void AddAuthRoutes(NetworkServer& network, AccountService& service) {
    // The handlers keep this plain pointer, so the service must outlive the routes registered on
    // the network.
    auto* accounts = &service;
    PostJson(network, "/auth/signup", [accounts](const HttpRequest& request, const std::string& remote, HttpReply reply) {
        auto body = ReadCredentialsBody(request.body);
        if (!body) return reply(ErrorResponse(body.error()));
        accounts->SignUp(std::move(body->email), std::move(body->password), std::move(body->displayName), remote,
                         ReplySession(std::move(reply)));
    });
    PostJson(network, "/auth/signin", [accounts](const HttpRequest& request, const std::string& remote, HttpReply reply) {
        auto body = ReadCredentialsBody(request.body);
        if (!body) return reply(ErrorResponse(body.error()));
        accounts->SignIn(std::move(body->email), std::move(body->password), remote, ReplySession(std::move(reply)));
    });
    PostJson(network, "/auth/google", [accounts](const HttpRequest& request, const std::string& remote, HttpReply reply) {
        // An absent member arrives as an empty string, not as an error, so the service has to deal
        // with empty tokens itself. The same holds for the refresh, sign-out and reset routes.
        auto idToken = ReadStringMember(request.body, "idToken");
        if (!idToken) return reply(ErrorResponse(idToken.error()));
        accounts->SignInWithGoogle(std::move(*idToken), remote, ReplySession(std::move(reply)));
    });
    PostJson(network, "/auth/refresh", [accounts](const HttpRequest& request, const std::string& remote, HttpReply reply) {
        auto token = ReadStringMember(request.body, "refreshToken");
        if (!token) return reply(ErrorResponse(token.error()));
        accounts->Refresh(std::move(*token), remote, ReplySession(std::move(reply)));
    });
    PostJson(network, "/auth/signout", [accounts](const HttpRequest& request, const std::string&, HttpReply reply) {
        auto token = ReadStringMember(request.body, "refreshToken");
        if (!token) return reply(ErrorResponse(token.error()));
        accounts->SignOut(std::move(*token), ReplyEmpty(std::move(reply)));
    });
    PostJson(network, "/auth/reset", [accounts](const HttpRequest& request, const std::string& remote, HttpReply reply) {
        auto email = ReadStringMember(request.body, "email");
        if (!email) return reply(ErrorResponse(email.error()));
        accounts->RequestPasswordReset(std::move(*email), remote, ReplyEmpty(std::move(reply)));
    });

    network.RouteAsync("GET", "/auth/reset-password", [](const HttpRequest& request, HttpReply reply) {
        auto fields = ReadFormFields(request.query);
        std::string token;
        // A query that cannot be read leaves the token empty, which fails the shape check in
        // ResetFormPage and gives the 400 page, the same answer as a link with no token.
        if (fields) {
            if (const auto found = fields->find("token"); found != fields->end()) token = found->second;
        }
        reply(ResetFormPage(token));
    });
    network.RouteAsync("POST", "/auth/reset-password", [accounts](const HttpRequest& request, HttpReply reply) {
        auto form = ReadResetForm(request.body);
        // Without a readable form there is no token to carry over, so this page offers no second
        // try.
        if (!form) return reply(Page(400, "Reset your password", "<p>" + EscapeHtml(form.error().message) + "</p>"));
        // Copied before form->token is moved into the call below, because the callback needs it to
        // build the form again.
        const auto token = form->token;
        accounts->ResetPassword(
            std::move(form->token), std::move(form->password), HostOf(request.remote),
            [reply = std::move(reply), token](AuthResult<engine::Ok> result) {
                if (result) {
                    return reply(Page(200, "Password changed",
                                      "<p>Your new password is set. Sign in with it in the game; every device "
                                      "that was signed in must sign in again.</p>"));
                }
                const auto& error = result.error();
                // A password the rules refuse may be tried again on the same form.
                const bool tryAgain = error.kind == "WEAK_PASSWORD" || error.kind == "MISSING_PASSWORD";
                // ResetFormPage checks the token's shape once more, so with a malformed token even
                // a retry gets the page without a form. Messages carry no final full stop, so it
                // is added here and below.
                auto page = tryAgain ? ResetFormPage(token)
                                     : Page(StatusOfKind(error.kind), "Reset your password",
                                            "<p>" + EscapeHtml(error.message) + ". Ask the game for a new mail.</p>");
                if (tryAgain) {
                    // ResetFormPage answers 200 for a well-shaped token, which would report the
                    // refused password as a success. Both retry kinds map to 400.
                    page.status = StatusOfKind(error.kind);
                    // Puts the reason just above the form. If the page came back without one, the
                    // search finds nothing and the page goes out unchanged.
                    if (const auto at = page.body.find("<form"); at != std::string::npos) {
                        page.body.insert(at, "<p>" + EscapeHtml(error.message) + ".</p>");
                    }
                }
                reply(std::move(page));
            });
    });
}

}  // namespace server::accounts
