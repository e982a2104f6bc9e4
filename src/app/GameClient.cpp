#include "app/GameClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "account/ChipText.h"
#include "account/screens/AccountScreens.h"
#include "account/screens/Authentication.h"
#include "app/AutoPlayer.h"
#include "cards/HandRankTables.h"
#include "app/HomeScreen.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "lobby/CashBuyIn.h"
#include "lobby/HomeView.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"
#include "net/DataManager_LOCAL.h"
#include "net/NumberText.h"
#include "platform/AccountsClientHttp.h"
#include "platform/AdsProvider.h"
#include "rewards/AdsManager.h"
#include "rewards/ChallengeManager.h"
#include "rewards/RewardScreens.h"
#include "server/daemon/ProcessStats.h"
#include "server/dealer/DaemonDealers.h"
#include "table/PlayersManager.h"
#include "table_ui/AudioManager.h"
#include "table_ui/Layout.h"
#include "table_ui/RoomCodeLabel.h"

namespace app {
namespace {

constexpr const char* LOG = "client";
constexpr double FRAME_SECONDS = 1.0 / 60.0;
// Headless frames are longer: nothing is watched, and the hand's timing is in seconds anyway.
constexpr double HEADLESS_FRAME_SECONDS = 1.0 / 30.0;
constexpr float STARTING_CHIPS = 100000;
constexpr double PREWARM_SECONDS_PER_FRAME = 0.006;

// The table buttons a key presses, by SDL key name.
const char* ShortcutTarget(const std::string& key) {
    if (key == "F") return "GameScene/PlayerControls/Active/FOLD";
    if (key == "A") return "GameScene/PlayerControls/Active/ALLIN";
    if (key == "R") return "GameScene/PlayerControls/Active/RAISE";
    return nullptr;
}

// The prefs of the player's data folder, or none (kept in memory) without one.
std::unique_ptr<engine::Prefs> PrefsIn(const std::string& folder) {
    if (folder.empty()) return nullptr;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder holds the kept sign-in (a refresh token) and, for the embedded service, the
    // accounts' password hashes and token key: only the player may read it.
    if (!error) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     error);
    }
    if (error) {
        engine::Log::Warning(LOG, "the data folder " + folder + " cannot be made private (" + error.message() +
                                      "): the settings and the guest's record last for this run only");
        return nullptr;
    }
    return std::make_unique<engine::FilePrefs>(std::filesystem::path(folder) / "prefs.json");
}

// The sound switch mutes the table's sounds at once, and keeps them muted on every screen.
void ApplySoundSetting(engine::App& app) {
    const auto* settings = account::PLAYER_SETTINGS::Instance();
    auto* audio = table_ui::AudioManager::Of(app);
    if (settings == nullptr || audio == nullptr) return;
    const bool mute = !settings->settings.isSound;
    for (engine::SoundSource* source : {audio->as_cards_shuffle, audio->as_cards_distribute, audio->as_cards_openCC,
                                        audio->as_chips_move, audio->as_chips_win}) {
        if (source != nullptr) source->mute = mute;
    }
}

RoomServiceKind KindFor(const ClientOptions& options) {
    if (!options.server.empty()) return RoomServiceKind::REMOTE;
    return options.headless ? RoomServiceKind::IN_PROCESS : RoomServiceKind::EMBEDDED;
}

}  // namespace

GameClient::GameClient(const ClientOptions& options)
    : options_(options),
      serviceKind_(KindFor(options)),
      // Only the service inside the process can follow the virtual clock; a socket's peer keeps
      // real time.
      loop_(serviceKind_ == RoomServiceKind::IN_PROCESS ? engine::ClockMode::VIRTUAL : engine::ClockMode::REAL,
            options.headless ? HEADLESS_FRAME_SECONDS : FRAME_SECONDS),
      network_([this] { return loop_.Time(); }),
      dealRandom_(options.seed.value_or(0) ^ 0xDEA1DEA1ULL) {}

