// A million random rivers of each game against the direct form: too long for every run under
// the sanitizers, so labelled "slow".
#include <gtest/gtest.h>

#include "RiverDifferential.h"

namespace cards {
namespace {

TEST(FoldBestCandidateSlow, AgreesWithTheDirectFormOnAMillionTexasRivers) {
    testing::ExpectRiverAgreesWithTheDirectForm(TEXAS_HOLE_CARDS, 1'000'000, 20261224);
}

TEST(FoldBestCandidateSlow, AgreesWithTheDirectFormOnAMillionOmahaRivers) {
    testing::ExpectRiverAgreesWithTheDirectForm(OMAHA_HOLE_CARDS, 1'000'000, 20261225);
}

}  // namespace
}  // namespace cards
