#include "table_ui/TableScreen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cards/CardSkin.h"
#include "cards/CardTable.h"
#include "cards/CardsManager.h"
#include "engine/Content.h"
#include "engine/Log.h"
#include "lobby/PlayerSelection.h"
#include "net/NetworkManager.h"
#include "net/STATIC_STRINGS.h"
#include "net/TableCards.h"
#include "table/Bot.h"
#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table/TableSession.h"
#include "table/TurnTimer.h"
#include "table_ui/AudioManager.h"
#include "table_ui/AutoBlindIncrementer.h"
#include "table_ui/Canvas_Dialog.h"
#include "table_ui/Canvas_LeaveTable.h"
#include "table_ui/ChatManager.h"
#include "table_ui/Dealer.h"
#include "table_ui/EmojiManager.h"
#include "table_ui/HandRanksChart.h"
#include "table_ui/Layout.h"
#include "table_ui/MessageDisplay.h"
#include "table_ui/Panel_PlayerControls.h"
#include "table_ui/PlayerStatusLabel.h"
#include "table_ui/ShareView.h"
#include "table_ui/SpinNWinManager.h"
#include "table_ui/SpritesManager.h"
#include "table_ui/TableScreenView.h"
#include "table_ui/TournamentPanels.h"
#include "table_ui/UIManager_SNG.h"
#include "table_ui/WinningEffect.h"
#include "table_ui/WinningHandDisplay.h"

namespace table_ui {
namespace {

constexpr const char* kContentFile = "table.json";

table::PlayersManager* Players() { return table::PlayersManager::Instance(); }

// The table's cards with the presentation that goes with each dealt card.
class TableCards final : public net::TableCards {
public:
    void DealCard() override {
        if (dealer) dealer->DealCard();
    }
    void PlayCardsDistributeSound() override {
        if (auto* audio = AudioManager::Instance()) audio->PlaySound(SoundType::CARDS_DISTRIBUTE);
    }
    void SetMyPlayerCards() override {
        if (auto* controls = Panel_PlayerControls::Instance()) controls->SetMyPlayerCards();
    }

