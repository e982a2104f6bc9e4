#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "RenderTestSupport.h"
#include "app/GameClient.h"
#include "cards/CardsManager.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"
#include "net/RoomManager.h"
#include "server/daemon/ServerDaemon.h"
#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table_ui/Panel_PlayerControls.h"
#include "table_ui/WinningHandDisplay.h"

namespace {

using rendertest::Picture;
using rendertest::Pixel;
using rendertest::Rect;

// The whole client, headless on the virtual clock, at a seeded cash table.
class TableScreenshotTest : public ::testing::Test {
protected:
    // Returns void because gtest's ASSERT_ macros can be used only in functions that do. With
    // quickPlay false the option is cleared, and the home screen tests begin from there.
    void Start(bool autoplay, bool quickPlay = true, std::string server = "") {
        app::ClientOptions options = rendertest::HeadlessTableOptions();
        options.autoplay = autoplay;
        if (!quickPlay) options.quickPlay.reset();
        options.server = std::move(server);
        auto created = app::GameClient::Create(options);
        ASSERT_TRUE(created.ok()) << created.error();
        client = std::move(created).value();
        // The table's controllers answer for the app that is current; the checks below run
        // outside its frames.
        appScope = std::make_unique<engine::AppScope>(client->GetApp());
    }
    // The scope was made from the client's app, so it goes first. Resetting an empty pointer does
    // nothing, which lets a test drop both itself before this runs.
    void TearDown() override {
        appScope.reset();
        client.reset();
    }

    // Time is read from the client's own loop, so on the virtual clock a limit of 900 seconds
    // costs as long as its frames take to compute, while on the real clock it is actual waiting.
    // The condition is tested before each frame, so one that already holds runs no frame.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const double end = client->GetLoop().Time() + seconds;
        while (client->GetLoop().Time() < end) {
            if (done()) return true;
            client->Frame(app::FrameDraw::SKIP);
            // On the real clock the other side of the socket needs time of its own.
            if (client->GetLoop().Mode() == engine::ClockMode::REAL) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // The last frame may both pass the deadline and fulfil the condition, so it is asked once
        // more.
        return done();
    }
    // The condition is constantly false, so the full time runs. Tests use this to let an animation
    // finish before measuring positions or pixels.
    void Run(double seconds) {
        RunUntil([] { return false; }, seconds);
    }

    engine::App& App() { return client->GetApp(); }
    // Looks the controller up with this client's app made current for the call. The result can be
    // null while the controller does not exist yet, so conditions polled from the start check it.
    template <typename T>
    T* Instance() {
        engine::AppScope scope(App());
        return T::Instance();
    }
    // Renders the state as it stands, without advancing the game, and reads the pixels back. When
    // POKER_SCREENSHOT_DIR is set the picture is also saved there under the test's name, so a test
    // that draws twice keeps its later picture. The result of saving is dropped: a failed write
    // does not fail the test.
    Picture Draw() {
        client->GetFrontend().Render(App());
        Picture picture = rendertest::Read(client->GetFrontend());
        if (const char* dir = std::getenv("POKER_SCREENSHOT_DIR")) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            client->GetFrontend().SavePng(std::string(dir) + "/" + name + ".png").ok();
        }
        return picture;
    }
    // Node positions become pixels through the frontend's current viewport, so the same rectangle
    // serves for measuring a picture and for aiming a click.
    Rect OnScreen(const engine::Node& node) { return rendertest::OnScreen(node, client->GetFrontend().GetViewport()); }

