#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace cards {

// One line of the poker-eval tool: "<game> <hole cards> | <board cards>", for example
// "texas 2d 7c | 9h 9c Kd Ks 4h". The game is "texas" (two hole cards) or "omaha" (four); 0, 3,
// 4 or 5 board cards choose the street. The seat is evaluated freshly on that street and the
// result is "<HandType name> <weights, comma separated> <the five cards in stored order>", for
// example "TWOPAIR 13,9,7 7c 9h 9c Kd Ks", or "NONE - -" before the flop. A line that cannot be
// read gives an error that says why.
engine::Result<std::string> EvaluateHandLine(std::string_view line);

// Runs the tool: one output line per input line, "error: <reason>" for a line that cannot be
// read. Returns the exit status: 0, or 1 when any line could not be read.
int RunPokerEval(std::istream& in, std::ostream& out);

}  // namespace cards
