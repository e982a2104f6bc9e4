/*
 * Decides from the decoded path, the operation and the caller's id alone whether a request may go
 * on, and turns raw request text into the values that decision needs. Decide reads nothing but its
 * arguments, so REDEEM and CLAIM_CODE leave the checks on stored values to whoever acts on the
 * answer. DecodeRecordPath and QueryValue both build on PercentDecode and split on their
 * separators before decoding, so an escaped separator splits nothing.
 */
#include "server/records/RecordRules.h"

#include <algorithm>

#include "server/storage/RecordStore.h"

namespace server::records {

bool IsReferralCounter(const std::vector<std::string>& segments) {
    return segments.size() == 4 && segments[0] == "users" && segments[2] == "ReferDetail" &&
           segments[3] == "ReferredMe";
}

Access Decide(RecordOp op, const std::vector<std::string>& segments, const std::optional<std::string>& caller) {
    if (segments.empty()) return Access::FORBIDDEN;
    // This comes before the rules below, so a private name at any depth is refused whatever the
    // operation and whoever asks: even k3J9 gets FORBIDDEN on users/k3J9/_x.
    if (std::any_of(segments.begin(), segments.end(), [](const std::string& s) { return IsPrivateName(s); })) {
        return Access::FORBIDDEN;
    }
    const std::string& top = segments[0];
    if (top == "gamesettings") return op == RecordOp::READ ? Access::ALLOWED : Access::FORBIDDEN;
    // The bare "users" node has one segment, skips this branch and ends at the final FORBIDDEN, so
    // nobody reads or replaces all users at once.
    if (top == "users" && segments.size() >= 2) {
        if (!caller) return Access::UNAUTHORIZED;
        const bool own = *caller == segments[1];
        if (IsReferralCounter(segments)) {
            switch (op) {
                case RecordOp::READ:
                case RecordOp::TAKE:
                    return own ? Access::ALLOWED : Access::FORBIDDEN;
                case RecordOp::INCREMENT:
                    // An owner can't raise its own count. For others REDEEM is a condition still
                    // to be checked, not a permission.
                    return own ? Access::FORBIDDEN : Access::REDEEM;
                case RecordOp::WRITE:
                case RecordOp::CREATE:
                    return Access::FORBIDDEN;
            }
        }
        return own ? Access::ALLOWED : Access::FORBIDDEN;
    }
    if (top == "ReferralCodes" && segments.size() == 2) {
        if (!caller) return Access::UNAUTHORIZED;
        if (op == RecordOp::READ) return Access::ALLOWED;
        if (op == RecordOp::CREATE) return Access::CLAIM_CODE;
        return Access::FORBIDDEN;
    }
    return Access::FORBIDDEN;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

engine::Result<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: with i at 0, "%41" has size 3 and passes, while
        // "%4" has size 2 and fails before text[i + 2] is read.
        if (i + 2 >= text.size()) return engine::Fail("a '%' escape cut short");
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return engine::Fail("a '%' escape that is not two hex digits");
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

engine::Result<std::vector<std::string>> DecodeRecordPath(std::string_view rawPath) {
    if (rawPath.empty()) return engine::Fail("an empty path");
    std::string joined;
    std::size_t start = 0;
    while (true) {
        const auto slash = rawPath.find('/', start);
        const auto raw = rawPath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        auto segment = PercentDecode(raw);
        if (!segment) return engine::Error{segment.error()};
        // The segments are joined with '/' again below, so a decoded '/' would turn one segment
        // into two: "a%2Fb" would name node b under a.
        if (segment->find('/') != std::string::npos) return engine::Fail("a path segment holding an encoded '/'");
        // An empty segment stays empty here, for SplitPath to refuse.
        if (start != 0) joined += '/';
        joined += *segment;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return storage::SplitPath(joined);
}

engine::Result<std::optional<std::string>> QueryValue(std::string_view query, std::string_view name) {
    std::optional<std::string> found;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto amp = query.find('&', start);
        const auto pair = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            // Decoded before the comparison, so "o%70=create" counts as op too and is seen by the
            // duplicate check.
            auto key = PercentDecode(pair.substr(0, equals));
            if (!key) return engine::Error{key.error()};
            if (*key == name) {
                if (found) return engine::Fail("the query names \"" + std::string(name) + "\" twice");
                // A name without '=' is present with an empty value, which differs from nullopt.
                auto value = PercentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
                if (!value) return engine::Error{value.error()};
                found = std::move(*value);
            }
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return found;
}

}  // namespace server::records
