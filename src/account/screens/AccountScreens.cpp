/*
 * Connects the account screens to the desktop and to the main menu. Deployment settings start from
 * their defaults, take overrides from environment variables and become the sign-in screen's
 * options, with Google sign-in attached only for a real client id. For the main menu it builds the
 * profile, settings and referral parts and lines up the buttons that open them.
 */
#include "account/screens/AccountScreens.h"

#include <cstdlib>

#include "account/screens/GoogleManager.h"
#include "account/screens/ProfileView.h"
#include "account/screens/ScreenParts.h"
#include "account/screens/SettingsView.h"
#include "engine/Controller.h"
#include "engine/Log.h"
#include "platform/GoogleDesktopSignIn.h"

namespace account::screens {

namespace {

// Must stay equal to the default of `webClientId` in the header; if they differ, HasGoogleClient
// takes the default for a real client id.
constexpr std::string_view PLACEHOLDER_CLIENT_ID = "YOUR_WEB_CLIENT_ID.apps.googleusercontent.com";

void FromVariable(const char* name, std::string& value) {
    // A variable that is set but empty counts as not set, so a default cannot be blanked this way.
    if (const char* set = std::getenv(name); set != nullptr && *set != '\0') value = set;
}

}  // namespace

DesktopAccountSettings DesktopAccountSettings::FromEnvironment() {
    DesktopAccountSettings settings;
    FromVariable("POKER_STORE_PAGE", settings.storePage);
    FromVariable("POKER_GOOGLE_CLIENT_ID", settings.webClientId);
    FromVariable("POKER_GOOGLE_CLIENT_SECRET", settings.googleClientSecret);
    FromVariable("POKER_GOOGLE_AUTH_URL", settings.googleAuthorizationEndpoint);
    FromVariable("POKER_GOOGLE_TOKEN_URL", settings.googleTokenEndpoint);
    return settings;
}

bool DesktopAccountSettings::HasGoogleClient() const { return !webClientId.empty() && webClientId != PLACEHOLDER_CLIENT_ID; }

SignInOptions DesktopSignInOptions() { return DesktopSignInOptions(DesktopAccountSettings::FromEnvironment()); }

SignInOptions DesktopSignInOptions(const DesktopAccountSettings& settings) {
    SignInOptions options;
    options.UpdatePath = settings.storePage;
    // A browser that fails to open leaves only a log warning; the player stays on the screen that
    // asked.
    options.openAddress = [](const std::string& address) {
        if (auto opened = platform::OpenInSystemBrowser(address); !opened.ok()) {
            engine::Log::Warning("signin", "the store page was not opened: " + opened.error());
        }
    };
    options.webClientId = settings.webClientId;
    // Google's pages refuse the placeholder: without a client id the button only says so.
    if (!settings.HasGoogleClient()) return options;
    // Reached only with a real client id; before this point the options carry no Google sign-in
    // factory.
    platform::GoogleDesktopSettings google;
    google.authorizationEndpoint = settings.googleAuthorizationEndpoint;
    google.tokenEndpoint = settings.googleTokenEndpoint;
    google.clientSecret = settings.googleClientSecret;
    options.makeGoogleSignIn = DesktopGoogleSignIn(google);
    return options;
}

void AddAccountPanels(engine::Node& home, ReferOptions refer) {
    engine::AppScope scope(home.app());
    ProfileView& profile = BuildProfileView(home);
    SettingsView& settings = BuildSettingsView(home);
    ReferManager& referrals = BuildReferPanels(home, std::move(refer));
    // The buttons go along the top, above everything the main menu shows.
    MakeButton(home, "BtnProfile", "PROFILE", {-360, 880}, {300, 90}, [&profile] { profile.Open(); }, 20);
    // The click handlers hold references to the views, which were built under the same `home` root
    // as the buttons.
    MakeButton(home, "BtnSettings", "SETTINGS", {360, 880}, {300, 90}, [&settings] { settings.OpenView(); }, 20);
    // BuildReferPanels has already made this button, so it is only moved into the row: centres at
    // -360, 0 and 360 with a width of 300 leave gaps of 60.
    referrals.BtnRefer->anchoredPosition = {0, 880};
    referrals.BtnRefer->size = {300, 90};
    if (auto* caption = referrals.BtnRefer->FindAs<engine::Label>("Text")) {
        caption->text = "REFER";
        caption->size = {276, 78};
    }
    // The worn avatar's card is marked from the start (the record is not saved for it).
    profile.SetAvatar();
    profile.ShowWornAvatar();
}

}  // namespace account::screens