GameClient::~GameClient() {
    // The accounts client goes first, while the app it posts to is still there: it sends the
    // session's last saves (bounded) and stops.
    if (cloud_ != nullptr && app_ != nullptr) {
        engine::AppScope scope(*app_);
        cloud_->SetAccounts(nullptr);
    }
    accounts_.reset();
    // The app goes before the client whose listener it holds, and the client before the
    // service it talks to.
    while (!loop_.Apps().empty()) loop_.RemoveApp(*loop_.Apps().back());
    client_.reset();
    connector_.reset();
    if (daemon_) daemon_->Stop();
}

engine::Result<std::unique_ptr<GameClient>> GameClient::Create(const ClientOptions& options) {
    if (options.seats != 5 && options.seats != 9) return engine::Fail("a cash table has 5 or 9 seats");
    std::unique_ptr<GameClient> client(new GameClient(options));
    auto started = client->Start();
    if (!started.ok()) return engine::Fail(started.error());
    return client;
}

engine::Status GameClient::Start() {
    auto content = table_ui::TableContent::Load();
    if (!content.ok()) return engine::Fail(content.error());
    content_ = std::move(content).value();
    auto lobbyContent = lobby::LobbyContent::Load();
    if (!lobbyContent.ok()) return engine::Fail(lobbyContent.error());
    lobbyContent_ = std::move(lobbyContent).value();
    auto rewardsContent = rewards::RewardsContent::Load();
    if (!rewardsContent.ok()) return engine::Fail(rewardsContent.error());

    render::FrontendOptions view;
    view.display = options_.headless ? render::Display::HEADLESS : render::Display::WINDOW;
    view.sound = options_.mute ? render::SoundOutput::SILENT : render::SoundOutput::DEVICE;
    view.width = options_.width;
    view.height = options_.height;
    view.layoutSize = table_ui::LAYOUT_SIZE;
    auto frontend = render::Frontend::Create(view);
    if (!frontend.ok()) return engine::Fail(frontend.error());
    frontend_ = std::move(frontend).value();

    loop_.AddService([this](double) { network_.Advance(); });
    app_ = &loop_.AddApp("client", {.seed = options_.seed, .prefs = PrefsIn(options_.dataFolder), .calendar = nullptr});
    engine::App& app = *app_;
    engine::AppScope scope(app);

    platform::RoomClientSettings settings;
    settings.now = [this] { return loop_.Time(); };
    auto transport = MakeTransport();
    if (!transport.ok()) return engine::Fail(transport.error());
    client_ = std::make_unique<platform::RoomClient>(std::move(transport).value(), settings);
    platform::RoomClient* roomClient = client_.get();
    tally_.SetClient(*roomClient);
    if (!options_.handHistoryDir.empty()) {
        // Hand numbers go on from the second the client started, so that the hands of one
        // player's sessions do not share numbers.
        const long long started = app.Calendar().NowUtc().time_since_epoch().count();
        handHistory_.emplace(table::HandHistorySettings{.folder = options_.handHistoryDir,
                                                        .firstHandNumber = started * 1000 + 1});
    }
    app.AddFrameService([roomClient] { roomClient->DispatchReports(); });

    auto& selection = app.CreateRoot("PlayerSelection").AddBehaviour<lobby::PlayerSelection>();
    selection.maxPlayers = options_.seats;
    selection.selection_Normal.smallBlinds = lobbyContent_.smallBlinds;
    lobby::UI_Global::Create(app, table_ui::LAYOUT_SIZE);
    lobby::LoadingView::Create(app, table_ui::LAYOUT_SIZE);
    account::PLAYER_PROFILE::RegisterAvatarHooks();
    profile_ = &app.CreateRoot("Profile").AddBehaviour<account::PLAYER_PROFILE>();
    cloud_ = &app.CreateRoot("CloudDatabase").AddBehaviour<account::CloudDatabase>();
    app.CreateRoot("Settings").AddBehaviour<account::PLAYER_SETTINGS>();
    app.AddFrameService([&app] { ApplySoundSetting(app); });
    if (auto accounts = MakeAccounts(); !accounts.ok()) return accounts;
    cloud_->SetAccounts(accounts_.get());
    app.CreateRoot("ChallengeManager").AddBehaviour<rewards::ChallengeManager>();
    app.CreateRoot("AdsManager").AddBehaviour<rewards::AdsManager>().Begin(std::make_shared<platform::HouseAdsProvider>(app), {});
    app.CreateRoot("DataManager_LOCAL").AddBehaviour<net::DataManager_LOCAL>();
    session_ = &app.CreateRoot("RoomManager").AddBehaviour<net::RoomManager>(*roomClient, options_.name);
    // After a table the house deals, Home shows the chips the server's bank paid back. A player
    // who left during a hand is paid when that hand ends, which may be a minute later: the chips
    // are read again a few times meanwhile.
    session_->onLeftHouseTable = [this] {
        cloud_->ReadChipsFromDatabase();
        for (const double seconds : {10.0, 30.0, 90.0}) cloud_->Invoke(seconds, [this] { cloud_->ReadChipsFromDatabase(); });
    };
    // The room connection signs in as the account signed in here, so the house's bank knows whose chips sit.
    session_->SetIdentity({.currentAccount =
                               [this] {
                                   const auto user = accounts_ ? accounts_->CurrentUser() : std::nullopt;
                                   return user ? user->userId : std::string();
                               },
                           .accessToken = [this](bool renew, std::function<void(std::string)> answer) {
                               if (!accounts_) return answer(std::string());
                               accounts_->RoomAccessToken(renew, [answer = std::move(answer)](auto token) {
                                   answer(token.ok() ? std::move(token).value() : std::string());
                               });
                           }});
    // A refused join by code is told in the room-code panel of the home screen shown then.
    session_->onJoinRoomFailed = [](const std::string& message) {
        if (auto* home = lobby::HomeView::Instance()) home->JoinTableFailed(message);
    };
    app.AddFrameService([this, roomClient] {
        if (pendingTable_ && roomClient->InLobby() && !roomClient->InRoom() && session_->ConnectedAsCurrentAccount()) {
            std::exchange(pendingTable_, nullptr)();
        }
    });
    if (options_.autoplay) {
        auto& autoPlayer = app.CreateRoot("AutoPlayer");
        autoPlayer.keepAcrossScreens = true;
        autoPlayer.AddBehaviour<AutoPlayer>();
    }

    table_ui::TableScreenOptions tableOptions;
    if (options_.seed) tableOptions.dealRandom = &dealRandom_;
    // A clipboard has no subject: the text alone goes on it.
    tableOptions.share = [this](const std::string&, const std::string& text) {
        return ShareToClipboard("sharing an invitation", text);
    };
    tableOptions.storePage = account::screens::DesktopAccountSettings::FromEnvironment().storePage;
    app.RegisterScreen("GameScene", [this, roomClient, tableOptions](engine::App& a) {
        table_ui::BuildTableScreen(a, *roomClient, content_, tableOptions);
        ShowRoomCode(a, *roomClient);
        engine::AppScope tableScope(a);
        if (auto* game = table::GameManager::Instance()) {
            game->observers.Add(tally_);
            RecordHandHistories(*game, *roomClient);
        }
    });
    app.RegisterScreen("Home", [this, rewardsContent = std::move(rewardsContent).value()](engine::App& a) {
        // A guest who comes back with too few chips for the first stake gets a fresh stack.
        TopUpPracticeChips();
        HomeActions actions;
        actions.lobby.chips = [this] { return profile_->GetChips(); };
        actions.lobby.joinOrCreateRoom = [this] { WhenInLobby([this] { session_->JoinOrCreateRoom(); }); };
        actions.lobby.createRoom = [this] { WhenInLobby([this] { session_->CreateRoom(); }); };
        actions.lobby.joinRoom = [this](const std::string& code) { JoinByCode(code); };
        actions.home.playerName = [this] { return profile_->GetName(); };
        actions.home.avatarPicture = [this] { return "avatar/" + std::to_string(profile_->GetAvatarIndex()); };
        // The views these open belong to the account and reward parts of the menu, which add
        // their own entry buttons; the home view's handlers press the same entries.
        const auto press = [&a](const char* path) {
            return [&a, path] {
                if (auto* button = a.FindAs<engine::Button>(path)) button->Click();
            };
        };
        actions.home.openSettings = press("Home/BtnSettings");
        actions.home.openProfile = press("Home/BtnProfile");
        actions.home.openSlotMachine = press("Home/BtnSlot");
        actions.home.openChallenges = press("Home/BtnChallenges");
        actions.home.quit = [this] { loop_.Quit(); };
        actions.home.reconnectAvailable = [] {
            const auto* local = net::DataManager_LOCAL::Instance();
            return local != nullptr && local->IsReconnectAvailable();
        };
        actions.home.reconnect = [this] { WhenInLobby([this] { session_->Reconnect(); }); };
        actions.messageLine = [this] {
            if (!session_->ConnectionProblem().empty()) return session_->ConnectionProblem();
            if (!session_->HomeMessage().empty()) return session_->HomeMessage();
            auto* overlays = lobby::UI_Global::Instance();
            return overlays != nullptr && overlays->IsLoaderShown() ? overlays->LoaderMessage() : std::string();
        };
        BuildHomeScreen(a, lobbyContent_, std::move(actions));
        if (accounts_) {
            account::screens::ReferOptions refer;
            refer.copyToClipboard = [this](const std::string& text) {
                return ShareToClipboard("sharing the referral code", text);
            };
            account::screens::AddAccountPanels(*a.Find("Home"), std::move(refer));
        }
        rewards::AddRewardPanels(*a.Find("Home"), rewardsContent);
    });
    frontend_->onKey = [](engine::App& a, const std::string& key) {
        if (const char* path = ShortcutTarget(key)) {
            if (auto* button = a.FindAs<engine::Button>(path)) button->Click();
            return;
        }
        // Escape opens the leave menu, or closes it when it is open.
        if (key == "Escape") {
            auto* menu = a.Find("GameScene/LeaveTable/panel_LeaveOptions");
            const bool open = menu != nullptr && menu->anchoredPosition.x > -1;
            const char* path = open ? "GameScene/LeaveTable/panel_LeaveOptions/button_Close"
                                    : "GameScene/LeaveTable/button_LeaveTableOptions";
            if (auto* button = a.FindAs<engine::Button>(path)) button->Click();
            return;
        }
        // C checks when checking is offered, otherwise calls.
        if (key == "C") {
            auto* check = a.FindAs<engine::Button>("GameScene/PlayerControls/Active/CHECK");
            if (check == nullptr || !check->Click()) {
                if (auto* call = a.FindAs<engine::Button>("GameScene/PlayerControls/Active/CALL")) call->Click();
            }
        }
    };

    // The sign-in screen, for the accounts of the server the client plays at; a logout opens it.
    if (accounts_) account::screens::RegisterSignInScreen(app, account::screens::DesktopSignInOptions());
    if (StartsAtSignIn()) {
        app.LoadScreenNow(std::string(account::screens::SIGN_IN_SCREEN));
        return engine::Ok{};
    }
    SignInAtStart();
    app.LoadScreenNow("Home");
    if (!options_.joinCode.empty()) {
        JoinByCode(options_.joinCode);
    } else if (options_.quickPlay && options_.privateTable) {
        StartPrivateTable(*options_.quickPlay, options_.seats);
    } else if (options_.quickPlay) {
        StartQuickPlay(*options_.quickPlay, options_.seats);
    }
    return engine::Ok{};
}