    // A card face drawn in `rect`: mostly white, with ink of its suit's colour.
    void ExpectFace(const Picture& picture, const Rect& rect, int cardIndex, const std::string& what) {
        // Indices run in blocks of 13 per suit, and blocks 1 and 3 are red. Index 30 gives 30 / 13
        // = 2, a black suit; index 40 gives 3, a red one.
        const int suit = cardIndex / 13;
        const bool red = suit == 1 || suit == 3;
        EXPECT_GT(picture.Share(rect.x0, rect.y0, rect.x1, rect.y1, rendertest::NearWhite), 0.35) << what;
        const double redInk = picture.Share(rect.x0, rect.y0, rect.x1, rect.y1, rendertest::CardRed, 0.05f);
        const double blackInk = picture.Share(rect.x0, rect.y0, rect.x1, rect.y1, rendertest::Ink, 0.05f);
        if (red) {
            EXPECT_GT(redInk, 0.03) << what << " should show red ink";
        } else {
            // A black face must also be nearly free of red, which catches a face of the wrong suit
            // colour. The red branch makes no such demand about black ink.
            EXPECT_GT(blackInk, 0.03) << what << " should show black ink";
            EXPECT_LT(redInk, 0.01) << what << " should show no red ink";
        }
    }
    // Reads the index out of the picture's name: "card/37" gives 37, since the prefix is 5
    // characters long. The back and any picture that is not a card give -1, which callers use to
    // tell a face from anything else.
    static int FaceIndex(const engine::Picture& picture) {
        const std::string& id = picture.pictureId;
        if (!id.starts_with("card/") || id == "card/back") return -1;
        return std::atoi(id.c_str() + 5);
    }

    // The local seat's turn, with its controls shown.
    bool MyTurnIsShown() {
        // Both controllers are checked for null first because this is polled from the first frame
        // on. HasSeat comes before MySeat so that the turn is compared with a seat that exists.
        // The bar is part of the condition because tests go on to click its buttons.
        auto* game = Instance<table::GameManager>();
        auto* controls = Instance<table_ui::Panel_PlayerControls>();
        return game && controls && game->isRoundInProgress && game->HasSeat() &&
               game->currentTurnIndex == game->MySeat() && controls->IsActiveBarShown();
    }

    // The local hole cards, when all are shown face up at full width.
    std::vector<engine::Picture*> ShownHoleCards() {
        // Slots that are empty, inactive, face down or still narrowed by an animation are left
        // out, so the caller compares the size with 2 to learn that the deal is complete. A card
        // at scale.x 0.5 is not counted yet; one at 1.0 is.
        std::vector<engine::Picture*> shown;
        auto* controls = Instance<table_ui::Panel_PlayerControls>();
        if (controls == nullptr) return shown;
        for (engine::Picture* card : controls->image_myCards) {
            if (card != nullptr && card->ActiveInHierarchy() && FaceIndex(*card) >= 0 && card->scale.x > 0.99f) {
                shown.push_back(card);
            }
        }
        return shown;
    }

    // Declared before appScope on purpose: members are destroyed in reverse order, so even without
    // TearDown the scope would go before the client it refers to.
    std::unique_ptr<app::GameClient> client;
    std::unique_ptr<engine::AppScope> appScope;
};

TEST_F(TableScreenshotTest, TheDealShowsTheLocalHoleCardsAndTheOpponentsBacks) {
    Start(true);
    ASSERT_TRUE(RunUntil([&] { return ShownHoleCards().size() == 2; }, 60)) << "the hole cards are never shown";
    Run(0.5);
    const auto holeCards = ShownHoleCards();
    ASSERT_EQ(holeCards.size(), 2u);
    const Picture picture = Draw();
    // The two cards overlap, the right one on top: each is judged by the part of it that shows,
    // or the ink of a red card on top would be taken for the black one's.
    for (engine::Picture* card : holeCards) {
        Rect shown = OnScreen(*card);
        for (engine::Picture* other : holeCards) {
            const Rect rect = OnScreen(*other);
            if (other != card && rect.x0 > shown.x0 && rect.x0 < shown.x1) shown.x1 = rect.x0;
        }
        ExpectFace(picture, shown, FaceIndex(*card), "hole card " + card->pictureId);
    }
    // An opponent's dealt cards show their backs at the seat.
    auto* players = Instance<table::PlayersManager>();
    ASSERT_NE(players, nullptr);
    int backs = 0;
    for (int seat = 0; seat < players->SeatCount(); ++seat) {
        const table::Player* player = players->GetPlayer(seat);
        if (player == nullptr || player == players->GetMyPlayer() || !player->isActive || player->isFolded) continue;
        const cards::Card* top = player->cardsInHand[1];
        if (top == nullptr || top->picture == nullptr || top->isFaceUp) continue;
        const Rect rect = OnScreen(*top->picture);
        EXPECT_GT(picture.Share(rect.x0, rect.y0, rect.x1, rect.y1, rendertest::CardRed, 0.22f), 0.35)
            << "the back of seat " << seat;
        ++backs;
    }
    EXPECT_GT(backs, 0);
    // The felt is green around the middle of the table.
    const engine::Vec2 felt = client->GetFrontend().GetViewport().ToPixels({0, -250});
    EXPECT_TRUE(rendertest::FeltGreen(picture.At(static_cast<int>(felt.x), static_cast<int>(felt.y))));
}

