#include "net/STATIC_STRINGS.h"

#include <cmath>

#include "net/NumberText.h"

namespace net {

std::string STATIC_STRINGS::GetFormattedValue(float value) {
    // A non-finite amount only comes from a fault elsewhere; show it as it is instead of
    // dividing it into a nonsense "InfinityT".
    if (!std::isfinite(value)) return "$" + FormatShortest(value);

    struct Tier {
        float threshold;
        float divisor;
        // A remainder up to this much is shown without decimals.
        float tolerance;
        const char* suffix;
    };
    // 1e12f is the float nearest to 10^12 (999999995904), which therefore counts as a trillion.
    static constexpr Tier kTiers[] = {
        {1e12f, 1e12f, 1e10f, "T"},
        {1e9f, 1e9f, 1e7f, "B"},
        {1e6f, 1e6f, 1e4f, "M"},
        {1e4f, 1e3f, 10.0f, "K"},
    };
    for (const Tier& tier : kTiers) {
        if (value >= tier.threshold) {
            const float remainder = std::fmod(value, tier.divisor);
            const float scaled = value / tier.divisor;
            const int decimals = remainder <= tier.tolerance ? 0 : 2;
            return "$" + FormatFixed(scaled, decimals) + tier.suffix;
        }
    }
    return "$" + FormatShortest(value);
}

}  // namespace net