engine::Result<std::unique_ptr<platform::RoomClientTransport>> GameClient::MakeTransport() {
    switch (serviceKind_) {
        case RoomServiceKind::IN_PROCESS: return std::unique_ptr<platform::RoomClientTransport>(network_.CreateTransport(options_.name));
        case RoomServiceKind::EMBEDDED: {
            server::ServerDaemonOptions service;
            service.host = "127.0.0.1";
            service.port = 0;  // any free port
            service.threads = 1;
            // The accounts and records of this device's offline play: guests and e-mail
            // accounts work with no network.
            if (options_.dataFolder.empty()) {
                service.db = "memory:";
            } else {
                const std::filesystem::path folder(options_.dataFolder);
                service.db = "sqlite:" + (folder / "poker-records.db").string();
                service.accounts.mailOutbox = (folder / "outbox").string();
            }
            // Offline play is dealt by the house as a server's tables are.
            service.houseDealers = [] { return server::dealer::MakeDaemonDealers(); };
            daemon_ = std::make_unique<server::ServerDaemon>(service);
            auto started = daemon_->Start();
            if (!started.ok()) return engine::Fail("the room service cannot start: " + started.error());
            engine::Log::Info(LOG, "room service on " + daemon_->Address());
            connector_ = std::make_unique<platform::RoomClientWebSocket>();
            return connector_->CreateTransport({"127.0.0.1", daemon_->Port(), "/rooms"});
        }
        case RoomServiceKind::REMOTE: {
            auto address = platform::ParseRoomClientAddress(options_.server);
            if (!address.ok()) return engine::Fail("--server " + options_.server + ": " + address.error());
            connector_ = std::make_unique<platform::RoomClientWebSocket>();
            return connector_->CreateTransport(*address);
        }
    }
    return engine::Fail("no room service");
}

