/*
 * Runs the sign-in screen from start-up to the moment a player's record is requested. Start-up
 * checks the connection, gives the record store controller its hooks, compares game versions and
 * then resumes the stored kind of sign-in or uncovers the forms. E-mail and guest sign-ins, typed
 * or resumed, end in ReadUserInDatabase, while Google ones are handed to GoogleManager. The stored
 * login type decides what the next start resumes, and logging out removes it. The cover panels are
 * shared by these flows, so each way out of a flow has to leave them in the right state.
 */
#include "account/screens/Authentication.h"

#include <utility>

#include "account/CloudDatabase.h"
#include "account/NickName.h"
#include "account/PlayerProfile.h"
#include "account/User.h"
#include "account/screens/GoogleManager.h"
#include "account/screens/ScreenParts.h"
#include "engine/App.h"
#include "engine/Log.h"

namespace account::screens {
namespace {

constexpr std::string_view LOG = "signin";

using platform::AccountsErrorKind;
using platform::AccountsResult;
using platform::AccountUser;

// Runs `work` only while the screen that made the request is still there.
template <typename F>
auto Guarded(const std::shared_ptr<int>& alive, F work) {
    // The reply holds only a weak reference to the screen's token. When the screen goes, the token
    // expires and a late result is dropped, so `work` may use the captured `this` without a check
    // of its own.
    return [weak = std::weak_ptr<int>(alive), work = std::move(work)](auto result) mutable {
        if (weak.expired()) return;
        work(std::move(result));
    };
}

// A panel pointer that has not been filled in is skipped, so callers need no null checks.
void SetShown(engine::Node* node, bool shown) {
    if (node != nullptr) node->SetActive(shown);
}

}  // namespace

// Null when there is no store controller or it has no accounts client. The form actions then
// report the service as unavailable, while auto-login falls back to the forms.
platform::AccountsClient* Authentication::Auth() const {
    auto* cloud = CloudDatabase::Instance();
    return cloud != nullptr ? cloud->Accounts() : nullptr;
}

// ---- Start-up ----

void Authentication::Start() {
    // The cover goes up before anything is checked and stays up until there turns out to be
    // nothing to resume or a flow fails. When offline, it simply stays beneath the connection
    // panel.
    ShowLoadingPanel(true);
    if (IsInternetAvailable()) {
        CheckCloudDependencies();
    } else {
        SetShown(PanelInternetNotAvail, true);
    }
}

void Authentication::Update(float) {
    // Only ever shows the panel: its retry button is what hides it.
    if (!IsInternetAvailable()) SetShown(PanelInternetNotAvail, true);
}

// With no reachability check in the options, the device counts as online.
bool Authentication::IsInternetAvailable() const { return !options_.isReachable || options_.isReachable(); }

// Runs from the offline panel's retry button. Update can raise that panel after start-up has gone
// through as well, so the steps from CheckCloudDependencies onwards can run more than once for one
// screen.
void Authentication::CheckInternetStatus() {
    if (!IsInternetAvailable()) return;
    SetShown(PanelInternetNotAvail, false);
    CheckCloudDependencies();
}

void Authentication::CheckCloudDependencies() {
    // The record store controller is what every sign-in ends in; without it nothing can go on.
    if (CloudDatabase::Instance() == nullptr) {
        // The player sees the same panel as for a lost connection, and its retry button comes back
        // through this check; the log entry is what tells the two cases apart.
        SetShown(PanelInternetNotAvail, true);
        engine::Log::Error(LOG, "the services' dependencies were not resolved: no record store controller");
        return;
    }
    engine::Log::Info(LOG, "the services are ready");
    InitializeCloud();
}

void Authentication::InitializeCloud() {
    engine::Log::Info(LOG, "initialising the services");
    // The accounts client keeps its tokens to itself; the handler hears only that one changed.
    Test("auth", "the id token changed");
    // Not checked for null here: CheckCloudDependencies, the caller, has already made sure the
    // controller exists.
    auto* cloud = CloudDatabase::Instance();
    // The hooks look the screen up each time, so a screen that is gone is never called.
    CloudDatabaseHooks hooks;
    hooks.checkForUpdate = [](const std::string& gameVersion) {
        if (auto* auth = Authentication::Instance()) auth->CheckForUpdate(gameVersion);
    };
    hooks.showError = [](const std::string& message) {
        auto* auth = Authentication::Instance();
        if (auth == nullptr) return;
        auth->ShowProcessingPanel(false);
        auth->ShowError(message);
        // Has to follow ShowError, which hides the retry button each time it runs; in the other
        // order the player would get the message without a way to retry.
        auth->ShowErrorRetry(true);
    };
    // Only the processing panel is lowered; the loading cover stays as it is, so the forms do not
    // show through once the record has arrived.
    hooks.signedIn = [] {
        if (auto* auth = Authentication::Instance()) auth->ShowProcessingPanel(false);
    };
    // The hooks go in before SetDBReferences, so whatever that call reports finds them in place.
    cloud->SetHooks(std::move(hooks));
    cloud->SetDBReferences();
}

void Authentication::Test(std::string_view sender, std::string_view change) {
    engine::Log::Info(LOG, "Detail :::: " + std::string(sender) + " ::: " + std::string(change));
}

void Authentication::CheckForUpdate(const std::string& gameVersion) {
    auto* profile = PLAYER_PROFILE::Instance();
    // Without a profile the published version is empty, which matches only an empty `gameVersion`;
    // a real version then leads to the update panel.
    const std::string published = profile != nullptr ? profile->GameSettings.GameVersion : std::string();
    // Exact text: "1.10" and "1.1 " are other versions.
    if (published == gameVersion) {
        engine::Log::Info(LOG, "Check");
        CheckForAutoLogin();
    } else {
        // Start-up ends here: auto-login is not tried.
        SetShown(PanelUpdateGame, true);
        engine::Log::Info(LOG, "Check1");
    }
}

void Authentication::onClick_UpdateGame() {
    if (options_.openAddress && !UpdatePath.empty()) options_.openAddress(UpdatePath);
}

void Authentication::CheckForAutoLogin() {
    engine::Log::Info(LOG, "Auto Logging....");
    engine::Prefs& prefs = app().GetPrefs();
    // No stored type means that nobody has signed in on this device or that the last player logged
    // out, so lowering the cover to show the forms is all that is left to do.
    if (!prefs.HasKey(LoginTypeKey)) {
        ShowLoadingPanel(false);
        return;
    }
    // Switches on the stored integer, not on the enum, so that a value outside the known types
    // reaches the default branch.
    switch (prefs.GetInt(LoginTypeKey, -1)) {
        case static_cast<int>(LogInTypes::Guest): SignInWithGuest(); return;
        case static_cast<int>(LogInTypes::Email): {
            const std::string email = prefs.GetString(EmailKey);
            auto* accounts = Auth();
            // Decides the outcome for all the e-mail cases below. The account must exist and its
            // e-mail must equal the stored text exactly; an empty stored e-mail never resumes.
            // Anything else uncovers the forms for a typed sign-in.
            auto resume = [this, email](const std::optional<AccountUser>& user) {
                if (user && !email.empty() && user->email == email) {
                    SignedIn(*user, email);
                } else {
                    ShowLoadingPanel(false);
                }
            };
            // Tried from the quickest to the slowest: an account already signed in resumes at
            // once, a sign-in kept on the device is refreshed first and resumes when the reply
            // comes, and with neither the forms are shown.
            if (accounts == nullptr) {
                resume(std::nullopt);
            } else if (auto current = accounts->CurrentUser()) {
                resume(current);
            } else if (accounts->HasPersistedSignIn()) {
                // `resume` is captured by copy because this function has returned by the time the
                // reply arrives.
                accounts->Refresh(Guarded(alive_, [resume](AccountsResult<AccountUser> result) {
                    if (!result.ok()) engine::Log::Info(LOG, "the kept sign-in was not resumed: " + result.error().message);
                    resume(result.ok() ? std::optional<AccountUser>(result.value()) : std::nullopt);
                }));
            } else {
                resume(std::nullopt);
            }
            return;
        }
        case static_cast<int>(LogInTypes::Google):
            if (auto* google = GoogleManager::Instance()) {
                google->OnSignInSilently();
            } else {
                ShowLoadingPanel(false);
            }
            return;
        default:
            // No flow stores another value; a damaged one must not leave the cover up for good.
            engine::Log::Warning(LOG, "an unknown stored login type is forgotten");
            // With the key gone, the next start takes the early return above and goes straight to
            // the forms.
            prefs.DeleteKey(LoginTypeKey);
            ShowLoadingPanel(false);
            return;
    }
}

// ---- E-mail sign-up and sign-in ----

void Authentication::SignUp() {
    // Raised before the local checks, so each early return below has to lower it again, or the
    // form would stay covered.
    ShowProcessingPanel(true);
    const std::string password = InputText(*IF_SignUp_Password);
    if (password != InputText(*IF_SignUp_cPassword)) {
        ShowError("Password And Confirm Password Is Not Same");
        ShowProcessingPanel(false);
        return;
    }
    const std::string name = IF_SignUp_Name->Text();
    if (!IsNickNameLongEnough(name)) {
        ShowError(std::string(NICKNAME_TOO_SHORT_MESSAGE));
        ShowProcessingPanel(false);
        return;
    }
    auto* accounts = Auth();
    if (accounts == nullptr) {
        ShowError(GetErrorMessage(AccountsErrorKind::UNAVAILABLE));
        ShowProcessingPanel(false);
        return;
    }
    // Everything else (an empty e-mail, a short password) is the service's to refuse.
    const std::string email = IF_SignUp_Email->Text();
    // The e-mail and name are captured by value: the request must finish with what was submitted,
    // whatever the fields hold when the reply comes.
    accounts->SignUp(email, password, name, Guarded(alive_, [this, email, name](AccountsResult<AccountUser> result) {
        if (!result.ok()) {
            engine::Log::Info(LOG, std::string(platform::AccountsErrorKindName(result.kind())));
            ShowError(GetErrorMessage(result.kind()));
            ShowProcessingPanel(false);
            return;
        }
        const AccountUser& user = result.value();
        ShowLoadingPanel(true);
        engine::Log::Info(LOG, "User created successfully: " + user.displayName + " (" + user.userId + ")");
        auto* cloud = CloudDatabase::Instance();
        if (cloud == nullptr) return;
        // CreateEmailUserInDatabase takes no arguments, so the player's id and e-mail, and the new
        // record in the profile, have to be in place before it is called.
        cloud->PlayerID = user.userId;
        cloud->PlayerEmail = user.email;
        if (auto* profile = PLAYER_PROFILE::Instance()) {
            User fresh(app().Calendar().NowLocal());
            fresh.playerName = name;
            profile->SetNewRecord(std::move(fresh));
        }
        SaveLoginDataOnSignIn(email, static_cast<int>(LogInTypes::Email));
        cloud->CreateEmailUserInDatabase();
        // The delayed OnClick_SignIn below reads the sign-in form, not the sign-up form, so the
        // new account's e-mail and password are copied across first.
        IF_Signin_Email->SetText(email);
        if (auto* masked = IF_Signin_Password->GetBehaviour<MaskedInput>()) {
            masked->SetSecret(InputText(*IF_SignUp_Password));
        }
        // The sign-up passwords are cleared only after the copy above; clearing them earlier would
        // hand an empty password to the sign-in.
        if (auto* masked = IF_SignUp_Password->GetBehaviour<MaskedInput>()) masked->Clear();
        if (auto* masked = IF_SignUp_cPassword->GetBehaviour<MaskedInput>()) masked->Clear();
        // After a delay the new account goes through the ordinary sign-in, which reads its record
        // back and installs it like that of any returning player.
        Invoke(1.0, [this] { OnClick_SignIn(); });
    }));
}

void Authentication::OnClick_SignIn() {
    ShowProcessingPanel(true);
    SignIn(IF_Signin_Email->Text(), InputText(*IF_Signin_Password));
}

void Authentication::SignIn(const std::string& email, const std::string& password) {
    engine::Log::Info(LOG, "Signing in : " + email);
    auto* accounts = Auth();
    if (accounts == nullptr) {
        ShowError(GetErrorMessage(AccountsErrorKind::UNAVAILABLE));
        ShowProcessingPanel(false);
        // The loading cover is lowered too, because a sign-up raised it before it led here; with
        // only the processing panel gone, the forms would stay out of reach.
        ShowLoadingPanel(false);
        return;
    }
    accounts->SignIn(email, password, Guarded(alive_, [this, email](AccountsResult<AccountUser> result) {
        if (!result.ok()) {
            engine::Log::Info(LOG, std::string(platform::AccountsErrorKindName(result.kind())));
            ShowError(GetErrorMessage(result.kind()));
            ShowProcessingPanel(false);
            ShowLoadingPanel(false);
            return;
        }
        SignedIn(result.value(), email);
    }));
}

// The shared end of a typed sign-in and a resumed one. `email` is the text stored for the next
// start, where auto-login compares it with the account's own e-mail.
void Authentication::SignedIn(const AccountUser& user, const std::string& email) {
    // The loading cover goes up before the processing panel comes down, so the forms are not
    // uncovered in between.
    ShowLoadingPanel(true);
    ShowProcessingPanel(false);
    engine::Log::Info(LOG, "User signed in successfully: " + user.displayName + " (" + user.userId + ")");
    // The password has done its work by now and is not left in the field.
    if (auto* masked = IF_Signin_Password->GetBehaviour<MaskedInput>()) masked->Clear();
    SaveLoginDataOnSignIn(email, static_cast<int>(LogInTypes::Email));
    auto* cloud = CloudDatabase::Instance();
    if (cloud == nullptr) return;
    // The id and e-mail are set before the read starts, so the controller already knows whose
    // record it is loading.
    cloud->PlayerID = user.userId;
    cloud->PlayerEmail = user.email;
    cloud->ReadUserInDatabase(user.userId);
}

void Authentication::SaveLoginDataOnSignIn(const std::string& email, int LoginType) {
    engine::Prefs& prefs = app().GetPrefs();
    prefs.SetInt(LoginTypeKey, LoginType);
    prefs.SetString(EmailKey, email);
    if (auto* cloud = CloudDatabase::Instance()) cloud->LogInType = LogInTypes::Email;
}

// ---- Guest ----

void Authentication::onClick_SignUpAsGuest() {
    engine::Prefs& prefs = app().GetPrefs();
    // A guest record already on the device is kept, so a returning guest goes on with the same
    // name and chips; a new one is made only when there is none.
    if (!prefs.HasKey(PLAYER_PROFILE::PDKey)) {
        User fresh(app().Calendar().NowLocal());
        fresh.playerName = "Guest" + std::to_string(app().GetRandom().Range(1000, 9999));
        // The text is made and stored before the record is moved into the profile; after the move
        // `fresh` no longer holds it.
        prefs.SetString(PLAYER_PROFILE::PDKey, fresh.ToJson());
        if (auto* profile = PLAYER_PROFILE::Instance()) profile->SetNewRecord(std::move(fresh));
    }
    ShowLoadingPanel(true);
    // Stored before the sign-in, so the next start goes to SignInWithGuest without the button.
    prefs.SetInt(LoginTypeKey, static_cast<int>(LogInTypes::Guest));
    SignInWithGuest();
}

void Authentication::SignInWithGuest() {
    auto* cloud = CloudDatabase::Instance();
    if (cloud == nullptr) return;
    cloud->LogInType = LogInTypes::Guest;
    // Guests have no account id, so this fixed text stands in for one; LogInType is already set to
    // Guest when the read begins.
    cloud->ReadUserInDatabase("GuestID");
}

// ---- Forgotten password ----

void Authentication::OnClick_ForgotPassword() {
    const std::string email = IF_ForgotpassEmail_Password->Text();
    // The one check made locally, before the processing panel goes up; a malformed or unknown
    // address is left to the service and comes back as an error kind.
    if (email.empty()) {
        ShowError("Enter Proper Email Address");
        return;
    }
    ShowProcessingPanel(true);
    SendResetPassword(email);
}

void Authentication::SendResetPassword(const std::string& forgotPassEmail) {
    auto* accounts = Auth();
    if (accounts == nullptr) {
        ShowError(GetErrorMessage(AccountsErrorKind::UNAVAILABLE));
        ShowProcessingPanel(false);
        return;
    }
    accounts->SendPasswordReset(forgotPassEmail, Guarded(alive_, [this](AccountsResult<platform::AccountsDone> result) {
        if (!result.ok()) {
            engine::Log::Info(LOG, std::string(platform::AccountsErrorKindName(result.kind())));
            ShowError(GetErrorMessage(result.kind()));
            ShowProcessingPanel(false);
            return;
        }
        engine::Log::Info(LOG, "Password reset email sent successfully.");
        // The alert's sorting order of 60 puts it over the processing panel's 50, so it can be
        // raised first without being hidden.
        SetShown(PanelAlert, true);
        ShowProcessingPanel(false);
    }));
}

// ---- Messages ----

std::string Authentication::GetErrorMessage(AccountsErrorKind errorCode) {
    switch (errorCode) {
        case AccountsErrorKind::ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL: return "Account Not Exist";
        case AccountsErrorKind::EMAIL_EXISTS: return "Email Already In Use";
        case AccountsErrorKind::INVALID_EMAIL: return "Invalid Email";
        case AccountsErrorKind::WRONG_PASSWORD: return "Invalid Email or Password";
        case AccountsErrorKind::USER_NOT_FOUND: return "User Not Found";
        case AccountsErrorKind::WEAK_PASSWORD: return "Password Is Too Weak Or Empty";
        case AccountsErrorKind::MISSING_EMAIL: return "Enter Email Address";
        case AccountsErrorKind::MISSING_PASSWORD: return "Enter Your Password";
        case AccountsErrorKind::TOO_MANY_REQUESTS: return "Too Many Attempts\n Wait A Minute And Try Again";
        case AccountsErrorKind::UNAVAILABLE: return "The Service Is Unavailable\n Try Again Later";
        // A kind with no text of its own still gets a message, so a newly added one does not leave
        // the error panel blank.
        default: return "Something Went Wrong\n Try Again";
    }
}

void Authentication::ShowError(const std::string& Str) {
    if (TxtErrorMsg != nullptr) TxtErrorMsg->text = Str;
    // Drops a retry button left over from an earlier error and puts the close button back in the
    // centre.
    ShowErrorRetry(false);
    SetShown(PanelError, true);
}

void Authentication::ShowErrorRetry(bool shown) {
    SetShown(BtnErrorRetry, shown);
    // Without the game settings the start-up cannot go on, so retrying is all there is; a
    // record that could not be loaded may also be left for the forms (another account, a
    // guest).
    auto* cloud = CloudDatabase::Instance();
    // The close button is missing in one case only: a retry is offered and the game settings
    // failed to load. With RECORD_FAILED, or without a controller, both buttons are shown.
    const bool closable = !shown || cloud == nullptr || cloud->State() != CloudState::SETTINGS_FAILED;
    engine::Node* close = PanelError != nullptr ? PanelError->Find("Panel/BtnClose") : nullptr;
    SetShown(close, closable);
    // Two buttons 300 wide with centres at -170 and 170 leave a gap of 40; a button that is alone
    // moves to the centre.
    if (close != nullptr) close->anchoredPosition.x = shown ? -170.0f : 0.0f;
    if (BtnErrorRetry != nullptr) BtnErrorRetry->anchoredPosition.x = closable ? 170.0f : 0.0f;
}

void Authentication::CloseError() {
    SetShown(PanelError, false);
    // A sign-in whose record did not load ends here: the forms are usable again.
    auto* cloud = CloudDatabase::Instance();
    // Other errors leave the covers alone here, because the flow that reported them has already
    // lowered what it raised.
    if (cloud != nullptr && cloud->State() == CloudState::RECORD_FAILED) {
        ShowProcessingPanel(false);
        ShowLoadingPanel(false);
    }
}

void Authentication::ShowLoadingPanel(bool status) { SetShown(PanelLoading, status); }

void Authentication::ShowProcessingPanel(bool status) { SetShown(PanelProcessing, status); }

// ---- Logout ----

void Logout(engine::App& app) {
    // Logout is a free function, so it enters the app's scope itself before looking up the
    // controller with Instance().
    engine::AppScope scope(app);
    // Only the login type is forgotten. The stored e-mail and a guest's "PD" record remain, so
    // playing as a guest again continues that record.
    app.GetPrefs().DeleteKey(Authentication::LoginTypeKey);
    if (auto* cloud = CloudDatabase::Instance()) {
        if (cloud->LogInType == LogInTypes::Google) {
            cloud->SignOutGoogle();
        } else if (cloud->LogInType == LogInTypes::Email) {
            // A logged-out account is not left resumable on the device.
            cloud->SignOut();
        }
    }
    // The screen is built anew and starts from the beginning; with the login type gone, auto-login
    // stops at the forms.
    app.LoadScreen(std::string(SIGN_IN_SCREEN));
}

// ---- The screen ----

namespace {

engine::Label& CoverText(engine::Picture& cover, const std::string& text, float y, int sortingOrder) {
    // `cover` must come from MakeCover, whose "Panel" child is used without a null check. Text
    // sits 2 above the cover's order and the buttons 3 above, such as 62 and 63 over the alert's
    // 60.
    auto& label = MakeText(*cover.Find("Panel"), "Text", text, {0, y}, {760, 220}, 40, sortingOrder + 2);
    return label;
}

}  // namespace

void BuildSignInScreen(engine::App& app, SignInOptions options) {
    auto& screen = app.CreateRoot("SignIn");
    screen.size = SCREEN_SIZE;
    auto& felt = screen.Create<engine::Picture>("Felt");
    felt.pictureId = "table/felt";
    felt.size = {1000, 1560};
    felt.color.a = 0.55f;
    auto& title = MakeText(screen, "Title", "POKER", {0, 720}, {900, 160}, 130, 2);
    title.bold = true;
    title.color = {1.0f, 0.84f, 0.32f, 1};

    // Both Google values are copied out before `options` is moved into Authentication; read
    // afterwards, they could be empty.
    const std::string webClientId = options.webClientId;
    auto makeGoogle = options.makeGoogleSignIn;
    // The behaviours come first because the button handlers below capture them; their field and
    // panel pointers are filled in as the nodes are made.
    auto& auth = screen.AddBehaviour<Authentication>(std::move(options));
    auto& google = screen.AddBehaviour<GoogleManager>(webClientId, std::move(makeGoogle));
    Authentication* a = &auth;

    // The three forms; one is shown at a time.
    auto& signInForm = screen.Create<engine::Picture>("SignInForm");
    signInForm.pictureId = "ui/panel";
    signInForm.size = {900, 1200};
    signInForm.anchoredPosition = {0, -100};
    signInForm.sortingOrder = 3;
    auto& signUpForm = screen.Create<engine::Picture>("SignUpForm");
    signUpForm.pictureId = "ui/panel";
    signUpForm.size = {900, 1200};
    signUpForm.anchoredPosition = {0, -100};
    signUpForm.sortingOrder = 3;
    signUpForm.SetActive(false);
    auto& forgotForm = screen.Create<engine::Picture>("ForgotForm");
    forgotForm.pictureId = "ui/panel";
    forgotForm.size = {900, 800};
    forgotForm.anchoredPosition = {0, -100};
    forgotForm.sortingOrder = 3;
    forgotForm.SetActive(false);
    // Makes a click handler for one form. It compares addresses, so exactly the given form is
    // active afterwards. The handlers refer to the nodes themselves and stay valid after this
    // local helper is gone.
    auto show = [&signInForm, &signUpForm, &forgotForm](engine::Node& form) {
        return [&signInForm, &signUpForm, &forgotForm, &form] {
            signInForm.SetActive(&form == &signInForm);
            signUpForm.SetActive(&form == &signUpForm);
            forgotForm.SetActive(&form == &forgotForm);
        };
    };

    MakeText(signInForm, "Heading", "SIGN IN", {0, 500}, {800, 80}, 48, 5).bold = true;
    auth.IF_Signin_Email = &MakeInput(signInForm, "IF_Signin_Email", "E-MAIL", {0, 370}, 5);
    auth.IF_Signin_Password = &MakePasswordInput(signInForm, "IF_Signin_Password", "PASSWORD", {0, 250}, 5);
    MakeButton(signInForm, "BtnSignIn", "SIGN IN", {0, 110}, {640, 110}, [a] { a->OnClick_SignIn(); }, 5);
    MakeButton(signInForm, "BtnShowForgot", "FORGOT PASSWORD?", {0, -20}, {460, 80}, show(forgotForm), 5);
    MakeButton(signInForm, "BtnShowSignUp", "CREATE ACCOUNT", {0, -150}, {640, 110}, show(signUpForm), 5);
    auto& googleButton = MakeButton(signInForm, "BtnGoogle", "SIGN IN WITH GOOGLE", {0, -300}, {640, 110},
                                    [&google] { google.OnGoogleSignIn(); }, 5);
    // A deployment without a Google client shows the button greyed out.
    googleButton.interactable = google.Available();
    MakeButton(signInForm, "BtnGuest", "PLAY AS GUEST", {0, -450}, {640, 110}, [a] { a->onClick_SignUpAsGuest(); }, 5);

    MakeText(signUpForm, "Heading", "CREATE ACCOUNT", {0, 500}, {800, 80}, 48, 5).bold = true;
    auth.IF_SignUp_Email = &MakeInput(signUpForm, "IF_SignUp_Email", "E-MAIL", {0, 370}, 5);
    auth.IF_SignUp_Name = &MakeInput(signUpForm, "IF_SignUp_Name", "NICKNAME", {0, 250}, 5);
    // The upper limit on a nickname is kept by the field; the minimum length is checked in SignUp.
    auth.IF_SignUp_Name->characterLimit = 20;
    auth.IF_SignUp_Password = &MakePasswordInput(signUpForm, "IF_SignUp_Password", "PASSWORD", {0, 130}, 5);
    auth.IF_SignUp_cPassword = &MakePasswordInput(signUpForm, "IF_SignUp_cPassword", "CONFIRM PASSWORD", {0, 10}, 5);
    MakeButton(signUpForm, "BtnSignUp", "SIGN UP", {0, -140}, {640, 110}, [a] { a->SignUp(); }, 5);
    MakeButton(signUpForm, "BtnBack", "BACK", {0, -280}, {360, 90}, show(signInForm), 5);

    MakeText(forgotForm, "Heading", "FORGOT PASSWORD", {0, 300}, {800, 80}, 48, 5).bold = true;
    auth.IF_ForgotpassEmail_Password = &MakeInput(forgotForm, "IF_ForgotpassEmail_Password", "E-MAIL", {0, 170}, 5);
    MakeButton(forgotForm, "BtnSend", "SEND RESET E-MAIL", {0, 30}, {640, 110}, [a] { a->OnClick_ForgotPassword(); }, 5);
    MakeButton(forgotForm, "BtnBack", "BACK", {0, -110}, {360, 90}, show(signInForm), 5);

    // The panels, each over the ones before it.
    auto& loading = MakeCover(screen, "PanelLoading", {700, 300}, 40, 1.0f);
    CoverText(loading, "Loading...", 0, 40);
    // The loading cover is not hidden here, unlike the other panels, so the screen opens covered
    // and the forms appear only once auto-login has nothing to resume.
    auth.PanelLoading = &loading;

    // The covers' sorting orders rise from loading (40) through processing, alert and error to
    // offline and update (80), so an error stays readable while the loading cover is still up
    // beneath it.
    auto& processing = MakeCover(screen, "PanelProcessing", {700, 300}, 50);
    CoverText(processing, "Please wait...", 0, 50);
    processing.SetActive(false);
    auth.PanelProcessing = &processing;

    auto& alert = MakeCover(screen, "PanelAlert", {800, 500}, 60);
    CoverText(alert, "A password reset e-mail is on its way.\nCheck your inbox.", 80, 60);
    MakeButton(*alert.Find("Panel"), "BtnOk", "OK", {0, -150}, {300, 100}, [&alert] { alert.SetActive(false); }, 63);
    alert.SetActive(false);
    auth.PanelAlert = &alert;

    auto& error = MakeCover(screen, "PanelError", {860, 560}, 70);
    auth.TxtErrorMsg = &MakeText(*error.Find("Panel"), "TxtErrorMsg", "", {0, 90}, {780, 280}, 40, 72);
    MakeButton(*error.Find("Panel"), "BtnClose", "OK", {0, -170}, {300, 100}, [a] { a->CloseError(); }, 73);
    // Retry comes last: should it fail at once and report through the error hook, the panel it
    // raises is not hidden again by this handler.
    auth.BtnErrorRetry = &MakeButton(*error.Find("Panel"), "BtnRetry", "RETRY", {170, -170}, {300, 100}, [a, &error] {
        error.SetActive(false);
        a->ShowLoadingPanel(true);
        if (auto* cloud = CloudDatabase::Instance()) cloud->Retry();
    }, 73);
    error.SetActive(false);
    auth.PanelError = &error;

    auto& offline = MakeCover(screen, "PanelInternetNotAvail", {800, 500}, 80);
    CoverText(offline, "No Internet Connection", 80, 80);
    MakeButton(*offline.Find("Panel"), "BtnRetry", "RETRY", {0, -150}, {300, 100}, [a] { a->CheckInternetStatus(); }, 83);
    offline.SetActive(false);
    auth.PanelInternetNotAvail = &offline;

    // This panel has an update button and no way to close it, so a version that does not match
    // cannot reach the forms.
    auto& update = MakeCover(screen, "PanelUpdateGame", {800, 500}, 80);
    CoverText(update, "A new version of the game is out.\nUpdate to keep playing.", 80, 80);
    MakeButton(*update.Find("Panel"), "BtnUpdate", "UPDATE", {0, -150}, {300, 100}, [a] { a->onClick_UpdateGame(); }, 83);
    update.SetActive(false);
    auth.PanelUpdateGame = &update;
}

void RegisterSignInScreen(engine::App& app, SignInOptions options) {
    // The options are kept by value and copied for each build, because the screen is built again
    // after a logout and BuildSignInScreen moves its own copy away.
    app.RegisterScreen(std::string(SIGN_IN_SCREEN), [options](engine::App& a) { BuildSignInScreen(a, options); });
}

}  // namespace account::screens
