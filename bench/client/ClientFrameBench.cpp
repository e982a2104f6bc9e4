// What one frame of the client costs on the CPU at a busy table: a 9-seat Omaha cash table with
// every seat taken (this client, the computer players and more people joined over the same
// in-process room service), played on through whole hands so that the deal, the chips flying
// to the pot and back, the turn clock, the dealer, the winner's glow and sparkles all run.
//
// Each iteration is one frame of the client: its loop's step (room reports, routines, updates,
// tweens), particles and sounds, and the picture, drawn headless by the software renderer. The
// other people's apps run on a loop of their own between the client's frames, outside the
// measured time. The time reported is the client thread's CPU time per frame; the counters
// split the frame by wall time and give the resident memory after warm-up:
//   step_ms         the loop's step          effects_ms      particles and sounds
//   draw_ms         the whole picture        draw_paint_ms   of which inside the renderer's calls
//   draw_submit_ms  of which walking the scene and choosing and submitting what is drawn
//   p99_ms, worst_ms of whole frames (CPU); game_s and hands: how much play the run covered
//   rss_warm_MiB    resident memory after warm-up, rss_MiB at the end; pictures_MiB in textures
// A hand at a full table lasts a minute or two of game time, so figures worth comparing come
// from long runs: client_bench --benchmark_min_time=20 (pinned to one core with taskset on a
// shared machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AutoPlayer.h"
#include "app/GameClient.h"
#include "engine/App.h"
#include "engine/Loop.h"
#include "lobby/PlayerSelection.h"
#include "platform/RoomClient.h"
#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table/TableSession.h"
#include "table_ui/TableScreen.h"

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr int SEATS = 9;
// The quick-play table's stakes, which the people who join bring as well.
constexpr float SMALL_BLIND = app::QUICK_PLAY_SMALL_BLIND;
constexpr float BUY_IN = app::BUY_IN_BLINDS * SMALL_BLIND;
constexpr const char* GAME_VERSION = net::RoomManager::GAME_VERSION;

// The resident memory of this process now, from the kernel's own account.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One more person at the table: an app without a window on the client's room service.
struct OtherPlayer {
    engine::App* app = nullptr;
    std::unique_ptr<platform::RoomClient> client;
};

enum class Company {
    // Only the computer players the table adds by itself.
    COMPUTER_PLAYERS,
    // Every seat taken: people join until the table is full.
    FULL_TABLE,
};

// The client and its table, kept across the benchmark's repeated runs so that play goes on.
class BusyTable {
public:
    explicit BusyTable(Company company) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        app::ClientOptions options;
        options.headless = true;
        options.mute = true;
        options.quickPlay = lobby::GameType::OMAHAHOLDEM;
        options.seats = SEATS;
        options.name = "Bench";
        options.seed = 11;
        options.autoplay = true;
        auto created = app::GameClient::Create(options);
        if (!created.ok()) {
            error = created.error();
            return;
        }
        client = std::move(created).value();
        client->GetLoop().SetFrameStep(FRAME_SECONDS);
        if (company == Company::FULL_TABLE && !Fill()) return;
        // Warm up: the table's pictures painted, and a hand under way with its cards dealt to
        // every seat that is taken.
        const int wanted = company == Company::FULL_TABLE ? SEATS : 3;
        if (!RunUntil([&] { return DealtIn() >= wanted && Game() != nullptr && Game()->isCardsDistributed; }, 600,
                      app::FrameDraw::DRAW)) {
            error = "no hand dealt to " + std::to_string(wanted) + " seats";
            return;
        }
        // With a window the client paints its pictures ahead of need while nothing much
        // happens; here that is done at once, so no measured frame paints one.
        while (!client->GetFrontend().Prewarm(1.0)) {
        }
        warmResidentMiB = ResidentMiB();
    }
    ~BusyTable() {
        // The other apps go first: their clients' transports belong to the client's service.
        while (!others.Apps().empty()) others.RemoveApp(*others.Apps().back());
        people.clear();
        client.reset();
    }

    // One client frame, then the other people's frame. Returns the CPU time the client's frame
    // took on this thread, which a busy machine's other work does not inflate as it does the
    // wall time.
    double Frame() {
        const double begin = ThreadCpuSeconds();
        client->Frame(app::FrameDraw::DRAW);
        const double spent = ThreadCpuSeconds() - begin;
        others.Step();
        return spent;
    }

    table::GameManager* Game() {
        engine::AppScope scope(client->GetApp());
        return table::GameManager::Instance();
    }
    // Seats dealt into the current hand.
    int DealtIn() {
        engine::AppScope scope(client->GetApp());
        auto* players = table::PlayersManager::Instance();
        if (players == nullptr) return 0;
        int dealt = 0;
        for (int seat = 0; seat < players->SeatCount(); ++seat) {
            const table::Player* player = players->GetPlayer(seat);
            if (player != nullptr && player->isActive && player->cardsInHand[0] != nullptr) ++dealt;
        }
        return dealt;
    }

    std::unique_ptr<app::GameClient> client;
    engine::Loop others{engine::ClockMode::VIRTUAL, FRAME_SECONDS};
    std::vector<OtherPlayer> people;
    std::string error;
    double warmResidentMiB = 0;

