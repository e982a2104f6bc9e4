#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "account/ChipText.h"
#include "account/PlayerProfile.h"
#include "account/TimeText.h"
#include "account/User.h"
#include "engine/App.h"
#include "engine/Calendar.h"
#include "engine/Loop.h"
#include "engine/Prefs.h"

namespace rewards_test {

using namespace std::chrono_literals;

// The local time "MM/dd/yyyy HH:mm:ss" of 9 March 2024 at `time` after midnight.
inline std::chrono::sys_seconds On9March(std::chrono::seconds time) {
    return std::chrono::sys_days{2024y / 3 / 9} + time;
}

// One app with the guest's profile holding an installed record (saved to the device's "PD"),
// on the virtual clock, with a calendar the test moves.
struct RewardsApp {
    RewardsApp()
        : calendar(std::make_shared<engine::ManualCalendar>(On9March(10h))),
          app(loop.AddApp("peer", {.seed = 11, .prefs = std::make_unique<engine::MemoryPrefs>(), .calendar = calendar})) {
        engine::AppScope scope(app);
        profile = &app.CreateRoot("Profile").AddBehaviour<account::PLAYER_PROFILE>();
        account::User record(calendar->NowLocal());
        record.playerName = "Tester";
        profile->InstallRecord(record);
    }

    float Chips() const { return account::ParseChipText(profile->userData.chips).value(); }
    // The record as the device last saved it.
    account::User Saved() {
        auto read = account::User::FromJson(app.GetPrefs().GetString(account::PLAYER_PROFILE::PDKey));
        return read.ok() ? read.value() : account::User{};
    }
    std::string TimeText(std::chrono::sys_seconds at) const {
        return account::FormatTimeText(std::chrono::local_seconds{at.time_since_epoch()});
    }
    void Frames(int count = 2) {
        for (int i = 0; i < count; ++i) loop.Step();
    }

    engine::Loop loop;
    std::shared_ptr<engine::ManualCalendar> calendar;
    engine::App& app;
    account::PLAYER_PROFILE* profile = nullptr;
};

}  // namespace rewards_test
