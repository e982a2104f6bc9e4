#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Controller.h"
#include "platform/GoogleDesktopSignIn.h"
#include "platform/GoogleSignIn.h"

namespace account::screens {

// Google account sign-in on the sign-in screen: the interactive sign-in through Google's pages,
// the silent one from the sign-in this device kept, and the accounts service's sign-in with the
// id token. Failures are only logged; the screen returns to its forms.
class GoogleManager final : public engine::Controller<GoogleManager> {
public:
    using Maker = std::function<std::unique_ptr<platform::GoogleSignIn>(const std::string& webClientId)>;

    GoogleManager(std::string clientId, Maker maker) : webClientId(std::move(clientId)), maker_(std::move(maker)) {}
    ~GoogleManager() override;

    std::string webClientId;

    // Whether this deployment can sign a Google account in.
    bool Available() const { return static_cast<bool>(maker_); }

    void OnGoogleSignIn();
    void OnSignInSilently();
    // Runs on the main loop; the sign-in's own completion (on its worker thread) posts it here.
    void OnAuthenticationFinished(const platform::GoogleSignInResult& result);
    void CloudGoogleLogin(const std::string& idToken);

    void Awake() override;
    void OnDestroy() override;

private:
    Maker maker_;
    std::unique_ptr<platform::GoogleSignIn> signIn_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The desktop sign-in (system browser, loopback listener, PKCE) with these endpoints, for the
// client id the screen is given.
GoogleManager::Maker DesktopGoogleSignIn(platform::GoogleDesktopSettings settings);

}  // namespace account::screens