private:
    bool RunUntil(const std::function<bool()>& done, double gameSeconds, app::FrameDraw draw) {
        const double end = client->GetLoop().Time() + gameSeconds;
        while (client->GetLoop().Time() < end) {
            if (done()) return true;
            client->Frame(draw);
            others.Step();
        }
        return done();
    }

    // People join the client's room until every seat is taken.
    bool Fill() {
        if (!RunUntil([&] { return client->Client().InRoom() && Game() != nullptr && Game()->isTableStarted; }, 60,
                      app::FrameDraw::SKIP)) {
            error = "the client never sat down";
            return false;
        }
        const std::string room = client->Client().CurrentRoom()->name;
        for (int n = 0; SeatsTaken() < SEATS && n < SEATS; ++n) {
            if (!Join("Guest " + std::to_string(n + 1), room)) return false;
        }
        if (SeatsTaken() < SEATS) {
            error = "only " + std::to_string(SeatsTaken()) + " seats taken";
            return false;
        }
        return true;
    }

    int SeatsTaken() {
        engine::AppScope scope(client->GetApp());
        auto* players = table::PlayersManager::Instance();
        if (players == nullptr) return 0;
        int taken = 0;
        for (int seat = 0; seat < players->SeatCount(); ++seat) {
            const table::Player* player = players->GetPlayer(seat);
            if (player != nullptr && player->isOccupied) ++taken;
        }
        return taken;
    }

    bool Join(const std::string& name, const std::string& room) {
        OtherPlayer person;
        person.app = &others.AddApp(name, {.seed = 1000 + people.size(), .prefs = nullptr, .calendar = nullptr});
        engine::App& app = *person.app;
        engine::AppScope scope(app);
        platform::RoomClientSettings settings;
        engine::Loop* loop = &client->GetLoop();
        settings.now = [loop] { return loop->Time(); };
        person.client =
            std::make_unique<platform::RoomClient>(client->InProcessNetwork().CreateTransport(name), settings);
        platform::RoomClient* roomClient = person.client.get();
        app.AddFrameService([roomClient] { roomClient->DispatchReports(); });
        auto& selection = app.CreateRoot("PlayerSelection").AddBehaviour<lobby::PlayerSelection>();
        selection.gameType = lobby::GameType::OMAHAHOLDEM;
        selection.maxPlayers = SEATS;
        selection.smallBlind = SMALL_BLIND;
        selection.buyInAmount = BUY_IN;
        auto& profile = app.CreateRoot("Profile").AddBehaviour<table::MemoryProfile>();
        profile.playerName = name;
        profile.chips = 1e7f;
        app.CreateRoot("Challenges").AddBehaviour<table::MemoryChallenges>();
        app.CreateRoot("Session").AddBehaviour<table::RecordingSession>();
        auto& autoPlayer = app.CreateRoot("AutoPlayer");
        autoPlayer.keepAcrossScreens = true;
        autoPlayer.AddBehaviour<app::AutoPlayer>();
        const table_ui::TableContent* content = &client->Content();
        app.RegisterScreen("GameScene", [roomClient, content](engine::App& a) {
            table_ui::BuildTableScreen(a, *roomClient, *content, {});
        });
        people.push_back(std::move(person));
        if (!roomClient->Connect({.gameVersion = GAME_VERSION, .nickname = name}).ok() ||
            !RunUntil([roomClient] { return roomClient->IsConnected(); }, 15, app::FrameDraw::SKIP)) {
            error = name + " could not connect";
            return false;
        }
        if (!roomClient->JoinRoom(room).ok() ||
            !RunUntil([roomClient] { return roomClient->InRoom(); }, 15, app::FrameDraw::SKIP)) {
            error = name + " could not join " + room;
            return false;
        }
        app.LoadScreenNow("GameScene");
        // Seated by the master before the next one comes.
        auto seated = [&app] {
            engine::AppScope inner(app);
            auto* game = table::GameManager::Instance();
            return game != nullptr && game->HasSeat();
        };
        if (!RunUntil(seated, 15, app::FrameDraw::SKIP)) {
            error = name + " was never seated";
            return false;
        }
        return true;
    }
};

