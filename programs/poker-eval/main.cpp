// poker-eval: reads "<game> <hole cards> | <board cards>" lines from standard input and prints
// each seat's best hand, one line per input line.
#include <iostream>

#include "cards/PokerEval.h"

int main() {
    return cards::RunPokerEval(std::cin, std::cout);
}