engine::Status GameClient::MakeAccounts() {
    std::string base;
    if (serviceKind_ == RoomServiceKind::EMBEDDED && daemon_) base = "http://" + daemon_->Address();
    if (serviceKind_ == RoomServiceKind::REMOTE) {
        if (!options_.accountsUrl.empty()) {
            if (!platform::IsAccountsBaseUrl(options_.accountsUrl)) {
                return engine::Fail("--accounts-url " + options_.accountsUrl + ": not an http:// or https:// address");
            }
            base = options_.accountsUrl;
        } else {
            auto address = platform::ParseRoomClientAddress(options_.server);
            if (!address.ok()) return engine::Fail("--server " + options_.server + ": " + address.error());
            base = platform::AccountsBaseUrlFor(address->host, address->port);
        }
    }
    if (base.empty()) return engine::Ok{};
    accounts_ = std::make_unique<platform::AccountsClientHttp>(*app_, platform::AccountsHttpOptions{.baseUrl = base});
    return engine::Ok{};
}

bool GameClient::StartsAtSignIn() const {
    // A window opened to the home screen signs in first; a run told to go straight to a table
    // (and every headless run) plays as the device's guest.
    return !options_.headless && accounts_ && !options_.quickPlay && options_.joinCode.empty();
}

void GameClient::SignInAtStart() {
    engine::AppScope scope(*app_);
    auto signedIn = cloud_->SignInGuestNow(options_.name);
    if (!signedIn.ok()) {
        // The damaged record stays where it is for someone to look at; this run plays on a
        // record that is never saved.
        engine::Log::Error(LOG, signedIn.error() + "; playing this run without saving");
        profile_->userData.playerName = options_.name;
        return;
    }
    // A name asked for on the command line is the guest's name from now on.
    if (options_.name != ClientOptions{}.name && profile_->GetName() != options_.name) profile_->SetName(options_.name);
}