TEST_F(TableScreenshotTest, TheFlopIsDrawnWhereTheCommunityCardNodesAre) {
    Start(true);
    // Waits until three cards are there, face up and with equal x and y scale. A flip squeezes the
    // width alone, so 0.4 by 1.0 counts as still moving, while any uniform scale counts as
    // settled.
    auto flopShown = [&] {
        auto* cardsManager = Instance<cards::CardsManager>();
        if (cardsManager == nullptr) return false;
        for (int i = 0; i < 3; ++i) {
            const cards::Card* card = cardsManager->communityCards[static_cast<std::size_t>(i)];
            if (card == nullptr || !card->isFaceUp || card->picture == nullptr) return false;
            // Settled in place, not mid-flip.
            if (std::fabs(card->picture->scale.x - card->picture->scale.y) > 1e-3f) return false;
        }
        return true;
    };
    ASSERT_TRUE(RunUntil(flopShown, 400)) << "no flop within 400 game seconds";
    Run(0.6);
    auto* cardsManager = Instance<cards::CardsManager>();
    const Picture picture = Draw();
    for (int i = 0; i < 3; ++i) {
        const cards::Card* card = cardsManager->communityCards[static_cast<std::size_t>(i)];
        ASSERT_TRUE(card != nullptr && card->picture != nullptr);
        ExpectFace(picture, OnScreen(*card->picture), card->cardIndex, "community card " + std::to_string(i));
    }
    // Community card slots not yet opened show nothing but felt where their anchors are.
    if (cardsManager->communityCards[4] == nullptr || !cardsManager->communityCards[4]->isFaceUp) {
        const engine::Node* anchor = App().Find("GameScene/CommunityCards/4");
        ASSERT_NE(anchor, nullptr);
        const engine::Vec2 at = client->GetFrontend().GetViewport().ToPixels(anchor->WorldPosition());
        EXPECT_TRUE(rendertest::FeltGreen(picture.At(static_cast<int>(at.x), static_cast<int>(at.y))));
    }
}

