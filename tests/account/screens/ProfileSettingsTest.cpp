// The profile and settings screens on the main menu, driven by their buttons.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "account/screens/AccountScreens.h"
#include "account/screens/ProfileView.h"
#include "account/screens/SettingsView.h"

namespace {

using account::screens::AvatarCard;
using account::screens::ProfileView;
using account::screens::SettingsView;
using engine::Vec2;

// Holds the root that both screens are built under. Building a view does not open it, so a test
// still has to call Open or OpenView. The helpers wrap their calls in an AppScope, as the tests do
// around their own direct calls.
class ProfileAndSettings : public screentest::AccountScreenTest {
protected:
    engine::Node* home = nullptr;
    void SetUp() override {
        // Comes first, because the app and the cloud used below belong to the base fixture.
        AccountScreenTest::SetUp();
        engine::AppScope scope(app);
        // The tests start as a guest; the log-out test looks for this name again and the main menu
        // test relies on the account being a guest's.
        ASSERT_TRUE(cloud->SignInGuestNow("Guest4321").ok());
        home = &app.CreateRoot("Home");
    }
    ProfileView& Profile() {
        engine::AppScope scope(app);
        return account::screens::BuildProfileView(*home);
    }
    SettingsView& Settings() {
        engine::AppScope scope(app);
        return account::screens::BuildSettingsView(*home);
    }
    void Open(ProfileView& view) {
        engine::AppScope scope(app);
        view.Open();
    }
};

TEST_F(ProfileAndSettings, TheStatisticsTabShowsTheFiveTextsAndNamesTheBestHand) {
    {
        engine::AppScope scope(app);
        auto& stats = profile->userData.stats;
        stats.roundsPlayed = 42;
        stats.roundsWon = 7;
        stats.highestBetPlayed = 15500;
        stats.biggestPotWon = 2000000;
    }
    ProfileView& view = Profile();
    struct Case {
        int hand;
        const char* shown;
    };
    // 11 names no hand: the text keeps what the value before it showed.
    const Case cases[] = {{0, "-"}, {1, "High card"}, {2, "One pair"}, {7, "Full house"}, {9, "Straight flush"},
                          {10, "Royal flush"}, {11, "Royal flush"}, {-1, "Royal flush"}};
    // The cases share one view and must run in this order: 11 and -1 expect the text that 10 left
    // behind, so the rows cannot be moved or run alone.
    for (const Case& c : cases) {
        {
            engine::AppScope scope(app);
            profile->userData.stats.bestWinningHand = c.hand;
        }
        // The statistics are written to the texts on opening, so the view is opened again after
        // each change to the record.
        Open(view);
        EXPECT_EQ(Text("Home/ProfileView/Panel/panel_GameStats/text_stats2"), c.shown) << c.hand;
    }
    EXPECT_EQ(Text("Home/ProfileView/Panel/panel_GameStats/text_stats0"), "42");
    EXPECT_EQ(Text("Home/ProfileView/Panel/panel_GameStats/text_stats1"), "7");
    // 15500 shows as thousands with two decimals, while the even 2000000 below shows as millions
    // with none.
    EXPECT_EQ(Text("Home/ProfileView/Panel/panel_GameStats/text_stats3"), "$15.50K");
    EXPECT_EQ(Text("Home/ProfileView/Panel/panel_GameStats/text_stats4"), "$2M");
}

TEST_F(ProfileAndSettings, TheProfileScalesOpenAndShutAndEachShowingStartsOnTheStatistics) {
    ProfileView& view = Profile();
    engine::Node* root = app.Find("Home/ProfileView");
    Open(view);
    // Longer than the opening takes, so the scale can be compared with its exact end value.
    Run(0.35);
    EXPECT_EQ(root->scale, (Vec2{1, 1}));
    Press("Home/ProfileView/Panel/BtnCustomization");
    EXPECT_TRUE(Shown("Home/ProfileView/Panel/panel_Customization"));
    EXPECT_FALSE(Shown("Home/ProfileView/Panel/panel_GameStats"));
    Press("Home/ProfileView/Panel/BtnClose");
    Run(0.35);
    EXPECT_EQ(root->scale, (Vec2{0, 0}));
    // A shut profile is scaled to nothing but stays active, unlike the settings view, which is
    // switched off after its slide.
    EXPECT_TRUE(root->ActiveSelf());
    Open(view);
    // Checked without running any time: the tab is reset by Open itself, not at the end of the
    // animation.
    EXPECT_TRUE(Shown("Home/ProfileView/Panel/panel_GameStats"));
    EXPECT_FALSE(Shown("Home/ProfileView/Panel/panel_Customization"));
}

TEST_F(ProfileAndSettings, EquippingAnAvatarSavesItKeepsItOnTheDeviceAndMarksThatCardOnly) {
    ProfileView& view = Profile();
    int refreshed = 0;
    view.onAvatarChanged = [&refreshed] { ++refreshed; };
    Open(view);
    Press("Home/ProfileView/Panel/BtnCustomization");
    Press("Home/ProfileView/Panel/panel_Customization/avatarCards/AvatarCard3/BtnEquip");
    engine::AppScope scope(app);
    EXPECT_EQ(profile->userData.avatarIndex, 3);
    // The fallback of -1 tells a missing key apart from a stored 0, which is a real avatar.
    EXPECT_EQ(app.GetPrefs().GetInt("AVATAR_INDEX", -1), 3);
    // "PD" holds the whole record as JSON text, so finding the member there proves that the record
    // was saved and not just the separate avatar key.
    EXPECT_NE(app.GetPrefs().GetString("PD").find("\"avatarIndex\":3"), std::string::npos);
    EXPECT_EQ(app.FindAs<engine::Picture>("Home/ProfileView/Panel/image_Avatar")->pictureId, "avatar/3");
    EXPECT_EQ(refreshed, 1);
    // Walks all the cards, since equipping one also has to clear the mark on the card worn before.
    for (std::size_t i = 0; i < view.avatarCards.size(); ++i) {
        EXPECT_EQ(view.avatarCards[i]->IsEquipped(), i == 3) << i;
    }
    // The record's avatar is what EquipActiveAvatar marks.
    profile->userData.avatarIndex = 5;
    view.EquipActiveAvatar();
    // The record was changed directly, so the mark moves from card 3 to card 5 only through the
    // call above.
    EXPECT_TRUE(view.avatarCards[5]->IsEquipped());
    EXPECT_FALSE(view.avatarCards[3]->IsEquipped());
    // A record naming an avatar with no card changes nothing.
    profile->userData.avatarIndex = 99;
    view.EquipActiveAvatar();
    EXPECT_TRUE(view.avatarCards[5]->IsEquipped());
}

TEST_F(ProfileAndSettings, ASwitchPressedTwiceReturnsToItsSettingAndItsMarker) {
    {
        engine::AppScope scope(app);
        // The two settings start out opposite, so a view that ignored the stored values would show
        // one of them wrongly.
        settings->Set_Vibration(false);
        settings->Set_Sound(true);
    }
    SettingsView& view = Settings();
    {
        engine::AppScope scope(app);
        view.OpenView();
    }
    Run(0.4);
    engine::Node* knob = app.Find("Home/SettingsView/Toggle1/BtnToggle/image_toggleHandle");
    engine::Node* soundKnob = app.Find("Home/SettingsView/Toggle0/BtnToggle/image_toggleHandle");
    // The knob is compared with the positions of the marker nodes and not with numbers, so the
    // test holds if the layout moves them.
    const Vec2 off = app.Find("Home/SettingsView/Toggle1/BtnToggle/transform_Status_OFF")->anchoredPosition;
    const Vec2 on = app.Find("Home/SettingsView/Toggle1/BtnToggle/transform_Status_ON")->anchoredPosition;
    // Shown as stored.
    EXPECT_EQ(knob->anchoredPosition, off);
    EXPECT_EQ(soundKnob->anchoredPosition, on);
    EXPECT_EQ(soundKnob->color, (engine::Color{0, 1, 0, 1}));

    Press("Home/SettingsView/Toggle1/BtnToggle");
    Run(0.3);
    EXPECT_TRUE(settings->settings.isVibration);
    EXPECT_EQ(app.GetPrefs().GetInt("SETTINGS_VIBRATION", -1), 1);
    EXPECT_EQ(knob->anchoredPosition, on);
    EXPECT_EQ(knob->color, (engine::Color{0, 1, 0, 1}));
    EXPECT_EQ(knob->scale, (Vec2{1, 1}));
    // The second press lands during the squash of the first.
    Press("Home/SettingsView/Toggle1/BtnToggle");
    // Three presses from on give off, on, off. The waits of 0.05 s are too short for the knob to
    // settle, so the later presses interrupt a running animation, and the end state must still
    // follow the number of presses.
    Run(0.05);
    Press("Home/SettingsView/Toggle1/BtnToggle");
    Run(0.05);
    Press("Home/SettingsView/Toggle1/BtnToggle");
    Run(0.3);
    EXPECT_FALSE(settings->settings.isVibration);
    EXPECT_EQ(app.GetPrefs().GetInt("SETTINGS_VIBRATION", -1), 0);
    EXPECT_EQ(knob->anchoredPosition, off);
    EXPECT_EQ(knob->color, (engine::Color{1, 0, 0, 1}));
    // An interrupted squash must not leave its half-way scale behind as the new resting size.
    EXPECT_EQ(knob->scale, (Vec2{1, 1}));
}

TEST_F(ProfileAndSettings, TheSettingsAndTheHandRankChartSlideInAndOut) {
    SettingsView& view = Settings();
    engine::Node* root = app.Find("Home/SettingsView");
    engine::Node* chart = app.Find("Home/SettingsView/handRanks");
    {
        engine::AppScope scope(app);
        view.OpenView();
    }
    Run(0.35);
    EXPECT_EQ(root->anchoredPosition.x, 0);
    Press("Home/SettingsView/BtnHandRanks");
    Run(0.35);
    EXPECT_EQ(chart->anchoredPosition.x, 0);
    EXPECT_EQ(Text("Home/SettingsView/handRanks/Rank0"), "Royal flush");
    Press("Home/SettingsView/handRanks/BtnClose");
    Run(0.35);
    // A shut chart rests at 800 and is switched off; the settings view below does the same at 500.
    EXPECT_EQ(chart->anchoredPosition.x, 800);
    EXPECT_FALSE(chart->ActiveSelf());
    // The language buttons only show and hide.
    Press("Home/SettingsView/BtnLanguage");
    EXPECT_TRUE(Shown("Home/SettingsView/Language0"));
    EXPECT_TRUE(Shown("Home/SettingsView/Language1"));
    // This press must leave the list as it is. If it hid the list, the next press on BtnLanguage
    // would show it again and the check after it would fail.
    Press("Home/SettingsView/Language0");
    Press("Home/SettingsView/BtnLanguage");
    EXPECT_FALSE(Shown("Home/SettingsView/Language0"));
    Press("Home/SettingsView/BtnClose");
    Run(0.25);
    // After 0.25 s the slide is still running, so the node has to be active; switching it off at
    // the press would hide the movement. The further 0.1 s carries it past the end.
    EXPECT_TRUE(root->ActiveSelf());
    Run(0.1);
    EXPECT_EQ(root->anchoredPosition.x, 500);
    EXPECT_FALSE(root->ActiveSelf());
}

TEST_F(ProfileAndSettings, LoggingOutAsAGuestKeepsTheGuestRecordForTheNextGuestSignIn) {
    {
        engine::AppScope scope(app);
        // Planted so that the test can tell what logging out removes: the login type goes, while
        // the email and the record stay.
        app.GetPrefs().SetInt("LoginType", 0);
        app.GetPrefs().SetString("email", "old@example.com");
    }
    // Taken before logging out and later compared as a whole text, so any rewrite of the record
    // with other content would show.
    const std::string record = app.GetPrefs().GetString("PD");
    // Logging out leads to this screen, so it has to be registered before the button is pressed.
    account::screens::RegisterSignInScreen(app, options);
    SettingsView& view = Settings();
    {
        engine::AppScope scope(app);
        view.OpenView();
    }
    Run(0.35);
    Press("Home/SettingsView/BtnLogout");
    Run(0.3);
    EXPECT_EQ(app.CurrentScreen(), "SignIn");
    EXPECT_FALSE(app.GetPrefs().HasKey("LoginType"));
    EXPECT_EQ(app.GetPrefs().GetString("PD"), record);
    EXPECT_EQ(app.GetPrefs().GetString("email"), "old@example.com");
    Press("SignIn/SignInForm/BtnGuest");
    // Long enough for the guest sign-in and the change of screen to finish.
    Run(3.5);
    ASSERT_EQ(app.CurrentScreen(), "Home");
    engine::AppScope scope(app);
    // The same name as in SetUp shows that the kept record was taken up again and no new guest was
    // made.
    EXPECT_EQ(profile->userData.playerName, "Guest4321");
}

TEST_F(ProfileAndSettings, TheMainMenusAccountButtonsOpenTheProfileTheSettingsAndTheReferralPanel) {
    {
        engine::AppScope scope(app);
        profile->SetAvatarIndex(4);
        // A change in memory only: a save would carry it to "PD".
        profile->userData.stats.roundsPlayed = 99;
    }
    // Taken after the avatar was set but without the 99 rounds. If adding the panels saved
    // anything, the 99 would enter the text and the comparison below would fail.
    const std::string saved = app.GetPrefs().GetString("PD");
    account::screens::AddAccountPanels(*home);
    Run(0.1);
    // Showing the worn avatar saves nothing.
    EXPECT_EQ(app.GetPrefs().GetString("PD"), saved);
    // The panels were added without handing back a view, so it is looked up on its node; the
    // ASSERT guards the uses that follow.
    auto* view = app.Find("Home/ProfileView")->GetBehaviour<ProfileView>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->avatarCards[4]->IsEquipped());
    EXPECT_FALSE(view->avatarCards[0]->IsEquipped());
    Press("Home/BtnProfile");
    Run(0.4);
    EXPECT_EQ(app.Find("Home/ProfileView")->scale, (Vec2{1, 1}));
    EXPECT_EQ(app.FindAs<engine::Picture>("Home/ProfileView/Panel/image_Avatar")->pictureId, "avatar/4");
    Press("Home/ProfileView/Panel/BtnClose");
    // Pressed while the profile is still closing, so the two animations overlap and the settings
    // must still arrive at 0.
    Press("Home/BtnSettings");
    Run(0.4);
    EXPECT_EQ(app.Find("Home/SettingsView")->anchoredPosition.x, 0);
    Press("Home/SettingsView/BtnClose");
    Run(0.4);
    // A guest's refer button asks for an account.
    Press("Home/ReferManager/BtnRefer");
    Run(0.6);
    EXPECT_TRUE(Shown("Home/ReferManager/PanelLogin"));
}