std::string GameClient::EmbeddedAddress() const { return daemon_ ? daemon_->Address() : std::string(); }

void GameClient::ShowRoomCode(engine::App& a, const platform::RoomClient& roomClient) {
    engine::AppScope scope(a);
    auto* selection = lobby::PlayerSelection::Instance();
    engine::Node* screen = a.Find("GameScene");
    if (selection == nullptr || !selection->isPrivateTable || screen == nullptr || roomClient.CurrentRoom() == nullptr) {
        return;
    }
    // A private table is found only by its code, so the code stays in view for the friends to be
    // told (the share button's subject).
    table_ui::ShowRoomCode(*screen, roomClient.CurrentRoom()->name);
}

bool GameClient::ShareToClipboard(const std::string& what, const std::string& text) {
    auto copied = frontend_->CopyToClipboard(text);
    if (!copied) engine::Log::Warning("client", what + ": " + copied.error());
    return copied.ok();
}

void GameClient::RecordHandHistories(table::GameManager& game, const platform::RoomClient& roomClient) {
    if (!handHistory_) return;
    const platform::Room* room = roomClient.CurrentRoom();
    handHistory_->StartTable(room != nullptr ? room->name : std::string());
    game.observers.Add(*handHistory_);
}

void GameClient::TopUpPracticeChips() {
    // Practice chips for the device's guest: a guest who has lost everything gets a fresh
    // stack. An account's chips are its record's and are never made up here.
    if (cloud_->LogInType != account::LogInTypes::Guest) return;
    const float chips = profile_->GetChips();
    if (chips < BUY_IN_BLINDS * QUICK_PLAY_SMALL_BLIND) profile_->UpdateChips(STARTING_CHIPS - chips);
}

