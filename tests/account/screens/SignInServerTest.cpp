// The sign-in screen against a real poker-server on loopback (accounts and records over HTTP),
// with Google's side played by the fake authorization server handing out id tokens signed by a
// key the server is configured to trust.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "FakeGoogleServer.h"
#include "account/CloudDatabase.h"
#include "account/PlayerProfile.h"
#include "account/PlayerSettings.h"
#include "account/screens/Authentication.h"
#include "account/screens/GoogleManager.h"
#include "account/screens/ScreenParts.h"
#include "engine/Loop.h"
#include "platform/AccountsClientHttp.h"
#include "server/accounts/AccountsDaemon.h"
#include "server/accounts/GoogleTestKeys.h"
#include "server/daemon/ServerDaemon.h"

namespace {

// Runs the server daemon and the client app in one process and lets the tests drive the screens by
// node path. SetUp builds both sides, Press and Type act on the current screen, and Pump runs
// frames until an answer has come in. One app_ lives through a whole test: a restart replaces only
// the accounts client, so the preferences carry over.
class SignInAtServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        // Tests within one process share the name, which works because TearDown removes the
        // folder.
        folder_ = std::filesystem::path(::testing::TempDir()) / ("signin-server-" + std::to_string(::getpid()));
        auto daemon = accounts_test::StartAccountsDaemon(folder_, key_);
        ASSERT_TRUE(daemon.ok()) << daemon.error();
        daemon_ = std::move(daemon).value();

