#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "app/GameClient.h"
#include "engine/Loop.h"
#include "lobby/TournamentContent.h"
#include "net/NetworkManager.h"
#include "render/ArtBook.h"
#include "render/Fonts.h"
#include "render/InputRouter.h"
#include "table_ui/ChatManager.h"
#include "table_ui/EmojiManager.h"

namespace {

using rendertest::Pixel;

class ArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        frontend = rendertest::MakeHeadless(64, 64);  // starts the font library
        ASSERT_NE(frontend, nullptr);
        auto opened = render::Fonts::Open();
        ASSERT_TRUE(opened.ok()) << opened.error();
        fonts = std::move(opened).value();
        art = std::make_unique<render::ArtBook>(*fonts);
    }
    void TearDown() override {
        art.reset();
        fonts.reset();
        frontend.reset();
    }

    // Shares of red ink and of dark ink over a card face.
    void InkShares(int index, double& red, double& black) const {
        const auto card = art->Paint("card/" + std::to_string(index), {100, 140});
        ASSERT_TRUE(card.has_value());
        int redCount = 0, blackCount = 0, total = 0;
        for (int y = 0; y < card->Height(); ++y) {
            for (int x = 0; x < card->Width(); ++x) {
                const render::Rgba p = card->At(x, y);
                if (p.a < 0.9f) continue;
                ++total;
                if (p.r > 0.6f && p.g < 0.3f && p.b < 0.35f) ++redCount;
                if (p.r < 0.25f && p.g < 0.25f && p.b < 0.3f) ++blackCount;
            }
        }
        red = static_cast<double>(redCount) / total;
        black = static_cast<double>(blackCount) / total;
    }

    std::unique_ptr<render::Frontend> frontend;
    std::unique_ptr<render::Fonts> fonts;
    std::unique_ptr<render::ArtBook> art;
};

TEST_F(ArtTest, EveryPictureTheGameUsesHasItsOwnPainter) {
    for (const std::string& id : render::ArtBook::KnownIds()) {
        const auto painted = art->Paint(id, {200, 120});
        ASSERT_TRUE(painted.has_value()) << id;
        // Something is drawn: not an empty, fully transparent picture.
        bool inked = false;
        for (int y = 0; y < painted->Height() && !inked; y += 2) {
            for (int x = 0; x < painted->Width() && !inked; x += 2) inked = painted->At(x, y).a > 0.5f;
        }
        EXPECT_TRUE(inked) << id;
    }
    for (const char* unknown : {"", "card/52", "card/-1", "card/x", "move/0", "move/9", "avatar/12", "nope/else"}) {
        EXPECT_FALSE(art->Paint(unknown, {100, 100}).has_value()) << unknown;
    }
}

// Each segment of the shipped prize wheel has a picture, and the picture shows the segment's
// multiplier: two segments of one colour that differ only in it differ in their pixels.
TEST_F(ArtTest, TheWheelsSegmentsShowTheirMultipliers) {
    auto content = lobby::TournamentContent::Load();
    ASSERT_TRUE(content.ok()) << content.error();
    const auto known = render::ArtBook::KnownIds();
    for (const auto& segment : content->segments) {
        const std::string id = "wheel/x" + std::to_string(segment.multiplier);
        EXPECT_NE(std::find(known.begin(), known.end(), id), known.end()) << id;
        EXPECT_TRUE(art->Paint(id, {120, 120}).has_value()) << id;
    }
    const auto eight = art->Paint("wheel/x8", {120, 120});
    const auto twelve = art->Paint("wheel/x12", {120, 120});
    ASSERT_TRUE(eight && twelve);
    int differing = 0;
    for (int y = 0; y < eight->Height(); ++y) {
        for (int x = 0; x < eight->Width(); ++x) {
            const render::Rgba a = eight->At(x, y), b = twelve->At(x, y);
            if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.3f) ++differing;
        }
    }
    EXPECT_GT(differing, 100) << "the multiplier is not drawn";
    EXPECT_FALSE(art->Paint("wheel/x0", {120, 120}).has_value());
}

TEST_F(ArtTest, ALineBreakInATextStartsANewLineRatherThanDrawingABox) {
    const auto oneLine = fonts->Render("Could Not Load Your Profile", 24, render::FontWeight::REGULAR, 0);
    const auto twoLines = fonts->Render("Could Not Load Your Profile\n Try Again", 24, render::FontWeight::REGULAR, 0);
    ASSERT_GT(oneLine.height, 0);
    // Two lines as tall as about two, and no wider than the longer line (no glyph for the break).
    EXPECT_GT(twoLines.height, oneLine.height * 3 / 2);
    EXPECT_LE(twoLines.width, oneLine.width);
}

