// The referral panels of the main menu with two accounts on the accounts service in memory:
// a code's owner and a friend who redeems it.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "account/screens/ReferManager.h"

namespace {

using account::screens::ReferManager;

// The last account made is the one signed in, so after SetUp the profile holds the friend's
// record. The owner is known only through ownerId and ownerCode until a test signs in as the owner
// again.
class Referral : public screentest::AccountScreenTest {
protected:
    std::vector<std::string> clipboard;
    bool clipboardWorks = true;
    std::string ownerId, ownerCode;

    void SetUp() override {
        AccountScreenTest::SetUp();
        // The tests build "Home" by hand in Panels(), so a sign-in must not load a menu as well.
        cloud->loadMainMenuOnSignIn = false;
        ownerId = NewAccount("owner@example.com", "Olive");
        // Read before the friend is made, because the next NewAccount replaces the record in
        // profile.
        ownerCode = profile->userData.ReferDetail.MyReferralCode;
        ASSERT_EQ(ownerCode.size(), 8u);
        NewAccount("friend@example.com", "Fred");
    }
    // Signs a new e-mail account up and creates its record, as the sign-up does.
    std::string NewAccount(const std::string& email, const std::string& name) {
        engine::AppScope scope(app);
        std::string id;
        accounts.SignUp(email, "password1", name, [&id](platform::AccountsResult<platform::AccountUser> user) {
            id = user.value().userId;
        });
        Run(0.1);
        cloud->PlayerID = id;
        cloud->LogInType = account::LogInTypes::Email;
        account::User fresh(app.Calendar().NowLocal());
        fresh.playerName = name;
        // The create call below takes no arguments, so the player id, the login type and the
        // record all have to be set before it.
        profile->SetNewRecord(fresh);
        cloud->CreateEmailUserInDatabase();
        Run(0.1);
        // EXPECT, not ASSERT, since a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_EQ(profile->State(), account::RecordState::INSTALLED);
        return id;
    }
    void SignInAgain(const std::string& email, const std::string& id) {
        engine::AppScope scope(app);
        accounts.SignIn(email, "password1", [](auto) {});
        Run(0.1);
        cloud->PlayerID = id;
        cloud->ReadUserInDatabase(id);
        Run(0.1);
    }
    ReferManager& Panels() {
        engine::AppScope scope(app);
        // Widgets are found by path, so an earlier "Home" has to be destroyed before this runs
        // again, as the redeem test does.
        auto& home = app.CreateRoot("Home");
        account::screens::ReferOptions refer;
        refer.copyToClipboard = [this](const std::string& text) {
            // The text is recorded even when clipboardWorks is false, so a refused copy still adds
            // an entry.
            clipboard.push_back(text);
            return clipboardWorks;
        };
        auto& manager = account::screens::BuildReferPanels(home, refer);
        Run(0.1);
        return manager;
    }
    int Lookups() const {
        int count = 0;
        // rfind with position 0 matches only at the start of the request. The request list keeps
        // growing through a test, so callers compare a count from before with one from after.
        for (const std::string& request : accounts.Requests()) count += request.rfind("read ReferralCodes/", 0) == 0;
        return count;
    }
    void Redeem(const std::string& code) {
        Press("Home/ReferManager/BtnRefer");
        Run(0.6);
        Type("Home/ReferManager/PanelReferFriend/SubPanel/IF_FriendsReferCode", code);
        Press("Home/ReferManager/PanelReferFriend/SubPanel/BtnReferFriend");
        Run(0.2);
    }
    float Chips() {
        engine::AppScope scope(app);
        return profile->GetChips();
    }
};

TEST_F(Referral, AGuestsReferButtonOpensTheLoginPanelWhoseButtonLogsOut) {
    {
        engine::AppScope scope(app);
        ASSERT_TRUE(cloud->SignInGuestNow("Guest1234").ok());
        app.GetPrefs().SetInt("LoginType", 0);
    }
    // The base SetUp registers only "Home"; the logout below needs a "SignIn" screen to go to.
    account::screens::RegisterSignInScreen(app, options);
    Panels();
    Press("Home/ReferManager/BtnRefer");
    Run(0.6);
    EXPECT_TRUE(Shown("Home/ReferManager/PanelLogin"));
    EXPECT_FALSE(Shown("Home/ReferManager/PanelReferFriend"));
    Press("Home/ReferManager/PanelLogin/SubPanel/BtnLogout");
    Run(0.2);
    EXPECT_EQ(app.CurrentScreen(), "SignIn");
    EXPECT_FALSE(app.GetPrefs().HasKey("LoginType"));
}

TEST_F(Referral, AnEmptyOwnOrUsedCodeIsRefusedWithoutALookupAndALowerCaseCodeIsLookedUpAndRefused) {
    {
        engine::AppScope scope(app);
        profile->userData.ReferDetail.List_UsedRefCodes = {"USED0001"};
    }
    // The friend is signed in, so this is the friend's code, not ownerCode.
    const std::string own = profile->userData.ReferDetail.MyReferralCode;
    std::string lower = ownerCode;
    // std::tolower is undefined for negative values, hence the cast through unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        std::string code;
        int lookups;
    };
    // Refusals made by the panel itself cost 0 lookups. The owner's code in lower case costs 1 and
    // finds nothing, so codes are matched with their case. "bad/path" is stopped before any read.
    const Case cases[] = {{"", 0}, {own, 0}, {"USED0001", 0}, {lower, 1}, {"NOSUCH99", 1}, {"bad/path", 0}};
    Panels();
    for (const Case& c : cases) {
        const int before = Lookups();
        Redeem(c.code);
        EXPECT_TRUE(Shown("Home/ReferManager/InvalidRefCode")) << c.code;
        EXPECT_FALSE(Shown("Home/ReferManager/PanelProcessing")) << c.code;
        EXPECT_FALSE(Shown("Home/ReferManager/PanelCollect")) << c.code;
        EXPECT_EQ(Lookups() - before, c.lookups) << c.code;
        // The notice has to be gone before the next case, or that case's Shown check would pass on
        // this one.
        Run(1.2);
        EXPECT_FALSE(Shown("Home/ReferManager/InvalidRefCode")) << "the notice closes by itself";
    }
    EXPECT_EQ(Chips(), 100000);
}

