/*
 * Checks the two shared holders: one turns card, move and avatar numbers into picture ids, the
 * other plays a sound through a separate source for each sound type. Numbers out of range give an
 * empty id or no sound. Both are created at the app's root and outlive a screen change, so the
 * last test loads two screens that each build them and checks that the first pair keeps its state.
 */
#include <string>
#include <vector>

#include "TableUiFixture.h"
#include "table_ui/AudioManager.h"
#include "table_ui/SpritesManager.h"

namespace {

using table_ui::AudioManager;
using table_ui::SoundType;
using table_ui::SpritesManager;

using SpritesAndAudioTest = table_ui_test::TableUiTest;

TEST_F(SpritesAndAudioTest, PictureIdsFollowTheSchemeAndOutOfRangeGivesNone) {
    SpritesManager& sprites = SpritesManager::Create(app.Root(), "SpritesManager");
    struct Case {
        std::string actual;
        const char* expected;
    };
    // Each range is tried at its end and one past it: cards stop at 51, move statuses at 8 and
    // avatars at 11, so 52, 9 and 12 give an empty id.
    const Case cases[] = {
        {sprites.GetCardSprite_BackSide(), "card/back"},  {sprites.GetCardSprite_FrontSide(0), "card/0"},
        {sprites.GetCardSprite_FrontSide(51), "card/51"}, {sprites.GetCardSprite_FrontSide(52), ""},
        {sprites.GetCardSprite_FrontSide(-1), ""},        {sprites.GetSprite_MoveStatus(1), "move/1"},
        {sprites.GetSprite_MoveStatus(8), "move/8"},      {sprites.GetSprite_MoveStatus(9), ""},
        {sprites.GetAvatarSprite(11), "avatar/11"},       {sprites.GetAvatarSprite(12), ""},
        {sprites.GetCurrentAvatarSprite(), "avatar/0"},   {sprites.coinTemplate.pictureId, "chip/coin"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
    EXPECT_EQ(sprites.AvatarCount(), 12);
    // The current avatar is asked for through this callback at the time of the call, so replacing
    // it changes the next result from avatar/0 to avatar/7 without rebuilding the holder.
    sprites.currentAvatarIndex = [] { return 7; };
    EXPECT_EQ(sprites.GetCurrentAvatarSprite(), "avatar/7");
    sprites.currentCardSkinIndex = 3;  // no such skin: nothing rather than a crash
    EXPECT_EQ(sprites.GetCardSprite_FrontSide(5), "");
}

TEST_F(SpritesAndAudioTest, SameSoundRestartsDifferentSoundsOverlapUnknownPlaysNothing) {
    table_ui_test::LogCapture log;
    AudioManager& audio = AudioManager::Create(app.Root(), "AudioManager");

    audio.PlaySound(SoundType::CHIPS_MOVE);
    loop.RunFor(0.1);
    // The second request comes 0.1 s after the first and goes to the same source, so its play
    // count rises to 2.
    audio.PlaySound(SoundType::CHIPS_MOVE);
    EXPECT_TRUE(audio.as_chips_move->IsPlaying());
    EXPECT_EQ(audio.as_chips_move->PlayCount(), 2);
    EXPECT_EQ(audio.as_chips_move->TakeRequests(), (std::vector<std::string>{"sound/chips_move", "sound/chips_move"}));
    EXPECT_EQ(log.Count("Sound Playing"), 2);

    // These two go to sources of their own, which is why the chips sound started above is still
    // playing afterwards.
    audio.PlaySound(SoundType::CARDS_DISTRIBUTE);
    audio.PlaySound(SoundType::CHIPS_WIN);
    EXPECT_TRUE(audio.as_cards_distribute->IsPlaying());
    EXPECT_TRUE(audio.as_chips_win->IsPlaying());
    EXPECT_TRUE(audio.as_chips_move->IsPlaying());
    EXPECT_EQ(audio.as_cards_distribute->PlayCount(), 1);
    EXPECT_EQ(audio.as_chips_win->TakeRequests(), (std::vector<std::string>{"sound/chips_win"}));

    // The casts make values that match no sound. The log count stays at 4, from two chips moves,
    // one distribute and one win, so neither value got as far as playing.
    audio.PlaySound(static_cast<SoundType>(5));
    audio.PlaySound(static_cast<SoundType>(-1));
    EXPECT_EQ(log.Count("Sound Playing"), 4);
    // Sources nobody asked for must stay at zero; this would show an unknown value falling through
    // to another sound.
    for (engine::SoundSource* source : {audio.as_cards_shuffle, audio.as_cards_openCC}) {
        EXPECT_EQ(source->PlayCount(), 0);
    }
    EXPECT_EQ(audio.as_cards_openCC->clipId, "sound/cards_open_cc");
    EXPECT_EQ(audio.as_cards_shuffle->clipId, "sound/cards_shuffle");
}

// Both screens build the holders; the first copies live on and the later ones remove themselves.
TEST_F(SpritesAndAudioTest, HoldersSurviveScreensAndLaterCopiesRemoveThemselves) {
    // Both screens use the same builder, so loading the second one tries to create each holder
    // again.
    auto build = [](engine::App& peer) {
        SpritesManager::Create(peer.Root(), "SpritesManager");
        AudioManager::Create(peer.Root(), "AudioManager");
        peer.CreateRoot("ScreenContent");
    };
    app.RegisterScreen("Home", build);
    app.RegisterScreen("GameScene", build);
    app.LoadScreenNow("Home");
    SpritesManager* sprites = SpritesManager::Of(app);
    AudioManager* audio = AudioManager::Of(app);
    ASSERT_NE(sprites, nullptr);
    ASSERT_NE(audio, nullptr);
    // The callback and the play below mark the first copies: a fresh holder would answer avatar/0
    // and have a play count of 0.
    sprites->currentAvatarIndex = [] { return 3; };
    audio->PlaySound(SoundType::CHIPS_WIN);

    app.LoadScreenNow("GameScene");
    // The step gives the later copies time to remove themselves before the holders are looked up.
    loop.Step();
    EXPECT_EQ(SpritesManager::Of(app), sprites);
    EXPECT_EQ(AudioManager::Of(app), audio);
    EXPECT_EQ(sprites->GetCurrentAvatarSprite(), "avatar/3");
    EXPECT_EQ(audio->as_chips_win->PlayCount(), 1);
    int copies = 0;
    // A removed node can still be in the child list, so destroyed ones are left out of the count.
    for (const auto& top : app.Root().Children()) copies += !top->Destroyed() && top->name == "AudioManager" ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

}  // namespace
