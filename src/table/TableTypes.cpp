/*
 * Gives a move's name as text; a number outside the enumeration matches no case, falls past the
 * switch and reads "NONE", the same as a real MoveType::NONE.
 */
#include "table/TableTypes.h"

namespace table {

std::string_view MoveTypeName(MoveType type) {
    switch (type) {
        case MoveType::NONE: return "NONE";
        case MoveType::SMALL_BLIND: return "SMALL_BLIND";
        case MoveType::BIG_BLIND: return "BIG_BLIND";
        case MoveType::FOLD: return "FOLD";
        case MoveType::CHECK: return "CHECK";
        case MoveType::CALL: return "CALL";
        case MoveType::BET: return "BET";
        case MoveType::RAISE: return "RAISE";
        case MoveType::ALLIN: return "ALLIN";
    }
    return "NONE";
}

}  // namespace table
