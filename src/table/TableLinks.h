#pragma once

#include <string>

#include "account/ChallengeType.h"
#include "engine/Controller.h"

namespace table {

// What the table reports to and reads from the signed-in user's profile. The table calls these
// at the places where a user's payments, winnings and statistics change; the profile screen's
// controller implements them for real, and tests and simulations use MemoryProfile.
class ProfileLink : public engine::KeptController<ProfileLink> {
public:
    virtual std::string GetPlayerName() const = 0;
    virtual int GetAvatarIndex() const = 0;
    virtual float GetChips() const = 0;
    virtual void UpdateChips(float delta) = 0;

    virtual float highestBetPlayed() const = 0;
    virtual float biggestPotWon() const = 0;
    virtual int bestWinningHand() const = 0;
    virtual void UpdateStats_highestBetPlayed(float amount) = 0;
    virtual void UpdateStats_roundsPlayed() = 0;
    virtual void UpdateStats_roundsWon() = 0;
    virtual void UpdateStats_biggestPotWon(float amount) = 0;
    virtual void UpdateStats_bestWinningHand(int handType) = 0;
};

// The challenge kinds the table reports progress for are the user record's.
using ChallengeType = account::ChallengeType;

// Where the table reports challenge progress.
class ChallengeLink : public engine::KeptController<ChallengeLink> {
public:
    virtual void Update_Challenge(ChallengeType type, float amount) = 0;
};

// A profile kept in memory: headless peers, simulations and tests.
class MemoryProfile final : public ProfileLink {
public:
    std::string playerName = "Player";
    int avatarIndex = 0;
    float chips = 100000;
    float highestBet = 0;
    float biggestPot = 0;
    int bestHand = 0;
    int roundsPlayed = 0;
    int roundsWon = 0;

    std::string GetPlayerName() const override { return playerName; }
    int GetAvatarIndex() const override { return avatarIndex; }
    float GetChips() const override { return chips; }
    void UpdateChips(float delta) override { chips += delta; }
    float highestBetPlayed() const override { return highestBet; }
    float biggestPotWon() const override { return biggestPot; }
    int bestWinningHand() const override { return bestHand; }
    void UpdateStats_highestBetPlayed(float amount) override { highestBet = amount; }
    void UpdateStats_roundsPlayed() override { ++roundsPlayed; }
    void UpdateStats_roundsWon() override { ++roundsWon; }
    void UpdateStats_biggestPotWon(float amount) override { biggestPot = amount; }
    void UpdateStats_bestWinningHand(int handType) override { bestHand = handType; }
};

// Challenge progress kept in memory, per type.
class MemoryChallenges final : public ChallengeLink {
public:
    float progress[account::CHALLENGE_TYPE_COUNT] = {};
    void Update_Challenge(ChallengeType type, float amount) override { progress[static_cast<int>(type)] += amount; }
};

}  // namespace table
