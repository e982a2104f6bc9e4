/*
 * Carries the table's requests to the screen parts by three routes: a static Instance() for
 * sounds, sprites, controls and messages, a search below the seat's node for its status label, and
 * two stored pointers for the showdown. Any route can yield null, so the result is tested before
 * use. Calls that return nothing then do nothing, while the three getters fall back to the
 * TableView base version. Parts found by lookup are not kept between calls.
 */
#include "table_ui/TableScreenView.h"

#include "table/Player.h"
#include "table_ui/AudioManager.h"
#include "table_ui/MessageDisplay.h"
#include "table_ui/Panel_PlayerControls.h"
#include "table_ui/PlayerStatusLabel.h"
#include "table_ui/SpritesManager.h"
#include "table_ui/WinningEffect.h"
#include "table_ui/WinningHandDisplay.h"

namespace table_ui {
namespace {

Panel_PlayerControls* Controls() { return Panel_PlayerControls::Instance(); }

// Null covers two cases, no control panel and a panel whose passive part is not set, so callers
// need a single test.
PlayerControls_Passive* Passive() {
    auto* controls = Controls();
    return controls ? controls->playerControls_Passive : nullptr;
}

}  // namespace

void TableScreenView::PlaySound(table::SoundType soundType) {
    if (auto* audio = AudioManager::Instance()) audio->PlaySound(soundType);
}

// ---- Seats ----

PlayerStatusLabel* TableScreenView::LabelOf(const table::Player& seat) {
    // The search goes by node name, so the seat must be built with exactly this one; a node
    // without the behaviour also gives null.
    engine::Node* label = seat.node().Find("StatusLabel");
    return label ? label->GetBehaviour<PlayerStatusLabel>() : nullptr;
}

void TableScreenView::ShowPlayerStatusLabel(const table::Player& seat, table::MoveType moveType,
                                            float amountInCurrentRound) {
    // An all-in is paid as a bet; the seat shows what it did.
    const table::MoveType shown = moveType == table::MoveType::BET && seat.isAllIn ? table::MoveType::ALLIN : moveType;
    // A BET from a seat with isAllIn set reaches the label as ALLIN; other move types pass
    // unchanged, even when that flag is set.
    if (auto* label = LabelOf(seat)) label->ShowPlayerStatusLabel(shown, amountInCurrentRound);
}

void TableScreenView::CollectToMainPotAnimationEffect(const table::Player& seat, float duration, float betAmount) {
    if (auto* label = LabelOf(seat)) label->CollectToMainPotAnimationEffect(duration, betAmount);
}

void TableScreenView::ActivatePlayerStatusLabel(const table::Player& seat) {
    if (auto* label = LabelOf(seat)) label->node().SetActive(true);
}

std::string TableScreenView::GetAvatarSprite(int avatarIndex) const {
    auto* sprites = SpritesManager::Instance();
    return sprites ? sprites->GetAvatarSprite(avatarIndex) : TableView::GetAvatarSprite(avatarIndex);
}

// Tests the same instance as GetAvatarSprite, so the count and the sprites switch to the base
// version together.
int TableScreenView::AvatarCount() const {
    auto* sprites = SpritesManager::Instance();
    return sprites ? sprites->AvatarCount() : TableView::AvatarCount();
}

// ---- The local player's controls ----

void TableScreenView::ShowPlayerControls_Active() {
    if (auto* controls = Controls()) controls->ShowPlayerControls_Active();
}

void TableScreenView::HidePlayerControls_Active() {
    if (auto* controls = Controls()) controls->HidePlayerControls_Active();
}

void TableScreenView::ShowPlayerControls_Passive() {
    if (auto* controls = Controls()) controls->ShowPlayerControls_Passive();
}

void TableScreenView::HidePlayerControls_Passive() {
    if (auto* controls = Controls()) controls->HidePlayerControls_Passive();
}

void TableScreenView::SetControls() {
    if (auto* controls = Controls()) controls->SetControls();
}

void TableScreenView::CheckPassiveControls() {
    if (auto* passive = Passive()) passive->CheckPassiveControls();
}

void TableScreenView::ResetPassiveControls() {
    if (auto* passive = Passive()) passive->ResetPassiveControls();
}

// Copies the current choice without clearing it; clearing is left to ResetPassiveControls.
table::AutoMoveType TableScreenView::GetAutoMoveType() const {
    const auto* passive = Passive();
    return passive ? passive->autoMoveType : TableView::GetAutoMoveType();
}

void TableScreenView::ReturnCards() {
    if (auto* controls = Controls()) controls->ReturnCards();
}

// ---- Messages and the showdown ----

void TableScreenView::ShowMessageDialog(const std::string& message, float hideAfterSeconds) {
    if (auto* display = MessageDisplay::Instance()) display->ShowMessageDialog(message, hideAfterSeconds);
}

void TableScreenView::HideMessageDialog() {
    if (auto* display = MessageDisplay::Instance()) display->HideMessageDialog();
}

// The pointer is not owned here, so the display must live as long as these calls can come.
void TableScreenView::ShowWinningHand(const std::string& handName) {
    if (winningHandDisplay) winningHandDisplay->Show(handName);
}

void TableScreenView::HideWinningHand() {
    if (winningHandDisplay) winningHandDisplay->Hide();
}

// The effect copies the node's world position once, at the start, and does not follow a seat that
// moves later.
void TableScreenView::PlayWinningEffect(const table::Player& winner) {
    if (winningEffect) winningEffect->Play(winner.node());
}

// Returns at once; the sparkles and the turning end when the 0.4 second fade-out completes.
void TableScreenView::StopWinningEffect() {
    if (winningEffect) winningEffect->Stop();
}

}  // namespace table_ui
