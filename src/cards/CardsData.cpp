/*
 * Converts a deal record to and from its JSON text. Writing passes each slot array through
 * IntArray; reading parses without exceptions, then checks shape and number range field by field
 * and fills a fresh record whose slots start at NO_CARD. The first problem ends the read with an
 * error, so a caller gets a whole record or none. Numbers need only fit 32 bits here; whether one
 * names a card is settled when the record is applied.
 */
#include "cards/CardsData.h"

#include <limits>

#include "engine/Json.h"

namespace cards {
namespace {

using engine::OrderedJson;

// A deal record is well under a kilobyte; anything far larger is not one.
constexpr std::size_t MAX_RECORD_TEXT = 16 * 1024;

template <std::size_t N>
OrderedJson IntArray(const std::array<std::int32_t, N>& values) {
    OrderedJson array = OrderedJson::array();
    for (const std::int32_t value : values) array.push_back(value);
    return array;
}

// Reads an array of whole numbers into the first slots of `slots`; the rest keep NO_CARD.
template <std::size_t N>
engine::Status ReadIntArray(const OrderedJson& value, std::array<std::int32_t, N>& slots, const std::string& field) {
    // Null counts as a missing field: the slots keep NO_CARD.
    if (value.is_null()) return engine::Ok{};
    if (!value.is_array()) return engine::Fail(field + " is not an array");
    // Must come before the loop, which indexes `slots` by the array's own length. A shorter array
    // is fine: [3,17] leaves slots 2 and 3 empty.
    if (value.size() > N) {
        return engine::Fail(field + " has " + std::to_string(value.size()) + " slots, at most " + std::to_string(N));
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const OrderedJson& item = value[i];
        const std::string where = field + "[" + std::to_string(i) + "]";
        // Tested first because is_number_integer is also true for unsigned values. Read as signed,
        // 18446744073709551615 would become -1 and pass for an empty slot.
        if (item.is_number_unsigned()) {
            const auto number = item.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                return engine::Fail(where + " is out of range");
            }
            slots[i] = static_cast<std::int32_t>(number);
        } else if (item.is_number_integer()) {
            // Negative numbers arrive here, among them the -1 of an empty slot.
            const auto number = item.get<std::int64_t>();
            if (number < std::numeric_limits<std::int32_t>::min() ||
                number > std::numeric_limits<std::int32_t>::max()) {
                return engine::Fail(where + " is out of range");
            }
            slots[i] = static_cast<std::int32_t>(number);
        } else {
            // A number written with a fraction, even 3.0, is stored as floating point and ends
            // here.
            return engine::Fail(where + " is not a whole number");
        }
    }
    return engine::Ok{};
}

// The result points into `object`, so it is valid only as long as that JSON value lives.
const OrderedJson* Member(const OrderedJson& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

void CardsData::Clear() {
    *this = CardsData{};
}

// Every seat is written, empty ones too, because a reader finds the seat by its position in the
// array.
std::string CardsData::ToJson() const {
    OrderedJson seats = OrderedJson::array();
    for (const PlayersCardInfo& info : playersCardInfo) {
        OrderedJson entry = OrderedJson::object();
        entry["cardIndices"] = IntArray(info.cardIndices);
        seats.push_back(std::move(entry));
    }
    OrderedJson record = OrderedJson::object();
    record["playersCardInfo"] = std::move(seats);
    record["communityCardsIndices"] = IntArray(communityCardsIndices);
    return record.dump();
}

engine::Result<CardsData> CardsData::FromJson(std::string_view text) {
    // Refused before parsing, so oversized text costs no parsing work or memory.
    if (text.size() > MAX_RECORD_TEXT) return engine::Fail("deal record is too long");
    const OrderedJson root = OrderedJson::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) return engine::Fail("deal record is not valid JSON");
    if (!root.is_object()) return engine::Fail("deal record is not a JSON object");

    CardsData data;
    if (const OrderedJson* seats = Member(root, "playersCardInfo"); seats != nullptr && !seats->is_null()) {
        if (!seats->is_array()) return engine::Fail("playersCardInfo is not an array");
        if (seats->size() > data.playersCardInfo.size()) {
            return engine::Fail("playersCardInfo has " + std::to_string(seats->size()) + " entries, at most " +
                                std::to_string(data.playersCardInfo.size()));
        }
        for (std::size_t i = 0; i < seats->size(); ++i) {
            const OrderedJson& entry = (*seats)[i];
            const std::string where = "playersCardInfo[" + std::to_string(i) + "]";
            // A null entry leaves seat i empty while later entries keep their seat numbers.
            if (entry.is_null()) continue;
            if (!entry.is_object()) return engine::Fail(where + " is not an object");
            if (const OrderedJson* indices = Member(entry, "cardIndices")) {
                auto status = ReadIntArray(*indices, data.playersCardInfo[i].cardIndices, where + ".cardIndices");
                if (!status) return engine::Fail(status.error());
            }
        }
    }
    if (const OrderedJson* community = Member(root, "communityCardsIndices")) {
        auto status = ReadIntArray(*community, data.communityCardsIndices, "communityCardsIndices");
        if (!status) return engine::Fail(status.error());
    }
    return data;
}

}  // namespace cards
