/*
 * Gives the account screen tests an app to drive on a virtual clock. SetUp adds the profile,
 * settings and cloud behaviours and points the cloud at the in-memory accounts service; a test
 * then adjusts options or the service and opens the sign-in screen, or builds panels of its own.
 * Presses and typing go in by node path, Run advances the frames in which answers and timers
 * arrive, and the panels, labels and captured log are read back. Log level and sink are global, so
 * TearDown undoes what SetUp changed.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/CloudDatabase.h"
#include "account/PlayerProfile.h"
#include "account/PlayerSettings.h"
#include "account/screens/Authentication.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "platform/AccountsClientMemory.h"

namespace screentest {

// One app with the controllers that live for the whole run, the accounts service in memory, a
// placeholder "Home" screen and the sign-in screen registered. Info lines are captured.
class AccountScreenTest : public ::testing::Test {
protected:
    // Sixty frames to a virtual second: Run(0.1) is about six frames and does not wait in real
    // time.
    engine::Loop loop{engine::ClockMode::VIRTUAL, 1.0 / 60};
    engine::App& app = loop.AddApp("peer", {.seed = 11, .prefs = nullptr, .calendar = nullptr});
    platform::AccountsClientMemory accounts;
    std::shared_ptr<engine::CaptureLogSink> log = std::make_shared<engine::CaptureLogSink>();
    account::CloudDatabase* cloud = nullptr;
    account::PLAYER_PROFILE* profile = nullptr;
    account::PLAYER_SETTINGS* settings = nullptr;
    std::vector<std::string> opened;
    bool reachable = true;
    account::screens::SignInOptions options;

    void SetUp() override {
        engine::Log::SetMinimumLevel(engine::LogLevel::INFO);
        engine::Log::AddSink(log);
        engine::AppScope scope(app);
        profile = &app.CreateRoot("PLAYER_PROFILE").AddBehaviour<account::PLAYER_PROFILE>();
        settings = &app.CreateRoot("PLAYER_SETTINGS").AddBehaviour<account::PLAYER_SETTINGS>();
        cloud = &app.CreateRoot("CloudDatabase").AddBehaviour<account::CloudDatabase>();
        cloud->SetAccounts(&accounts);
        app.RegisterScreen("Home", [](engine::App& a) { a.CreateRoot("Home"); });
        options.UpdatePath = "https://store.example/poker";
        options.openAddress = [this](const std::string& address) { opened.push_back(address); };
        // Read at each call, so a test can change reachable while the screen is open.
        options.isReachable = [this] { return reachable; };
    }
    void TearDown() override {
        engine::Log::RemoveSink(log);
        engine::Log::SetMinimumLevel(engine::LogLevel::WARNING);
    }

    void OpenSignIn() {
        account::screens::RegisterSignInScreen(app, options);
        // Loading the screen again starts it afresh, so a test can call this once per case after
        // changing options.
        app.LoadScreenNow(std::string(account::screens::SIGN_IN_SCREEN));
        Run(0.2);
    }
    void Run(double seconds) { loop.RunFor(seconds); }
    // Returns whether the button took the click, so a greyed-out one gives false. No frame is run;
    // callers follow with Run when they need the answer.
    bool Press(const std::string& path) {
        engine::AppScope scope(app);
        auto* button = app.FindAs<engine::Button>(path);
        EXPECT_NE(button, nullptr) << path;
        return button != nullptr && button->Click();
    }
    void Type(const std::string& path, const std::string& text) {
        engine::AppScope scope(app);
        auto* input = app.FindAs<engine::TextInput>(path);
        // A fatal assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(input, nullptr) << path;
        input->SetText(text);
    }
    bool Shown(const std::string& path) const {
        engine::Node* node = app.Find(path);
        return node != nullptr && node->ActiveInHierarchy();
    }
    std::string Text(const std::string& path) const {
        auto* label = app.FindAs<engine::Label>(path);
        // A missing label gives a text naming its path, so a comparison fails readably instead of
        // crashing.
        return label != nullptr ? label->text : "<no label " + path + ">";
    }
    std::string ErrorMessage() const {
        return Shown("SignIn/PanelError") ? Text("SignIn/PanelError/Panel/TxtErrorMsg") : std::string();
    }
    bool LogHas(std::string_view text) const { return log->Contains(text); }
    // Whether any log line or stored value holds `secret`.
    bool Leaked(const std::string& secret) const {
        for (const auto& line : log->Lines()) {
            if (line.text.find(secret) != std::string::npos) return true;
        }
        // Only these keys are searched; a newly stored value is covered once its key is listed
        // here.
        for (const char* key : {"LoginType", "email", "PD"}) {
            if (app.GetPrefs().GetString(key).find(secret) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace screentest
