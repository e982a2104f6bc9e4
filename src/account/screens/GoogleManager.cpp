#include "account/screens/GoogleManager.h"

#include <utility>

#include "account/CloudDatabase.h"
#include "account/PlayerProfile.h"
#include "account/User.h"
#include "account/screens/Authentication.h"
#include "engine/App.h"
#include "engine/Log.h"

namespace account::screens {
namespace {

constexpr std::string_view LOG = "google";

void Processing(bool shown) {
    if (auto* auth = Authentication::Instance()) auth->ShowProcessingPanel(shown);
}

void Loading(bool shown) {
    if (auto* auth = Authentication::Instance()) auth->ShowLoadingPanel(shown);
}

platform::AccountsClient* Accounts() {
    auto* cloud = CloudDatabase::Instance();
    return cloud != nullptr ? cloud->Accounts() : nullptr;
}

// The accounts service has signed the Google account in: its record is made from the Google
// name when it has none, then installed.
void GoogleSignedIn(engine::App& app, const platform::AccountUser& user) {
    engine::Log::Info(LOG, "User signed in successfully: " + user.displayName + " (" + user.userId + ")");
    auto* cloud = CloudDatabase::Instance();
    if (cloud == nullptr) return;
    if (auto* profile = PLAYER_PROFILE::Instance()) {
        User fresh(app.Calendar().NowLocal());
        fresh.playerName = user.displayName;
        profile->SetNewRecord(std::move(fresh));
    }
    cloud->PlayerID = user.userId;
    cloud->PlayerEmail = user.email;
    cloud->LogInType = LogInTypes::Google;
    app.GetPrefs().SetInt(Authentication::LoginTypeKey, static_cast<int>(LogInTypes::Google));
    cloud->CheckUserInDatabase(user.userId);
}

}  // namespace

GoogleManager::Maker DesktopGoogleSignIn(platform::GoogleDesktopSettings settings) {
    return [settings](const std::string& webClientId) -> std::unique_ptr<platform::GoogleSignIn> {
        platform::GoogleDesktopSettings withClient = settings;
        withClient.clientId = webClientId;
        return std::make_unique<platform::GoogleDesktopSignIn>(std::move(withClient));
    };
}

GoogleManager::~GoogleManager() = default;

void GoogleManager::Awake() {
    if (maker_) signIn_ = maker_(webClientId);
}

void GoogleManager::OnDestroy() {
    // Ends a sign-in still waiting for the browser; its worker is joined with the object.
    if (signIn_) signIn_->Cancel();
    signIn_.reset();
}

void GoogleManager::OnGoogleSignIn() {
    if (!signIn_) {
        engine::Log::Warning(LOG, "Google sign-in is not set up in this deployment (no Google client id)");
        return;
    }
    engine::App* owner = &app();
    // The completion comes on the sign-in's worker thread: everything it does is posted to the
    // main loop, where it runs only if this screen is still there.
    signIn_->SignIn([owner, weak = std::weak_ptr<int>(alive_)](platform::GoogleSignInResult result) {
        owner->Post([weak, result = std::move(result)] {
            if (weak.expired()) return;
            if (auto* google = GoogleManager::Instance()) google->OnAuthenticationFinished(result);
        });
    });
}

void GoogleManager::OnSignInSilently() {
    Processing(true);
    auto* accounts = Accounts();
    auto failed = [](const std::string& why) {
        engine::Log::Info(LOG, "1Got Error: " + why);
        Processing(false);
        // Nothing to resume: the forms are what is left.
        Loading(false);
    };
    if (accounts == nullptr || !accounts->HasPersistedSignIn()) {
        failed("NOT_SIGNED_IN no sign-in is kept on this device");
        return;
    }
    // The sign-in this device kept from the last Google sign-in (the service's refresh token).
    accounts->Refresh([this, failed, weak = std::weak_ptr<int>(alive_)](platform::AccountsResult<platform::AccountUser> result) {
        if (weak.expired()) return;
        if (!result.ok()) {
            failed(std::string(platform::AccountsErrorKindName(result.kind())) + " " + result.error().message);
            return;
        }
        Loading(true);
        GoogleSignedIn(app(), result.value());
    });
}

void GoogleManager::OnAuthenticationFinished(const platform::GoogleSignInResult& result) {
    using Status = platform::GoogleSignInResult::Status;
    switch (result.status) {
        case Status::FAILED:
            if (!result.statusName.empty()) {
                engine::Log::Info(LOG, "1Got Error: " + result.statusName + " " + result.message);
            } else {
                engine::Log::Info(LOG, "1Got Unexpected Exception?!?" + result.message);
            }
            Processing(false);
            return;
        case Status::CANCELLED:
            engine::Log::Info(LOG, "1Canceled");
            Processing(false);
            return;
        case Status::SUCCESS:
            // The browser can take minutes; a sign-in begun meanwhile (a guest's, an e-mail
            // one) is the one that goes on.
            if (auto* auth = Authentication::Instance(); auth != nullptr && auth->PanelLoading != nullptr &&
                                                         auth->PanelLoading->ActiveSelf()) {
                engine::Log::Info(LOG, "the Google sign-in came back while another sign-in is under way; it is dropped");
                return;
            }
            Loading(true);
            CloudGoogleLogin(result.idToken);
            Processing(true);
            return;
    }
}

void GoogleManager::CloudGoogleLogin(const std::string& idToken) {
    auto* accounts = Accounts();
    if (accounts == nullptr) {
        engine::Log::Error(LOG, "the Google credential sign-in failed: no accounts service");
        Processing(false);
        Loading(false);
        return;
    }
    accounts->SignInWithGoogle(idToken, [this, weak = std::weak_ptr<int>(alive_)](
                                            platform::AccountsResult<platform::AccountUser> result) {
        if (weak.expired()) return;
        if (!result.ok()) {
            Processing(false);
            Loading(false);
            engine::Log::Error(LOG, "the Google credential sign-in failed: " +
                                        std::string(platform::AccountsErrorKindName(result.kind())) + " " +
                                        result.error().message);
            return;
        }
        GoogleSignedIn(app(), result.value());
    });
}

}  // namespace account::screens