TEST_F(Referral, AFriendRedeemsOnceAndTheOwnerCollectsForThatFriend) {
    Panels();
    Redeem(ownerCode);
    EXPECT_FALSE(Shown("Home/ReferManager/PanelProcessing"));
    Run(0.7);
    EXPECT_FALSE(Shown("Home/ReferManager/PanelReferFriend"));
    ASSERT_TRUE(Shown("Home/ReferManager/PanelCollect"));
    // Pressed twice while the panel closes: paid once.
    Press("Home/ReferManager/PanelCollect/SubPanel/BtnCollect");
    Press("Home/ReferManager/PanelCollect/SubPanel/BtnCollect");
    Run(0.7);
    EXPECT_FALSE(Shown("Home/ReferManager/PanelCollect"));
    // 100000 + 1000; a second payment would make it 102000.
    EXPECT_EQ(Chips(), 101000);
    EXPECT_EQ(profile->userData.ReferDetail.List_UsedRefCodes, std::vector<std::string>{ownerCode});
    // The friend's redemption wrote to the owner's stored record while the friend was the one
    // signed in.
    EXPECT_EQ(accounts.Node({"users", ownerId, "ReferDetail", "ReferredMe"}), 1);
    // The second try is refused before any lookup.
    const int before = Lookups();
    Redeem(ownerCode);
    EXPECT_TRUE(Shown("Home/ReferManager/InvalidRefCode"));
    EXPECT_EQ(Lookups(), before);

    // The owner's next main menu.
    app.Find("Home")->Destroy();
    Run(0.1);
    SignInAgain("owner@example.com", ownerId);
    Panels();
    ASSERT_TRUE(Shown("Home/ReferManager/PanelFriendReferredME"));
    EXPECT_EQ(Text("Home/ReferManager/PanelFriendReferredME/SubPanel/TxtReferradMe"),
              "1 of your friend successfully used your referral code.");
    EXPECT_EQ(Text("Home/ReferManager/PanelFriendReferredME/SubPanel/TxtCollectCoins"), "1000");
    Press("Home/ReferManager/PanelFriendReferredME/SubPanel/BtnCollect");
    Press("Home/ReferManager/PanelFriendReferredME/SubPanel/BtnCollect");
    Run(0.8);
    EXPECT_FALSE(Shown("Home/ReferManager/PanelFriendReferredME"));
    // The owner also began with 100000, so two presses again paid a single 1000.
    EXPECT_EQ(Chips(), 101000);
    EXPECT_EQ(profile->userData.ReferDetail.ReferredMe, 0);
    // The count is back to 0 in the store too, not just in the copy held by profile.
    EXPECT_EQ(accounts.Node({"users", ownerId, "ReferDetail", "ReferredMe"}), 0);
}

TEST_F(Referral, SharingCopiesTheShareTextAndSaysSo) {
    Panels();
    Press("Home/ReferManager/BtnRefer");
    Run(0.6);
    const std::string code = profile->userData.ReferDetail.MyReferralCode;
    EXPECT_EQ(Text("Home/ReferManager/PanelReferFriend/SubPanel/TxtMyReferCode"), code);
    Press("Home/ReferManager/PanelReferFriend/SubPanel/BtnShare");
    // No frame runs between the press and these checks: the copy and the notice happen within the
    // click.
    EXPECT_EQ(clipboard, std::vector<std::string>{account::ReferralShareText(code)});
    EXPECT_NE(clipboard.front().find(code), std::string::npos);
    EXPECT_TRUE(Shown("Home/ReferManager/CopiedNotice"));
    EXPECT_EQ(Text("Home/ReferManager/CopiedNotice/Text"), "Copied");

    // A clipboard that refuses the text is not reported as done.
    clipboardWorks = false;
    // Lets the first notice close, so that the one checked below comes from the second press.
    Run(3);
    Press("Home/ReferManager/PanelReferFriend/SubPanel/BtnShare");
    EXPECT_TRUE(Shown("Home/ReferManager/CopiedNotice"));
    EXPECT_EQ(Text("Home/ReferManager/CopiedNotice/Text"), "Could Not Copy");
}

}  // namespace
