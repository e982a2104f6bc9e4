#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Json.h"
#include "engine/Result.h"

namespace net {

// Parses a record's JSON text; anything but one JSON object is an error that names `what`.
engine::Result<engine::OrderedJson> ParseJsonObject(std::string_view text, std::string_view what);

// Writes JSON compactly. Text that is not valid UTF-8 is written with replacement characters
// instead of failing, so writing a record never throws.
std::string DumpCompact(const engine::OrderedJson& json);

// Reads the members of one JSON object into a record's fields, the way every record of the game
// is read:
// - members are taken by name; unknown members are ignored;
// - a missing member, or one holding null, leaves the field as it is (its default);
// - numeric fields take any JSON number: an integer field takes 3, 3.0 or 3e0, a float field
//   takes 3 or 3.5;
// - a member of the wrong type, an integer that is fractional or outside 32 bits, and a float
//   beyond the float range are errors that name the member. The record is then refused as a
//   whole rather than read with that member at its default, because a record that is later
//   saved again would otherwise silently lose the stored value.
// The first error is kept; later reads do nothing once one has happened.
class JsonFieldReader {
public:
    // `where` names the object in error messages ("User.stats").
    JsonFieldReader(const engine::OrderedJson& object, std::string where);

    void Read(std::string_view name, std::int32_t& field);
    void Read(std::string_view name, float& field);
    void Read(std::string_view name, bool& field);
    void Read(std::string_view name, std::string& field);
    void Read(std::string_view name, std::vector<std::string>& field);

    // An enumeration with a 32-bit underlying type, read as its number. Numbers without a named
    // member are kept as they are, so a record from a newer version survives a round trip.
    template <typename Enum>
    requires std::is_enum_v<Enum>
    void ReadEnum(std::string_view name, Enum& field) {
        static_assert(std::is_same_v<std::underlying_type_t<Enum>, std::int32_t>);
        std::int32_t number = static_cast<std::int32_t>(field);
        Read(name, number);
        field = static_cast<Enum>(number);
    }

    // A nested object, read by `read(JsonFieldReader&)` into the existing field.
    template <typename Fill>
    void ReadObject(std::string_view name, Fill&& read) {
        const engine::OrderedJson* member = Member(name);
        if (member == nullptr) return;
        if (!member->is_object()) return Fail(name, "expected an object");
        JsonFieldReader inner(*member, Path(name));
        read(inner);
        Absorb(inner);
    }

    // An array of objects. When present it replaces the field's default list; each element
    // starts from a default-constructed T and is read by `read(JsonFieldReader&, T&)`.
    template <typename T, typename Fill>
    void ReadObjectList(std::string_view name, std::vector<T>& field, Fill&& read) {
        const engine::OrderedJson* member = Member(name);
        if (member == nullptr) return;
        if (!member->is_array()) return Fail(name, "expected an array");
        std::vector<T> items;
        items.reserve(member->size());
        for (std::size_t i = 0; i < member->size(); ++i) {
            const engine::OrderedJson& element = (*member)[i];
            const std::string elementPath = Path(name) + "[" + std::to_string(i) + "]";
            if (!element.is_object()) {
                error_ = elementPath + ": expected an object";
                return;
            }
            JsonFieldReader inner(element, elementPath);
            T item{};
            read(inner, item);
            Absorb(inner);
            if (!ok()) return;
            items.push_back(std::move(item));
        }
        field = std::move(items);
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The record when every read succeeded, else the first error.
    template <typename T>
    engine::Result<T> Finish(T record) const {
        if (!ok()) return engine::Fail(error_);
        return record;
    }

private:
    // The member to read, or null when it is missing, null, or an error already happened.
    const engine::OrderedJson* Member(std::string_view name) const;
    void Fail(std::string_view name, std::string_view problem);
    void Absorb(const JsonFieldReader& inner);
    std::string Path(std::string_view name) const;

    const engine::OrderedJson& object_;
    std::string where_;
    std::string error_;
};

}  // namespace net
