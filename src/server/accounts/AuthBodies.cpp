/*
 * Turns request bodies, form text and query strings into plain strings, and holds the rules those
 * strings must meet. JSON bodies pass through ReadObject and then StringMember, while form text is
 * split by ReadFormFields and decoded by PercentDecode. The readers judge shape only, so an empty
 * string leaves them as a valid result and is judged later by NormaliseEmail and the Check
 * functions. A refusal travels back as an AuthError whose kind StatusOfKind later maps to an HTTP
 * status. Nothing is kept between calls apart from that constant status table.
 */
#include "server/accounts/AuthBodies.h"

#include <cstdint>
#include <utility>

#include "engine/Json.h"
#include "engine/Utf8.h"

namespace server::accounts {

namespace {

using Json = engine::OrderedJson;

// Parses with exceptions turned off, so malformed text comes back as a discarded value and becomes
// a refusal instead of a throw. Arrays, numbers and bare strings are valid JSON but are refused
// too, because the callers look members up by name.
AuthResult<Json> ReadObject(std::string_view body) {
    auto json = Json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return Refuse("BAD_REQUEST", "the body is not a JSON object");
    return json;
}

// A member that must be a string when present; absent reads as empty.
AuthResult<std::string> StringMember(const Json& object, std::string_view name) {
    const auto found = object.find(std::string(name));
    // An explicit null counts as absent, so a client may send "displayName": null. A number or an
    // object is refused below and not turned into text.
    if (found == object.end() || found->is_null()) return std::string();
    if (!found->is_string()) return Refuse("BAD_REQUEST", "\"" + std::string(name) + "\" is not a string");
    return found->get<std::string>();
}

// Gives 0 to 15, or -1 for a character that is not a hex digit. PercentDecode relies on the
// negative value to spot a bad escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes "%41+b" to "A b". The UTF-8 test has to wait for the whole text, because one character
// may be spread over several escapes: "%C3%A9" is two bytes that are valid only together.
AuthResult<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text. "%4" has size 2, so 0 + 2 >= 2 refuses it,
            // while "%41" has size 3 and passes.
            if (i + 2 >= text.size()) return Refuse("BAD_REQUEST", "a bad percent escape");
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return Refuse("BAD_REQUEST", "a bad percent escape");
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    if (!IsUtf8(out)) return Refuse("BAD_REQUEST", "a form field is not UTF-8");
    return out;
}

bool IsDomainLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Expects lower case, which NormaliseEmail has already produced; a capital letter would be refused
// here. At least one dot is required, so a bare host name does not pass.
bool IsValidDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > 253 || domain.find('.') == std::string_view::npos) return false;
    std::size_t start = 0;
    // The bound is <= so that a trailing dot is seen: for "a." the second round starts at 2, the
    // size, finds an empty label and refuses. For "a.b" the start moves 0, 2, 4 and the loop ends.
    while (start <= domain.size()) {
        auto end = domain.find('.', start);
        if (end == std::string_view::npos) end = domain.size();
        const auto label = domain.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (const char c : label) {
            // Internationalised domains travel as punycode ("xn--..."), so a label is ASCII.
            if (!IsDomainLabelCharacter(c)) return false;
        }
        start = end + 1;
    }
    return true;
}

