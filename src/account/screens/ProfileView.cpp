/*
 * Builds the profile panel and runs it: a statistics tab and a grid of avatar cards, with the worn
 * avatar shown large above them. BuildProfileView creates the nodes hidden and hands their
 * pointers to the view; Open then fills them from PLAYER_PROFILE and scales the panel in. A card's
 * click writes the new index to the profile first, and the view then redraws from the profile, so
 * the record stays the one source of the worn avatar. A card's position in avatarCards has to
 * equal its avatarIndex.
 */
#include "account/screens/ProfileView.h"

#include "account/PlayerProfile.h"
#include "account/screens/ScreenParts.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "net/STATIC_STRINGS.h"
#include "table_ui/SpritesManager.h"

namespace account::screens {
namespace {

constexpr std::string_view LOG = "profile";

// With no sprites manager the picture id is derived from the index alone, so the panel can be
// built either way.
std::string AvatarPicture(engine::App& app, int index) {
    if (auto* sprites = table_ui::SpritesManager::Of(app)) return sprites->GetAvatarSprite(index);
    return table_ui::SpritesManager::AvatarId(index);
}

int AvatarCount(engine::App& app) {
    if (auto* sprites = table_ui::SpritesManager::Of(app)) return sprites->AvatarCount();
    return table_ui::SpritesManager::AVATAR_COUNT;
}

// IsEquipped compares a button's picture with this result, so the two states need different ids.
std::string EquipPicture(engine::App& app, bool equipped) {
    if (auto* sprites = table_ui::SpritesManager::Of(app)) {
        return equipped ? sprites->sprite_AvatarView_Equipped : sprites->sprite_AvatarView_Equip;
    }
    return equipped ? "avatar_view/equipped" : "avatar_view/equip";
}

}  // namespace

// The stored number is the table index: 0 gives "-", 1 "High card", 10 "Royal flush". Outside 0 to
// 10 the result is empty, which SetGameStats takes as "keep the old text".
std::string HandTypeName(int bestWinningHand) {
    static constexpr const char* NAMES[] = {"-",        "High card", "One pair",       "Two pair",
                                            "Three of a kind", "Straight", "Flush", "Full house",
                                            "Four of a kind",  "Straight flush", "Royal flush"};
    if (bestWinningHand < 0 || bestWinningHand > 10) return {};
    return NAMES[bestWinningHand];
}

// ---- ProfileView ----

void ProfileView::OnEnable() { OnClick_GameStats(); }

// Rereads the record on each opening. Closing leaves the node active, so the statistics tab is
// chosen here explicitly instead of relying on OnEnable.
void ProfileView::Open() {
    node().SetActive(true);
    SetGameStats();
    SetAvatar();
    ShowWornAvatar();
    OnClick_GameStats();
    // Drops a closing animation that is still running; otherwise two tweens would pull the scale
    // towards 0 and 1 at once.
    app().GetTweens().Kill(node());
    app().GetTweens().Scale(node(), 1.0f, OPEN_SECONDS);
}

// Shrinks the panel to nothing without deactivating it.
void ProfileView::OnClick_CloseProfileView() {
    app().GetTweens().Kill(node());
    app().GetTweens().Scale(node(), 0.0f, OPEN_SECONDS);
}

void ProfileView::OnClick_GameStats() {
    if (panel_GameStats != nullptr) panel_GameStats->SetActive(true);
    if (panel_Customization != nullptr) panel_Customization->SetActive(false);
}

void ProfileView::OnClick_Customization() {
    if (panel_GameStats != nullptr) panel_GameStats->SetActive(false);
    if (panel_Customization != nullptr) panel_Customization->SetActive(true);
}

void ProfileView::SetGameStats() {
    auto* profile = PLAYER_PROFILE::Instance();
    // Checking the first text stands for all five, because BuildProfileView fills them in one
    // loop.
    if (profile == nullptr || text_stats[0] == nullptr) return;
    const Stats& stats = profile->userData.stats;
    text_stats[0]->text = std::to_string(stats.roundsPlayed);
    text_stats[1]->text = std::to_string(stats.roundsWon);
    // A value that names no hand leaves the text as it was.
    if (const std::string name = HandTypeName(stats.bestWinningHand); !name.empty()) text_stats[2]->text = name;
    text_stats[3]->text = net::STATIC_STRINGS::GetFormattedValue(stats.highestBetPlayed);
    text_stats[4]->text = net::STATIC_STRINGS::GetFormattedValue(stats.biggestPotWon);
}

void ProfileView::SetAvatar() {
    auto* profile = PLAYER_PROFILE::Instance();
    if (profile == nullptr || image_Avatar == nullptr) return;
    image_Avatar->pictureId = AvatarPicture(app(), profile->GetAvatarIndex());
}

// Goes through the card's own click, so the index is written to the profile again and
// onAvatarChanged fires. With 12 cards, indexes 0 to 11 pass and 12 is logged and ignored.
void ProfileView::EquipActiveAvatar() {
    auto* profile = PLAYER_PROFILE::Instance();
    if (profile == nullptr) return;
    const int index = profile->GetAvatarIndex();
    if (index < 0 || index >= static_cast<int>(avatarCards.size())) {
        engine::Log::Warning(LOG, "the record's avatar " + std::to_string(index) + " has no card");
        return;
    }
    avatarCards[static_cast<std::size_t>(index)]->OnClick_EquipAvatar();
}

void ProfileView::ShowWornAvatar() {
    auto* profile = PLAYER_PROFILE::Instance();
    // Without a profile, -1 matches no card built here, so all of them show as not equipped.
    const int worn = profile != nullptr ? profile->GetAvatarIndex() : -1;
    for (AvatarCard* card : avatarCards) card->ShowEquipped(card->avatarIndex == worn);
}

// ---- AvatarCard ----

void AvatarCard::Awake() {
    // The card's place among its siblings is the avatar it stands for.
    if (engine::Node* parent = node().Parent()) {
        // Finds its own node by address. Another child placed before the cards would shift this
        // number away from the one BuildProfileView assigns.
        const auto& siblings = parent->Children();
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == &node()) avatarIndex = static_cast<int>(i);
        }
    }
}