TEST_F(ArtTest, CardFacesCarryTheirSuitColour) {
    // Index = (rank - 2) + 13 * suit; hearts (1) and diamonds (3) are red.
    struct Case {
        int index;
        bool red;
    };
    const Case cases[] = {{0, false}, {12, false}, {13, true}, {22, true}, {26, false}, {36, false}, {39, true}, {51, true}};
    for (const Case& c : cases) {
        double red = 0, black = 0;
        InkShares(c.index, red, black);
        if (c.red) {
            EXPECT_GT(red, 0.04) << c.index;
            EXPECT_LT(black, 0.01) << c.index;
        } else {
            EXPECT_GT(black, 0.04) << c.index;
            EXPECT_LT(red, 0.01) << c.index;
        }
    }
}

// Share of the pixels in the part of a card right of its corner index (x from 40%) that differ
// clearly between two faces.
double PictureDifference(const render::Canvas& a, const render::Canvas& b) {
    int differing = 0, total = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = a.Width() * 2 / 5; x < a.Width(); ++x) {
            const render::Rgba p = a.At(x, y), q = b.At(x, y);
            ++total;
            if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.3f) ++differing;
        }
    }
    return static_cast<double>(differing) / total;
}

TEST_F(ArtTest, CourtCardsHavePicturesOfTheirOwnWithMirroredHalves) {
    for (int suit = 0; suit < 4; ++suit) {
        std::vector<render::Canvas> faces;
        for (int rank = 0; rank < 13; ++rank) {
            auto face = art->Paint("card/" + std::to_string(rank + 13 * suit), {100, 140});
            ASSERT_TRUE(face.has_value());
            faces.push_back(std::move(*face));
        }
        for (int court = 9; court <= 11; ++court) {
            for (int other = 0; other < 13; ++other) {
                if (other == court) continue;
                EXPECT_GT(PictureDifference(faces[court], faces[other]), other >= 9 && other <= 11 ? 0.04 : 0.25)
                    << "suit " << suit << ": rank " << court << " against " << other;
            }
            // The picture reads the same upside down: its lower half is the upper one turned
            // (the corner index aside).
            // The frame's upper half on the 240 x 336 face: from (90, 18), 136 by 151 pixels.
            constexpr int left = 90, top = 18, width = 136, height = 151;
            const render::Canvas& c = faces[court];
            int same = 0, inked = 0;
            for (int y = top; y < top + height; ++y) {
                for (int x = left; x < left + width; ++x) {
                    const render::Rgba p = c.At(x, y);
                    if (p.r + p.g + p.b > 2.6f) continue;  // the frame's pale ground
                    ++inked;
                    const render::Rgba q = c.At(2 * left + width - 1 - x, 2 * top + 2 * height - 1 - y);
                    if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) < 0.25f) ++same;
                }
            }
            ASSERT_GT(inked, 0);
            EXPECT_GT(static_cast<double>(same) / inked, 0.85) << "suit " << suit << " rank " << court;
        }
    }
}

TEST_F(ArtTest, FramesArePaintedForTheNodeSize) {
    for (const char* id : {"ui/button", "ui/panel", "table/felt", "label/amount_box"}) {
        const auto wide = art->Paint(id, {400, 100});
        const auto tall = art->Paint(id, {100, 300});
        ASSERT_TRUE(wide && tall) << id;
        EXPECT_EQ(wide->Width(), 400) << id;
        EXPECT_EQ(wide->Height(), 100) << id;
        EXPECT_EQ(tall->Width(), 100) << id;
        EXPECT_EQ(tall->Height(), 300) << id;
    }
}