TEST_F(ProfileAndSettings, TheDeploymentsSettingsComeFromTheEnvironmentAndGoogleNeedsARealClientId) {
    using account::screens::DesktopAccountSettings;
    EXPECT_FALSE(DesktopAccountSettings{}.HasGoogleClient());
    // Without a client id the factory stays empty, which is how the options say that there is no
    // Google sign-in.
    EXPECT_FALSE(account::screens::DesktopSignInOptions(DesktopAccountSettings{}).makeGoogleSignIn);
    setenv("POKER_GOOGLE_CLIENT_ID", "42-abc.apps.googleusercontent.com", 1);
    setenv("POKER_STORE_PAGE", "https://store.example/p", 1);
    // Called without an argument, it takes its settings from the environment as it stands at this
    // moment.
    const auto desktop = account::screens::DesktopSignInOptions();
    // Removed at once, so that later tests in this process do not see the values. The checks below
    // still find them, because the options keep their own copies.
    unsetenv("POKER_GOOGLE_CLIENT_ID");
    unsetenv("POKER_STORE_PAGE");
    EXPECT_EQ(desktop.webClientId, "42-abc.apps.googleusercontent.com");
    EXPECT_EQ(desktop.UpdatePath, "https://store.example/p");
    EXPECT_TRUE(desktop.makeGoogleSignIn);
    // This test sets no variable for the token endpoint, so the built-in address is expected.
    EXPECT_EQ(DesktopAccountSettings::FromEnvironment().googleTokenEndpoint, "https://oauth2.googleapis.com/token");
}

}  // namespace
