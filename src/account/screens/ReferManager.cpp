/*
 * Lets a signed-in player redeem a friend's code, collect chips for friends who used their own
 * code, and share that code. BuildReferPanels creates the button and the hidden panels and hands
 * their pointers to the manager, and Start then decides what the button does and whether friends'
 * chips are waiting. Redeeming runs from the code check through a service lookup to
 * OnReferralSuccess or OnReferralFail, and the chips are added only when COLLECT is pressed. The
 * flags lookingUp_, rewardDue_ and collecting_ keep repeated presses from starting or paying the
 * same thing twice. Service callbacks check that the manager is still alive before touching it.
 */
#include "account/screens/ReferManager.h"

#include <algorithm>

#include "account/PlayerProfile.h"
#include "account/screens/Authentication.h"
#include "account/screens/ScreenParts.h"
#include "engine/App.h"
#include "engine/Log.h"

namespace account::screens {
namespace {

constexpr std::string_view LOG = "refer";

}  // namespace

void ReferManager::Open(engine::Node* panel) {
    if (panel == nullptr) return;
    // Shown again from the start, even while its last closing runs.
    panel->SetActive(false);
    panel->SetActive(true);
}

// A panel with a PanelEffect is closed through that effect, the same call its own close button
// makes; one without it is hidden at once. A null or already inactive panel is left alone, so no
// closing effect is started on something that is not shown.
void ReferManager::Close(engine::Node* panel) {
    if (panel == nullptr || !panel->ActiveSelf()) return;
    if (auto* effect = panel->GetBehaviour<ui::PanelEffect>()) {
        effect->onClick_PanelDisable();
    } else {
        panel->SetActive(false);
    }
}

void ReferManager::Notice(engine::Node* notice) { Open(notice); }

// A missing cloud or profile counts as a guest, so the code below the guest check can use the
// profile without testing it again.
void ReferManager::Start() {
    auto* cloud = CloudDatabase::Instance();
    auto* profile = PLAYER_PROFILE::Instance();
    const bool guest = cloud == nullptr || cloud->LogInType == LogInTypes::Guest || profile == nullptr;
    if (BtnRefer != nullptr) {
        // Clearing first leaves exactly one action on the button, whichever branch follows.
        BtnRefer->RemoveAllListeners();
        if (guest) {
            BtnRefer->AddListener([this] { onClick_Login(); });
        } else {
            BtnRefer->AddListener([this] { AddReferralListener(); });
        }
    }
    if (guest) return;
    const ReferData& refer = profile->userData.ReferDetail;
    if (TxtMyReferCode != nullptr) TxtMyReferCode->text = refer.MyReferralCode;
    if (refer.ReferredMe >= 1) {
        if (TxtReferradMe != nullptr) {
            TxtReferradMe->text = std::to_string(refer.ReferredMe) + " of your friend successfully used your referral code.";
        }
        if (TxtCollectCoins != nullptr) {
            // Widened before multiplying so that a large count cannot overflow int. With 3 friends
            // and a RewardAmount of 100 the label would read 300.
            TxtCollectCoins->text = std::to_string(static_cast<long long>(refer.ReferredMe) * RewardAmount);
        }
        Open(PanelFriendReferredME);
    }
}

void ReferManager::AddReferralListener() {
    // Each opening starts with an empty field, so a code typed earlier is not offered again.
    if (IF_FriendsReferCode != nullptr) IF_FriendsReferCode->SetText({});
    Open(PanelReferFriend);
}

void ReferManager::onClick_Login() { Open(PanelLogin); }

// Wired to the SIGN IN button of the login panel: a guest leaves the guest session through the
// same Logout that the settings screen uses.
void ReferManager::onClick_LogOut() { Logout(app()); }

void ReferManager::onClick_ReferFriend() {
    auto* profile = PLAYER_PROFILE::Instance();
    auto* cloud = CloudDatabase::Instance();
    // While a lookup is running, further presses are dropped, so one code cannot be sent twice.
    if (profile == nullptr || cloud == nullptr || IF_FriendsReferCode == nullptr || lookingUp_) return;
    const std::string code = IF_FriendsReferCode->Text();
    const ReferData& refer = profile->userData.ReferDetail;
    const auto& used = refer.List_UsedRefCodes;
    // These cases are refused without asking the service: nothing typed, the player's own code, or
    // one already in the used list. The comparison is exact, so a code that differs in case or has
    // an extra space still goes to the service.
    if (code.empty() || code == refer.MyReferralCode || std::find(used.begin(), used.end(), code) != used.end()) {
        Notice(InvalidRefCode);
        return;
    }
    if (PanelProcessing != nullptr) PanelProcessing->SetActive(true);
    // Set before the request goes out: if the callback ran inside the call, setting it afterwards
    // would leave it true and block every later attempt.
    lookingUp_ = true;
    // The weak pointer expires together with the manager's alive_, so an answer that arrives after
    // the manager is destroyed is dropped. The callback holds no `this` for the same reason.
    std::weak_ptr<int> alive = alive_;
    cloud->ReadReferralId(code, [alive, code](ReferralOutcome outcome) {
        if (alive.expired()) return;
        auto* self = ReferManager::Instance();
        if (self == nullptr) return;
        self->lookingUp_ = false;
        // Every outcome other than REDEEMED ends in the same invalid code notice.
        if (outcome == ReferralOutcome::REDEEMED) {
            self->OnReferralSuccess(code);
        } else {
            self->OnReferralFail();
        }
    });
}

void ReferManager::OnReferralSuccess(const std::string& code) {
    if (auto* profile = PLAYER_PROFILE::Instance()) profile->AddReferalCodeInMyList(code);
    // Only marks the reward as owed. The chips are added by onClick_CollectRFOCoins, once the
    // player presses COLLECT on the panel opened below.
    rewardDue_ = true;
    if (PanelProcessing != nullptr) PanelProcessing->SetActive(false);
    Close(PanelReferFriend);
    Open(PanelCollect);
}

void ReferManager::OnReferralFail() {
    // The notice sorts at 80 and the waiting cover at 70, so the strip is drawn above the cover
    // even before that is hidden.
    Notice(InvalidRefCode);
    if (PanelProcessing != nullptr) PanelProcessing->SetActive(false);
}

void ReferManager::onClick_CollectRFOCoins() {
    if (rewardDue_) {
        // Cleared before paying, so a second press while the panel is closing finds nothing due
        // and only asks for the close again.
        rewardDue_ = false;
        if (auto* profile = PLAYER_PROFILE::Instance()) profile->UpdateChips(static_cast<float>(RewardAmount));
    }
    Close(PanelCollect);
}

void ReferManager::onClick_CollectRFMCoins() {
    auto* cloud = CloudDatabase::Instance();
    if (cloud == nullptr || collecting_) return;
    collecting_ = true;
    // The count is taken from the service in one step, so a friend who redeems meanwhile is
    // paid for at the next collection, never twice and never lost.
    std::weak_ptr<int> alive = alive_;
    cloud->CollectReferredMe([alive](engine::Result<int> paid) {
        if (alive.expired()) return;
        auto* self = ReferManager::Instance();
        if (self == nullptr) return;
        self->collecting_ = false;
        // On failure the panel stays open and collecting_ is already false, so the player can
        // press COLLECT again.
        if (!paid.ok()) {
            engine::Log::Warning(LOG, "the friends' chips were not collected: " + paid.error());
            return;
        }
        Close(self->PanelFriendReferredME);
    });
}

void ReferManager::OnClick_ShareRefCode() {
    // The code is read from the label that Start fills. For a guest it stays empty, and there is
    // nothing to share.
    if (TxtMyReferCode == nullptr || TxtMyReferCode->text.empty()) return;
    const std::string text = ReferralShareText(TxtMyReferCode->text);
    if (!options_.copyToClipboard) {
        engine::Log::Info(LOG, "no clipboard to share the code with");
        return;
    }
    const bool copied = options_.copyToClipboard(text);
    // One strip serves both results, so its text is rewritten on each press. The lookup relies on
    // the child being named "Text", as the notice builder names it.
    if (auto* label = CopiedNotice != nullptr ? CopiedNotice->FindAs<engine::Label>("Text") : nullptr) {
        label->text = std::string(copied ? COPIED_TEXT : COPY_FAILED_TEXT);
    }
    Notice(CopiedNotice);
}

// ---- The panels ----

namespace {

// A popup of the Effect2 style: a dimmed background, the content and a close button.
engine::Node& Popup(engine::Node& parent, const std::string& name, engine::Vec2 size, int order,
                       engine::Node*& content, engine::Button*& close) {
    // The node is returned hidden, and `content` and `close` are set to the new panel's parts.
    // Callers put their own pieces under `content` at order + 3, above the panel picture at order
    // + 1.
    auto& panel = parent.Create(name);
    panel.size = SCREEN_SIZE;
    // The dimming is a picture of its own: a tint on the panel would fade its contents too.
    auto& background = panel.Create<engine::Picture>("PanelBackground");
    background.pictureId = "ui/dim";
    background.size = SCREEN_SIZE;
    // Starts fully transparent; the picture is handed to the PanelEffect below along with the
    // content and the close button.
    background.color = {0, 0, 0, 0};
    background.sortingOrder = order;
    auto& blocker = panel.Create<engine::Button>("Blocker");
    blocker.size = SCREEN_SIZE;
    blocker.sortingOrder = order;
    auto& sub = panel.Create<engine::Picture>("SubPanel");
    sub.pictureId = "ui/panel";
    sub.size = size;
    sub.sortingOrder = order + 1;
    auto& button = panel.Create<engine::Button>("BtnClose");
    button.pictureId = "ui/button_close";
    button.size = {100, 100};
    // Set 40 units in from the corner of the content on both axes. For the 860 by 560 login panel
    // that gives {390, 240}.
    button.anchoredPosition = {size.x / 2 - 40, size.y / 2 - 40};
    button.sortingOrder = order + 3;
    content = &sub;
    close = &button;
    auto& effect = panel.AddBehaviour<ui::PanelEffect>(ui::EnumEffect::Effect2, &background, &sub, &button);
    ui::PanelEffect* e = &effect;
    button.AddListener([e] { e->onClick_PanelDisable(); });
    panel.SetActive(false);
    return panel;
}

// Builds a message strip that stays hidden until the manager's own Notice shows it.
engine::Picture& Notice(engine::Node& parent, const std::string& name, const std::string& text, int order) {
    auto& notice = parent.Create<engine::Picture>(name);
    notice.pictureId = "ui/message_strip";
    notice.size = {700, 120};
    notice.anchoredPosition = {0, -300};
    notice.sortingOrder = order;
    MakeText(notice, "Text", text, {0, 0}, {660, 100}, 40, order + 1);
    notice.AddBehaviour<ui::SinglePanelEffect>();
    notice.SetActive(false);
    return notice;
}

}  // namespace

ReferManager& BuildReferPanels(engine::Node& parent, ReferOptions options) {
    auto& root = parent.Create("ReferManager");
    root.size = SCREEN_SIZE;
    auto& refer = root.AddBehaviour<ReferManager>(std::move(options));
    ReferManager* r = &refer;
    // Built without an action, because only Start knows whether the player is a guest and which
    // listener the button needs.
    refer.BtnRefer = &MakeButton(root, "BtnRefer", "REFER A FRIEND", {0, -820}, {420, 90}, {}, 20);

    engine::Node* content = nullptr;
    engine::Button* close = nullptr;
    refer.PanelLogin = &Popup(root, "PanelLogin", {860, 560}, 50, content, close);
    MakeText(*content, "Text", "Sign in with an account to refer your friends.", {0, 90}, {760, 200}, 40, 53);
    MakeButton(*content, "BtnLogout", "SIGN IN", {0, -150}, {420, 100}, [r] { r->onClick_LogOut(); }, 53);

    refer.PanelReferFriend = &Popup(root, "PanelReferFriend", {900, 900}, 50, content, close);
    MakeText(*content, "Heading", "REFER A FRIEND", {0, 360}, {800, 80}, 48, 53).bold = true;
    MakeText(*content, "Caption", "YOUR CODE", {0, 250}, {600, 60}, 34, 53);
    refer.TxtMyReferCode = &MakeText(*content, "TxtMyReferCode", "", {0, 170}, {600, 80}, 52, 53);
    MakeButton(*content, "BtnShare", "SHARE", {0, 60}, {360, 90}, [r] { r->OnClick_ShareRefCode(); }, 53);
    refer.IF_FriendsReferCode = &MakeInput(*content, "IF_FriendsReferCode", "FRIEND'S CODE", {0, -100}, 53);
    // Replaces the limit of 128 that MakeInput sets.
    refer.IF_FriendsReferCode->characterLimit = 32;
    MakeButton(*content, "BtnReferFriend", "REDEEM", {0, -250}, {420, 100}, [r] { r->onClick_ReferFriend(); }, 53);

    refer.PanelCollect = &Popup(root, "PanelCollect", {800, 560}, 60, content, close);
    MakeText(*content, "Text", "Your friend's code worked!", {0, 130}, {700, 80}, 42, 63);
    // Written once here from RewardAmount, so changing that member later does not alter this text.
    MakeText(*content, "TxtReward", std::to_string(refer.RewardAmount) + " chips", {0, 30}, {700, 80}, 48, 63).bold = true;
    MakeButton(*content, "BtnCollect", "COLLECT", {0, -150}, {420, 100}, [r] { r->onClick_CollectRFOCoins(); }, 63);

    refer.PanelFriendReferredME = &Popup(root, "PanelFriendReferredME", {860, 600}, 60, content, close);
    refer.TxtReferradMe = &MakeText(*content, "TxtReferradMe", "", {0, 150}, {760, 160}, 40, 63);
    refer.TxtCollectCoins = &MakeText(*content, "TxtCollectCoins", "", {0, 10}, {700, 80}, 52, 63);
    refer.TxtCollectCoins->bold = true;
    MakeButton(*content, "BtnCollect", "COLLECT", {0, -170}, {420, 100}, [r] { r->onClick_CollectRFMCoins(); }, 63);

    refer.InvalidRefCode = &Notice(root, "InvalidRefCode", "Invalid Referral Code", 80);
    refer.CopiedNotice = &Notice(root, "CopiedNotice", std::string(ReferManager::COPIED_TEXT), 80);
    // The orders are layered: 50 for the login and redeem panels, 60 for the collecting ones, 70
    // for this cover and 80 for notices. A new panel has to fit into this order to appear above or
    // below the right ones.
    auto& processing = MakeCover(root, "PanelProcessing", {600, 240}, 70);
    // MakeCover names its inner picture "Panel" and sorts it at 71, hence 72 for the text. The
    // result of Find is used unchecked, so the two names must stay the same.
    MakeText(*processing.Find("Panel"), "Text", "Please wait...", {0, 0}, {560, 120}, 40, 72);
    processing.SetActive(false);
    refer.PanelProcessing = &processing;
    return refer;
}

}  // namespace account::screens