void GameClient::ChooseCashTable(lobby::GameType gameType, int seats, bool isPrivate) {
    engine::AppScope scope(*app_);
    TopUpPracticeChips();
    auto& selection = *lobby::PlayerSelection::Instance();
    const auto& blinds = lobbyContent_.smallBlinds;
    const auto at = std::find(blinds.begin(), blinds.end(), QUICK_PLAY_SMALL_BLIND);
    selection.isPrivateTable = isPrivate;
    selection.gameType = gameType;
    selection.gameMode = lobby::GameMode::NORMAL;
    selection.gameSpeed = lobby::GameSpeed::NORMAL;
    selection.smallBlindIndex = at == blinds.end() ? 0 : static_cast<std::int32_t>(at - blinds.begin());
    selection.smallBlind = at == blinds.end() ? blinds.front() : *at;
    // Never more than the chips: the table takes each bet from them.
    selection.buyInAmount = lobby::BuyInAtMaximum(selection.smallBlind, profile_->GetChips());
    selection.maxPlayers = seats;
}

void GameClient::WhenInLobby(std::function<void()> ask) {
    engine::AppScope scope(*app_);
    if (client_->InRoom()) return;
    if (client_->InLobby()) {
        ask();
    } else {
        pendingTable_ = std::move(ask);
    }
}

void GameClient::StartQuickPlay(lobby::GameType gameType, int seats) {
    ChooseCashTable(gameType, seats, false);
    WhenInLobby([this] { session_->JoinOrCreateRoom(); });
}

void GameClient::StartPrivateTable(lobby::GameType gameType, int seats) {
    ChooseCashTable(gameType, seats, true);
    WhenInLobby([this] { session_->CreateRoom(); });
}

void GameClient::JoinByCode(const std::string& roomCode) {
    // The stakes of a friend's table come with its code.
    TopUpPracticeChips();
    WhenInLobby([this, roomCode] {
        if (auto* loading = lobby::LoadingView::Instance()) loading->SetLoadingScreen(true);
        session_->JoinRoom(roomCode);
    });
}

bool GameClient::Frame(FrameDraw draw) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const auto begin = Clock::now();
    if (!frontend_->HandleEvents(*app_)) return false;
    loop_.Step();
    const auto stepped = Clock::now();
    frontend_->Update(*app_, loop_.DeltaTime());
    const auto effected = Clock::now();
    if (draw == FrameDraw::DRAW) {
        frontend_->Render(*app_);
        ++stats_.drawn;
    }
    const auto drawn = Clock::now();
    // With a window, the pictures not yet needed are painted a few at a time, so the first
    // deal does not wait for them.
    if (!prewarmed_ && !options_.headless) prewarmed_ = frontend_->Prewarm(PREWARM_SECONDS_PER_FRAME);
    // Presenting waits for the display; that is not the game's cost.
    if (draw == FrameDraw::DRAW) frontend_->Present();
    ++stats_.frames;
    stats_.stepSeconds += seconds(stepped - begin);
    stats_.effectSeconds += seconds(effected - stepped);
    stats_.drawSeconds += seconds(drawn - effected);
    stats_.worstFrameSeconds = std::max(stats_.worstFrameSeconds, seconds(drawn - begin));
    return !loop_.QuitRequested();
}

std::string FrameStats::Summary() const {
    char text[320];
    const double n = static_cast<double>(std::max<std::uint64_t>(frames, 1));
    const double d = static_cast<double>(std::max<std::uint64_t>(drawn, 1));
    const auto process = server::ReadProcessStats();
    std::snprintf(text, sizeof text,
                  "frames %llu (%llu drawn): step %.3f ms, particles and sound %.3f ms, drawing %.3f ms per drawn "
                  "frame; worst frame %.2f ms; resident memory %.1f MiB",
                  static_cast<unsigned long long>(frames), static_cast<unsigned long long>(drawn), stepSeconds * 1e3 / n,
                  effectSeconds * 1e3 / n, drawSeconds * 1e3 / d, worstFrameSeconds * 1e3,
                  static_cast<double>(process.residentBytes) / (1024.0 * 1024.0));
    return text;
}