// Relies on creation order: the avatar picture is child 0 and the button child 1. A child of
// another type gives null, which the callers check.
engine::Button* AvatarCard::Button() const { return dynamic_cast<engine::Button*>(node().Child(1)); }

// The button's picture is itself the state; no separate flag is kept.
bool AvatarCard::IsEquipped() const {
    const engine::Button* button = Button();
    return button != nullptr && button->pictureId == EquipPicture(app(), true);
}

void AvatarCard::UnEquip() { ShowEquipped(false); }

void AvatarCard::ShowEquipped(bool equipped) {
    if (engine::Button* button = Button()) button->pictureId = EquipPicture(app(), equipped);
}

// The order matters: all cards are cleared, the index is stored, and only then does SetAvatar read
// it back for the large picture. This card is marked last, since the clearing included it.
void AvatarCard::OnClick_EquipAvatar() {
    auto* view = ProfileView::Instance();
    if (view != nullptr) {
        for (AvatarCard* card : view->avatarCards) card->UnEquip();
    }
    // Saves the record and keeps the choice on the device ("AVATAR_INDEX") for this record.
    if (auto* profile = PLAYER_PROFILE::Instance()) profile->SetAvatarIndex(avatarIndex);
    if (view != nullptr) {
        view->SetAvatar();
        if (view->onAvatarChanged) view->onAvatarChanged();
    }
    ShowEquipped(true);
}

// ---- The screen ----

