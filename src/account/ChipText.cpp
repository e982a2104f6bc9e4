#include "account/ChipText.h"

#include "net/NumberText.h"

namespace account {

std::string FormatChipText(float chips) {
    constexpr int kSignificantDigits = 7;
    return net::FormatGeneral(chips, kSignificantDigits);
}

engine::Result<float> ParseChipText(std::string_view text) {
    return net::ParseFloat(text);
}

}  // namespace account
