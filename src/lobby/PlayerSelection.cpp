/*
 * Stores the two cash-table options together and leaves the smallBlinds list untouched.
 */
#include "lobby/PlayerSelection.h"

namespace lobby {

void PlayerSelection::SetPlayerSelection_Normal(bool isAutoRebuy, bool isAutoTopOff) {
    selection_Normal.isAutoRebuy = isAutoRebuy;
    selection_Normal.isAutoTopOff = isAutoTopOff;
}

}  // namespace lobby