// Draws every picture on one sheet through the whole drawing path; with POKER_ART_SHEET set the
// sheet is written there for a person to look at.
TEST_F(ArtTest, SheetOfEveryPictureDraws) {
    art.reset();
    fonts.reset();
    frontend.reset();
    auto sheet = rendertest::MakeHeadless(1080, 1920);
    ASSERT_NE(sheet, nullptr);
    engine::Loop loop;
    engine::App& app = loop.AddApp("sheet");
    auto& root = app.CreateRoot("Sheet");
    root.size = {1080, 1920};
    const auto ids = render::ArtBook::KnownIds();
    int i = 0;
    for (const std::string& id : ids) {
        auto& picture = root.Create<engine::Picture>(id);
        picture.pictureId = id;
        const bool card = id.starts_with("card/");
        picture.size = card ? engine::Vec2{100, 140} : id == "table/felt" ? engine::Vec2{100, 156} : engine::Vec2{100, 100};
        if (id == "ui/dim") picture.color = {0.3f, 0.3f, 0.8f, 1};
        const int column = i % 9, row = i / 9;
        picture.anchoredPosition = {-480.0f + 120.0f * static_cast<float>(column), 880.0f - 165.0f * static_cast<float>(row)};
        ++i;
    }
    auto& timer = root.Create<engine::Picture>("Timer");
    timer.pictureId = "timer/arc";
    timer.fillAmount = 0.7f;
    timer.size = {100, 100};
    timer.anchoredPosition = {-480.0f + 120.0f * static_cast<float>(i % 9), 880.0f - 165.0f * static_cast<float>(i / 9)};
    sheet->Render(app);
    const auto picture = rendertest::Read(*sheet);
    ASSERT_EQ(picture.width, 1080);
    // The first card (the two of spades) is white where its corner index is not.
    const auto* two = root.FindDescendant("card/0");
    ASSERT_NE(two, nullptr);
    const auto rect = rendertest::OnScreen(*two, sheet->GetViewport());
    EXPECT_GT(picture.Share(rect.x0, rect.y0, rect.x1, rect.y1, rendertest::NearWhite), 0.5);
    if (const char* path = std::getenv("POKER_ART_SHEET")) {
        EXPECT_TRUE(sheet->SavePng(path).ok());
    }
}

// The picture ids of a scene tree's pictures, buttons and particle effects.
void CollectPictureIds(const engine::Node& node, std::set<std::string>& ids) {
    std::string id;
    if (const auto* picture = dynamic_cast<const engine::Picture*>(&node)) id = picture->pictureId;
    if (const auto* button = dynamic_cast<const engine::Button*>(&node)) id = button->pictureId;
    if (const auto* effect = dynamic_cast<const engine::ParticleEffect*>(&node)) id = effect->pictureId;
    if (!id.empty()) ids.insert(id);
    for (const auto& child : node.Children()) CollectPictureIds(*child, ids);
}

// The faces' yellow, or the orange of the angry one.
bool Warm(const Pixel& p) { return p.r > 200 && p.b < 120; }
bool LightText(const Pixel& p) { return p.r > 170 && p.g > 170 && p.b > 170; }

// The whole client headless at a cash table, its table screen up.
std::unique_ptr<app::GameClient> StartAtTable() {
    auto created = app::GameClient::Create(rendertest::HeadlessTableOptions());
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
    return created.ok() ? std::move(created).value() : nullptr;
}

void RunClient(app::GameClient& client, double seconds, const std::function<bool()>& done = [] { return false; }) {
    const double end = client.GetLoop().Time() + seconds;
    while (client.GetLoop().Time() < end && !done()) client.Frame(app::FrameDraw::SKIP);
}

// The shown buttons of the player's action bar.
std::vector<const engine::Button*> ShownBarButtons(const engine::Node& node) {
    std::vector<const engine::Button*> shown;
    if (!node.ActiveSelf()) return shown;
    if (node.Kind() == engine::NodeKind::BUTTON && node.WorldAlpha() > 0.95f) {
        shown.push_back(static_cast<const engine::Button*>(&node));
    }
    for (const auto& child : node.Children()) {
        for (const engine::Button* button : ShownBarButtons(*child)) shown.push_back(button);
    }
    return shown;
}

bool BarBlue(const Pixel& p) { return p.b > 150 && p.b > p.r + 60; }