TEST_F(TableScreenshotTest, TheShowdownHighlightsTheWinningCardsAndNamesTheHand) {
    Start(true);
    // Looks the node up on each call and gives null while it does not exist, so the condition
    // below can be polled from the first frame.
    auto display = [&]() -> table_ui::WinningHandDisplay* {
        const engine::Node* node = App().Find("GameScene/WinningHand");
        return node ? node->GetBehaviour<table_ui::WinningHandDisplay>() : nullptr;
    };
    // Needs both signs of a finished showdown: a visible, non-empty hand name, and at least one
    // face-up card darkened below 0.6. The name alone appears earlier, when no card is greyed yet.
    auto showdown = [&] {
        auto* d = display();
        if (d == nullptr || d->text_winningHand == nullptr || !d->text_winningHand->ActiveInHierarchy() ||
            d->text_winningHand->text.empty()) {
            return false;
        }
        // Two seconds after the hand is named, the table greys out and the winner's cards light up.
        auto* cardsManager = Instance<cards::CardsManager>();
        for (const cards::Card& card : cardsManager->list_allCards) {
            if (card.picture != nullptr && card.isFaceUp && card.picture->color.r < 0.6f) return true;
        }
        return false;
    };
    ASSERT_TRUE(RunUntil(showdown, 900)) << "no showdown within 900 game seconds";
    Run(0.6);  // the highlight's scaling settles
    // Asked again after settling, because the game kept running for those 0.6 seconds and the
    // checks below need the showdown still on the table.
    ASSERT_TRUE(showdown());
    const Picture picture = Draw();

    // The hand's name, in gold.
    const Rect label = OnScreen(*display()->text_winningHand);
    // Gold here means strong red and green with little blue: (230, 180, 60) passes, while white
    // fails on its blue.
    auto gold = [](const Pixel& p) { return p.r > 200 && p.g > 150 && p.b < 130; };
    EXPECT_GT(picture.Share(label.x0, label.y0, label.x1, label.y1, gold, 0.0f), 0.02)
        << "\"" << display()->text_winningHand->text << "\" is not drawn";

    // The winning five stand out white against the greyed cards.
    auto* cardsManager = Instance<cards::CardsManager>();
    std::vector<Rect> highlighted, greyed;
    for (const cards::Card& card : cardsManager->list_allCards) {
        if (card.picture == nullptr || !card.picture->ActiveInHierarchy() || !card.isFaceUp) continue;
        // Two tests together pick a highlighted card: full colour and sorting order 10. Full
        // colour by itself is not enough, since an untouched card may have it too.
        if (card.picture->color.r > 0.99f && card.picture->sortingOrder == 10) {
            highlighted.push_back(OnScreen(*card.picture));
        }
        if (card.picture->color.r < 0.6f) greyed.push_back(OnScreen(*card.picture));
    }
    // A poker hand is made of five cards, whatever number was dealt, so exactly five must be lit.
    ASSERT_EQ(highlighted.size(), 5u);
    ASSERT_FALSE(greyed.empty());
    // The best of the five has to reach the threshold, not each of them, so a highlighted card
    // partly hidden by another does not fail the test.
    double brightest = 0;
    for (const Rect& r : highlighted) brightest = std::max(brightest, picture.Share(r.x0, r.y0, r.x1, r.y1, rendertest::NearWhite));
    EXPECT_GT(brightest, 0.25);
    // The comparisons are strict, so rectangles that merely share an edge do not overlap: for 0 to
    // 10 and 10 to 20, 10 < 10 is false.
    auto overlaps = [](const Rect& a, const Rect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; };
    for (const Rect& g : greyed) {
        bool covered = false;
        for (const Rect& h : highlighted) covered = covered || overlaps(g, h);
        // A greyed card under or beside a highlighted one is passed over, because the white of the
        // bright card would be counted inside its rectangle.
        if (!covered) {
            EXPECT_LT(picture.Share(g.x0, g.y0, g.x1, g.y1, rendertest::NearWhite), 0.02);
        }
    }
}

// Queues one left-button event at a pixel position; nothing reacts until a later Frame. SDL_Event
// is a union, so the member that belongs to the type has to be filled in. SDL_PushEvent copies the
// event, so the local variable may go out of scope.
void PushMouse(Uint32 type, engine::Vec2 at) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = static_cast<Sint32>(at.x);
        event.motion.y = static_cast<Sint32>(at.y);
        // Marks the left button as held, which makes the motion part of a drag instead of a plain
        // hover.
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = static_cast<Sint32>(at.x);
        event.button.y = static_cast<Sint32>(at.y);
    }
    SDL_PushEvent(&event);
}

// Press and release are queued together at one point, so a single Frame afterwards can take the
// whole click.
void PushClick(engine::Vec2 at) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) PushMouse(type, at);
}

