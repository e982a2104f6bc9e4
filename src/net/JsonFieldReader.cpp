/*
 * Turns JSON text into checked values and copies their members into a record's fields, and writes
 * JSON back as text. Text goes through the nesting check and the parser first; a reader is then
 * built over the resulting object, and one Read call per field follows. The reads share a single
 * error string, and an empty one means success, so a caller can issue them all and look at the
 * outcome once at the end. The reader holds only a reference to the object, so the parsed value
 * must outlive it.
 */
#include "net/JsonFieldReader.h"

#include <cmath>
#include <limits>

namespace net {

namespace {

// How deeply arrays and objects may nest in a record's text. The records themselves nest four
// levels at most. The limit matters because an ordered JSON object keeps its members in a
// vector whose growth copies them, and copying recurses: a hostile text nested many thousands
// of levels deep would otherwise overflow the stack while it is read.
constexpr int kMaxNesting = 64;

// Counts open brackets outside strings in one pass, without recursion. With the limit at 64, the
// 65th bracket open at once returns true. Whether brackets match is left to the parser.
bool NestsTooDeeply(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string early and
                // brackets after it are not counted.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

engine::Result<engine::OrderedJson> ParseJsonObject(std::string_view text, std::string_view what) {
    if (NestsTooDeeply(text)) {
        return engine::Fail(std::string(what) + ": the text nests deeper than " + std::to_string(kMaxNesting) +
                            " levels");
    }
    // The final false turns exceptions off: bad text yields a discarded value, which must be
    // tested before any other use.
    engine::OrderedJson json = engine::OrderedJson::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) return engine::Fail(std::string(what) + ": the text is not valid JSON");
    if (!json.is_object()) return engine::Fail(std::string(what) + ": expected a JSON object");
    return json;
}

std::string DumpCompact(const engine::OrderedJson& json) {
    return json.dump(-1, ' ', false, engine::OrderedJson::error_handler_t::replace);
}

JsonFieldReader::JsonFieldReader(const engine::OrderedJson& object, std::string where)
    : object_(object), where_(std::move(where)) {
    // With the error set here, Member returns null for every name, so a non-object is never
    // searched.
    if (!object_.is_object()) error_ = where_ + ": expected an object";
}

const engine::OrderedJson* JsonFieldReader::Member(std::string_view name) const {
    if (!ok()) return nullptr;
    const auto found = object_.find(std::string(name));
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
}

void JsonFieldReader::Fail(std::string_view name, std::string_view problem) {
    if (ok()) error_ = Path(name) + ": " + std::string(problem);
}

void JsonFieldReader::Absorb(const JsonFieldReader& inner) {
    // The inner reader was built with its full path, so its message is copied without another
    // prefix.
    if (ok() && !inner.ok()) error_ = inner.error_;
}

std::string JsonFieldReader::Path(std::string_view name) const {
    return where_ + "." + std::string(name);
}

void JsonFieldReader::Read(std::string_view name, std::int32_t& field) {
    const engine::OrderedJson* member = Member(name);
    if (member == nullptr) return;
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // Unsigned must be tested first, because is_number_integer is true for it too:
    // 18446744073709551615 read as int64 would become -1 and pass the range check.
    if (member->is_number_unsigned()) {
        const auto number = member->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(kMax)) return Fail(name, "integer out of range");
        field = static_cast<std::int32_t>(number);
    } else if (member->is_number_integer()) {
        const auto number = member->get<std::int64_t>();
        if (number < kMin || number > kMax) return Fail(name, "integer out of range");
        field = static_cast<std::int32_t>(number);
    } else if (member->is_number_float()) {
        // Numbers with a fraction or an exponent arrive as 32-bit floats; a whole one is taken.
        const auto number = member->get<float>();
        if (!std::isfinite(number)) return Fail(name, "number out of range");
        // 3e0 equals its truncation and passes; 3.5 truncates to 3 and is refused.
        if (std::trunc(number) != number) return Fail(name, "expected a whole number");
        // -2^31 and 2^31 are exact floats: the range check is exact.
        if (number < -2147483648.0f || number >= 2147483648.0f) return Fail(name, "integer out of range");
        field = static_cast<std::int32_t>(number);
    } else {
        Fail(name, "expected a number");
    }
}

void JsonFieldReader::Read(std::string_view name, float& field) {
    const engine::OrderedJson* member = Member(name);
    if (member == nullptr) return;
    if (member->is_number_unsigned()) {
        // No range check is needed, as any 64-bit integer lies within float range, but large ones
        // are rounded: 16777217 becomes 16777216.
        field = static_cast<float>(member->get<std::uint64_t>());
    } else if (member->is_number_integer()) {
        field = static_cast<float>(member->get<std::int64_t>());
    } else if (member->is_number_float()) {
        // The parser turns a number beyond the float range into an infinity.
        const auto number = member->get<float>();
        if (!std::isfinite(number)) return Fail(name, "number out of range");
        field = number;
    } else {
        Fail(name, "expected a number");
    }
}

void JsonFieldReader::Read(std::string_view name, bool& field) {
    const engine::OrderedJson* member = Member(name);
    if (member == nullptr) return;
    if (!member->is_boolean()) return Fail(name, "expected true or false");
    field = member->get<bool>();
}

void JsonFieldReader::Read(std::string_view name, std::string& field) {
    const engine::OrderedJson* member = Member(name);
    if (member == nullptr) return;
    if (!member->is_string()) return Fail(name, "expected a string");
    field = member->get<std::string>();
}

void JsonFieldReader::Read(std::string_view name, std::vector<std::string>& field) {
    const engine::OrderedJson* member = Member(name);
    if (member == nullptr) return;
    if (!member->is_array()) return Fail(name, "expected an array");
    // Collected aside, so a bad element leaves the field as it was.
    std::vector<std::string> items;
    items.reserve(member->size());
    for (std::size_t i = 0; i < member->size(); ++i) {
        const engine::OrderedJson& element = (*member)[i];
        if (!element.is_string()) {
            // Set directly to include the index; Member returned non-null, so no earlier error is
            // overwritten.
            error_ = Path(name) + "[" + std::to_string(i) + "]: expected a string";
            return;
        }
        items.push_back(element.get<std::string>());
    }
    // Replaces the old list rather than appending; an empty array empties it.
    field = std::move(items);
}

}  // namespace net