// One table at a time: the frontend is one per process.
std::unique_ptr<BusyTable> busyTable;
Company tableCompany = Company::FULL_TABLE;

BusyTable& TableFor(Company company) {
    if (!busyTable || tableCompany != company) {
        busyTable.reset();
        busyTable = std::make_unique<BusyTable>(company);
        tableCompany = company;
    }
    return *busyTable;
}

void MeasureFrames(benchmark::State& state, Company company) {
    BusyTable& busy = TableFor(company);
    if (!busy.error.empty()) {
        state.SkipWithError(busy.error.c_str());
        return;
    }
    const app::FrameStats before = busy.client->Stats();
    const double rendererBefore = busy.client->GetFrontend().RendererSeconds();
    const int handsBefore = busy.Game() != nullptr ? busy.Game()->handsSettled : 0;
    std::vector<double> frames;
    int dealtMost = 0;
    for (auto _ : state) {
        const double spent = busy.Frame();
        state.SetIterationTime(spent);
        frames.push_back(spent);
        if ((frames.size() & 63) == 1) dealtMost = std::max(dealtMost, busy.DealtIn());
    }
    const app::FrameStats& after = busy.client->Stats();
    const double n = static_cast<double>(std::max<std::uint64_t>(after.frames - before.frames, 1));
    std::sort(frames.begin(), frames.end());
    auto percentile = [&frames](double p) {
        if (frames.empty()) return 0.0;
        return frames[std::min(frames.size() - 1, static_cast<std::size_t>(p * static_cast<double>(frames.size())))];
    };
    state.counters["step_ms"] = (after.stepSeconds - before.stepSeconds) * 1e3 / n;
    state.counters["effects_ms"] = (after.effectSeconds - before.effectSeconds) * 1e3 / n;
    state.counters["draw_ms"] = (after.drawSeconds - before.drawSeconds) * 1e3 / n;
    // The drawing split into the renderer's own calls (the software renderer painting pixels)
    // and the rest: walking the scene, choosing pictures and text, submitting them.
    const double renderer = (busy.client->GetFrontend().RendererSeconds() - rendererBefore) * 1e3 / n;
    state.counters["draw_paint_ms"] = renderer;
    state.counters["draw_submit_ms"] = (after.drawSeconds - before.drawSeconds) * 1e3 / n - renderer;
    state.counters["p99_ms"] = percentile(0.99) * 1e3;
    state.counters["worst_ms"] = frames.empty() ? 0 : frames.back() * 1e3;
    state.counters["game_s"] = n * FRAME_SECONDS;
    state.counters["hands"] = (busy.Game() != nullptr ? busy.Game()->handsSettled : 0) - handsBefore;
    state.counters["seats_dealt"] = dealtMost;
    state.counters["rss_warm_MiB"] = busy.warmResidentMiB;
    state.counters["rss_MiB"] = ResidentMiB();
    state.counters["pictures_MiB"] = static_cast<double>(busy.client->GetFrontend().TextureBytes()) / (1024.0 * 1024.0);
}

// The busy case the client must hold: every seat taken.
void ClientFrameAtAFullNineSeatOmahaTable(benchmark::State& state) {
    MeasureFrames(state, Company::FULL_TABLE);
}
BENCHMARK(ClientFrameAtAFullNineSeatOmahaTable)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same table with only the computer players beside the client: the client's own memory,
// with no other apps in the process.
void ClientFrameAtANineSeatOmahaTableWithComputerPlayers(benchmark::State& state) {
    MeasureFrames(state, Company::COMPUTER_PLAYERS);
}
BENCHMARK(ClientFrameAtANineSeatOmahaTableWithComputerPlayers)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Our own main, so that the last table goes before the process's exit handlers do: the room
// service it holds still writes with per-thread buffers while it shuts down.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    busyTable.reset();
    return 0;
}
