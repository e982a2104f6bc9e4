// The sign-in screen driven as a player would: buttons pressed and inputs typed by name, the
// panels and their texts read back, against the accounts service kept in memory.
#include <gtest/gtest.h>

#include <thread>

#include "FakeGoogleServer.h"
#include "ScreenTestSupport.h"
#include "account/screens/GoogleManager.h"
#include "account/screens/ScreenParts.h"

namespace {

using account::screens::Authentication;
using platform::AccountsErrorKind;

// Helpers that fill in the forms by node name. SignUpWith and SignInWith end with 0.2 seconds of
// frames, enough for the service's answer to reach the screen but less than the waits before the
// next screen opens, so a test can still look at the panels in between.
class SignInScreen : public screentest::AccountScreenTest {
protected:
    void SignUpWith(const std::string& email, const std::string& name, const std::string& password,
                    const std::string& confirmation) {
        // Starts from the sign-in form, so a test that signs up repeatedly has to go back to that
        // form first.
        Press("SignIn/SignInForm/BtnShowSignUp");
        Type("SignIn/SignUpForm/IF_SignUp_Email", email);
        Type("SignIn/SignUpForm/IF_SignUp_Name", name);
        Type("SignIn/SignUpForm/IF_SignUp_Password", password);
        Type("SignIn/SignUpForm/IF_SignUp_cPassword", confirmation);
        Press("SignIn/SignUpForm/BtnSignUp");
        Run(0.2);
    }
    void SignInWith(const std::string& email, const std::string& password) {
        Type("SignIn/SignInForm/IF_Signin_Email", email);
        Type("SignIn/SignInForm/IF_Signin_Password", password);
        Press("SignIn/SignInForm/BtnSignIn");
        Run(0.2);
    }
    // A new account made through the service, then forgotten as a restart of the app would.
    void ExistingAccount(const std::string& email, const std::string& password) {
        engine::AppScope scope(app);
        // This makes an account with the service but does not write a player record through
        // CloudDatabase; tests that need a record put one in the tree themselves.
        accounts.SignUp(email, password, "Someone", [](auto) {});
        Run(0.1);
        // Without the sign-out, the next start would find a kept sign-in.
        accounts.SignOut([](auto) {});
        Run(0.1);
    }
};

TEST_F(SignInScreen, WithoutAStoredLoginTypeTheCoverDropsAndTheFormsWait) {
    OpenSignIn();
    EXPECT_FALSE(Shown("SignIn/PanelLoading"));
    EXPECT_TRUE(Shown("SignIn/SignInForm"));
    EXPECT_TRUE(LogHas("Detail :::: auth ::: the id token changed"));
    EXPECT_TRUE(LogHas("Check"));
    // Logged even though no login type is stored: the start got past the version check. The next
    // test expects this line to be absent when the versions differ.
    EXPECT_TRUE(LogHas("Auto Logging...."));
    EXPECT_EQ(app.CurrentScreen(), "SignIn");
    // No Google client in this deployment: its button is greyed out and takes no press.
    EXPECT_FALSE(Press("SignIn/SignInForm/BtnGoogle"));
}

TEST_F(SignInScreen, APublishedVersionOtherThanExactlyOnePointOneShowsTheUpdatePanel) {
    // The version is compared as text, not as a number: "1.10" would equal 1.1 as a number, and
    // "1.1 " differs only by its trailing space. An empty version is refused as well.
    for (const char* version : {"1.10", "1.1 ", "1.0", ""}) {
        accounts.Tree()["gamesettings"]["GameVersion"] = version;
        // Each pass starts the screen again, so lines and addresses left from the pass before
        // would spoil the checks.
        log->Clear();
        opened.clear();
        OpenSignIn();
        EXPECT_TRUE(Shown("SignIn/PanelUpdateGame")) << '"' << version << '"';
        // The cover stays up along with the update panel, and the automatic sign-in is not
        // reached.
        EXPECT_TRUE(Shown("SignIn/PanelLoading")) << version;
        EXPECT_TRUE(LogHas("Check1")) << version;
        EXPECT_FALSE(LogHas("Auto Logging....")) << version;
        Press("SignIn/PanelUpdateGame/Panel/BtnUpdate");
        EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/poker"}) << version;
    }
}

TEST_F(SignInScreen, SignUpChecksTheConfirmationFirstThenTheNicknameInCharactersThenAsksTheService) {
    ExistingAccount("taken@example.com", "password1");
    struct Case {
        const char* email;
        const char* name;
        const char* password;
        const char* confirmation;
        const char* message;
    };
    // The rows follow the order of the checks. "Abcd" has four characters and matching passwords,
    // so the rows that use it get past both checks on the form, and their messages come from the
    // service's answers.
    const Case cases[] = {
        // Both wrong: only the first check speaks.
        {"a@example.com", "abc", "password1", "password2", "Password And Confirm Password Is Not Same"},
        {"a@example.com", "abc", "password1", "password1", "Nick Name Is Too Short"},
        // Three characters a player sees, in four bytes.
        {"a@example.com", "Zo\xC3\xAB", "password1", "password1", "Nick Name Is Too Short"},
        {"", "Abcd", "password1", "password1", "Enter Email Address"},
        {"taken@example.com", "Abcd", "password1", "password1", "Email Already In Use"},
        {"a@example.com", "Abcd", "short", "short", "Password Is Too Weak Or Empty"},
        {"not-an-address", "Abcd", "password1", "password1", "Invalid Email"},
    };
    OpenSignIn();
    for (const Case& c : cases) {
        SignUpWith(c.email, c.name, c.password, c.confirmation);
        EXPECT_EQ(ErrorMessage(), c.message) << c.name << " " << c.email;
        EXPECT_FALSE(Shown("SignIn/PanelProcessing")) << c.message;
        EXPECT_FALSE(Shown("SignIn/PanelLoading")) << c.message;
        // Closing the error and going back returns to the sign-in form, where the next SignUpWith
        // begins.
        Press("SignIn/PanelError/Panel/BtnClose");
        Press("SignIn/SignUpForm/BtnBack");
    }
    EXPECT_EQ(app.CurrentScreen(), "SignIn");
}

TEST_F(SignInScreen, AFourCharacterNicknameMakesTheAccountSignsItInAndOpensHome) {
    OpenSignIn();
    // Four characters in five bytes, the shortest name that passes. A hex escape in C++ takes
    // every hex digit after it, so a letter from a to f could not follow \xAB directly in this
    // literal.
    SignUpWith("new@example.com", "Zo\xC3\xAB!", "s3cret-pass", "s3cret-pass");
    EXPECT_EQ(ErrorMessage(), "");
    // Only 0.2 seconds have passed since the press, so the account exists but the sign-in has not
    // yet led to "Home".
    EXPECT_TRUE(Shown("SignIn/PanelLoading"));
    // One second to the sign-in, two more to "Home".
    Run(3.5);
    ASSERT_EQ(app.CurrentScreen(), "Home");
    engine::AppScope scope(app);
    EXPECT_EQ(profile->userData.playerName, "Zo\xC3\xAB!");
    EXPECT_EQ(profile->State(), account::RecordState::INSTALLED);
    EXPECT_EQ(cloud->LogInType, account::LogInTypes::Email);
    // The stored login types in these tests are 0 for a guest, 1 for e-mail and 2 for Google. The
    // default of -1 makes a missing key fail the check.
    EXPECT_EQ(app.GetPrefs().GetInt("LoginType", -1), 1);
    EXPECT_EQ(app.GetPrefs().GetString("email"), "new@example.com");
    // Read from the service's tree, so this shows that the record was stored and not just
    // installed in profile.
    EXPECT_EQ(accounts.Node({"users", cloud->PlayerID, "playerName"}), "Zo\xC3\xAB!");
    EXPECT_TRUE(LogHas("Signing in : new@example.com"));
    EXPECT_TRUE(LogHas("User signed in successfully: Zo\xC3\xAB! (" + cloud->PlayerID + ")"));
    EXPECT_FALSE(Leaked("s3cret-pass"));
}

TEST_F(SignInScreen, PasswordFieldsShowOnlyMaskCharactersAndKeepTheTypedText) {
    OpenSignIn();
    engine::AppScope scope(app);
    auto* input = app.FindAs<engine::TextInput>("SignIn/SignInForm/IF_Signin_Password");
    ASSERT_NE(input, nullptr);
    // Typed one character at a time, then one deleted, as the keyboard does.
    input->SetText("p");
    // Text() gives back the masked text, so the field receives one mask character followed by "w"
    // and has to work out what was added. The kept text goes from "p" to "pw", and then to three
    // characters with the accented letter.
    input->SetText(input->Text() + "w");
    input->SetText(input->Text() + "\xC3\xA9");
    EXPECT_EQ(input->Text(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(account::screens::InputText(*input), "pw\xC3\xA9");
    // The mask character takes three bytes in UTF-8, so cutting three bytes (9 to 6) deletes one
    // character on display. The kept text must then lose the whole accented letter, which takes
    // two bytes, so the two are matched by characters and not by bytes.
    input->SetText(input->Text().substr(0, input->Text().size() - 3));
    EXPECT_EQ(account::screens::InputText(*input), "pw");
}

TEST_F(SignInScreen, SignInFailuresShowTheirMessagesAndLeaveTheFormUsable) {
    ExistingAccount("known@example.com", "password1");
    OpenSignIn();
    struct Case {
        const char* email;
        const char* password;
        // Empty lets the in-memory service answer by itself; a value replaces its answer to the
        // sign-in.
        std::optional<AccountsErrorKind> injected;
        const char* message;
    };
    const Case cases[] = {
        {"known@example.com", "wrong-one", std::nullopt, "Invalid Email or Password"},
        {"nobody@example.com", "password1", std::nullopt, "User Not Found"},
        {"known@example.com", "password1", AccountsErrorKind::TOO_MANY_REQUESTS,
         "Too Many Attempts\n Wait A Minute And Try Again"},
        {"known@example.com", "password1", AccountsErrorKind::UNAVAILABLE, "The Service Is Unavailable\n Try Again Later"},
        {"known@example.com", "password1", AccountsErrorKind::NETWORK, "Something Went Wrong\n Try Again"},
    };
    for (const Case& c : cases) {
        // Refuses the "signin" operation alone. The rule refers to the current case, so it is
        // replaced on each pass and cleared after the loop.
        accounts.SetFailureRule([&c](const std::string& op, const platform::RecordPath&) -> std::optional<platform::AccountsError> {
            if (op == "signin" && c.injected) return platform::AccountsError{*c.injected, "injected"};
            return std::nullopt;
        });
        SignInWith(c.email, c.password);
        EXPECT_EQ(ErrorMessage(), c.message) << c.email;
        EXPECT_FALSE(Shown("SignIn/PanelProcessing")) << c.message;
        EXPECT_FALSE(Shown("SignIn/PanelLoading")) << c.message;
        // The next case types into the same form without opening the screen again, which is what
        // shows that the form is still usable.
        Press("SignIn/PanelError/Panel/BtnClose");
    }
    accounts.SetFailureRule({});
    EXPECT_FALSE(Leaked("password1"));
    EXPECT_FALSE(Leaked("wrong-one"));
}

TEST_F(SignInScreen, EveryServiceErrorKindHasItsMessage) {
    // Kinds with no wording of their own share "Something Went Wrong", as INVALID_TOKEN, TIMEOUT
    // and INTERNAL do here and NETWORK does in the test above.
    const std::pair<AccountsErrorKind, const char*> table[] = {
        {AccountsErrorKind::ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL, "Account Not Exist"},
        {AccountsErrorKind::EMAIL_EXISTS, "Email Already In Use"},
        {AccountsErrorKind::INVALID_EMAIL, "Invalid Email"},
        {AccountsErrorKind::WRONG_PASSWORD, "Invalid Email or Password"},
        {AccountsErrorKind::USER_NOT_FOUND, "User Not Found"},
        {AccountsErrorKind::WEAK_PASSWORD, "Password Is Too Weak Or Empty"},
        {AccountsErrorKind::MISSING_EMAIL, "Enter Email Address"},
        {AccountsErrorKind::MISSING_PASSWORD, "Enter Your Password"},
        {AccountsErrorKind::TOO_MANY_REQUESTS, "Too Many Attempts\n Wait A Minute And Try Again"},
        {AccountsErrorKind::UNAVAILABLE, "The Service Is Unavailable\n Try Again Later"},
        {AccountsErrorKind::INVALID_TOKEN, "Something Went Wrong\n Try Again"},
        {AccountsErrorKind::TIMEOUT, "Something Went Wrong\n Try Again"},
        {AccountsErrorKind::INTERNAL, "Something Went Wrong\n Try Again"},
    };
    for (const auto& [kind, message] : table) {
        // Called on the class itself, so no screen has to be open.
        EXPECT_EQ(Authentication::GetErrorMessage(kind), message) << platform::AccountsErrorKindName(kind);
    }
}

TEST_F(SignInScreen, AGuestIsNamedOnceAndFoundAgainAfterALogout) {
    OpenSignIn();
    Press("SignIn/SignInForm/BtnGuest");
    // Checked before any frame runs: the cover goes up within the click.
    EXPECT_TRUE(Shown("SignIn/PanelLoading"));
    Run(3.5);
    ASSERT_EQ(app.CurrentScreen(), "Home");
    std::string name;
    {
        engine::AppScope scope(app);
        name = profile->userData.playerName;
        ASSERT_EQ(name.rfind("Guest", 0), 0u) << name;
        // Skips the five letters of "Guest"; a name such as "Guest1234" gives 1234. Both bounds
        // are inclusive.
        const int number = std::stoi(name.substr(5));
        EXPECT_GE(number, 1000);
        EXPECT_LE(number, 9998);
        // Guest is stored as 0, so a default of 0 would hide a missing key.
        EXPECT_EQ(app.GetPrefs().GetInt("LoginType", -1), 0);
        // Moves the balance off the starting 100000, so the 99500 expected at the end can only
        // come from this guest's own record and not from a new one.
        profile->UpdateChips(-500);
    }
    account::screens::Logout(app);
    Run(0.3);
    ASSERT_EQ(app.CurrentScreen(), "SignIn");
    // The login type is forgotten, so the next start does not sign in by itself, while "PD"
    // outlives the logout.
    EXPECT_FALSE(app.GetPrefs().HasKey("LoginType"));
    EXPECT_TRUE(app.GetPrefs().HasKey("PD"));
    // No automatic sign-in now: the forms wait.
    EXPECT_FALSE(Shown("SignIn/PanelLoading"));
    Press("SignIn/SignInForm/BtnGuest");
    Run(3.5);
    ASSERT_EQ(app.CurrentScreen(), "Home");
    engine::AppScope scope(app);
    // The same name after the second guest sign-in shows that no new number was drawn.
    EXPECT_EQ(profile->userData.playerName, name);
    EXPECT_EQ(profile->userData.chips, "99500");
}

TEST_F(SignInScreen, AutomaticSignInFollowsTheStoredLoginType) {
    ExistingAccount("kept@example.com", "password1");
    struct Case {
        const char* name;
        int loginType;
        const char* storedEmail;
        bool keptSignIn;
        const char* screen;
    };
    // Of these rows only the first may reach "Home": the stored type must be known, a sign-in must
    // have been kept, and its address must equal the stored one.
    const Case cases[] = {
        {"e-mail, the kept sign-in is this address", 1, "kept@example.com", true, "Home"},
        {"e-mail, the kept sign-in is another address", 1, "other@example.com", true, "SignIn"},
        {"e-mail, no kept sign-in", 1, "kept@example.com", false, "SignIn"},
        {"an unknown value", 7, "", false, "SignIn"},
    };
    for (const Case& c : cases) {
        {
            engine::AppScope scope(app);
            // Only the e-mail account has a record; it was made at its sign-up.
            accounts.Tree()["users"] = engine::OrderedJson::object();
            if (c.keptSignIn) {
                accounts.SignIn("kept@example.com", "password1", [](auto) {});
                Run(0.1);
                // Written straight into the tree. The name "Kept" set on the next line tells this
                // record from a freshly made one.
                accounts.Tree()["users"][accounts.CurrentUser()->userId] = account::User().ToJsonValue();
                accounts.Tree()["users"][accounts.CurrentUser()->userId]["playerName"] = "Kept";
                // Drops the running session but leaves the kept sign-in, as a restart of the app
                // would.
                accounts.ForgetSession();
            } else {
                // Removes the sign-in kept by an earlier row, which would otherwise carry over
                // into this one.
                accounts.SignOut([](auto) {});
                Run(0.1);
            }
            app.GetPrefs().SetInt("LoginType", c.loginType);
            app.GetPrefs().SetString("email", c.storedEmail);
        }
        OpenSignIn();
        // Long enough for the successful row to reach "Home", and for a late screen change in the
        // other rows to show up.
        Run(3.0);
        EXPECT_EQ(app.CurrentScreen(), c.screen) << c.name;
        // Compared through std::string, because == on two const char* compares addresses and not
        // text.
        if (std::string(c.screen) == "SignIn") {
            EXPECT_FALSE(Shown("SignIn/PanelLoading")) << c.name;
            EXPECT_TRUE(Shown("SignIn/SignInForm")) << c.name;
        } else {
            engine::AppScope scope(app);
            EXPECT_EQ(profile->userData.playerName, "Kept") << c.name;
        }
    }
}

TEST_F(SignInScreen, TheForgotPasswordFormSendsTheResetEMail) {
    ExistingAccount("known@example.com", "password1");
    OpenSignIn();
    Press("SignIn/SignInForm/BtnShowForgot");
    Press("SignIn/ForgotForm/BtnSend");
    // The empty field is refused by the form itself, within the click, so the processing panel
    // does not show.
    EXPECT_EQ(ErrorMessage(), "Enter Proper Email Address");
    EXPECT_FALSE(Shown("SignIn/PanelProcessing"));
    Press("SignIn/PanelError/Panel/BtnClose");
    Type("SignIn/ForgotForm/IF_ForgotpassEmail_Password", "nobody@example.com");
    Press("SignIn/ForgotForm/BtnSend");
    Run(0.2);
    EXPECT_EQ(ErrorMessage(), "User Not Found");
    Press("SignIn/PanelError/Panel/BtnClose");
    Type("SignIn/ForgotForm/IF_ForgotpassEmail_Password", "known@example.com");
    Press("SignIn/ForgotForm/BtnSend");
    // Looked at before any frame runs, while the request is still waiting for its answer; 0.2
    // seconds later the alert has taken this panel's place.
    EXPECT_TRUE(Shown("SignIn/PanelProcessing"));
    Run(0.2);
    EXPECT_TRUE(Shown("SignIn/PanelAlert"));
    EXPECT_FALSE(Shown("SignIn/PanelProcessing"));
    EXPECT_TRUE(LogHas("Password reset email sent successfully."));
}

TEST_F(SignInScreen, WithoutANetworkTheRetryButtonWaitsForOne) {
    reachable = false;
    OpenSignIn();
    EXPECT_TRUE(Shown("SignIn/PanelInternetNotAvail"));
    EXPECT_TRUE(Shown("SignIn/PanelLoading"));
    Press("SignIn/PanelInternetNotAvail/Panel/BtnRetry");
    Run(0.2);
    // Retrying while there is still no network leaves the panel as it was.
    EXPECT_TRUE(Shown("SignIn/PanelInternetNotAvail"));
    // Not one request reached the service: the network check comes before the settings read.
    EXPECT_TRUE(accounts.Requests().empty());
    reachable = true;
    Press("SignIn/PanelInternetNotAvail/Panel/BtnRetry");
    Run(0.2);
    EXPECT_FALSE(Shown("SignIn/PanelInternetNotAvail"));
    EXPECT_FALSE(Shown("SignIn/PanelLoading"));
    // Losing the network later brings the panel back.
    reachable = false;
    // No button is pressed here, so the screen has to keep asking isReachable while it is open.
    Run(0.1);
    EXPECT_TRUE(Shown("SignIn/PanelInternetNotAvail"));
}

TEST_F(SignInScreen, ASettingsReadThatFailsShowsWhyAndRetries) {
    accounts.SetFailureRule([](const std::string& op, const platform::RecordPath& path) -> std::optional<platform::AccountsError> {
        // Fails the settings read and nothing else. The check for an empty path comes first
        // because path[0] needs an element.
        if (op == "read" && !path.empty() && path[0] == "gamesettings") {
            return platform::AccountsError{AccountsErrorKind::NETWORK, "refused"};
        }
        return std::nullopt;
    });
    OpenSignIn();
    EXPECT_EQ(ErrorMessage(), std::string(account::SETTINGS_FAILED_MESSAGE));
    EXPECT_TRUE(Shown("SignIn/PanelError/Panel/BtnRetry"));
    // Nothing can go on without the settings: retrying is the only way.
    EXPECT_FALSE(Shown("SignIn/PanelError/Panel/BtnClose"));
    EXPECT_TRUE(Shown("SignIn/PanelLoading"));
    // With the rule gone, one press of Retry has to finish the start: no second OpenSignIn is
    // made.
    accounts.SetFailureRule({});
    Press("SignIn/PanelError/Panel/BtnRetry");
    Run(0.2);
    EXPECT_FALSE(Shown("SignIn/PanelError"));
    EXPECT_FALSE(Shown("SignIn/PanelLoading"));
    EXPECT_TRUE(Shown("SignIn/SignInForm"));
}

TEST_F(SignInScreen, ARecordThatDoesNotLoadOffersARetryOrTheFormsAgain) {
    ExistingAccount("kept@example.com", "password1");
    // The rule holds this by reference, so the test can bring the store back without setting a new
    // rule.
    bool failReads = true;
    accounts.SetFailureRule([&failReads](const std::string& op, const platform::RecordPath& path)
                                -> std::optional<platform::AccountsError> {
        if (failReads && op == "read" && !path.empty() && path[0] == "users") {
            return platform::AccountsError{AccountsErrorKind::UNAVAILABLE, "store down"};
        }
        return std::nullopt;
    });
    // Leaves the account without a player record, so nothing could load even once reads succeed.
    accounts.Tree()["users"] = engine::OrderedJson::object();
    OpenSignIn();
    SignInWith("kept@example.com", "password1");
    EXPECT_EQ(ErrorMessage(), std::string(account::RECORD_FAILED_MESSAGE));
    EXPECT_TRUE(Shown("SignIn/PanelError/Panel/BtnRetry"));
    // The account itself was accepted; it is the record that failed, so the screen stays covered
    // while the player chooses.
    EXPECT_TRUE(Shown("SignIn/PanelLoading"));
    // OK leaves the sign-in: the forms are usable again.
    Press("SignIn/PanelError/Panel/BtnClose");
    EXPECT_FALSE(Shown("SignIn/PanelLoading"));
    EXPECT_TRUE(Shown("SignIn/SignInForm"));
    // Signing in again, the store answers; the account had no record yet, so it still stops.
    SignInWith("kept@example.com", "password1");
    // The sign-in just above still ran with failing reads, so Retry is pressed on its error panel.
    // Reads work from here on, and the record has to be in the tree, under the id that sign-in
    // set, before the press.
    failReads = false;
    accounts.Tree()["users"][cloud->PlayerID] = account::User().ToJsonValue();
    Press("SignIn/PanelError/Panel/BtnRetry");
    // A successful retry carries on to "Home" by itself, without a new sign-in from the form.
    Run(2.5);
    EXPECT_EQ(app.CurrentScreen(), "Home");
}

// ---- Google ----

// Google's side of the sign-in: answers on a thread of its own, as the real one does.
class FakeGoogle final : public platform::GoogleSignIn {
public:
    explicit FakeGoogle(platform::GoogleSignInResult result) : result_(std::move(result)) {}
    // Destroying a std::thread that is still joinable ends the program, and the worker reads
    // result_, so it is waited for first.
    ~FakeGoogle() override { Join(); }
    void SignIn(std::function<void(platform::GoogleSignInResult)> done) override {
        // Assigning over a joinable thread would end the program too, so an earlier worker is
        // finished before a new one starts.
        Join();
        // done runs on the worker thread, so whoever passed it in has to hand the answer over to
        // the app's own loop.
        worker_ = std::thread([this, done = std::move(done)] { done(result_); });
    }
    // Does nothing, so an answer still arrives after a cancel.
    void Cancel() override {}
    void Join() {
        // The joinable check lets a test, SignIn and the destructor each call this, in whatever
        // order.
        if (worker_.joinable()) worker_.join();
    }

private:
    platform::GoogleSignInResult result_;
    std::thread worker_;
};

class GoogleSignInScreen : public SignInScreen {
protected:
    // Not owned: the unique_ptr returned by the maker holds the object. Null until a screen calls
    // the maker, and replaced each time it does.
    FakeGoogle* google = nullptr;
    void UseGoogle(platform::GoogleSignInResult result) {
        // Takes its own copy of result, because the parameter is gone by the time a screen calls
        // this. Tests call UseGoogle before OpenSignIn so that the screen finds the maker in
        // options.
        options.makeGoogleSignIn = [this, result](const std::string& clientId) {
            EXPECT_EQ(clientId, "test-client");
            auto made = std::make_unique<FakeGoogle>(result);
            google = made.get();
            return made;
        };
        options.webClientId = "test-client";
    }
    void PressGoogle() {
        Press("SignIn/SignInForm/BtnGoogle");
        // The worker runs in real time and the loop in virtual time. Waiting for it here means the
        // answer has been given before the frames run; without that, all 0.3 seconds could pass
        // before it arrived.
        google->Join();
        Run(0.3);
    }
};

TEST_F(GoogleSignInScreen, AFirstGoogleSignInMakesTheRecordFromTheGoogleNameAndALaterStartResumesIt) {
    using Status = platform::GoogleSignInResult::Status;
    // The text after the last bar is the name the new record is expected to carry.
    const std::string token = "g-subject-1|gina@example.com|Gina G";
    UseGoogle({Status::SUCCESS, token, "", ""});
    OpenSignIn();
    PressGoogle();
    Run(2.5);
    ASSERT_EQ(app.CurrentScreen(), "Home");
    std::string playerId;
    {
        engine::AppScope scope(app);
        playerId = cloud->PlayerID;
        EXPECT_EQ(profile->userData.playerName, "Gina G");
        EXPECT_EQ(cloud->LogInType, account::LogInTypes::Google);
        EXPECT_EQ(app.GetPrefs().GetInt("LoginType", -1), 2);
        // 100000 + 250. The later start must show 100250, which a record made anew would not have.
        profile->UpdateChips(250);
    }
    EXPECT_EQ(accounts.Node({"users", playerId, "playerName"}), "Gina G");
    EXPECT_FALSE(Leaked(token));

    // The next start signs in silently from the kept sign-in, and keeps the stored record.
    accounts.ForgetSession();
    // No button is pressed this time: the stored login type and the kept sign-in are enough to
    // reach "Home".
    OpenSignIn();
    Run(2.5);
    ASSERT_EQ(app.CurrentScreen(), "Home");
    {
        engine::AppScope scope(app);
        EXPECT_EQ(profile->userData.chips, "100250");
    }

    // Logging out signs the Google account out: the start after shows the forms.
    account::screens::Logout(app);
    Run(0.3);
    // Both have to go, the kept sign-in and the login type, for the next start to wait at the
    // forms.
    EXPECT_FALSE(accounts.HasPersistedSignIn());
    EXPECT_FALSE(app.GetPrefs().HasKey("LoginType"));
    EXPECT_EQ(app.CurrentScreen(), "SignIn");
    EXPECT_FALSE(Shown("SignIn/PanelLoading"));
    EXPECT_TRUE(Shown("SignIn/SignInForm"));
}

TEST_F(GoogleSignInScreen, GoogleFailuresAreLoggedAndTheFormsComeBack) {
    using Status = platform::GoogleSignInResult::Status;
    struct Case {
        platform::GoogleSignInResult result;
        const char* line;
    };
    // A failure with a code is logged as "Got Error" with code and text; one with an empty code is
    // logged as an unexpected exception with the text alone. The last row succeeds on Google's
    // side and fails at the accounts service.
    const Case cases[] = {
        {{Status::FAILED, "", "TIMEOUT", "no answer from the browser"}, "1Got Error: TIMEOUT no answer from the browser"},
        {{Status::FAILED, "", "", "broken"}, "1Got Unexpected Exception?!?broken"},
        {{Status::CANCELLED, "", "", ""}, "1Canceled"},
        // A token the accounts service refuses.
        {{Status::SUCCESS, "not-a-token", "", ""}, "the Google credential sign-in failed: INVALID_CREDENTIAL"},
    };
    for (const Case& c : cases) {
        // The maker is read when the screen opens, so the result is set before OpenSignIn on each
        // pass.
        UseGoogle(c.result);
        log->Clear();
        OpenSignIn();
        PressGoogle();
        EXPECT_TRUE(LogHas(c.line)) << c.line;
        EXPECT_FALSE(Shown("SignIn/PanelProcessing")) << c.line;
        EXPECT_FALSE(Shown("SignIn/PanelLoading")) << c.line;
        // Google failures go to the log only; the player gets the forms back without an error
        // panel.
        EXPECT_EQ(ErrorMessage(), "") << c.line;
        EXPECT_EQ(app.CurrentScreen(), "SignIn");
        EXPECT_FALSE(app.GetPrefs().HasKey("LoginType"));
    }
}

TEST_F(GoogleSignInScreen, TheDesktopFlowSignsInThroughTheBrowserAndTheLoopbackListener) {
    // Declared before the settings that use them, and kept alive until the test ends, since the
    // browser is reached by reference from the sign-in.
    screentest::FakeAuthorizationServer server;
    screentest::FakeBrowser browser;
    // The accounts service kept in memory takes this as a verified Google id token.
    server.idToken = "g-77|desk@example.com|Desk Top";
    platform::GoogleDesktopSettings endpoints;
    endpoints.authorizationEndpoint = server.Base() + "/auth";
    endpoints.tokenEndpoint = server.Base() + "/token";
    endpoints.openAddress = [&browser](const std::string& address) { return browser.Open(address); };
    options.webClientId = "client-1";
    // The real desktop sign-in takes the place of FakeGoogle, so google stays null and
    // PressGoogle, which joins through it, can't be used in this test.
    options.makeGoogleSignIn = account::screens::DesktopGoogleSignIn(endpoints);
    OpenSignIn();
    Press("SignIn/SignInForm/BtnGoogle");
    // The answer comes on the sign-in's own thread, in real time: frames run until it is posted.
    for (int frame = 0; frame < 3000 && app.CurrentScreen() != "Home"; ++frame) {
        loop.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(app.CurrentScreen(), "Home");
    engine::AppScope scope(app);
    EXPECT_EQ(profile->userData.playerName, "Desk Top");
    EXPECT_EQ(cloud->LogInType, account::LogInTypes::Google);
    // Searches for the first part of the token, so a log line holding only its subject and address
    // would be caught as well.
    EXPECT_FALSE(Leaked("g-77|desk@example.com"));
}

TEST_F(GoogleSignInScreen, AGoogleAnswerArrivingDuringAnotherSignInIsDropped) {
    using Status = platform::GoogleSignInResult::Status;
    UseGoogle({Status::SUCCESS, "g-5|late@example.com|Late", "", ""});
    OpenSignIn();
    // The browser is still open when the player chooses to play as a guest.
    Press("SignIn/SignInForm/BtnGuest");
    Press("SignIn/SignInForm/BtnGoogle");
    // Google's answer is in before the first frame runs, while the guest sign-in is still under
    // way.
    google->Join();
    Run(3.5);
    ASSERT_EQ(app.CurrentScreen(), "Home");
    engine::AppScope scope(app);
    EXPECT_EQ(cloud->LogInType, account::LogInTypes::Guest);
    EXPECT_EQ(profile->userData.playerName.rfind("Guest", 0), 0u);
    EXPECT_EQ(app.GetPrefs().GetInt("LoginType", -1), 0);
    // Checks the requests as well as the outcome: the late answer must be dropped before its token
    // is sent, not merely lose to the guest sign-in.
    for (const std::string& request : accounts.Requests()) EXPECT_NE(request, "google");
}

TEST_F(GoogleSignInScreen, ASilentSignInWithNothingKeptShowsTheForms) {
    // Stored as a Google login, but no account has signed in, so there is nothing to resume.
    app.GetPrefs().SetInt("LoginType", 2);
    OpenSignIn();
    Run(0.5);
    EXPECT_EQ(app.CurrentScreen(), "SignIn");
    EXPECT_FALSE(Shown("SignIn/PanelLoading"));
    EXPECT_FALSE(Shown("SignIn/PanelProcessing"));
    // A silent sign-in that fails is logged in the same form as a failure after pressing the
    // button.
    EXPECT_TRUE(LogHas("1Got Error: NOT_SIGNED_IN"));
}

}  // namespace