int GameClient::Run() { return options_.headless && loop_.Mode() == engine::ClockMode::VIRTUAL ? RunHeadless() : RunWindow(); }

int GameClient::RunWindow() {
    engine::Log::Info(LOG, "renderer: " + frontend_->RendererName());
    // The hand-ranking tables are built on a thread of their own while the first screens show,
    // so that the first showdown does not wait for them.
    std::jthread rankTables([] {
        cards::hand_tables::GetTexas();
        cards::hand_tables::GetOmaha();
    });
    while (true) {
        const auto begin = std::chrono::steady_clock::now();
        if (!options_.screenshotPath.empty() && loop_.Time() >= options_.screenshotAt) {
            // The picture is read back before it is shown, as the renderer requires.
            frontend_->Render(*app_);
            auto saved = frontend_->SavePng(options_.screenshotPath);
            if (!saved.ok()) {
                std::cerr << "poker: " << saved.error() << "\n";
                return 1;
            }
            std::cout << "wrote " << options_.screenshotPath << " after " << loop_.Time() << " seconds\n";
            return 0;
        }
        if (HandsDone()) break;
        if (options_.headless) {
            if (const std::string failure = HeadlessFailure(); !failure.empty()) return FailHeadless(failure);
        }
        // Headless, nobody watches the picture between screenshots.
        if (!Frame(options_.headless && !options_.stats ? FrameDraw::SKIP : FrameDraw::DRAW)) break;
        ReportPlayedHands();
        // A software renderer has no vertical sync to pace it.
        const auto spent = std::chrono::steady_clock::now() - begin;
        const auto period = std::chrono::duration<double>(FRAME_SECONDS);
        if (spent < period) std::this_thread::sleep_for(period - spent);
    }
    return 0;
}

int GameClient::RunHeadless() {
    // Played hands end the run when they are asked for; otherwise the screenshot's time does.
    auto more = [this] { return options_.hands > 0 ? !HandsDone() : loop_.Time() + 1e-9 < options_.screenshotAt; };
    while (more()) {
        if (const std::string failure = HeadlessFailure(); !failure.empty()) return FailHeadless(failure);
        if (!Frame(options_.stats ? FrameDraw::DRAW : FrameDraw::SKIP)) break;
        ReportPlayedHands();
    }
    frontend_->Render(*app_);
    if (options_.screenshotPath.empty()) return 0;
    auto saved = frontend_->SavePng(options_.screenshotPath);
    if (!saved.ok()) {
        std::cerr << "poker: " << saved.error() << "\n";
        return 1;
    }
    std::cout << "wrote " << options_.screenshotPath << " at " << loop_.Time() << " game seconds\n";
    return 0;
}

bool GameClient::HandsDone() const { return options_.hands > 0 && Played().hands >= options_.hands; }

std::string GameClient::HeadlessFailure() const {
    if (session_->JoinFailures() > 0) return "the table could not be joined: " + session_->LastJoinFailure();
    // Hands still to play and no table: nothing asks for another one.
    if (options_.hands > 0 && !HandsDone() && session_->RoomsJoined() > 0 && !client_->InRoom()) {
        std::string why = session_->HomeMessage();
        engine::AppScope scope(*app_);
        if (auto* overlays = lobby::UI_Global::Instance(); why.empty() && overlays != nullptr) {
            const auto shown = [](const engine::Node* panel) { return panel != nullptr && panel->ActiveSelf(); };
            if (shown(overlays->Panel_OutOfChips)) why = "out of chips";
            if (shown(overlays->Panel_RoomEmpty)) why = "the table was closed";
        }
        return "left the table after " + std::to_string(Played().hands) + " of " + std::to_string(options_.hands) +
               " hands" + (why.empty() ? std::string() : ": " + why);
    }
    if (session_->SecondsWithoutLobby() < HEADLESS_LOBBY_WAIT_SECONDS) return {};
    const std::string& why = session_->LastConnectFailure();
    char waited[64];
    std::snprintf(waited, sizeof waited, " (no lobby after %.0f s)", HEADLESS_LOBBY_WAIT_SECONDS);
    return (why.empty() ? std::string("the room service does not answer") : why) + waited;
}