        engine::AppScope scope(app_);
        profile_ = &app_.CreateRoot("Profile").AddBehaviour<account::PLAYER_PROFILE>();
        app_.CreateRoot("Settings").AddBehaviour<account::PLAYER_SETTINGS>();
        cloud_ = &app_.CreateRoot("CloudDatabase").AddBehaviour<account::CloudDatabase>();
        // A bare Home screen is enough, because the tests only use its name as the sign that a
        // sign-in went through.
        app_.RegisterScreen("Home", [](engine::App& a) { a.CreateRoot("Home"); });
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        google_.clientId = accounts_test::TEST_CLIENT_ID;
        // Signed with the same key_ that was handed to the daemon above, and dated with the
        // current time in whole seconds.
        google_.idToken = key_.Sign(accounts_test::GoogleClaimsFor("g-1001", now));
        account::screens::SignInOptions signIn;
        signIn.webClientId = accounts_test::TEST_CLIENT_ID;
        platform::GoogleDesktopSettings endpoints;
        endpoints.authorizationEndpoint = google_.Base() + "/auth";
        endpoints.tokenEndpoint = google_.Base() + "/token";
        // The sign-in's address goes to browser_ instead of a desktop browser, so the Google flow
        // needs no user.
        endpoints.openAddress = [this](const std::string& address) { return browser_.Open(address); };
        signIn.makeGoogleSignIn = account::screens::DesktopGoogleSignIn(endpoints);
        account::screens::RegisterSignInScreen(app_, signIn);
        // Comes last, because it needs the daemon's address and cloud_.
        StartClient();
    }
    // The client goes before the daemon it talks to, and the folder is deleted only once the
    // daemon has stopped.
    void TearDown() override {
        StopClient();
        daemon_->Stop();
        std::filesystem::remove_all(folder_);
    }
    // A start of the app: a new accounts client over the same device prefs.
    void StartClient() {
        engine::AppScope scope(app_);
        accounts_ = std::make_unique<platform::AccountsClientHttp>(
            app_, platform::AccountsHttpOptions{.baseUrl = "http://" + daemon_->Address()});
        cloud_->SetAccounts(accounts_.get());
    }
    // cloud_ is given a raw pointer to the client, so it is detached first; destroying the client
    // before that would leave the pointer dangling.
    void StopClient() {
        {
            engine::AppScope scope(app_);
            cloud_->SetAccounts(nullptr);
        }
        accounts_.reset();
    }
    void Restart() {
        StopClient();
        StartClient();
        OpenSignIn();
    }
    void OpenSignIn() {
        app_.LoadScreenNow(std::string(account::screens::SIGN_IN_SCREEN));
        // Two endings are possible: a resumed sign-in moves on to Home, and without one the
        // loading panel goes away and leaves the form.
        Pump([&] { return !Shown("SignIn/PanelLoading") || app_.CurrentScreen() == "Home"; });
    }
    // Frames until `done`, the answers awaited in real time (bounded).
    bool Pump(const std::function<bool()>& done) {
        // The app's clock is virtual, so the limit has to come from the steady clock. Each step
        // advances the app by 1/60 s but sleeps only about 1 ms, so app time can run some sixteen
        // times faster than real time.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            loop_.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks once more after the loop, so the result tells a met condition from a timeout and
        // callers can assert on it.
        return done();
    }
    bool AtHome() { return Pump([&] { return app_.CurrentScreen() == "Home"; }); }
    void Press(const std::string& path) {
        engine::AppScope scope(app_);
        auto* button = app_.FindAs<engine::Button>(path);
        // A fatal assertion leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_NE(button, nullptr) << path;
        button->Click();
    }
    void Type(const std::string& path, const std::string& text) {
        engine::AppScope scope(app_);
        auto* input = app_.FindAs<engine::TextInput>(path);
        ASSERT_NE(input, nullptr) << path;
        input->SetText(text);
    }
    // A node that does not exist counts as not shown, so this can be asked before the screen is
    // loaded or after it is gone.
    bool Shown(const std::string& path) const {
        engine::Node* node = app_.Find(path);
        return node != nullptr && node->ActiveInHierarchy();
    }
    // The message the error panel comes to show (waiting for the answer), or empty.
    std::string Message() {
        // Either panel ends the wait. An alert gives an empty text, and so does a timeout, so a
        // test expecting an empty message also has to check for the alert.
        Pump([&] { return Shown("SignIn/PanelError") || Shown("SignIn/PanelAlert"); });
        if (!Shown("SignIn/PanelError")) return {};
        std::string text = app_.FindAs<engine::Label>("SignIn/PanelError/Panel/TxtErrorMsg")->text;
        // Closing the panel matters for the next call, which would otherwise find it still open
        // and return the old message.
        Press("SignIn/PanelError/Panel/BtnClose");
        return text;
    }
    // Starts from the sign-in form's button and types one password into both fields, so the two
    // entries agree.
    void SignUp(const std::string& email, const std::string& name, const std::string& password) {
        Press("SignIn/SignInForm/BtnShowSignUp");
        Type("SignIn/SignUpForm/IF_SignUp_Email", email);
        Type("SignIn/SignUpForm/IF_SignUp_Name", name);
        Type("SignIn/SignUpForm/IF_SignUp_Password", password);
        Type("SignIn/SignUpForm/IF_SignUp_cPassword", password);
        Press("SignIn/SignUpForm/BtnSignUp");
    }
    void SignIn(const std::string& email, const std::string& password) {
        Type("SignIn/SignInForm/IF_Signin_Email", email);
        Type("SignIn/SignInForm/IF_Signin_Password", password);
        Press("SignIn/SignInForm/BtnSignIn");
    }
    std::string Name() {
        engine::AppScope scope(app_);
        return profile_->GetName();
    }

    std::filesystem::path folder_;
    accounts_test::TestSigningKey key_{"test-key"};
    screentest::FakeAuthorizationServer google_;
    screentest::FakeBrowser browser_;
    std::unique_ptr<server::ServerDaemon> daemon_;
    engine::Loop loop_{engine::ClockMode::VIRTUAL, 1.0 / 60};
    // A reference obtained from loop_, so loop_ has to be declared before it.
    engine::App& app_ = loop_.AddApp("device", {.seed = 5, .prefs = nullptr, .calendar = nullptr});
    // Declared after loop_ and therefore destroyed before it, since the client is built on app_.
    std::unique_ptr<platform::AccountsClientHttp> accounts_;
    account::PLAYER_PROFILE* profile_ = nullptr;
    account::CloudDatabase* cloud_ = nullptr;
};

