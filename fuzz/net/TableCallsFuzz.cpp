// Delivers what a peer might receive as table calls, in any order and with any arguments, to the
// master and to another seated peer of one table: names from the table's calls and others,
// arguments of the declared kinds (near the edges of their ranges) or of any kind, senders the
// master, the other peer, or nobody the room knows. Whatever arrives, no receiver may crash, and
// a call of no known name is dropped.
//
// The input is a sequence of commands, of which the first CALLS_PER_INPUT calls count:
//   [TIME_PASSES]                              the table plays on for a frame (once per input)
//   [route][name][count][argument]...          one call
// route: bits 0-2 the sender, bits 3-4 the receivers, bits 5-6 the target the call carries.
// name: one of the table's calls, or a junk name.
// count: below 0x80 the declared number of arguments, otherwise 0 to 4.
// argument: [kind][value bytes]; a kind below 0x80 is the declared kind of that argument.
//
// The table is built once and plays on from input to input, two people and the computer players
// playing its hands, so that the calls meet every phase of a hand: setting it up for every input
// would take far longer than the input itself. It is built anew when a peer has lost its seat,
// and every REBUILD_AFTER inputs so that no input meets a table worn down by thousands before.
// Each input does little (a frame, a few calls), which keeps the replay in every test run short.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cards/CardsManager.h"
#include "cards/DeckCommitment.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "net/GameData.h"
#include "net/NetworkManager.h"
#include "net/PlayerData.h"
#include "net/TableCalls.h"
#include "sim/HumanPlayer.h"
#include "sim/TableHarness.h"

