#include "server/dealer/DealerTable.h"

#include <string>

#include "cards/CardsManager.h"
#include "engine/Log.h"
#include "lobby/PlayerSelection.h"
#include "lobby/TournamentContent.h"
#include "net/NetworkManager.h"
#include "net/PropertyText.h"
#include "net/TableCards.h"
#include "table/Bot.h"
#include "table/GameManager.h"
#include "table/Player.h"
#include "table/PlayersManager.h"
#include "table/TurnTimer.h"

namespace server::dealer {
namespace {

std::string TextProperty(const platform::Properties& properties, const std::string& key) {
    const auto found = properties.find(key);
    if (found == properties.end()) return {};
    const auto* text = std::get_if<std::string>(&found->second);
    return text ? *text : std::string();
}

// One seat as the table's rules use it: the card slots' anchors and the seat's player, with no
// pictures.
table::Player& BuildSeat(engine::Node& layout, int position) {
    auto& seat = layout.Create("Seat" + std::to_string(position));
    auto& hand = seat.Create("HandAnchors");
    auto& show = seat.Create("ShowAnchors");
    for (int slot = 0; slot < 4; ++slot) {
        hand.Create(std::to_string(slot));
        show.Create(std::to_string(slot));
    }
    auto& player = seat.AddBehaviour<table::Player>();
    seat.AddBehaviour<table::Bot>();
    player.SetPlayerName("Seat " + std::to_string(position + 1));
    return player;
}

// The house's side of a tournament: the spin-and-win wheel's pick, the first hand once every
// player's wheel has stopped, and the blinds doubling on the countdown.
class HouseTournament final : public engine::Behaviour {
public:
    lobby::TournamentContent content;
    net::NetworkManager* network = nullptr;

    void Spin() {
        if (spun_ || network == nullptr || content.segments.empty()) return;
        spun_ = true;
        const int segment = content.SegmentForDraw(app().GetRandom().Range(0, 100));
        network->wheelMultiplier = static_cast<float>(content.segments[static_cast<std::size_t>(segment)].multiplier);
        engine::Log::Info("dealer", "the wheel's result is segment " + std::to_string(segment));
        network->SetTarget_Spinner_SpinNWin_OnNetwork(segment);
        StartRoutine(StartOnceTheWheelsStop_());
    }
    void StartBlinds() {
        if (!blinds_) blinds_ = StartRoutine(Blinds_());
    }

private:
    // A player's wheel opens (0.5 s), spins freely, runs at most one more lap to the marker,
    // glides there (2 s), shows the result (2 s) and goes (1.5 s); a second to spare.
    double WheelSeconds() const {
        return 0.5 + content.channelDuration +
               static_cast<double>(content.stops.size()) * content.TIME_between2SlotItems + 2 + 2 + 1.5 + 1;
    }
    engine::Routine StartOnceTheWheelsStop_() {
        co_await engine::Wait(WheelSeconds());
        if (network != nullptr) network->InitializeRoundOnNetwork();
    }
    engine::Routine Blinds_() {
        double due = app().Time();
        while (true) {
            due += content.timeIntervalForNextBlind;
            co_await engine::Wait(std::max(0.0, due - app().Time()));
            const auto* game = table::GameManager::Instance();
            if (network != nullptr && game != nullptr) network->IncrementBlindsOnNetwork(2 * game->UpcomingSmallBlind());
        }
    }
    bool spun_ = false;
    engine::RoutineHandle blinds_;
};

}  // namespace

bool DealsTable(const platform::Properties& roomProperties) {
    return lobby::ParseGameType(TextProperty(roomProperties, "GAME_TYPE")).ok() &&
           lobby::ParseGameMode(TextProperty(roomProperties, "GAME_MODE")).ok() &&
           net::ReadFloat(roomProperties, "smallBlind").has_value();
}

engine::Result<TableChoice> ChoiceOfRoom(const platform::Room& room) {
    TableChoice choice;
    auto type = lobby::ParseGameType(TextProperty(room.customProperties, "GAME_TYPE"));
    if (!type.ok()) return engine::Fail("room " + room.name + ": " + type.error());
    auto mode = lobby::ParseGameMode(TextProperty(room.customProperties, "GAME_MODE"));
    if (!mode.ok()) return engine::Fail("room " + room.name + ": " + mode.error());
    const auto smallBlind = net::ReadFloat(room.customProperties, "smallBlind");
    if (!smallBlind || !(*smallBlind > 0) || *smallBlind > 1e12f) {
        return engine::Fail("room " + room.name + ": no usable \"smallBlind\"");
    }
    if (room.maxPlayers != 3 && room.maxPlayers != 5 && room.maxPlayers != 9) {
        return engine::Fail("room " + room.name + ": " + std::to_string(room.maxPlayers) + " seats is no table");
    }
    choice.gameType = *type;
    choice.gameMode = *mode;
    choice.smallBlind = *smallBlind;
    choice.maxPlayers = room.maxPlayers;
    return choice;
}

void BuildDealerTable(engine::App& app, platform::RoomClient& client, const TableChoice& choice, float turnSeconds,
                      net::HouseBank* bank, engine::RandomSource* dealRandom) {
    engine::AppScope scope(app);
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection == nullptr) selection = &app.CreateRoot("PlayerSelection").AddBehaviour<lobby::PlayerSelection>();
    selection->gameType = choice.gameType;
    selection->gameMode = choice.gameMode;
    selection->maxPlayers = choice.maxPlayers;
    selection->smallBlind = choice.smallBlind;
    selection->buyInAmount = 0;

