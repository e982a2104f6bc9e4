#include "lobby/LobbyContent.h"

#include <cmath>
#include <string>

#include "engine/Content.h"

namespace lobby {
namespace {

bool PositiveAmount(float amount) { return std::isfinite(amount) && amount > 0; }

// Reads one field of a level, naming the level and the field when it is missing or no amount.
engine::Result<float> LevelAmount(const nlohmann::json& level, const std::string& where, const char* field) {
    const auto it = level.find(field);
    if (it == level.end()) return engine::Fail(where + "has no \"" + field + "\"");
    if (!it->is_number()) return engine::Fail(where + "\"" + field + "\" is not a number");
    const float amount = it->get<float>();
    if (!PositiveAmount(amount)) return engine::Fail(where + "\"" + field + "\" is not a positive amount");
    return amount;
}

template <typename Option>
engine::Result<std::vector<Option>> ReadLevels(const nlohmann::json& table, std::string_view fileName, const char* member) {
    auto levels = engine::ContentField<nlohmann::json>(table, fileName, member);
    if (!levels.ok()) return engine::Fail(levels.error());
    const std::string where = std::string(fileName) + ": \"" + member + "\" ";
    if (!levels->is_array()) return engine::Fail(where + "is not a list");
    if (levels->empty()) return engine::Fail(where + "is empty");
    if (levels->size() > LobbyContent::MAX_OPTIONS) {
        return engine::Fail(where + "has more than " + std::to_string(LobbyContent::MAX_OPTIONS) + " entries");
    }
    std::vector<Option> options;
    for (std::size_t i = 0; i < levels->size(); ++i) {
        const nlohmann::json& level = (*levels)[i];
        const std::string entry = where + "entry " + std::to_string(i) + " ";
        if (!level.is_object()) return engine::Fail(entry + "is not an object");
        auto smallBlind = LevelAmount(level, entry, "smallBlind");
        if (!smallBlind.ok()) return engine::Fail(smallBlind.error());
        auto buyIn = LevelAmount(level, entry, "buyInAmount");
        if (!buyIn.ok()) return engine::Fail(buyIn.error());
        // A seat that cannot pay the first big blind would be out before it played.
        if (*buyIn < 2 * *smallBlind) return engine::Fail(entry + "\"buyInAmount\" is below one big blind");
        if (!options.empty() && *buyIn <= options.back().buyInAmount) {
            return engine::Fail(entry + "\"buyInAmount\" is not above the one before it");
        }
        options.push_back({*smallBlind, *buyIn});
    }
    return options;
}

}  // namespace

engine::Result<LobbyContent> LobbyContent::Load(std::string_view fileName) {
    auto table = engine::LoadContent(fileName);
    if (!table.ok()) return engine::Fail(table.error());
    return FromJson(*table, fileName);
}

engine::Result<LobbyContent> LobbyContent::FromJson(const nlohmann::json& table, std::string_view fileName) {
    auto blinds = engine::ContentField<std::vector<float>>(table, fileName, "smallBlinds");
    if (!blinds.ok()) return engine::Fail(blinds.error());
    const std::string where = std::string(fileName) + ": \"smallBlinds\" ";
    if (blinds->empty()) return engine::Fail(where + "is empty");
    if (blinds->size() > MAX_BLINDS) return engine::Fail(where + "has more than 100 entries");
    for (std::size_t i = 0; i < blinds->size(); ++i) {
        const float blind = (*blinds)[i];
        if (!PositiveAmount(blind)) {
            return engine::Fail(where + "entry " + std::to_string(i) + " is not a positive amount");
        }
        if (i > 0 && blind <= (*blinds)[i - 1]) {
            return engine::Fail(where + "entry " + std::to_string(i) + " is not above the one before it");
        }
    }
    auto sitNGo = ReadLevels<SitNGoOption>(table, fileName, "sitNGoOptions");
    if (!sitNGo.ok()) return engine::Fail(sitNGo.error());
    auto spinNWin = ReadLevels<SpinNWinOption>(table, fileName, "allSpinNWinOption");
    if (!spinNWin.ok()) return engine::Fail(spinNWin.error());
    LobbyContent content;
    content.smallBlinds = std::move(blinds).value();
    content.sitNGoOptions = std::move(sitNGo).value();
    content.allSpinNWinOption = std::move(spinNWin).value();
    return content;
}

}  // namespace lobby