ProfileView& BuildProfileView(engine::Node& parent) {
    engine::App& app = parent.app();
    auto& root = parent.Create<engine::Picture>("ProfileView");
    root.pictureId = "ui/dim";
    root.color = {0, 0, 0, 0.85f};
    root.size = SCREEN_SIZE;
    root.sortingOrder = 30;
    auto& view = root.AddBehaviour<ProfileView>();
    ProfileView* v = &view;
    // Has no listener; it covers the full screen behind the panel, which sorts one step above it.
    auto& blocker = root.Create<engine::Button>("Blocker");
    blocker.size = SCREEN_SIZE;
    blocker.sortingOrder = 30;

    auto& panel = root.Create<engine::Picture>("Panel");
    panel.pictureId = "ui/panel";
    panel.size = {980, 1500};
    panel.sortingOrder = 31;
    MakeText(panel, "Heading", "PROFILE", {0, 680}, {800, 90}, 56, 33).bold = true;
    MakeButton(panel, "BtnClose", "X", {420, 680}, {110, 110}, [v] { v->OnClick_CloseProfileView(); }, 33);
    auto& avatar = panel.Create<engine::Picture>("image_Avatar");
    avatar.size = {260, 260};
    avatar.anchoredPosition = {0, 470};
    avatar.sortingOrder = 33;
    view.image_Avatar = &avatar;
    auto* profile = PLAYER_PROFILE::Instance();
    if (profile != nullptr) {
        MakeText(panel, "text_Name", profile->GetName(), {0, 300}, {800, 70}, 44, 33);
    }
    MakeButton(panel, "BtnGameStats", "STATISTICS", {-230, 190}, {420, 100}, [v] { v->OnClick_GameStats(); }, 33);
    MakeButton(panel, "BtnCustomization", "AVATARS", {230, 190}, {420, 100}, [v] { v->OnClick_Customization(); }, 33);

    auto& stats = panel.Create("panel_GameStats");
    stats.size = {900, 900};
    stats.anchoredPosition = {0, -270};
    view.panel_GameStats = &stats;
    // The order has to match the text_stats indexes that SetGameStats writes.
    static constexpr const char* CAPTIONS[] = {"ROUNDS PLAYED", "ROUNDS WON", "BEST WINNING HAND", "HIGHEST BET",
                                               "BIGGEST POT WON"};
    for (int i = 0; i < 5; ++i) {
        const float y = 320 - static_cast<float>(i) * 150;
        auto& caption = MakeText(stats, "Caption" + std::to_string(i), CAPTIONS[i], {-200, y}, {440, 80}, 36, 34);
        caption.align = engine::TextAlign::LEFT;
        auto& value = MakeText(stats, "text_stats" + std::to_string(i), "", {230, y}, {400, 80}, 40, 34);
        value.align = engine::TextAlign::RIGHT;
        value.bold = true;
        view.text_stats[static_cast<std::size_t>(i)] = &value;
    }

    auto& custom = panel.Create("panel_Customization");
    custom.size = {900, 900};
    custom.anchoredPosition = {0, -270};
    custom.SetActive(false);
    view.panel_Customization = &custom;
    auto& cards = custom.Create("avatarCards");
    const int count = AvatarCount(app);
    for (int i = 0; i < count; ++i) {
        auto& card = cards.Create<engine::Picture>("AvatarCard" + std::to_string(i));
        card.size = {200, 250};
        // Four cards to a row: card 5 is column 1, row 1, so x = -330 + 220 = -110 and y = 300 -
        // 290 = 10.
        card.anchoredPosition = {-330 + static_cast<float>(i % 4) * 220, 300 - static_cast<float>(i / 4) * 290};
        card.sortingOrder = 34;
        auto& picture = card.Create<engine::Picture>("image_Avatar");
        picture.pictureId = AvatarPicture(app, i);
        picture.size = {170, 170};
        picture.anchoredPosition = {0, 30};
        picture.sortingOrder = 35;
        auto& button = card.Create<engine::Button>("BtnEquip");
        // Every card starts unequipped; ShowWornAvatar marks the worn one when the panel opens.
        button.pictureId = EquipPicture(app, false);
        button.size = {180, 60};
        button.anchoredPosition = {0, -95};
        button.sortingOrder = 35;
        auto& behaviour = card.AddBehaviour<AvatarCard>();
        behaviour.avatarIndex = i;
        AvatarCard* c = &behaviour;
        button.AddListener([c] { c->OnClick_EquipAvatar(); });
        // Pushed in index order, because EquipActiveAvatar uses the avatar index as the position
        // in this list.
        view.avatarCards.push_back(&behaviour);
    }

    // Starting from zero scale lets the first Open grow the panel from nothing.
    root.scale = {0, 0};
    root.SetActive(false);
    return view;
}

}  // namespace account::screens