// Like IsValidDomain, this expects ASCII letters already in lower case. Dots may not lead, trail
// or stand side by side, and quoted local parts are refused because the quote mark is not in the
// accepted set.
bool IsValidLocalPart(std::string_view local) {
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : local) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) continue;  // UTF-8 of an internationalised address, checked whole
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-/=?^_`{|}~.").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int StatusOfKind(std::string_view kind) {
    // The keys are views of string literals, which live as long as the program, so the table may
    // hold them without copies. A new error kind needs an entry here or it is answered with 500.
    static const std::map<std::string_view, int> statuses = {
        {"EMAIL_EXISTS", 409},      {"ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL", 409},
        {"INVALID_EMAIL", 400},     {"MISSING_EMAIL", 400},
        {"MISSING_PASSWORD", 400},  {"WEAK_PASSWORD", 400},
        {"WRONG_PASSWORD", 401},    {"USER_NOT_FOUND", 404},
        {"INVALID_TOKEN", 401},     {"INVALID_CREDENTIAL", 401},
        {"UNAUTHORIZED", 401},      {"FORBIDDEN", 403},
        {"CONFLICT", 409},          {"NOT_FOUND", 404},
        {"BAD_REQUEST", 400},       {"TOO_MANY_REQUESTS", 429},
        {"UNAVAILABLE", 503},       {"INTERNAL", 500},
    };
    const auto found = statuses.find(kind);
    return found == statuses.end() ? 500 : found->second;
}

// Members are read in a fixed order and the first one of the wrong type decides the refusal.
// Sign-in uses this reader too, so a displayName that is not a string is refused there even though
// sign-in does not use it.
AuthResult<CredentialsBody> ReadCredentialsBody(std::string_view body) {
    auto object = ReadObject(body);
    if (!object) return object.error();
    auto email = StringMember(*object, "email");
    if (!email) return email.error();
    auto password = StringMember(*object, "password");
    if (!password) return password.error();
    auto displayName = StringMember(*object, "displayName");
    if (!displayName) return displayName.error();
    return CredentialsBody{std::move(*email), std::move(*password), std::move(*displayName)};
}

AuthResult<std::string> ReadStringMember(std::string_view body, std::string_view member) {
    auto object = ReadObject(body);
    if (!object) return object.error();
    return StringMember(*object, member);
}

AuthResult<std::map<std::string, std::string>> ReadFormFields(std::string_view text) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const auto pair = text.substr(start, end - start);
        start = end + 1;
        // Stray separators are harmless: "a=1&&b" yields a = "1" and b = "".
        if (pair.empty()) continue;
        // Only the first '=' splits, so "a=b=c" gives the value "b=c". With no '=' the whole pair
        // is the name.
        const auto equals = pair.find('=');
        auto name = PercentDecode(pair.substr(0, equals));
        if (!name) return name.error();
        auto value = PercentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!value) return value.error();
        // Names are compared after decoding, so "a=1&%61=2" counts as the same name twice.
        if (!fields.emplace(std::move(*name), std::move(*value)).second) {
            return Refuse("BAD_REQUEST", "a form field is given twice");
        }
    }
    return fields;
}

// Fields with other names are ignored, and a missing token or password stays empty for the later
// checks to refuse.
AuthResult<ResetForm> ReadResetForm(std::string_view body) {
    auto fields = ReadFormFields(body);
    if (!fields) return fields.error();
    ResetForm form;
    if (const auto token = fields->find("token"); token != fields->end()) form.token = token->second;
    if (const auto password = fields->find("password"); password != fields->end()) form.password = password->second;
    return form;
}

AuthResult<std::string> NormaliseEmail(std::string_view email) {
    constexpr std::string_view BLANKS = " \t\r\n";
    const auto first = email.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return Refuse("MISSING_EMAIL", "no e-mail address was given");
    email = email.substr(first, email.find_last_not_of(BLANKS) - first + 1);
    if (email.size() > MAX_EMAIL_BYTES || !IsUtf8(email)) return Refuse("INVALID_EMAIL", "that is not an e-mail address");
    std::string normal(email);
    for (auto& c : normal) {
        // Only ASCII letters change. Bytes of multi-byte characters stay as they are, so the text
        // remains valid UTF-8 and letters outside ASCII keep their case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto at = normal.rfind('@');
    if (at == std::string::npos || !IsValidLocalPart(std::string_view(normal).substr(0, at)) ||
        !IsValidDomain(std::string_view(normal).substr(at + 1))) {
        return Refuse("INVALID_EMAIL", "that is not an e-mail address");
    }
    return normal;
}

std::optional<AuthError> CheckNewPassword(std::string_view password) {
    // Runs first so that an empty password is reported as missing and not as weak. CountCharacters
    // needs valid UTF-8, hence the check before the count.
    if (auto refused = CheckOfferedPassword(password)) return refused;
    if (!IsUtf8(password)) return Refuse("BAD_REQUEST", "the password is not UTF-8");
    if (CountCharacters(password) < MIN_PASSWORD_CHARACTERS) {
        return Refuse("WEAK_PASSWORD", "a password has at least 8 characters");
    }
    return std::nullopt;
}

std::optional<AuthError> CheckOfferedPassword(std::string_view password) {
    if (password.empty()) return Refuse("MISSING_PASSWORD", "no password was given");
    if (password.size() > MAX_PASSWORD_BYTES) return Refuse("BAD_REQUEST", "a password is at most 1024 bytes");
    return std::nullopt;
}

std::optional<AuthError> CheckDisplayName(std::string_view name) {
    const auto refused = Refuse("BAD_REQUEST", "a display name is 1 to 64 bytes of UTF-8 with no control characters");
    if (name.empty() || name.size() > MAX_DISPLAY_NAME_BYTES || !IsUtf8(name)) return refused;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would compare as below 0x20,
        // so without the cast accented letters would be refused.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return refused;
    }
    return std::nullopt;
}

// Tests shape only; whether the token is known or still valid is not decided here. 43 characters
// are what 32 bytes need at 6 bits a character: 256 / 6, rounded up.
bool LooksLikeToken(std::string_view token) {
    if (token.size() != 43) return false;
    for (const char c : token) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool IsUtf8(std::string_view text) { return engine::IsValidUtf8(text); }

std::size_t CountCharacters(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so a character counts once,
        // at its first byte. For 0xC3 0xA9 the masks give 0xC0 and 0x80, a count of 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace server::accounts