    auto& network = app.CreateRoot("NetworkManager").AddBehaviour<net::NetworkManager>(client);
    network.isHouseDealer = true;
    network.houseBank = bank;

    auto& screen = app.CreateRoot("GameScene");
    auto& seats = screen.Create("Seats");
    auto& players = seats.AddBehaviour<table::PlayersManager>();
    auto& variation = choice.gameType == lobby::GameType::OMAHAHOLDEM
                          ? players.playerContainers.playerContainers_OmahaHoldem
                          : players.playerContainers.playerContainers_TexasHoldem;
    table::PlayersContainer& container = choice.maxPlayers == 3   ? variation.playersContainer_3
                                         : choice.maxPlayers == 5 ? variation.playersContainer_5
                                                                  : variation.playersContainer_9;
    auto& layout = seats.Create("Layout");
    container.root = &layout;
    for (int k = 0; k < choice.maxPlayers; ++k) container.allPlayers.push_back(&BuildSeat(layout, k));
    players.ChooseLayout(static_cast<int>(choice.gameType), static_cast<int>(choice.gameMode), choice.maxPlayers);
    // The seats in their own order: the dealer sits at none of them.
    players.SetPlayerList(0);

    auto& holder = screen.Create("CommunityCards");
    for (int i = 0; i < 5; ++i) holder.Create(std::to_string(i));
    auto& deck = screen.Create("Deck");
    auto& tableCards = deck.AddBehaviour<net::TableCards>();
    auto& cardsManager = deck.AddBehaviour<cards::CardsManager>();
    cardsManager.communityCardsHolder = &holder;
    cardsManager.Setup(static_cast<int>(choice.gameType), players.SeatCount(), tableCards, dealRandom);

    auto& timerNode = screen.Create("TurnTimer");
    auto& turnTimer = timerNode.AddBehaviour<table::TurnTimer>(turnSeconds);

    auto& game = screen.Create("GameManager").AddBehaviour<table::GameManager>();
    game.turnTimer = &turnTimer;

    if (choice.gameMode != lobby::GameMode::NORMAL) {
        auto content = lobby::TournamentContent::Load();
        if (!content.ok()) {
            engine::Log::Error("dealer", "the tournament cannot be dealt: " + content.error());
            return;
        }
        auto& tournament = screen.Create("Tournament").AddBehaviour<HouseTournament>();
        tournament.content = std::move(content).value();
        tournament.network = &network;
        network.onSpinWheel = [&tournament] { tournament.Spin(); };
        network.onStartIncrementBlindTimer = [&tournament] { tournament.StartBlinds(); };
    }
}

}  // namespace server::dealer
