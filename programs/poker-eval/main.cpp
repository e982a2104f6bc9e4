// poker-eval: reads "<game> <hole cards> | <board cards>" lines from standard input and prints
// each seat's best hand, one line per input line.
#include <iostream>

#include "cards/PokerEval.h"

int main() {
    // Standard input and output through the streams' own buffers, and reading does not flush
    // the output: RunPokerEval writes in blocks and flushes whenever it would wait for input.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    return cards::RunPokerEval(std::cin, std::cout);
}
