#pragma once

#include <functional>
#include <memory>
#include <string>

#include "account/CloudDatabase.h"
#include "engine/Controller.h"
#include "engine/Scene.h"
#include "ui/PanelEffect.h"

namespace account::screens {

// What the referral panels need of the device.
struct ReferOptions {
    // Stands in for the share sheet: puts the text on the clipboard, true when it is there.
    // Empty only logs.
    std::function<bool(const std::string& text)> copyToClipboard;
};

// The referral panels of the main menu: redeeming a friend's code, collecting for friends who
// used the player's own, and sharing it. Guests are shown the login panel instead.
class ReferManager final : public engine::Controller<ReferManager> {
public:
    static constexpr std::string_view COPIED_TEXT = "Copied";
    static constexpr std::string_view COPY_FAILED_TEXT = "Could Not Copy";

    explicit ReferManager(ReferOptions options) : options_(std::move(options)) {}

    int RewardAmount = REFERRAL_REWARD_AMOUNT;
    engine::Button* BtnRefer = nullptr;
    engine::Node* PanelLogin = nullptr;
    engine::Node* PanelReferFriend = nullptr;
    engine::TextInput* IF_FriendsReferCode = nullptr;
    engine::Label* TxtMyReferCode = nullptr;
    engine::Node* PanelCollect = nullptr;
    engine::Node* PanelFriendReferredME = nullptr;
    engine::Label* TxtReferradMe = nullptr;
    engine::Label* TxtCollectCoins = nullptr;
    engine::Node* InvalidRefCode = nullptr;
    engine::Node* PanelProcessing = nullptr;
    // The share sheet's stand-in says the text is on the clipboard.
    engine::Node* CopiedNotice = nullptr;

    void onClick_ReferFriend();
    void onClick_CollectRFOCoins();
    void onClick_CollectRFMCoins();
    void onClick_Login();
    void onClick_LogOut();
    void OnClick_ShareRefCode();
    void OnReferralSuccess(const std::string& code);
    void OnReferralFail();

    void Start() override;

private:
    void AddReferralListener();
    static void Open(engine::Node* panel);
    static void Close(engine::Node* panel);
    static void Notice(engine::Node* notice);

    ReferOptions options_;
    // A redemption paid once, and one owner's collection at a time, however often the buttons
    // are pressed while their panels close.
    bool rewardDue_ = false;
    bool collecting_ = false;
    bool lookingUp_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Builds the refer button ("ReferManager/BtnRefer") and the panels under `parent`.
ReferManager& BuildReferPanels(engine::Node& parent, ReferOptions options);

}  // namespace account::screens