    Dealer* dealer = nullptr;
};

// Card pictures come from the app's sprite store.
class SpriteCardSkin final : public cards::CardSkin {
public:
    std::string GetCardSprite_FrontSide(int index) const override { return SpritesManager::CardFrontId(index); }
    std::string GetCardSprite_BackSide() const override { return SpritesManager::CARD_BACK_ID; }
};

const SpriteCardSkin& CardSkinOfSprites() {
    static const SpriteCardSkin skin;
    return skin;
}

engine::Label& MakeLabel(engine::Node& parent, const std::string& name, engine::Vec2 at, engine::Vec2 size,
                         float fontSize) {
    auto& label = parent.Create<engine::Label>(name);
    label.anchoredPosition = at;
    label.size = size;
    label.fontSize = fontSize;
    return label;
}

// What a seat shows of itself, in its own units: the avatar above, the name and the stack below.
constexpr engine::Vec2 kSeatMin{-110, -148};
constexpr engine::Vec2 kSeatMax{110, 75};
constexpr float kSeatMargin = 8;
// The point every seat's chip faces: the middle of the board, a little above the pot.
constexpr engine::Vec2 kChipsFacing{0, 330};
// Half the pot's chips and amount.
constexpr engine::Vec2 kPotHalf{120, 45};
// Half the move label as drawn: the icon on the left, the amount box to its right.
constexpr engine::Vec2 kStatusLabelHalf{120, 32};
// The cards shown at the showdown, and how much the winning ones grow (HighlightCards); one
// card's step keeps a grown card clear of its neighbour.
constexpr float kShowScaleTexas = 0.06f;
constexpr float kShowScaleOmaha = 0.045f;
constexpr float kHighlightGrowth = table::Player::HIGHLIGHT_GROWTH;
constexpr float kShowSpacing = kHighlightGrowth * 1.04f;
constexpr float CARD_PICTURE_WIDTH = cards::CARD_PICTURE_SIZE.x;
constexpr float CARD_PICTURE_HEIGHT = cards::CARD_PICTURE_SIZE.y;

engine::Vec2 Direction(engine::Vec2 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? engine::Vec2{v.x / length, v.y / length} : engine::Vec2{0, 1};
}

// The nearest centre along `direction` at which a box of `half` extents keeps clear of the
// seat's own avatar, name and stack.
engine::Vec2 ClearOfSeat(engine::Vec2 direction, engine::Vec2 half) {
    for (float t = 0;; t += 2) {
        const engine::Vec2 c{direction.x * t, direction.y * t};
        const bool clear = c.x - half.x >= kSeatMax.x + kSeatMargin || c.x + half.x <= kSeatMin.x - kSeatMargin ||
                           c.y - half.y >= kSeatMax.y + kSeatMargin || c.y + half.y <= kSeatMin.y - kSeatMargin;
        if (clear) return c;
    }
}

// A rectangle in the screen's layout units.
struct Area {
    engine::Vec2 min, max;
};

bool Overlap(const Area& a, const Area& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// What the board shows that no seat's chip may come over: the community cards at their
// highlighted size, and the pot.
std::vector<Area> BoardAreas(const TableContent& content) {
    const float scale = content.communityCardsScale * kHighlightGrowth;
    const engine::Vec2 card{CARD_PICTURE_WIDTH * scale / 2, CARD_PICTURE_HEIGHT * scale / 2};
    const float reach = 2 * content.communityCardsSpacing + card.x;
    return {{{-reach - kSeatMargin, content.communityCardsY - card.y - kSeatMargin},
             {reach + kSeatMargin, content.communityCardsY + card.y + kSeatMargin}},
            {content.potPosition - kPotHalf - engine::Vec2{kSeatMargin, kSeatMargin},
             content.potPosition + kPotHalf + engine::Vec2{kSeatMargin, kSeatMargin}}};
}

// Where the chip of the seat at `at` stands, in the seat's units: just clear of the seat
// towards `facing`, or, where that lands on the board, turned the least either way that keeps
// it off the board.
engine::Vec2 ChipPlace(engine::Vec2 at, engine::Vec2 facing, const std::vector<Area>& board) {
    const engine::Vec2 direction = Direction(facing - at);
    constexpr float kStep = 0.0872665f;  // five degrees
    for (int step = 0; step <= 36; ++step) {
        for (const float sign : {1.0f, -1.0f}) {
            const float angle = sign * kStep * static_cast<float>(step);
            const engine::Vec2 turned{direction.x * std::cos(angle) - direction.y * std::sin(angle),
                                      direction.x * std::sin(angle) + direction.y * std::cos(angle)};
            const engine::Vec2 c = ClearOfSeat(turned, kStatusLabelHalf);
            const Area label{at + c - kStatusLabelHalf, at + c + kStatusLabelHalf};
            if (std::none_of(board.begin(), board.end(), [&](const Area& a) { return Overlap(a, label); })) return c;
            if (step == 0) break;
        }
    }
    return ClearOfSeat(direction, kStatusLabelHalf);
}

// Where a seat's cards stand at the showdown, on the board just beside the seat: below the seats
// along the top, towards the middle from the seats on the sides, above the seats at the bottom,
// so that no two seats' cards meet each other or the community cards.
engine::Vec2 ShowdownPlace(engine::Vec2 seat, engine::Vec2 half) {
    if (seat.y > 300) return {0, kSeatMin.y - kSeatMargin - half.y};
    if (std::fabs(seat.x) >= 300) {
        return {seat.x > 0 ? kSeatMin.x - kSeatMargin - half.x : kSeatMax.x + kSeatMargin + half.x, 0};
    }
    return {0, kSeatMax.y + kSeatMargin + half.y};
}

// One seat: the empty-seat marker, the occupant group with avatar, name and balance, the move
// label towards the table's centre, and the card anchors.
table::Player& BuildSeat(engine::Node& layout, int position, engine::Vec2 at, const std::string& seatName,
                         engine::Node& pot, const std::vector<Area>& board, bool omaha) {
    auto& seat = layout.Create("Seat" + std::to_string(position));
    seat.anchoredPosition = at;
    seat.size = {200, 230};
    seat.scale = {1, 1};
    auto& empty = seat.Create<engine::Picture>("EmptySeat");
    empty.pictureId = "seat/empty";
    empty.size = {150, 150};
    // The empty seat's sign invites a friend to the game.
    auto& invite = empty.Create<engine::Button>("PlayerPlus");
    invite.size = empty.size;
    invite.tag = TAG_PLAYER_PLUS;
    auto& occupant = seat.Create("Occupant");
    occupant.size = seat.size;
    occupant.SetActive(false);
    auto& avatar = occupant.Create<engine::Picture>("Avatar");
    avatar.size = {150, 150};
    avatar.sortingOrder = 2;
    auto& nameLabel = MakeLabel(occupant, "Name", {0, -95}, {220, 40}, 28);
    nameLabel.text = seatName;
    nameLabel.bold = true;
    nameLabel.sortingOrder = 3;
    auto& balance = MakeLabel(occupant, "Balance", {0, -130}, {220, 36}, 28);
    balance.sortingOrder = 3;

    // The move label sits on the side of the seat that faces the board, just clear of the seat's
    // avatar, name and stack and off the community cards and the pot, so that each bet is read
    // as its seat's; the cards shown at the showdown take the same place (the bets are in the
    // pot by then).
    auto& label = PlayerStatusLabel::Create(seat, "StatusLabel");
    label.node().anchoredPosition = ChipPlace(at, kChipsFacing, board);
    label.mainPotContainer = &pot;
    label.formatAmount = [](float amount) { return net::STATIC_STRINGS::GetFormattedValue(amount); };

    // The dealt backs are tucked against the avatar's lower corner on the side away from the
    // table's edge, leaving the face clear.
    const float side = std::fabs(at.x) > 240 ? (at.x > 0 ? -1.0f : 1.0f) : (at.x < 0 ? -1.0f : 1.0f);
    const float showScale = omaha ? kShowScaleOmaha : kShowScaleTexas;
    const float showStep = CARD_PICTURE_WIDTH * showScale * kShowSpacing;
    const int shown = omaha ? 4 : 2;
    const engine::Vec2 showHalf{(static_cast<float>(shown - 1) * showStep + CARD_PICTURE_WIDTH * showScale *
                                 kHighlightGrowth) / 2,
                                CARD_PICTURE_HEIGHT * showScale * kHighlightGrowth / 2};
    const engine::Vec2 showCentre = ShowdownPlace(at, showHalf);
    auto& hand = seat.Create("HandAnchors");
    auto& show = seat.Create("ShowAnchors");
    for (int slot = 0; slot < 4; ++slot) {
        const float offset = (static_cast<float>(slot) - 1.5f) * 14.0f;
        auto& h = hand.Create(std::to_string(slot));
        h.anchoredPosition = {side * (110 + offset), -10};
        h.rotation = side * (-8 + 5.0f * static_cast<float>(slot));
        auto& s = show.Create(std::to_string(slot));
        s.anchoredPosition = showCentre + engine::Vec2{(static_cast<float>(slot) - (shown - 1) / 2.0f) * showStep, 0};
        s.scale = {showScale, showScale};
    }
    auto& player = seat.AddBehaviour<table::Player>();
    seat.AddBehaviour<table::Bot>();
    player.SetPlayerName(seatName);
    return player;
}

void BuildLayouts(engine::Node& screen, table::PlayersManager& players, const TableContent& content, engine::Node& pot) {
    const std::pair<const char*, table::PlayerContainersVariation*> games[] = {
        {"Texas", &players.playerContainers.playerContainers_TexasHoldem},
        {"Omaha", &players.playerContainers.playerContainers_OmahaHoldem}};
    const table::PlayerContainersVariation* omaha = &players.playerContainers.playerContainers_OmahaHoldem;
    const std::vector<Area> board = BoardAreas(content);
    for (const auto& [game, variation] : games) {
        for (int seats : {3, 5, 9}) {
            table::PlayersContainer& container = seats == 3   ? variation->playersContainer_3
                                                 : seats == 5 ? variation->playersContainer_5
                                                              : variation->playersContainer_9;
            auto& root = screen.Create(std::string(game) + "_" + std::to_string(seats));
            root.size = LAYOUT_SIZE;
            root.SetActive(false);
            container.root = &root;
            const auto& positions = content.layouts.at(seats);
            for (int k = 0; k < seats; ++k) {
                const std::string& name = content.seatNames[static_cast<std::size_t>(k) % content.seatNames.size()];
                container.allPlayers.push_back(
                    &BuildSeat(root, k, positions[static_cast<std::size_t>(k)], name, pot, board, variation == omaha));
            }
        }
    }
}

}  // namespace

engine::Result<TableContent> TableContent::Load() {
    auto table = engine::LoadContent(kContentFile);
    if (!table) return engine::Fail(table.error());
    TableContent content;
    const nlohmann::json& json = *table;
    auto turn = engine::ContentField<float>(json, kContentFile, "turnSeconds");
    if (!turn) return engine::Fail(turn.error());
    if (!(*turn > 0)) return engine::Fail(std::string(kContentFile) + ": \"turnSeconds\" must be above 0");
    content.turnSeconds = *turn;
    auto names = engine::ContentField<std::vector<std::string>>(json, kContentFile, "seatNames");
    if (!names) return engine::Fail(names.error());
    if (names->empty()) return engine::Fail(std::string(kContentFile) + ": \"seatNames\" is empty");
    content.seatNames = *names;
    auto layouts = engine::ContentField<std::map<std::string, std::vector<std::array<float, 2>>>>(json, kContentFile,
                                                                                                  "layouts");
    if (!layouts) return engine::Fail(layouts.error());
    for (int seats : {3, 5, 9}) {
        const auto it = layouts->find(std::to_string(seats));
        if (it == layouts->end() || static_cast<int>(it->second.size()) != seats) {
            return engine::Fail(std::string(kContentFile) + ": \"layouts\" needs " + std::to_string(seats) +
                                " positions under \"" + std::to_string(seats) + "\"");
        }
        for (const auto& p : it->second) content.layouts[seats].push_back({p[0], p[1]});
    }
    if (auto pot = engine::ContentField<std::array<float, 2>>(json, kContentFile, "potPosition")) {
        content.potPosition = {(*pot)[0], (*pot)[1]};
    } else {
        return engine::Fail(pot.error());
    }
    if (auto dealer = engine::ContentField<std::array<float, 2>>(json, kContentFile, "dealerPosition")) {
        content.dealerPosition = {(*dealer)[0], (*dealer)[1]};
    } else {
        return engine::Fail(dealer.error());
    }
    auto community = engine::ContentField<nlohmann::json>(json, kContentFile, "communityCards");
    if (!community) return engine::Fail(community.error());
    auto y = engine::ContentField<float>(*community, kContentFile, "y");
    auto spacing = engine::ContentField<float>(*community, kContentFile, "spacing");
    auto scale = engine::ContentField<float>(*community, kContentFile, "scale");
    if (!y || !spacing || !scale) return engine::Fail(std::string(kContentFile) + ": \"communityCards\" needs y, spacing and scale");
    content.communityCardsY = *y;
    content.communityCardsSpacing = *spacing;
    content.communityCardsScale = *scale;
    auto lines = Dealer::LoadMessages((engine::ContentDir() / "dealer_lines.json").string());
    if (!lines) return engine::Fail(lines.error());
    content.dealerLines = *lines;
    auto presets = ChatManager::LoadPresetMessages((engine::ContentDir() / ChatManager::CONTENT_FILE).string());
    if (!presets) return engine::Fail(presets.error());
    content.presetMessages = *presets;
    auto tournament = lobby::TournamentContent::Load();
    if (!tournament) return engine::Fail(tournament.error());
    content.tournament = std::move(tournament).value();
    return content;
}

void BuildTableScreen(engine::App& app, platform::RoomClient& client, const TableContent& content,
                      TableScreenOptions options) {
    engine::AppScope scope(app);
    auto* selection = lobby::PlayerSelection::Instance();
    POKER_ASSERT(selection != nullptr, "the table screen needs the table choice");
    engine::Node& root = app.Root();
    SpritesManager::Create(root, "SpritesManager");
    AudioManager::Create(root, "AudioManager");
    app.CreateRoot("NetworkManager").AddBehaviour<net::NetworkManager>(client);

    auto& screen = app.CreateRoot("GameScene");
    screen.size = LAYOUT_SIZE;
    // The table reaches the screen's parts through this view from the first seat on.
    auto& view = screen.AddBehaviour<TableScreenView>();
    auto& felt = screen.Create<engine::Picture>("Table");
    felt.pictureId = "table/felt";
    felt.size = {1000, 1560};
    felt.anchoredPosition = {0, 100};
    felt.sortingOrder = -10;

    auto& pot = screen.Create("MainPot");
    pot.anchoredPosition = content.potPosition;
    pot.size = kPotHalf * 2.0f;
    pot.scale = {0, 0};
    auto& potChips = pot.Create<engine::Picture>("Chips");
    potChips.pictureId = "chip/pot";
    potChips.size = {90, 70};
    potChips.anchoredPosition = {-70, 0};
    potChips.sortingOrder = 5;
    auto& potAmount = MakeLabel(pot, "Amount", {40, 0}, {160, 60}, 36);
    potAmount.bold = true;
    potAmount.sortingOrder = 6;

    auto& seats = screen.Create("Seats");
    seats.size = LAYOUT_SIZE;
    auto& players = seats.AddBehaviour<table::PlayersManager>();
    BuildLayouts(seats, players, content, pot);
    players.ChooseLayout(static_cast<int>(selection->gameType), static_cast<int>(selection->gameMode),
                         selection->maxPlayers);
    const int seatCount = players.SeatCount();

    auto& holder = screen.Create("CommunityCards");
    holder.anchoredPosition = {0, content.communityCardsY};
    for (int i = 0; i < 5; ++i) {
        auto& anchor = holder.Create(std::to_string(i));
        anchor.anchoredPosition = {(static_cast<float>(i) - 2) * content.communityCardsSpacing, 0};
        anchor.scale = {content.communityCardsScale, content.communityCardsScale};
    }

    Dealer& dealer = Dealer::Create(screen, "Dealer");
    dealer.node().anchoredPosition = content.dealerPosition;
    dealer.messages = content.dealerLines;
    dealer.seatPositionOf = [](int seatIndex) {
        const table::Player* seat = Players() ? Players()->GetPlayer(seatIndex) : nullptr;
        return seat ? seat->GetAvatarPosition() : engine::Vec2{};
    };

    auto& deck = screen.Create("Deck");
    deck.anchoredPosition = content.dealerPosition - engine::Vec2{0, 150};
    deck.size = {0, 0};
    auto& tableCards = deck.AddBehaviour<TableCards>();
    tableCards.dealer = &dealer;
    auto& cardsManager = deck.AddBehaviour<cards::CardsManager>();
    cardsManager.communityCardsHolder = &holder;
    cardsManager.SetSkin(&CardSkinOfSprites());
    cardsManager.Setup(static_cast<int>(selection->gameType), seatCount, tableCards, options.dealRandom);

    auto& timerNode = screen.Create("TurnTimer");
    timerNode.size = {180, 180};
    auto& arc = timerNode.Create<engine::Picture>("Arc");
    arc.pictureId = "timer/arc";
    arc.size = {180, 180};
    arc.sortingOrder = 1;
    auto& turnTimer = timerNode.AddBehaviour<table::TurnTimer>(content.turnSeconds);

    view.winningEffect = &WinningEffect::Create(screen, "WinningEffect");
    view.winningHandDisplay = &WinningHandDisplay::Create(screen, "WinningHand");
    MessageDisplay::Create(screen, "MessageDisplay");
    Canvas_Dialog::Create(screen, "Dialog");
    auto& leave = Canvas_LeaveTable::Create(screen, "LeaveTable");
    if (leave.panel_LeaveTable) {
        leave.panel_LeaveTable->onLeaveRoom = [] {
            if (auto* session = table::TableSession::Instance()) session->LeaveRoom();
        };
    }

    auto& effects = screen.Create("PotToPlayerChips");
    std::vector<engine::ParticleEffect*> chips;
    for (int i = 0; i < seatCount; ++i) {
        auto& effect = effects.Create<engine::ParticleEffect>(std::to_string(i));
        effect.anchoredPosition = content.potPosition;
        effect.pictureId = "chip/coin";
        effect.loop = false;
        // Far enough in its one-second burst to reach a seat at the table's edge.
        effect.speed = 800;
        effect.sortingOrder = SORTING_ORDER_FLYING_CHIP;
        chips.push_back(&effect);
    }

    auto& winner = screen.Create<engine::Picture>("WinnerPanel");
    winner.pictureId = "ui/panel";
    winner.size = {800, 500};
    winner.sortingOrder = 50;
    auto& winnerText = MakeLabel(winner, "Text", {0, 40}, {740, 120}, 48);
    winnerText.bold = true;
    winnerText.sortingOrder = 51;
    winner.SetActive(false);
    BuildTournamentPanels(screen, winner, content.tournament);

    auto& controls = Panel_PlayerControls::Create(screen);
    auto& ui = screen.Create("UIManager").AddBehaviour<UIManager>();
    ui.playerControls = &controls;
    // The tip stands with the emoji and chat buttons at the lower right, above them: no seat of
    // any layout, nor its cards, chip or bubble, reaches there (the dealer's sides are seats).
    auto& tip = screen.Create<engine::Button>("TipDealer");
    tip.pictureId = "ui/button_small";
    tip.anchor = {1, 0};
    tip.anchoredPosition = {-95, 640};
    tip.size = {150, 70};
    tip.sortingOrder = 24;
    MakeLabel(tip, "Text", {0, 0}, {150, 70}, 26).text = "TIP $50";
    tip.AddListener([&ui] { ui.OnClick_TipDealer(); });
    auto& share = screen.Create<engine::Button>("Share");
    share.pictureId = "ui/button_small";
    share.anchor = {1, 1};
    share.anchoredPosition = {-110, -70};
    share.size = {170, 70};
    MakeLabel(share, "Text", {0, 0}, {170, 70}, 26).text = "SHARE";
    share.AddListener([&ui] { ui.OnClick_Share(); });
    ui.button_Share = &share;
    // The chart of the hands stands above the tip, clear of every layout's seats as the tip is.
    auto& ranks = screen.Create<engine::Button>("button_HandRanks");
    ranks.pictureId = "ui/button_small";
    ranks.anchor = {1, 0};
    ranks.anchoredPosition = {-95, 730};
    ranks.size = {150, 70};
    ranks.sortingOrder = 24;
    MakeLabel(ranks, "Text", {0, 0}, {150, 70}, 24).text = "HANDS";
    ranks.AddListener([&ui] { ui.OnClick_Open_HandRanks(); });

    auto& notice = CreateTableNotice(screen, "ShareNotice");
    auto& shareView = ShareView::Create(screen);
    shareView.roomName = [&client] {
        const platform::Room* room = client.CurrentRoom();
        return room != nullptr ? room->name : std::string();
    };
    shareView.share = options.share;
    shareView.notice = &notice;
    ui.shareView = &shareView.node();
    const TablePopup chart = CreateHandRanksChart(screen);
    chart.btnClose->RemoveAllListeners();
    chart.btnClose->AddListener([&ui] { ui.OnClick_Close_HandRanks(); });
    ui.Handranks = chart.root;
    auto& invites = screen.AddBehaviour<ShareGame>();
    invites.share = options.share;
    invites.storePage = options.storePage;
    invites.notice = &notice;

    auto& emoji = EmojiManager::Create(screen, "Emoji");
    emoji.seatPositionOf = [](int seatIndex) {
        const table::Player* seat = Players() ? Players()->GetPlayer(seatIndex) : nullptr;
        return seat ? seat->GetAvatarPosition() : engine::Vec2{};
    };
    auto& chat = ChatManager::Create(screen, "Chat", content.presetMessages);
    EmojiManager::CreateEmojiButtons(*chat.panel_EmojiChat, emoji.emojiTemplates, 4, 215, 41);

    auto* network = net::NetworkManager::Instance();
    if (network) {
        // The hooks find the screen's controllers when a call arrives: the message layer
        // outlives the table screen.
        network->onChatMessage = [](const std::string& message) {
            if (auto* manager = ChatManager::Instance()) manager->CreateChatMessage(message);
        };
        network->onEmoji = [](int playerIndex, int emojiIndex) {
            if (auto* manager = EmojiManager::Instance()) manager->PlayEmoji(playerIndex, emojiIndex);
        };
        network->onTipEffect = [&dealer](int seatIndex) { dealer.TipEffect(seatIndex); };
        network->onNoSeatAvailable = [] {
            if (auto* session = table::TableSession::Instance()) session->LeaveRoom_TableFull();
        };
        network->onSpinWheel = [] {
            if (auto* manager = SpinNWinManager::Instance()) manager->PickForMasterClient();
        };
        network->onSpinTarget = [](int target) {
            if (auto* manager = SpinNWinManager::Instance()) manager->SetTarget(target);
        };
        network->onStartIncrementBlindTimer = [] {
            if (auto* sng = UIManager_SNG::Instance()) sng->Hide_Dialog_WaitingForPlayers();
            if (auto* incrementer = AutoBlindIncrementer::Instance()) incrementer->StartIncrementBlindTimer();
        };
        network->onBlindsIncremented = [](float) {
            if (auto* incrementer = AutoBlindIncrementer::Instance()) incrementer->UpdateTexts();
        };
    }

    auto& game = screen.Create("GameManager").AddBehaviour<table::GameManager>();
    game.turnTimer = &turnTimer;
    game.mainPotContainer = &pot;
    game.text_MainPotAmount = &potAmount;
    game.ps_chips_potToPlayer = std::move(chips);
    game.panel_Winner = &winner;
    game.text_winningText = &winnerText;
}

}  // namespace table_ui
