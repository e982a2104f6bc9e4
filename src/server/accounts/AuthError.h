#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace server::accounts {

// Why an account call failed: `kind` is one of the HTTP API's error kinds ("WRONG_PASSWORD",
// "INVALID_TOKEN", ...), `message` a sentence for people and logs that never holds a secret.
struct AuthError {
    std::string kind;
    std::string message;
    std::int64_t retryAfterSeconds = 0;  // with "TOO_MANY_REQUESTS"
};

inline AuthError Refuse(std::string kind, std::string message) { return AuthError{std::move(kind), std::move(message), 0}; }

// The HTTP status an error kind is answered with (500 for a kind it does not know).
int StatusOfKind(std::string_view kind);

// A value, or the AuthError that stood in its way.
template <typename T>
class [[nodiscard]] AuthResult {
public:
    AuthResult(T value) : value_(std::move(value)) {}
    AuthResult(AuthError error) : error_(std::move(error)) {}
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    const AuthError& error() const { return error_; }

private:
    std::optional<T> value_;
    AuthError error_;
};

}  // namespace server::accounts