// The side menu and the leave confirmation's dimming cover the action bar and everything else
// on the table, though the bar's orders are higher than theirs.
TEST(OverlayArtTest, TheSideMenuAndTheLeaveConfirmationCoverTheActionBar) {
    auto started = StartAtTable();
    ASSERT_NE(started, nullptr);
    app::GameClient& client = *started;
    engine::AppScope scope(client.GetApp());
    engine::App& app = client.GetApp();
    const auto& viewport = client.GetFrontend().GetViewport();
    // The bar's buttons inside the window (the bar slides out of it between turns).
    auto bar = [&] {
        std::vector<const engine::Button*> inside;
        const engine::Node* controls = app.Find("GameScene/PlayerControls");
        for (const engine::Button* button : controls ? ShownBarButtons(*controls) : inside) {
            const auto r = rendertest::OnScreen(*button, viewport);
            if (r.x0 >= 0 && r.y0 >= 0 && r.x1 <= viewport.pixelWidth && r.y1 <= viewport.pixelHeight) inside.push_back(button);
        }
        return inside;
    };
    RunClient(client, 90, [&] { return !bar().empty(); });
    ASSERT_FALSE(bar().empty()) << "no action bar was shown";
    auto* menuButton = app.FindAs<engine::Button>("GameScene/LeaveTable/button_LeaveTableOptions");
    auto* menu = app.FindAs<engine::Picture>("GameScene/LeaveTable/panel_LeaveOptions");
    auto* leave = app.FindAs<engine::Button>("GameScene/LeaveTable/panel_LeaveOptions/button_LeaveTable");
    auto* close = app.FindAs<engine::Button>("GameScene/LeaveTable/panel_LeaveOptions/button_Close");
    ASSERT_TRUE(menuButton && menu && leave && close);

    // Beneath the open menu no bar button shows its blue.
    menuButton->Click();
    RunClient(client, 0.8);
    client.GetFrontend().Render(app);
    const auto opened = rendertest::Read(client.GetFrontend());
    const auto menuRect = rendertest::OnScreen(*menu, viewport);
    int covered = 0;
    for (const engine::Button* button : bar()) {
        const auto r = rendertest::OnScreen(*button, viewport);
        if (r.x1 > menuRect.x1 - 2) continue;
        ++covered;
        EXPECT_LT(opened.Share(r.x0, r.y0, r.x1, r.y1, BarBlue), 0.01) << button->name << " shows over the menu";
    }
    EXPECT_GT(covered, 0) << "no bar button lies under the menu";

    // The confirmation's dimming darkens every bar button, drawn the same frame it opens.
    close->Click();
    RunClient(client, 0.8);
    RunClient(client, 60, [&] { return !bar().empty(); });
    client.GetFrontend().Render(app);
    const auto before = rendertest::Read(client.GetFrontend());
    leave->Click();
    client.GetFrontend().Render(app);
    const auto dimmed = rendertest::Read(client.GetFrontend());
    const auto buttons = bar();
    ASSERT_FALSE(buttons.empty());
    for (const engine::Button* button : buttons) {
        const auto r = rendertest::OnScreen(*button, viewport);
        EXPECT_GT(before.Share(r.x0, r.y0, r.x1, r.y1, BarBlue), 0.2) << button->name;
        EXPECT_LT(dimmed.Share(r.x0, r.y0, r.x1, r.y1, BarBlue), 0.01) << button->name << " shows over the dimming";
    }
}