TEST_F(TableScreenshotTest, AClickOnTheScreenPlaysTheMoveOfTheButtonThere) {
    // Autoplay is off, so the local seat waits for its move to come from the click.
    Start(false);
    auto myTurn = [&] { return MyTurnIsShown(); };
    ASSERT_TRUE(RunUntil(myTurn, 120)) << "the local seat never gets a turn";
    Run(0.4);  // the bar slides in
    auto* fold = App().FindAs<engine::Button>("GameScene/PlayerControls/Active/FOLD");
    ASSERT_TRUE(fold != nullptr && fold->ActiveInHierarchy());
    // The position is taken after the bar has slid in; measured earlier, the click would land
    // where the button was passing.
    PushClick(OnScreen(*fold).Centre());
    client->Frame(app::FrameDraw::SKIP);
    auto* players = Instance<table::PlayersManager>();
    ASSERT_NE(players->GetMyPlayer(), nullptr);
    // The fold is awaited, not read at once, because the move may need some frames to come back as
    // the player's state.
    EXPECT_TRUE(RunUntil([&] { return players->GetMyPlayer()->isFolded; }, 3)) << "the click did not fold";
    EXPECT_FALSE(Instance<table_ui::Panel_PlayerControls>()->IsActiveBarShown());
}

TEST_F(TableScreenshotTest, TheHomeScreenSeatsThePlayerAndTheLeaveMenuBringsThemBack) {
    Start(false, false);
    Run(1);
    ASSERT_EQ(App().CurrentScreen(), "Home");
    auto click = [&](const std::string& path) {
        auto* node = App().Find(path);
        ASSERT_NE(node, nullptr) << path;
        ASSERT_TRUE(node->ActiveInHierarchy()) << path;
        client->GetFrontend().Render(App());
        PushClick(OnScreen(*node).Centre());
        client->Frame(app::FrameDraw::SKIP);
    };
    // Omaha, nine seats, at the first stake.
    click("Home/Menu/button_playOmaha");
    Run(0.6);  // the cash panel opens
    click("Home/TableOptions_Holdem/Content/button_MaxPlayers");
    Run(0.4);
    click("Home/TableOptions_Holdem/Content/button_Play");
    ASSERT_TRUE(RunUntil([&] { return App().CurrentScreen() == "GameScene"; }, 10));
    EXPECT_EQ(Instance<table::PlayersManager>()->SeatCount(), 9);
    Run(3);
    click("GameScene/LeaveTable/button_LeaveTableOptions");
    Run(0.5);  // the side menu slides in
    click("GameScene/LeaveTable/panel_LeaveOptions/button_LeaveTable");
    Run(0.5);
    click("GameScene/LeaveTable/Panel_LeaveTable/Box/button_Yes");
    ASSERT_TRUE(RunUntil([&] { return App().CurrentScreen() == "Home"; }, 10));
    EXPECT_TRUE(RunUntil([&] { return client->Client().InLobby() && !client->Client().InRoom(); }, 10));
    EXPECT_EQ(client->Session().RoomsJoined(), 1);
    // And a second table can be taken from there.
    Run(0.5);
    click("Home/Menu/button_playTexas");
    Run(0.6);
    click("Home/TableOptions_Holdem/Content/button_Play");
    EXPECT_TRUE(RunUntil([&] { return App().CurrentScreen() == "GameScene"; }, 10));
}

