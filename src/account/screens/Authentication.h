#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Controller.h"
#include "engine/Scene.h"
#include "platform/AccountsClient.h"
#include "platform/GoogleSignIn.h"

namespace account::screens {

// The name of the sign-in screen, the first screen at launch and after a logout.
inline constexpr std::string_view SIGN_IN_SCREEN = "SignIn";

// What the sign-in screen needs of the device and the deployment.
struct SignInOptions {
    // The store page that the update panel opens (a deployment setting).
    std::string UpdatePath;
    // Opens an address with the system's link handler; empty does nothing.
    std::function<void(const std::string& address)> openAddress;
    // Whether the device has a network connection; empty means it has.
    std::function<bool()> isReachable;
    // Google account sign-in: the web client id (a deployment setting) and the sign-in itself;
    // with no maker the Google button does nothing but log.
    std::string webClientId = "YOUR_WEB_CLIENT_ID.apps.googleusercontent.com";
    std::function<std::unique_ptr<platform::GoogleSignIn>(const std::string& webClientId)> makeGoogleSignIn;
};

// The start-up, the e-mail forms, the guest sign-in and the messages of the sign-in screen.
// Passwords live only in the masked inputs while they are typed: they are never logged nor
// stored.
class Authentication final : public engine::Controller<Authentication> {
public:
    static constexpr std::string_view LoginTypeKey = "LoginType";
    static constexpr std::string_view EmailKey = "email";

    explicit Authentication(SignInOptions options) : UpdatePath(options.UpdatePath), options_(std::move(options)) {}

    // Controls, set by BuildSignInScreen.
    engine::TextInput* IF_SignUp_Email = nullptr;
    engine::TextInput* IF_SignUp_Name = nullptr;
    engine::TextInput* IF_SignUp_Password = nullptr;
    engine::TextInput* IF_SignUp_cPassword = nullptr;
    engine::TextInput* IF_Signin_Email = nullptr;
    engine::TextInput* IF_Signin_Password = nullptr;
    engine::TextInput* IF_ForgotpassEmail_Password = nullptr;
    engine::Node* PanelLoading = nullptr;
    engine::Node* PanelProcessing = nullptr;
    engine::Node* PanelInternetNotAvail = nullptr;
    engine::Node* PanelUpdateGame = nullptr;
    engine::Node* PanelError = nullptr;
    engine::Label* TxtErrorMsg = nullptr;
    engine::Node* PanelAlert = nullptr;
    // The error panel's retry button: shown only for a stopped sign-in step, which it runs again.
    engine::Node* BtnErrorRetry = nullptr;
    std::string UpdatePath;

    // ---- Bound to the controls ----
    void CheckInternetStatus();
    void SignUp();
    void OnClick_SignIn();
    void onClick_SignUpAsGuest();
    void OnClick_ForgotPassword();
    void onClick_UpdateGame();

    // ---- For the other controllers ----
    void CheckForUpdate(const std::string& gameVersion);
    void SignIn(const std::string& email, const std::string& password);
    void ShowError(const std::string& Str);
    // Shows the error panel's retry button (for a stopped sign-in step) or hides it.
    void ShowErrorRetry(bool shown);
    // The error panel's OK.
    void CloseError();
    void ShowLoadingPanel(bool status);
    void ShowProcessingPanel(bool status);

    // The player's message for a service error.
    static std::string GetErrorMessage(platform::AccountsErrorKind errorCode);

    void Start() override;
    void Update(float deltaTime) override;

private:
    bool IsInternetAvailable() const;
    void CheckCloudDependencies();
    void InitializeCloud();
    void Test(std::string_view sender, std::string_view change);
    void CheckForAutoLogin();
    void SaveLoginDataOnSignIn(const std::string& email, int LoginType);
    void SignInWithGuest();
    void SendResetPassword(const std::string& forgotPassEmail);
    void SignedIn(const platform::AccountUser& user, const std::string& email);
    platform::AccountsClient* Auth() const;

    SignInOptions options_;
    // Completions that arrive after the screen is gone do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Builds the sign-in screen: the three forms (sign-in "SignIn/SignInForm", sign-up
// "SignIn/SignUpForm", forgot-password "SignIn/ForgotForm") and the panels, with the
// `Authentication` and `GoogleManager` controllers on "SignIn".
void BuildSignInScreen(engine::App& app, SignInOptions options);

// Registers the sign-in screen under SIGN_IN_SCREEN.
void RegisterSignInScreen(engine::App& app, SignInOptions options);

// The logout of the settings screen and of the referral panel's login panel: forgets the
// automatic sign-in ("LoginType"), signs the account out of the service (a Google account
// included), and opens the sign-in screen. "email" and "PD" stay, so the guest record is found
// again.
void Logout(engine::App& app);

}  // namespace account::screens
