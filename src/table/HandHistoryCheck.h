#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace table {

// What a strict hand-history reader makes of a file in the PokerStars layout.
struct HandHistoryCheck {
    // The hands found (each begins with a header line).
    int hands = 0;
    // One text per fault, naming the hand and the line; empty when every hand is accepted.
    std::vector<std::string> problems;
};

// Reads a file of hands separated by blank lines, as a hand-history reader would: every line must
// be one the layout has, the sections in order, seat numbers within the table's seats, names
// those of the seated players, amounts and cards readable, and the betting possible (a call
// matches the bet, a check faces none, nobody puts in more than its chips, "and is all-in"
// exactly when the last chip goes in). The amounts must add up: what the seats put in less what
// was returned is the total pot, and the pot is what was collected plus the rake. The summary
// must agree with the hand. A writer shows only the cards it was shown: any seat's "Dealt to"
// line may be missing, and a hand at the showdown may be mucked ("mucks hand") instead of shown.
HandHistoryCheck CheckHandHistories(std::string_view text);

}  // namespace table
