#include "server/records/RecordBodies.h"

#include <cmath>

#include "account/ChipText.h"
#include "account/User.h"
#include "net/JsonFieldReader.h"
#include "server/bank/ChipBank.h"
#include "server/records/RecordRules.h"

namespace server::records {

namespace {

// How deep the arrays and objects of a JSON text nest, counted without parsing it.
int NestingDepth(std::string_view text) {
    // A bracket inside a string is text, so "[\"[[\"]" has depth 1. Surplus closing brackets can
    // push the count below zero, but the parser refuses such a text anyway.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

engine::Result<Json> ReadJsonBody(std::string_view body) {
    if (NestingDepth(body) > MAX_BODY_DEPTH) {
        return engine::Fail("a body nested deeper than " + std::to_string(MAX_BODY_DEPTH) + " levels");
    }
    // The last argument turns exceptions off: a syntax error comes back as a discarded value.
    Json value = Json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded()) return engine::Fail("a body that is not JSON");
    return value;
}

bool HoldsPrivateName(const Json& value) {
    if (value.is_object()) {
        // A match on a name ends the search at once; the member's value is looked into only when
        // its name is an ordinary one.
        for (const auto& [name, member] : value.items()) {
            if (IsPrivateName(name) || HoldsPrivateName(member)) return true;
        }
    } else if (value.is_array()) {
        for (const auto& element : value) {
            if (HoldsPrivateName(element)) return true;
        }
    }
    return false;
}

engine::Result<IncrementBody> ReadIncrementBody(const Json& body) {
    if (!body.is_object()) return engine::Fail("an increment's body is not an object");
    IncrementBody read;
    const auto by = body.find("by");
    // 1.0 is a floating-point number to the parser and is refused, as is a number in quotes.
    if (by == body.end() || !by->is_number_integer()) return engine::Fail("an increment without a whole \"by\"");
    // Converting such a value to a signed integer would change it: 9223372036854775808 would turn
    // negative.
    if (by->is_number_unsigned() && by->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return engine::Fail("an increment's \"by\" out of range");
    }
    read.by = by->get<std::int64_t>();
    // A missing "code" leaves the optional empty, while "code": null counts as present and is
    // refused.
    if (const auto code = body.find("code"); code != body.end()) {
        if (!code->is_string()) return engine::Fail("an increment's \"code\" is not text");
        read.code = code->get<std::string>();
    }
    return read;
}

namespace {

// Removes the server's members from `value`; true when that left an object empty.
bool Strip(Json& value) {
    if (value.is_object()) {
        // Tells an object emptied here from one that was empty before: {"a":{}} keeps its "a", but
        // {"a":{"_x":1}} loses "_x", then "a", and reports itself empty.
        bool removed = false;
        for (auto member = value.begin(); member != value.end();) {
            if (IsPrivateName(member.key())) {
                member = value.erase(member);
                removed = true;
            } else if (Strip(*member)) {
                member = value.erase(member);
                removed = true;
            } else {
                ++member;
            }
        }
        return removed && value.empty();
    }
    if (value.is_array()) {
        for (auto& element : value) {
            // An emptied element becomes null instead of being erased, so the others keep their
            // index: [{"_x":1},5] becomes [null,5].
            if (Strip(element)) element = Json();
        }
    }
    return false;
}

}  // namespace

std::optional<Json> WithoutPrivate(const std::optional<Json>& value) {
    if (!value) return std::nullopt;
    Json copy = *value;
    if (Strip(copy)) return std::nullopt;
    return copy;
}

void KeepPrivate(const Json& before, Json& after) {
    if (!before.is_object() || !after.is_object()) return;
    for (const auto& [name, member] : before.items()) {
        if (IsPrivateName(name)) {
            // The stored value wins over whatever `after` holds under that name.
            after[name] = member;
        } else if (const auto found = after.find(name); found != after.end()) {
            KeepPrivate(member, *found);
        }
    }
}

void KeepReferralCount(const std::optional<Json>& before, std::optional<Json>& after) {
    const Json* stored = nullptr;
    if (before && before->is_object()) {
        const auto detail = before->find("ReferDetail");
        // A null counter counts as none, the same as a missing one.
        if (detail != before->end() && detail->is_object()) {
            const auto count = detail->find("ReferredMe");
            if (count != detail->end() && !count->is_null()) stored = &*count;
        }
    }
    if (!after || !after->is_object()) return;
    auto detail = after->find("ReferDetail");
    if (stored) {
        // A record written without the detail object (or with null) keeps the counter all the same; a detail
        // that is not an object is left for CheckUserDocument to refuse.
        if (detail == after->end() || detail->is_null()) {
            (*after)["ReferDetail"] = Json::object();
            // The insertion can move the object's members, so the old iterator must not be used
            // again.
            detail = after->find("ReferDetail");
        }
        if (detail->is_object()) (*detail)["ReferredMe"] = *stored;
    } else if (detail != after->end() && detail->is_object()) {
        // Without a stored counter the client's number is dropped, so a player cannot give itself
        // a starting count.
        detail->erase("ReferredMe");
    }
}

void KeepChipsAtTable(const std::optional<Json>& before, std::optional<Json>& after) {
    if (!before || !bank::HoldsEscrow(*before)) return;
    if (!after || !after->is_object()) return;
    const auto chips = before->find("chips");
    if (chips != before->end()) {
        (*after)["chips"] = *chips;
    } else {
        after->erase("chips");
    }
}

void RebaseChips(const std::optional<Json>& before, std::optional<Json>& after, float base) {
    if (!before || !before->is_object() || !after || !after->is_object()) return;
    const auto storedText = before->find("chips");
    if (storedText == before->end() || !storedText->is_string()) return;
    const auto writtenText = after->find("chips");
    if (writtenText == after->end() || !writtenText->is_string()) {
        (*after)["chips"] = *storedText;
        return;
    }
    const auto stored = account::ParseChipText(storedText->get<std::string>());
    const auto written = account::ParseChipText(writtenText->get<std::string>());
    if (!stored || !written || *stored == base) return;
    const float next = *stored + (*written - base);
    if (!std::isfinite(next) || next < 0) {
        (*after)["chips"] = *storedText;
        return;
    }
    (*after)["chips"] = account::FormatChipText(next);
}

engine::Status CheckUserDocument(const Json& document) {
    auto user = account::User::FromJsonValue(document);
    if (!user) return engine::Fail("not a user record: " + user.error());
    auto chips = account::ParseChipText(user->chips);
    if (!chips) return engine::Fail("the record's chips: " + chips.error());
    // NaN compares false with 0, so the sign test alone would let it through.
    if (!std::isfinite(*chips) || *chips < 0) return engine::Fail("the record's chips are negative or not finite");
    // The size is taken without the server's members, so their growth never uses up the player's
    // allowance.
    const auto visible = WithoutPrivate(document);
    if (visible && net::DumpCompact(*visible).size() > MAX_RECORD_BYTES) {
        return engine::Fail("a record over " + std::to_string(MAX_RECORD_BYTES) + " bytes");
    }
    return engine::Ok{};
}

}  // namespace server::records
