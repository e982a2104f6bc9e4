// Feeds arbitrary text to the hand and seat snapshot readers, and the property texts to the
// number readers. Whatever a reader accepts must write back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/GameData.h"
#include "net/NumberText.h"
#include "net/PlayerData.h"

namespace {

template <typename Record>
void CheckRoundTrip(std::string_view input) {
    const auto record = Record::FromJson(input);
    if (!record.ok()) {
        if (record.error().empty()) std::abort();
        return;
    }
    const std::string text = record->ToJson();
    const auto again = Record::FromJson(text);
    if (!again.ok() || !(*again == *record) || again->ToJson() != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip<net::GameData>(input);
    CheckRoundTrip<net::PlayerData>(input);

    // Room and player property values arrive as text.
    if (const auto number = net::ParseFloat(input); number.ok()) {
        const auto back = net::ParseFloat(net::FormatShortest(*number));
        if (!back.ok() || *back != *number) std::abort();
        (void)net::FormatGeneral(*number, 7);
        (void)net::FormatWholeGrouped(*number);
    }
    if (const auto integer = net::ParseInt32(input); integer.ok()) {
        const auto back = net::ParseInt32(std::to_string(*integer));
        if (!back.ok() || *back != *integer) std::abort();
    }
    (void)net::ParseBoolean(input);
    return 0;
}
