#pragma once

#include <array>
#include <string_view>

#include "cards/HandType.h"
#include "engine/Scene.h"
#include "table_ui/TablePopup.h"

namespace table_ui {

// One row of the hand-ranking chart: a hand type and five cards that make it, as card texts.
struct HandRankExample {
    cards::HandType handType;
    std::string_view cards;
};

// The ten hand types, strongest first, each with an example.
inline constexpr std::array<HandRankExample, 10> HAND_RANK_EXAMPLES{{
    {cards::HandType::ROYALFLUSH, "As Ks Qs Js Ts"},
    {cards::HandType::STRAIGHTFLUSH, "9h 8h 7h 6h 5h"},
    {cards::HandType::FOUROFAKIND, "Kc Kd Kh Ks 3d"},
    {cards::HandType::FULLHOUSE, "Qs Qh Qd 7c 7s"},
    {cards::HandType::FLUSH, "Ad Jd 8d 6d 2d"},
    {cards::HandType::STRAIGHT, "Tc 9d 8s 7h 6c"},
    {cards::HandType::THREEOFKIND, "8s 8h 8c Kd 4s"},
    {cards::HandType::TWOPAIR, "Jh Jc 5d 5s Ac"},
    {cards::HandType::ONEPAIR, "Ts Td Ah 9c 4d"},
    {cards::HandType::HIGHCARD, "Ac Qd 9s 6h 3c"},
}};

// The hand-ranking chart (UIManager's Handranks): a table popup listing HAND_RANK_EXAMPLES, row
// k named "Row<k>" with the label "Name" (the type's profile text) and the card pictures
// "Card0" to "Card4" in the skin's faces. Hidden until its root is shown.
TablePopup CreateHandRanksChart(engine::Node& parent);

}  // namespace table_ui