// The whole client at a table, drawn headless with the chat window open: every picture the table
// screen uses (the chat window's and the emoji's included) has a painter, the newest chat lines
// read as light text in the list, and the emoji buttons show their faces. With
// POKER_SCREENSHOT_DIR set the two pictures are written there.
TEST(ChatArtTest, TheTableScreenPaintsEveryPictureItUsesAndTheChatReads) {
    auto started = StartAtTable();
    ASSERT_NE(started, nullptr);
    app::GameClient& client = *started;
    engine::AppScope scope(client.GetApp());
    auto run = [&](const std::function<bool()>& done, double seconds) {
        RunClient(client, seconds, done);
        return done();
    };
    ASSERT_TRUE(run([] { return table_ui::ChatManager::Instance() != nullptr; }, 30)) << "no table screen";
    run([] { return false; }, 1);
    auto* chat = table_ui::ChatManager::Instance();
    ASSERT_NE(chat, nullptr);

    const auto known = render::ArtBook::KnownIds();
    const std::set<std::string> painted(known.begin(), known.end());
    std::set<std::string> used;
    CollectPictureIds(client.GetApp().Root(), used);
    for (const std::string& id : used) EXPECT_EQ(painted.count(id), 1u) << id << " has no painter";
    for (const char* id : {"ui/button_chat", "ui/button_emoji", "ui/chat_list", "emoji/0"}) {
        EXPECT_EQ(used.count(id), 1u) << id << " is not on the table screen";
    }

    chat->button_Chat->Click();
    for (int i = 0; i < 30; ++i) chat->CreateChatMessage("Ann : line number " + std::to_string(i));
    run([] { return false; }, 0.5);
    auto save = [&](const std::string& name) {
        if (const char* dir = std::getenv("POKER_SCREENSHOT_DIR")) {
            EXPECT_TRUE(client.GetFrontend().SavePng(std::string(dir) + "/" + name + ".png").ok());
        }
    };
    client.GetFrontend().Render(client.GetApp());
    const auto textTab = rendertest::Read(client.GetFrontend());
    save("ChatTextTab");
    const auto lines = chat->chatView->VisibleLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()->text, "Ann : line number 29");
    const auto newest = rendertest::OnScreen(*lines.back(), client.GetFrontend().GetViewport());
    // Text covers a good part of its box's left side, on a dark list.
    const float textEnd = newest.x0 + (newest.x1 - newest.x0) * 0.4f;
    EXPECT_GT(textTab.Share(newest.x0, newest.y0, textEnd, newest.y1, LightText, 0.05f), 0.06);
    EXPECT_LT(textTab.Share(newest.x0, newest.y0, newest.x1, newest.y1, LightText, 0.05f), 0.5);

    chat->button_EmojiChat->Click();
    run([] { return false; }, 0.1);
    client.GetFrontend().Render(client.GetApp());
    const auto emojiTab = rendertest::Read(client.GetFrontend());
    save("ChatEmojiTab");
    for (const auto& button : chat->panel_EmojiChat->Children()) {
        const auto rect = rendertest::OnScreen(*button, client.GetFrontend().GetViewport());
        EXPECT_GT(emojiTab.Share(rect.x0, rect.y0, rect.x1, rect.y1, Warm, 0.2f), 0.3) << button->name;
    }

    // An emoji over the local seat draws above its avatar.
    chat->CloseChat();
    auto* emoji = table_ui::EmojiManager::Instance();
    ASSERT_NE(emoji, nullptr);
    auto* network = net::NetworkManager::Instance();
    ASSERT_NE(network, nullptr);
    emoji->PlayEmoji(network->myAbsoluteIndex, 4);
    run([] { return false; }, 0.5);
    client.GetFrontend().Render(client.GetApp());
    const auto overSeat = rendertest::Read(client.GetFrontend());
    save("EmojiOverSeat");
    ASSERT_EQ(emoji->Effects().size(), 1u);
    const auto rect = rendertest::OnScreen(*emoji->Effects()[0].picture, client.GetFrontend().GetViewport());
    EXPECT_GT(overSeat.Share(rect.x0, rect.y0, rect.x1, rect.y1, Warm, 0.2f), 0.3);
}

// Typing reaches the chat's field through the client's input: Enter sends the line as typed, a
// press on the send button while typing sends it once, and a line of spaces stays in the field.
TEST(ChatArtTest, TypedLinesAreSentByEnterOrTheSendButton) {
    auto started = StartAtTable();
    ASSERT_NE(started, nullptr);
    app::GameClient& client = *started;
    engine::App& app = client.GetApp();
    engine::AppScope scope(app);
    RunClient(client, 30, [] { return table_ui::ChatManager::Instance() != nullptr; });
    auto* chat = table_ui::ChatManager::Instance();
    ASSERT_NE(chat, nullptr);
    render::InputRouter router;
    auto click = [&](const engine::Node& node) {
        router.PointerDown(app, node.WorldPosition());
        router.PointerUp(app, node.WorldPosition());
    };
    auto lines = [&] {
        std::vector<std::string> texts;
        for (const auto& line : chat->chatView->parent_chatMessage->Children()) {
            texts.push_back(static_cast<const engine::Label&>(*line).text);
        }
        return texts;
    };
    engine::TextInput& input = *chat->chatView->if_chatMessage;
    const engine::Node& send = *app.Find("GameScene/Chat/panel_Chat/panel_TextChat/button_Send");

    click(*chat->button_Chat);
    RunClient(client, 0.5);
    click(input);
    router.TextEntered(app, " hi ");
    router.TextEntered(app, "all");
    router.KeyPressed(app, render::EditKey::ENTER);
    RunClient(client, 0.5);
    EXPECT_EQ(lines(), std::vector<std::string>{"Tess :  hi all"});

    // Escape leaves the field with the line unsent; the send button sends it.
    click(input);
    router.TextEntered(app, "again");
    router.KeyPressed(app, render::EditKey::ESCAPE);
    RunClient(client, 0.5);
    EXPECT_EQ(lines(), std::vector<std::string>{"Tess :  hi all"});
    EXPECT_EQ(input.Text(), "again");
    click(send);
    RunClient(client, 0.5);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Tess :  hi all", "Tess : again"}));

    click(input);
    router.TextEntered(app, "   ");
    router.KeyPressed(app, render::EditKey::ENTER);
    click(send);
    RunClient(client, 0.5);
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_EQ(input.Text(), "   ");
}

}  // namespace