TEST_F(TableScreenshotTest, LeavingForLackOfChipsGreetsThePlayerAtHomeWithThePanelOnTop) {
    Start(false);
    ASSERT_TRUE(RunUntil([&] { return App().CurrentScreen() == "GameScene" && client->Client().InRoom(); }, 10));
    Run(2);
    client->Session().LeaveRoom_NoBalance();
    ASSERT_TRUE(RunUntil([&] { return App().CurrentScreen() == "Home" && client->Client().InLobby(); }, 10));
    auto* overlays = Instance<lobby::UI_Global>();
    ASSERT_TRUE(overlays->Panel_OutOfChips->ActiveInHierarchy());
    Run(1);  // the panel pops up
    const Picture picture = Draw();
    // The panel is drawn over the home menu: the menu's buttons do not show through its middle.
    const Rect panel = OnScreen(*overlays->Panel_OutOfChips->Find("Panel"));
    const Rect button = OnScreen(*App().Find("Home/Menu/button_playTexas"));
    auto buttonBlue = [](const Pixel& p) { return p.b > 170 && p.b > p.r + 80; };
    EXPECT_GT(picture.Share(panel.x0, panel.y0, panel.x1, panel.y1, buttonBlue), 0.0) << "the panel's buttons";
    EXPECT_LT(picture.Share(button.x0, button.y0, button.x1, button.y1, buttonBlue, 0.3f), 0.05);
    EXPECT_LT(panel.x0, button.x0);
    // A press on a home button under the panel is taken by the panel; cancel closes it, and the
    // home screen answers again.
    PushClick(button.Centre());
    client->Frame(app::FrameDraw::SKIP);
    Run(0.5);
    EXPECT_EQ(App().CurrentScreen(), "Home");
    EXPECT_FALSE(App().Find("Home/TableOptions_Holdem")->ActiveInHierarchy());
    const Rect cancel = OnScreen(*overlays->Panel_OutOfChips->Find("Panel/button_Cancel"));
    PushClick(cancel.Centre());
    client->Frame(app::FrameDraw::SKIP);
    Run(1);  // and shrinks away
    EXPECT_FALSE(overlays->Panel_OutOfChips->ActiveInHierarchy());
    client->GetFrontend().Render(App());
    PushClick(button.Centre());
    client->Frame(app::FrameDraw::SKIP);
    EXPECT_TRUE(RunUntil([&] { return App().Find("Home/TableOptions_Holdem")->ActiveInHierarchy(); }, 2));
}


TEST_F(TableScreenshotTest, TheRaisePanelsSliderFollowsADragAndConfirmRaises) {
    Start(false);
    auto myTurn = [&] { return MyTurnIsShown(); };
    ASSERT_TRUE(RunUntil(myTurn, 120));
    // Lets the bar finish sliding so that RAISE is measured at its final place.
    Run(0.4);
    auto* raise = App().FindAs<engine::Button>("GameScene/PlayerControls/Active/RAISE");
    ASSERT_TRUE(raise != nullptr && raise->ActiveInHierarchy());
    PushClick(OnScreen(*raise).Centre());
    Run(0.6);  // the panel slides in
    auto* slider = App().FindAs<engine::Slider>("GameScene/PlayerControls/RaisePanel/Slider");
    auto* amount = App().FindAs<engine::Label>("GameScene/PlayerControls/RaisePanel/Amount");
    ASSERT_TRUE(slider != nullptr && amount != nullptr && slider->ActiveInHierarchy());
    // Drawn before the drag as the reference: the fill must be absent from the right half now and
    // present there afterwards.
    const Picture before = Draw();
    const Rect track = OnScreen(*slider);
    const std::string firstAmount = amount->text;
    // Hold the bar near its left end and drag past its right end.
    PushMouse(SDL_MOUSEBUTTONDOWN, {track.x0 + 2, track.Centre().y});
    PushMouse(SDL_MOUSEMOTION, {track.Centre().x, track.Centre().y});
    PushMouse(SDL_MOUSEMOTION, {track.x1 + 40, track.Centre().y + 10});
    PushMouse(SDL_MOUSEBUTTONUP, {track.x1 + 40, track.Centre().y + 10});
    // One frame handles the four queued events, so the value, the label and the picture can be
    // checked straight after it.
    client->Frame(app::FrameDraw::SKIP);
    EXPECT_FLOAT_EQ(slider->Value(), slider->maxValue);
    EXPECT_NE(amount->text, firstAmount);
    // The handle is drawn at the right end now: the gold fill reaches there.
    const Picture after = Draw();
    auto goldFill = [](const Pixel& p) { return p.r > 180 && p.g > 130 && p.b < 110; };
    const float y = track.Centre().y;
    // Samples a strip 4 pixels high over the right half, ending 30 pixels before the track does.
    // For a track from 100 to 500 that is x from 300 to 470.
    EXPECT_GT(after.Share(track.x0 + (track.x1 - track.x0) * 0.5f, y - 2, track.x1 - 30, y + 2, goldFill, 0.0f), 0.5);
    EXPECT_LT(before.Share(track.x0 + (track.x1 - track.x0) * 0.5f, y - 2, track.x1 - 30, y + 2, goldFill, 0.0f), 0.5);

    auto* confirm = App().FindAs<engine::Button>("GameScene/PlayerControls/RaisePanel/CONFIRM");
    ASSERT_TRUE(confirm != nullptr && confirm->ActiveInHierarchy());
    auto* players = Instance<table::PlayersManager>();
    // The balance is noted before the click because the raise is recognised by the balance
    // falling, whatever the exact amount.
    const float balanceBefore = players->GetMyPlayer()->balance;
    PushClick(OnScreen(*confirm).Centre());
    client->Frame(app::FrameDraw::SKIP);
    EXPECT_TRUE(RunUntil([&] { return players->GetMyPlayer()->balance < balanceBefore; }, 3))
        << "confirming the raise paid nothing";
    EXPECT_FALSE(Instance<table_ui::Panel_PlayerControls>()->IsActiveBarShown());
}