int GameClient::FailHeadless(const std::string& failure) const {
    std::cerr << "poker: " << failure << std::endl;
    return 1;
}

void GameClient::ReportPlayedHands() {
    if (options_.hands <= 0) return;
    while (handsReported_ < std::min(Played().hands, options_.hands)) {
        ++handsReported_;
        std::cerr << "hand " << handsReported_ << " of " << options_.hands << " played" << std::endl;
    }
}

void GameClient::Disconnect() {
    if (!client_) return;
    // Leaving first lets the room hand the master's part to whoever stays, at once.
    if (client_->InRoom()) client_->LeaveRoom().ok();
    client_->Flush();
    if (client_->IsConnected()) client_->Disconnect().ok();
    client_->Flush();
}

void HandTally::OnHandStart() {
    deal_ = {};
    auto* players = table::PlayersManager::Instance();
    auto* game = table::GameManager::Instance();
    if (players == nullptr || game == nullptr) return;
    deal_.seat = game->MySeat();
    for (int seat = 0; seat < players->SeatCount(); ++seat) {
        const table::Player* player = players->GetPlayer(seat);
        if (player == nullptr || !player->isOccupied || !player->isActive) continue;
        if (seat == deal_.seat) {
            deal_.mine = true;
        } else if (player->isBot) {
            ++deal_.computerPlayers;
        } else {
            deal_.humans.push_back(player->playerName);
        }
    }
    if (client_ != nullptr && client_->CurrentRoom() != nullptr) deal_.room = client_->CurrentRoom()->name;
}

void HandTally::OnHandSettled(float) {
    ++played_.handsSeen;
    const bool counts = deal_.mine && static_cast<int>(deal_.humans.size()) >= withHumans_;
    if (counts) {
        ++played_.hands;
        played_.room = deal_.room;
        played_.seat = deal_.seat;
        played_.computerPlayers = std::max(played_.computerPlayers, deal_.computerPlayers);
        for (const std::string& name : deal_.humans) {
            if (std::find(played_.humans.begin(), played_.humans.end(), name) == played_.humans.end()) {
                played_.humans.push_back(name);
            }
        }
    }
    // A hand is reported once, even if a second settling is reported for it.
    deal_ = {};
}

std::string PlayedHands::SummaryJson(const std::string& playerName) const {
    engine::OrderedJson json;
    json["hands"] = hands;
    json["handsSeen"] = handsSeen;
    json["name"] = playerName;
    json["room"] = room;
    json["seat"] = seat;
    json["humans"] = humans;
    json["computerPlayers"] = computerPlayers;
    return json.dump();
}

int RunClient(const ClientOptions& options) {
    auto client = GameClient::Create(options);
    if (!client.ok()) {
        std::cerr << "poker: " << client.error() << "\n";
        return 1;
    }
    const int code = (*client)->Run();
    (*client)->Disconnect();
    // A failed run has no hands to sum up: its error line says why.
    if (options.hands > 0 && code == 0) std::cout << (*client)->Played().SummaryJson(options.name) << std::endl;
    if (options.stats) {
        // The share of drawing spent inside the renderer: the painting of pixels with the
        // software renderer, which a graphics card takes over.
        const FrameStats& stats = (*client)->Stats();
        const double painting = (*client)->GetFrontend().RendererSeconds() * 1e3 /
                                static_cast<double>(std::max<std::uint64_t>(stats.drawn, 1));
        char paint[64];
        std::snprintf(paint, sizeof paint, "; of the drawing, %.3f ms in the renderer", painting);
        std::cout << stats.Summary() << paint << "; pictures " << (*client)->GetFrontend().TextureBytes() / (1024 * 1024)
                  << " MiB\n";
    }
    return code;
}

}  // namespace app