namespace {

namespace calls = net::calls;
using platform::Value;

constexpr std::uint8_t TIME_PASSES = 0xFF;
constexpr int REBUILD_AFTER = 500;
constexpr int CALLS_PER_INPUT = 2;
// Frames as long as the simulator's: the table gets far on few of them.
constexpr double FRAME = 0.25;
// An actor number no peer of the room holds.
constexpr int STRANGER = 77;

// ---- What the declarations say of each call's arguments ----

enum class Kind { INT, FLOAT, BOOL, TEXT };

struct ArgumentShape {
    Kind kind = Kind::INT;
    std::int32_t min = 0;
    std::int32_t max = 0;
};

struct CallShape {
    std::string name;
    std::vector<ArgumentShape> arguments;
};

ArgumentShape ShapeOf(const calls::IntRange& rule) {
    return {Kind::INT, rule.min, rule.max};
}
ArgumentShape ShapeOf(const calls::FloatRange&) {
    return {Kind::FLOAT};
}
ArgumentShape ShapeOf(const calls::AnyBool&) {
    return {Kind::BOOL};
}
ArgumentShape ShapeOf(const calls::TextLimit&) {
    return {Kind::TEXT};
}

std::vector<CallShape> TableCallShapes() {
    std::vector<CallShape> shapes;
    calls::TableCalls::ForEach([&]<typename Call>(std::type_identity<Call>) {
        CallShape shape{std::string(Call::INFO.name), {}};
        std::apply([&](const auto&... argument) { (shape.arguments.push_back(ShapeOf(argument.rule)), ...); },
                   Call::Arguments());
        shapes.push_back(std::move(shape));
    });
    // Names no receiver answers to: near misses of real ones, and none at all.
    for (const char* junk : {"", "RPC_", "RPC_MakeMoveOnNetwork ", "rpc_makemoveonnetwork", "MakeMoveOnNetwork",
                             "RPC_SendMyPlayerInfo\n", "RPC_SendGameDataRPC_SendGameData"}) {
        shapes.push_back({junk, {}});
    }
    return shapes;
}

const std::vector<CallShape>& Shapes() {
    static const std::vector<CallShape> shapes = TableCallShapes();
    return shapes;
}

// ---- Reading the input ----

class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Done() const { return at_ >= bytes_.size(); }
    // The next byte; 0 once the input is used up.
    std::uint8_t Byte() { return Done() ? 0 : bytes_[at_++]; }
    std::int32_t Int32() {
        std::uint32_t raw = 0;
        for (int i = 0; i < 4; ++i) raw = (raw << 8) | Byte();
        std::int32_t value = 0;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    std::string Text(std::size_t length) {
        std::string text;
        while (text.size() < length && !Done()) text.push_back(static_cast<char>(Byte()));
        return text;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// ---- The table ----

struct Table {
    sim::TableHarness harness{7, FRAME};
    sim::Peer* ann = nullptr;
    sim::Peer* bob = nullptr;
    // The two players play their turns as people do, so that their own moves mix with the calls.
    std::vector<std::unique_ptr<sim::HumanPlayer>> players;
    int inputs = 0;
    // The deal record of the running hand, read once per input.
    std::optional<std::string> dealRecord;

    // A table asking to leave only records it here: the peer stays, and the calls go on.
    bool Seated(const sim::Peer& peer) const {
        return peer.client->InRoom() && peer.Network() != nullptr && peer.Seat() != -1;
    }
    bool Usable() const { return Seated(*ann) && Seated(*bob) && harness.Master() != nullptr; }
    sim::Peer& Master() const { return *harness.Master(); }
    sim::Peer& Other() const { return harness.Master() == ann ? *bob : *ann; }
};

std::unique_ptr<Table> BuildTable() {
    auto table = std::make_unique<Table>();
    sim::TableHarness& harness = table->harness;
    auto ann = harness.AddPeer("ann");
    auto bob = harness.AddPeer("bob");
    if (!ann.ok() || !bob.ok()) {
        std::fprintf(stderr, "no table: %s\n", (ann.ok() ? bob.error() : ann.error()).c_str());
        std::abort();
    }
    table->ann = *ann;
    table->bob = *bob;
    for (sim::Peer* peer : {table->ann, table->bob}) {
        table->players.push_back(std::make_unique<sim::HumanPlayer>(*peer, table->players.size() + 1));
        sim::HumanPlayer* player = table->players.back().get();
        harness.everyFrame.push_back([player, &harness] { player->Step(harness.loop.Time()); });
    }
    if (!harness.CreateTable(*table->ann, "fuzz").ok() || !harness.JoinTable(*table->bob, "fuzz").ok() ||
        !harness.RunUntil([&] { return table->Usable() && table->Master().Game()->isCardsDistributed; }, 60)) {
        std::fprintf(stderr, "no table: no hand was dealt to the seated peers\n");
        std::abort();
    }
    return table;
}

Table& TableFor(int inputs) {
    // Never destroyed: at exit the codec's per-thread buffers are gone before the statics, and the
    // service's farewells to its peers would need them.
    static Table* table = nullptr;
    if (table == nullptr || !table->Usable() || table->inputs >= inputs) {
        delete table;  // the old apps and their clients go before the new ones come
        table = BuildTable().release();
    }
    ++table->inputs;
    return *table;
}

// ---- Building the calls ----

float FloatFrom(std::uint8_t selector) {
    switch (selector % 16) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return -0.0f;
        case 4: return std::numeric_limits<float>::max();
        case 5: return std::numeric_limits<float>::lowest();
        case 6: return std::numeric_limits<float>::denorm_min();
        default: return static_cast<float>(static_cast<std::int8_t>(selector)) * 12.5f;
    }
}

std::int32_t IntFrom(Input& input, const ArgumentShape* shape) {
    const std::uint8_t selector = input.Byte();
    if (selector == 0x7F) return input.Int32();
    if (shape != nullptr && shape->kind == Kind::INT && (selector & 0x80) == 0) {
        // Within the declared range or one step outside it.
        const std::int64_t span = std::int64_t{shape->max} - shape->min + 3;
        return static_cast<std::int32_t>(shape->min - 1 + selector % span);
    }
    return static_cast<std::int8_t>(selector);
}

net::PlayerData SeatRecordFrom(Input& input) {
    net::PlayerData record;
    record.playerIndex = static_cast<std::int8_t>(input.Byte()) % 12;
    record.playerName = input.Byte() % 2 ? "bob" : "Mallory";
    record.playerBalance = FloatFrom(input.Byte());
    record.avatarIndex = static_cast<std::int8_t>(input.Byte());
    const std::uint8_t flags = input.Byte();
    record.isOccupied = flags & 1;
    record.isActive = flags & 2;
    record.isBot = flags & 4;
    record.isFolded = flags & 8;
    record.isAllIn = flags & 16;
    record.betAmountInCurrentHand = FloatFrom(input.Byte());
    record.sidePot = FloatFrom(input.Byte());
    return record;
}

const std::string& DealRecordOf(Table& table) {
    if (!table.dealRecord) {
        engine::AppScope scope(*table.Master().app);
        const auto* cardsManager = cards::CardsManager::Instance();
        table.dealRecord = cardsManager ? cardsManager->cardsData.ToJson() : std::string("{}");
    }
    return *table.dealRecord;
}

net::GameData SnapshotFrom(Input& input, Table& table) {
    const auto small = [&] { return static_cast<std::int32_t>(static_cast<std::int8_t>(input.Byte()) % 12); };
    const std::int32_t street = small();
    const std::int32_t smallBlind = small();
    const std::int32_t bigBlind = small();
    const std::int32_t turn = small();
    const std::int32_t cycleOver = small();
    const std::int32_t streak = small();
    const std::uint8_t flags = input.Byte();
    const float pot = FloatFrom(input.Byte());
    return net::GameData(street, smallBlind, bigBlind, turn, cycleOver, streak, flags & 1, flags & 2, pot,
                         flags & 4 ? DealRecordOf(table) : input.Text(input.Byte()));
}

// The deck the master dealt the running hand from, or an ordered one when it dealt none.
cards::CommittedDeck DealtDeckOf(Table& table) {
    engine::AppScope scope(*table.Master().app);
    const auto* cardsManager = cards::CardsManager::Instance();
    if (cardsManager != nullptr && cardsManager->DealtDeck() != nullptr) return *cardsManager->DealtDeck();
    cards::CommittedDeck ordered;
    for (int i = 0; i < cards::DECK_SIZE; ++i) ordered.deck[static_cast<std::size_t>(i)] = i;
    ordered.commitment = cards::DeckCommitment(ordered.deck, ordered.salt);
    return ordered;
}

std::string TextFrom(Input& input, Table& table, const std::string& senderName) {
    const std::uint8_t selector = input.Byte();
    switch (selector % 8) {
        case 0: return SeatRecordFrom(input).ToJson();
        case 1: return SnapshotFrom(input, table).ToJson();
        case 2: {
            // The deal record of the running hand, whole or cut short.
            std::string deal = DealRecordOf(table);
            if (selector & 0x80) deal.resize(deal.size() * input.Byte() / 256);
            return deal;
        }
        case 3: return senderName + " : " + input.Text(input.Byte() % 32);
        case 4: return std::string(input.Byte() * 160u, '{');
        case 6: {
            // The running hand's deck as a reveal carries it: whole, with two cards swapped, or cut.
            cards::CommittedDeck dealt = DealtDeckOf(table);
            if (selector & 0x80) std::swap(dealt.deck[input.Byte() % cards::DECK_SIZE], dealt.deck[0]);
            std::string text = cards::DeckText(dealt.deck);
            if (selector & 0x40) text.resize(text.size() * input.Byte() / 256);
            return text;
        }
        case 7: {
            // The running hand's commitment or salt, or hex digits of the input's own.
            const cards::CommittedDeck dealt = DealtDeckOf(table);
            switch (input.Byte() % 3) {
                case 0: return dealt.commitment;
                case 1: return cards::SaltText(dealt.salt);
                default: {
                    std::string hex;
                    for (std::size_t i = 0; i < 64 && !input.Done(); ++i) hex += "0123456789abcdef"[input.Byte() % 16];
                    return hex;
                }
            }
        }
        default: return input.Text(input.Byte());
    }
}

Value ValueFrom(Input& input, const ArgumentShape* declared, Table& table, const std::string& senderName) {
    const std::uint8_t kindByte = input.Byte();
    const Kind kind = declared != nullptr && (kindByte & 0x80) == 0 ? declared->kind : static_cast<Kind>(kindByte & 3);
    switch (kind) {
        case Kind::INT: return Value(std::in_place_type<std::int32_t>, IntFrom(input, declared));
        case Kind::FLOAT: return Value(std::in_place_type<float>, FloatFrom(input.Byte()));
        case Kind::BOOL: return Value(std::in_place_type<bool>, (input.Byte() & 1) != 0);
        case Kind::TEXT: break;
    }
    return Value(std::in_place_type<std::string>, TextFrom(input, table, senderName));
}

// ---- Delivering them ----

void Deliver(const sim::Peer& peer, const platform::RemoteCall& call) {
    engine::AppScope scope(*peer.app);
    net::NetworkManager* network = net::NetworkManager::Instance();
    if (network == nullptr) return;
    const int dropped = network->droppedCalls;
    network->OnRemoteCall(call);
    if (calls::FindCall(call.name) == nullptr && network->droppedCalls != dropped + 1) {
        std::fprintf(stderr, "%s took a call of no known name\n", peer.name.c_str());
        std::abort();
    }
}

void RunCall(Input& input, std::uint8_t route, Table& table) {
    const CallShape& shape = Shapes()[input.Byte() % Shapes().size()];
    sim::Peer& master = table.Master();
    sim::Peer& other = table.Other();

    platform::RemoteCall call;
    call.name = shape.name;
    call.target = static_cast<platform::CallTarget>((route >> 5) & 3);
    // The master and the other peer send most calls; a stranger or nobody the rest.
    const sim::Peer* sender = nullptr;
    switch (route & 7) {
        case 0:
        case 1: sender = &master; break;
        case 2:
        case 3: sender = &other; break;
        case 4: call.senderActorNumber = STRANGER; break;
        default: call.senderActorNumber = 0; break;
    }
    if (sender != nullptr) call.senderActorNumber = sender->client->LocalPlayer().actorNumber;
    const std::string senderName = sender != nullptr ? sender->name : "nobody";

    const std::uint8_t countByte = input.Byte();
    const std::size_t count = (countByte & 0x80) == 0 ? shape.arguments.size() : countByte % 5;
    for (std::size_t i = 0; i < count && !input.Done(); ++i) {
        const ArgumentShape* declared = i < shape.arguments.size() ? &shape.arguments[i] : nullptr;
        call.arguments.push_back(ValueFrom(input, declared, table, senderName));
    }

    const int receivers = (route >> 3) & 3;
    if (receivers != 1) Deliver(master, call);
    // The master's delivery may have taken the other peer off the table.
    if (receivers != 0 && table.Usable()) Deliver(table.Other(), call);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::ClearSinks();
        engine::Log::SetMinimumLevel(engine::LogLevel::ERROR);
        return true;
    }();
    (void)quiet;
    Table& table = TableFor(REBUILD_AFTER);
    table.dealRecord.reset();
    Input input(std::span(data, size));
    bool played = false;
    int calls = 0;
    while (!input.Done() && table.Usable() && calls < CALLS_PER_INPUT) {
        const std::uint8_t command = input.Byte();
        if (command == TIME_PASSES) {
            if (!played) table.harness.Run(FRAME);
            played = true;
        } else {
            RunCall(input, command, table);
            ++calls;
        }
    }
    return 0;
}