TEST_F(TableScreenshotTest, AHeadlessClientPlaysAtARoomServerOnLoopback) {
    server::ServerDaemonOptions options;
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The number is
    // known only once the daemon has started, which is why Port() is read after Start().
    options.port = 0;
    options.threads = 1;
    server::ServerDaemon daemon(options);
    ASSERT_TRUE(daemon.Start().ok());
    Start(true, true, "127.0.0.1:" + std::to_string(daemon.Port()));
    EXPECT_EQ(client->ServiceKind(), app::RoomServiceKind::REMOTE);
    EXPECT_EQ(client->GetLoop().Mode(), engine::ClockMode::REAL);
    // This loop follows the real clock, so the limit here is up to 60 seconds of actual waiting.
    ASSERT_TRUE(RunUntil([&] { return ShownHoleCards().size() == 2; }, 60)) << "no cards dealt over the socket";
    EXPECT_EQ(App().CurrentScreen(), "GameScene");
    // Shows that play really went through the daemon and not through a service inside the client.
    EXPECT_GT(daemon.Network().RoomMetrics().callsRelayed, 0u);
    const Picture picture = Draw();
    for (engine::Picture* card : ShownHoleCards()) {
        ExpectFace(picture, OnScreen(*card), FaceIndex(*card), "hole card " + card->pictureId);
    }
    // Done here and not left to TearDown, because the daemon is a local variable and would already
    // be destroyed when TearDown runs.
    appScope.reset();
    client.reset();  // leaves before the service stops
    daemon.Stop();
}