TEST_F(SignInAtServer, AnAccountMadeOnTheFormsIsResumedAtTheNextStartAndNotAfterALogout) {
    OpenSignIn();
    SignUp("", "Nobody", "long-password-1");
    EXPECT_EQ(Message(), "Enter Email Address");
    // Back to the sign-in form, because SignUp begins with that form's button.
    Press("SignIn/SignUpForm/BtnBack");
    // The name holds a two-byte UTF-8 character, which has to come back unchanged from the server.
    // The "!" also ends the hex escape; a letter from a to f there would be read as part of it.
    SignUp("zoe@example.com", "Zo\xC3\xAB!", "long-password-1");
    ASSERT_TRUE(AtHome());
    EXPECT_EQ(Name(), "Zo\xC3\xAB!");

    // The next start signs the account in by itself, from the kept sign-in.
    Restart();
    ASSERT_TRUE(AtHome());
    EXPECT_EQ(Name(), "Zo\xC3\xAB!");

    account::screens::Logout(app_);
    // The screen is reached over some frames after Logout, and the form is ready only when the
    // loading panel is gone.
    Pump([&] { return app_.CurrentScreen() == "SignIn" && !Shown("SignIn/PanelLoading"); });
    ASSERT_EQ(app_.CurrentScreen(), "SignIn");
    SignIn("zoe@example.com", "wrong-password");
    EXPECT_EQ(Message(), "Invalid Email or Password");
    SignIn("nobody@example.com", "long-password-1");
    EXPECT_EQ(Message(), "User Not Found");
    SignIn("zoe@example.com", "long-password-1");
    ASSERT_TRUE(AtHome());
    EXPECT_EQ(Name(), "Zo\xC3\xAB!");

    // A logout ends the kept sign-in too: told to resume it, the next start finds none.
    account::screens::Logout(app_);
    Pump([&] { return app_.CurrentScreen() == "SignIn"; });
    // With the preference set by hand, the form below cannot be showing merely because no login
    // type was stored.
    app_.GetPrefs().SetInt("LoginType", 1);
    Restart();
    EXPECT_EQ(app_.CurrentScreen(), "SignIn");
    EXPECT_TRUE(Shown("SignIn/SignInForm"));
    EXPECT_FALSE(Shown("SignIn/PanelLoading"));

    Press("SignIn/SignInForm/BtnShowSignUp");
    // Only the name differs from the first account, so the refusal rests on the address.
    SignUp("zoe@example.com", "Zoe Two", "long-password-1");
    EXPECT_EQ(Message(), "Email Already In Use");
}

TEST_F(SignInAtServer, TheResetMailIsSentForAnAccountOnly) {
    OpenSignIn();
    SignUp("reset@example.com", "Resetter", "long-password-1");
    ASSERT_TRUE(AtHome());
    account::screens::Logout(app_);
    Pump([&] { return app_.CurrentScreen() == "SignIn" && !Shown("SignIn/PanelLoading"); });
    Press("SignIn/SignInForm/BtnShowForgot");
    Type("SignIn/ForgotForm/IF_ForgotpassEmail_Password", "nobody@example.com");
    Press("SignIn/ForgotForm/BtnSend");
    EXPECT_EQ(Message(), "User Not Found");
    Type("SignIn/ForgotForm/IF_ForgotpassEmail_Password", "reset@example.com");
    Press("SignIn/ForgotForm/BtnSend");
    EXPECT_EQ(Message(), "");
    // Tells the empty message above apart from a timeout, which would be empty as well.
    EXPECT_TRUE(Shown("SignIn/PanelAlert"));
    EXPECT_FALSE(Shown("SignIn/PanelProcessing"));
}

TEST_F(SignInAtServer, AGoogleAccountSignsInThroughTheBrowserIsResumedSilentlyAndLogsOut) {
    OpenSignIn();
    Press("SignIn/SignInForm/BtnGoogle");
    // One press covers the fake browser, the token endpoint and the server's check of the id
    // token. The test types no name, so the one expected next comes with the Google account.
    ASSERT_TRUE(AtHome());
    EXPECT_EQ(Name(), "Grace Hopper");
    EXPECT_EQ(app_.GetPrefs().GetInt("LoginType", -1), 2);
    {
        engine::AppScope scope(app_);
        profile_->UpdateChips(777);
    }

    Restart();
    ASSERT_TRUE(AtHome());
    {
        engine::AppScope scope(app_);
        // The 777 chips were added to a starting balance of 100000, and the sum is still there
        // after the restart. The balance is kept as text.
        EXPECT_EQ(profile_->userData.chips, "100777");
    }

    account::screens::Logout(app_);
    Pump([&] { return app_.CurrentScreen() == "SignIn"; });
    Restart();
    EXPECT_EQ(app_.CurrentScreen(), "SignIn");
    EXPECT_TRUE(Shown("SignIn/SignInForm"));
    // The login type was 2 after the Google sign-in; logging out removes the key, so the restart
    // had nothing to resume.
    EXPECT_FALSE(app_.GetPrefs().HasKey("LoginType"));
}

}  // namespace
