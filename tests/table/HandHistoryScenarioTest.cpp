// Hand histories written while real hands are played: two people and the computer players at a
// cash table, each person's own history and the master's view of the whole deal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "HistoryFiles.h"
#include "TableScenario.h"
#include "engine/Log.h"
#include "table/HandHistoryCheck.h"
#include "table/HandHistoryRecorder.h"

namespace {

using scenario::Contents;
using scenario::Count;
using scenario::FreshFolder;

using scenario::Peer;
using scenario::TableScenario;

// Mostly checks and calls, now and then the smallest raise; the computer players, with their
// smaller stacks, bring the all-ins and side pots.
scenario::TurnPolicy Varied() {
    // Copies of the policy share this counter, while each call of Varied starts its own, so Ann's
    // and Bob's turns are counted apart.
    auto turns = std::make_shared<int>(0);
    return [turns](Peer& peer) {
        // The count goes up on every turn, and RAISE is pressed only on turns 4, 8, 12 and so on.
        if (++*turns % 4 == 0 && scenario::PressMove(peer, "RAISE")) {
            if (auto* slider = peer.app->FindAs<engine::Slider>(scenario::RAISE_PANEL + "Slider")) {
                slider->SetValue(slider->minValue);
                if (peer.Press(scenario::RAISE_PANEL + "CONFIRM")) return;
            }
        }
        // Also reached when RAISE, the slider or CONFIRM was not to be had, so a failed raise
        // still ends in an attempt to move.
        scenario::CheckOrCall(peer);
    };
}

TEST(HandHistoryScenario, EveryHandWrittenAtATableIsAcceptedByTheReader) {
    const std::string room = "0000025100-300";
    TableScenario table(11);
    const auto annFolder = FreshFolder("hand-histories-ann");
    const auto bobFolder = FreshFolder("hand-histories-bob");
    const auto masterFolder = FreshFolder("hand-histories-master");
    table::HandHistoryRecorder annHistory({.folder = annFolder, .tableName = room});
    table::HandHistoryRecorder bobHistory({.folder = bobFolder, .tableName = room});
    // One recorder on both peers, taking each hand from the peer that is master when it starts.
    table::HandHistoryRecorder masterHistory(
        {.folder = masterFolder, .tableName = room, .dealtCards = table::DealtCards::EVERY_SEAT, .takesHand = [&table] {
             const Peer* master = table.Master();
             return master != nullptr && engine::App::CurrentOrNull() == master->app;
         }});
    scenario::Choice deep;
    deep.buyIn = 10000;
    Peer& ann = table.Add("Ann", deep);
    table.Create(ann, room);
    Peer& bob = table.Add("Bob", deep);
    table.Join(bob, room);
    for (Peer* peer : {&ann, &bob}) {
        table.OnTurn(*peer, Varied());
        peer->Game()->observers.Add(peer == &ann ? annHistory : bobHistory);
        peer->Game()->observers.Add(masterHistory);
    }
    table.Until([&] { return ann.Game()->handsSettled >= 8 || ann.LeftTable() || bob.LeftTable(); }, 1200,
                "eight hands are played");
    for (Peer* peer : {&ann, &bob}) {
        if (auto* game = peer->Game()) {
            for (table::HandHistoryRecorder* history : {&annHistory, &bobHistory, &masterHistory}) {
                game->observers.Remove(*history);
            }
        }
    }

    const std::map<std::string, const table::HandHistoryRecorder*> files = {
        {"Ann's", &annHistory}, {"Bob's", &bobHistory}, {"the master's", &masterHistory}};
    for (const auto& [whose, recorder] : files) {
        const std::string text = Contents(recorder->FilePath());
        const table::HandHistoryCheck check = table::CheckHandHistories(text);
        EXPECT_EQ(check.hands, recorder->HandsWritten()) << whose;
        EXPECT_GE(check.hands, 4) << whose;
        for (const std::string& problem : check.problems) ADD_FAILURE() << whose << " history: " << problem;
        if (!check.problems.empty()) ADD_FAILURE() << text;
        // Each hand ends with the deck its master committed to, revealed and verified.
        EXPECT_EQ(Count(text, "\nDeck commitment "), check.hands) << whose;
        EXPECT_EQ(Count(text, "\nDeck revealed ["), check.hands) << whose;
        EXPECT_EQ(Count(text, "\nDeck verified\n"), check.hands) << whose;
    }
    const std::string annText = Contents(annHistory.FilePath());
    EXPECT_EQ(Count(annText, "Dealt to "), Count(annText, "Dealt to Ann [")) << "a player sees only its own cards";
    const std::string masterText = Contents(masterHistory.FilePath());
    EXPECT_EQ(Count(masterText, "Dealt to "), Count(masterText, " in chips)\n"))
        << "the master's view deals every seat";
}

TEST(HandHistoryScenario, AFolderThatCannotBeWrittenCostsOneWarningAndTheTablePlaysOn) {
    const auto blocker = FreshFolder("hand-histories-blocked");
    std::ofstream(blocker) << "a file where the folder should be";
    auto capture = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(capture);
    TableScenario table(5);
    table::HandHistoryRecorder recorder({.folder = blocker / "histories", .tableName = "0000025100-301"});
    Peer& ann = table.Add("Ann");
    table.Create(ann, "0000025100-301");
    table.OnTurn(ann, scenario::CheckOrCall);
    ann.Game()->observers.Add(recorder);
    table.Until([&] { return ann.Game()->handsSettled >= 3; }, 600, "three hands are played");
    ann.Game()->observers.Remove(recorder);
    engine::Log::RemoveSink(capture);

    EXPECT_EQ(recorder.HandsWritten(), 0);
    int warnings = 0;
    for (const engine::LogLine& line : capture->Lines()) {
        if (line.level == engine::LogLevel::WARNING && line.text.starts_with("hand history not written")) ++warnings;
    }
    EXPECT_EQ(warnings, 1);
}

}  // namespace
