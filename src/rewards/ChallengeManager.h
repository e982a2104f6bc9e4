#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/Challenges.h"
#include "engine/Scene.h"
#include "table/TableLinks.h"
#include "ui/View.h"

namespace rewards {

using account::ChallengeType;

// Count challenges hold whole numbers; the others amounts of chips.
bool IsCountChallenge(ChallengeType type);

// The challenge of `type` in a stored list, or that challenge's default when the list is too
// short to hold it (a record from an older or damaged save); nothing for a type beyond the five.
std::optional<account::ChallengeItem> ChallengeOf(const account::Challenges& challenges, ChallengeType type);

// The text an amount challenge's progress is kept in: the plain decimal of a double, as short as
// reads back to the same value ("2500", "10000001", "12.5"). Sums of chip amounts stay exact in
// it far beyond the 7 significant digits of the balance's text, so small additions to a large
// progress are never lost; the older exponent form ("1.25E+07") is still read.
std::string FormatProgressAmount(double amount);
std::optional<double> ParseProgressAmount(const std::string& text);
std::optional<long long> ParseWholeNumber(const std::string& text);

// The five long-running challenges: the table's progress reports, kept in the signed-in
// player's record and saved with every report, and the claims of their rewards. It holds no
// challenge state of its own.
class ChallengeManager final : public table::ChallengeLink {
public:
    static ChallengeManager* Instance();

    void Update_Challenge(ChallengeType type, float amount) override;

    // Whether the challenge's progress reaches its target.
    bool IsClaimable(ChallengeType type) const;
    // Pays the challenge's reward into the balance, raises its target and reward by a quarter
    // and saves the record. False (and nothing changes) when the goal is not reached or the
    // balance does not read.
    bool Claim(ChallengeType type);
};

// One card of the challenges panel.
class ChallengeCard final : public engine::Behaviour {
public:
    ChallengeType challengeType = ChallengeType::c0_Count_Rounds;
    engine::Label* text_challengeInfo = nullptr;
    engine::Label* text_challengeStatus = nullptr;
    engine::Label* text_challengeReward = nullptr;
    engine::Button* button_ClaimReward = nullptr;
    engine::ParticleEffect* ps_chipsFlying = nullptr;
    // Refreshes the main menu's balance texts after a claim.
    std::function<void()> onChipsChanged;

    void OnClick_Claim();
    void UpdateChallengeData();
    void UpdateChallengeInfo();

    void OnEnable() override { UpdateChallengeData(); }
};

// The challenges panel of the main menu: one card per challenge.
class ChallengesView final : public ui::View {
public:
    static constexpr std::string_view NAME = "ChallengesView";
    std::vector<ChallengeCard*> cards;

    void Open();
    void OnEnable() override { ActivatePanelEffect(); }
};

// The goal text of a challenge ("Play 100 rounds!").
std::string ChallengeInfoText(ChallengeType type, const account::ChallengeItem& item);

// Builds the challenges panel under `parent`, hidden. The cards are
// "ChallengesView/Content/Card<type>", each with its "button_ClaimReward"; the close button is
// "ChallengesView/Content/Close".
ChallengesView& BuildChallengesView(engine::Node& parent);

}  // namespace rewards