// Two clients at one room service: the first opens a private table and shows its room code, the
// second types that code in and sits down at the same table; a wrong code keeps the player at
// home with the reason.
TEST(PrivateTableTest, AFriendSitsDownByTheCodeThePrivateTableShows) {
    rendertest::UseHeadlessDrivers();
    server::ServerDaemonOptions service;
    service.port = 0;
    service.threads = 1;
    server::ServerDaemon daemon(service);
    ASSERT_TRUE(daemon.Start().ok());
    auto options = [&](const std::string& name) {
        app::ClientOptions o;
        o.headless = true;
        o.name = name;
        o.seed = 11;
        o.server = "127.0.0.1:" + std::to_string(daemon.Port());
        return o;
    };
    std::vector<std::unique_ptr<app::GameClient>> clients;
    auto runUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            for (auto& c : clients) c->Frame(app::FrameDraw::SKIP);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };

    // A press as a player makes it, once the panel it is on has opened.
    auto press = [&](app::GameClient& c, const std::string& path) {
        engine::AppScope scope(c.GetApp());
        auto* button = c.GetApp().FindAs<engine::Button>(path);
        ASSERT_NE(button, nullptr) << path;
        ASSERT_TRUE(button->Click()) << path;
        const double until = c.GetLoop().Time() + 0.6;
        ASSERT_TRUE(runUntil([&] { return c.GetLoop().Time() >= until; }));
    };

    // Hana opens a private Omaha table from the home screen: play with friends, create, Omaha,
    // and Play on the cash panel.
    auto host = app::GameClient::Create(options("Hana"));
    ASSERT_TRUE(host.ok()) << host.error();
    clients.push_back(std::move(host).value());
    app::GameClient& hana = *clients[0];
    ASSERT_TRUE(runUntil([&] { return hana.Client().InLobby(); }));
    press(hana, "Home/Menu/button_PlayWithFriends");
    press(hana, "Home/Options_PlayWithFriends/Content/button_Create");
    press(hana, "Home/CreateTable_SelectGameMode/Content/button_Omaha");
    press(hana, "Home/TableOptions_Holdem/Content/button_Play");
    engine::Label* shown = nullptr;
    ASSERT_TRUE(runUntil([&] {
        shown = hana.GetApp().FindAs<engine::Label>("GameScene/text_roomID");
        return shown != nullptr;
    }));
    const std::string code = hana.Client().CurrentRoom()->name;
    EXPECT_EQ(shown->text, "ROOM CODE  " + code);
    EXPECT_FALSE(hana.Client().CurrentRoom()->isVisible);

    // Gus types a wrong code first: he stays at home with the reason in the room-code panel,
    // and the loading screen is gone.
    auto guest = app::GameClient::Create(options("Gus"));
    ASSERT_TRUE(guest.ok()) << guest.error();
    clients.push_back(std::move(guest).value());
    app::GameClient& gus = *clients[1];
    ASSERT_TRUE(runUntil([&] { return gus.Client().InLobby(); }));
    press(gus, "Home/Menu/button_PlayWithFriends");
    press(gus, "Home/Options_PlayWithFriends/Content/button_Join");
    const std::string panel = "Home/JoinTable_EnterRoomID/Content/";
    auto* field = gus.GetApp().FindAs<engine::TextInput>(panel + "input_roomId");
    ASSERT_NE(field, nullptr);
    std::string wrong = code;
    wrong[13] = wrong[13] == 'A' ? 'B' : 'A';
    field->SetText(wrong);
    press(gus, panel + "button_Join");
    auto* error = gus.GetApp().FindAs<engine::Label>(panel + "text_errorMessage");
    ASSERT_TRUE(runUntil([&] { return !error->text.empty(); }));
    EXPECT_EQ(gus.GetApp().CurrentScreen(), "Home");
    EXPECT_EQ(error->text, gus.Session().LastJoinFailure());
    {
        engine::AppScope scope(gus.GetApp());
        EXPECT_FALSE(lobby::LoadingView::Instance()->IsShown());
    }

    // The right code seats the friend at Hana's table.
    field->SetText(code);
    press(gus, panel + "button_Join");
    ASSERT_TRUE(runUntil([&] { return gus.GetApp().CurrentScreen() == "GameScene" && gus.Client().InRoom(); }));
    EXPECT_EQ(gus.Client().CurrentRoom()->name, code);
    EXPECT_TRUE(runUntil([&] { return hana.Client().CurrentRoom()->players.size() == 2u; }));
    {
        engine::AppScope scope(gus.GetApp());
        auto* selection = lobby::PlayerSelection::Instance();
        EXPECT_TRUE(selection->isPrivateTable);
        EXPECT_EQ(selection->gameType, lobby::GameType::OMAHAHOLDEM);
        EXPECT_EQ(selection->smallBlind, 10);
    }
    clients.clear();  // leave before the service stops
    daemon.Stop();
}

}  // namespace
