#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "account/CloudDatabase.h"
#include "account/PlayerProfile.h"
#include "engine/Calendar.h"
#include "engine/Loop.h"
#include "platform/AccountsClientMemory.h"
#include "table/TableLinks.h"

namespace account_test {

using namespace std::chrono_literals;

// One app with the profile, the store controller and challenge progress, over the accounts API
// kept in memory (or none), on the virtual clock.
struct ProfileApp {
    explicit ProfileApp(bool withService = true, std::unique_ptr<engine::Prefs> prefs = nullptr)
        : calendar(std::make_shared<engine::ManualCalendar>(std::chrono::sys_days{2024y / 3 / 9} + 18h)),
          app(loop.AddApp("peer", {.seed = 7, .prefs = std::move(prefs), .calendar = calendar})) {
        engine::AppScope scope(app);
        profile = &app.CreateRoot("Profile").AddBehaviour<account::PLAYER_PROFILE>();
        cloud = &app.CreateRoot("CloudDatabase").AddBehaviour<account::CloudDatabase>();
        challenges = &app.CreateRoot("Challenges").AddBehaviour<table::MemoryChallenges>();
        cloud->loadMainMenuOnSignIn = false;
        if (withService) cloud->SetAccounts(&service);
    }

    // Frames until `done` or 30 game seconds.
    bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, 30); }
    void Settle() { loop.RunFor(3); }

    // Signs up an account on the service and installs its new record, as the sign-up form does.
    std::string SignUpAndInstall(const std::string& email, const std::string& name) {
        engine::AppScope scope(app);
        std::string id;
        service.SignUp(email, "password1", name, [&](platform::AccountsResult<platform::AccountUser> r) {
            if (r.ok()) id = r.value().userId;
        });
        RunUntil([&] { return !id.empty(); });
        cloud->PlayerID = id;
        cloud->PlayerEmail = email;
        cloud->LogInType = account::LogInTypes::Email;
        account::User fresh(calendar->NowLocal());
        fresh.playerName = name;
        profile->SetNewRecord(fresh);
        cloud->CreateEmailUserInDatabase();
        cloud->ReadUserInDatabase(id);
        RunUntil([&] { return cloud->State() == account::CloudState::SIGNED_IN || cloud->State() == account::CloudState::RECORD_FAILED; });
        return id;
    }

    // Signs an existing e-mail account in and reads its record.
    void SignInAndRead(const std::string& email) {
        engine::AppScope scope(app);
        std::string id;
        service.SignIn(email, "password1", [&](platform::AccountsResult<platform::AccountUser> r) {
            if (r.ok()) id = r.value().userId;
        });
        RunUntil([&] { return !id.empty(); });
        cloud->PlayerID = id;
        cloud->PlayerEmail = email;
        cloud->LogInType = account::LogInTypes::Email;
        cloud->ReadUserInDatabase(id);
        RunUntil([&] { return cloud->State() == account::CloudState::SIGNED_IN || cloud->State() == account::CloudState::RECORD_FAILED; });
    }

    engine::Loop loop;
    std::shared_ptr<engine::ManualCalendar> calendar;
    engine::App& app;
    platform::AccountsClientMemory service;
    account::PLAYER_PROFILE* profile = nullptr;
    account::CloudDatabase* cloud = nullptr;
    table::MemoryChallenges* challenges = nullptr;
};

}  // namespace account_test
