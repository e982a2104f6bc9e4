#pragma once

#include <string>

#include "account/screens/Authentication.h"
#include "account/screens/ReferManager.h"
#include "engine/Scene.h"

namespace account::screens {

// The deployment settings of the account screens on a desktop (from the configuration): the
// store page, and the Google sign-in client with Google's own endpoints by default.
struct DesktopAccountSettings {
    std::string storePage = "https://poker.example/download";
    std::string webClientId = "YOUR_WEB_CLIENT_ID.apps.googleusercontent.com";
    std::string googleClientSecret;
    std::string googleAuthorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string googleTokenEndpoint = "https://oauth2.googleapis.com/token";

    // The defaults above, each replaced by its environment variable when that is set:
    // POKER_STORE_PAGE, POKER_GOOGLE_CLIENT_ID, POKER_GOOGLE_CLIENT_SECRET,
    // POKER_GOOGLE_AUTH_URL and POKER_GOOGLE_TOKEN_URL.
    static DesktopAccountSettings FromEnvironment();
    // Whether a real client id is set (not the placeholder).
    bool HasGoogleClient() const;
};

// The sign-in screen's options on a desktop: the store page and Google's pages open in the
// system browser, and the Google button runs the desktop sign-in (only with a client id set).
SignInOptions DesktopSignInOptions(const DesktopAccountSettings& settings);
// The same with the settings of this deployment (FromEnvironment).
SignInOptions DesktopSignInOptions();

// Adds the account parts of the main menu to its root `home`: the profile, settings and refer
// buttons along the top ("BtnProfile", "BtnSettings", "ReferManager/BtnRefer") and their
// screens and panels.
void AddAccountPanels(engine::Node& home, ReferOptions refer = {});

}  // namespace account::screens
