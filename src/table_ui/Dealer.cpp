/*
 * Builds the dealer's nodes, reads the spoken lines from JSON and runs three short animations: the
 * reaching hand, the flying tip chip and the speech cloud. Create only wires the nodes; tips and
 * speech also depend on seatPositionOf and messages, which are filled in afterwards. TipEffect
 * ends in ShowDialogCloud, which picks a line and leaves the timing to the Cloud routine. The hand
 * and the cloud each keep one routine handle, so a new request replaces the one still running.
 */
#include "table_ui/Dealer.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/App.h"
#include "engine/Log.h"
#include "table_ui/Layout.h"

namespace table_ui {

Dealer& Dealer::Create(engine::Node& parent, std::string name) {
    auto& root = parent.Create(std::move(name));
    root.anchoredPosition = {0, 600};
    root.size = {220, 220};
    auto& figure = root.Create<engine::Picture>("Figure");
    figure.pictureId = "dealer/figure";
    figure.size = root.size;
    figure.sortingOrder = 2;
    auto& in = root.Create<engine::Picture>("handIn");
    in.pictureId = "dealer/hand_in";
    in.anchoredPosition = {0, -90};
    in.size = {130, 80};
    in.sortingOrder = 3;
    auto& out = root.Create<engine::Picture>("handOut");
    out.pictureId = "dealer/hand_out";
    out.anchoredPosition = {0, -130};
    out.size = {130, 110};
    out.sortingOrder = 3;
    out.SetActive(false);

    auto& cloud = root.Create<engine::Picture>("dialogCloud");
    cloud.pictureId = "dealer/dialog_cloud";
    cloud.pivot = {0, 0};  // grows out of the dealer's mouth towards the upper right
    cloud.anchoredPosition = {60, 40};
    cloud.size = {380, 150};
    // Hidden by scale alone: the node stays active, so Cloud has only to scale it up and down.
    cloud.scale = {0, 0};
    cloud.sortingOrder = 14;
    auto& text = cloud.Create<engine::Label>("text_dialog");
    text.size = {340, 120};
    text.fontSize = 28;
    text.color = {0.1f, 0.1f, 0.1f, 1};
    text.sortingOrder = 15;

    auto& dealer = root.AddBehaviour<Dealer>();
    dealer.handIn = &in;
    dealer.handOut = &out;
    dealer.dialogCloud = &cloud;
    dealer.text_dialog = &text;
    return dealer;
}

engine::Result<std::vector<std::string>> Dealer::LoadMessages(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return engine::Fail(path + ": cannot be read");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here; the bad bit marks a read that broke off. An
    // empty file passes and is then refused by ParseMessages as invalid JSON.
    if (file.bad()) return engine::Fail(path + ": cannot be read");
    return ParseMessages(text, path);
}

engine::Result<std::vector<std::string>> Dealer::ParseMessages(std::string_view json, std::string_view fileName) {
    const std::string file(fileName);
    const auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return engine::Fail(file + ": not valid JSON");
    if (!parsed.is_array()) return engine::Fail(file + ": the dealer lines must be a JSON array of texts");
    if (parsed.empty()) return engine::Fail(file + ": the dealer lines are empty");
    std::vector<std::string> lines;
    lines.reserve(parsed.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const auto& entry = parsed[i];
        // Indices count from zero, so a bad third entry is reported as line [2]. One bad entry
        // refuses the whole list.
        const std::string field = file + ": line [" + std::to_string(i) + "]";
        if (!entry.is_string()) return engine::Fail(field + " is not a text");
        const auto& line = entry.get_ref<const std::string&>();
        if (line.empty()) return engine::Fail(field + " is empty");
        lines.push_back(line);
    }
    return lines;
}

void Dealer::DealCard() {
    // Each card keeps the hand out for the full reach, also when the cards come quickly.
    if (handBack_) StopRoutine(std::exchange(handBack_, {}));
    handIn->SetActive(false);
    handOut->SetActive(true);
    handBack_ = Invoke(REACH_SECONDS, [this] {
        // The routine is over once this runs; emptying the handle keeps the next DealCard from
        // stopping a finished one.
        handBack_ = {};
        handIn->SetActive(true);
        handOut->SetActive(false);
    });
}

void Dealer::TipEffect(int playerIndex) {
    if (seatPositionOf) {
        // The chip starts and ends at world positions, so its flight does not depend on which of
        // the two nodes holds it.
        engine::Node& layer = node().Parent() != nullptr ? *node().Parent() : node();
        engine::Picture& chip = chipTemplate.Instantiate(layer, "TipChip_" + std::to_string(playerIndex));
        chip.SetWorldPosition(seatPositionOf(playerIndex));
        engine::Picture* flying = &chip;
        app().GetTweens().Move(chip, node().WorldPosition(), TIP_FLIGHT_SECONDS).OnComplete([flying] {
            flying->Destroy();
        });
    } else {
        engine::Log::Warning(LOG_SUBSYSTEM, "a tip arrived before the dealer knew the seats' positions");
    }
    ShowDialogCloud();
}

void Dealer::ShowDialogCloud() {
    if (messages.empty()) return;
    const auto pick = app().GetRandom().Below(static_cast<std::uint32_t>(messages.size()));
    text_dialog->text = messages[pick];
    if (cloud_) StopRoutine(std::exchange(cloud_, {}));
    cloud_ = StartRoutine(Cloud());
}

engine::Routine Dealer::Cloud() {
    auto& tweens = app().GetTweens();
    // An earlier cloud empties its handle as soon as its shrink starts, so that shrink can still
    // be running here and would pull against the growth.
    tweens.Kill(*dialogCloud);
    tweens.Scale(*dialogCloud, 1.0f, CLOUD_SCALE_SECONDS);
    // Counted from the start of the growth: 0.3 + 2 = 2.3 seconds, which leaves the cloud at full
    // size for 2.
    co_await engine::Wait(CLOUD_SCALE_SECONDS + CLOUD_STAY_SECONDS);
    tweens.Scale(*dialogCloud, 0.0f, CLOUD_SCALE_SECONDS);
    cloud_ = {};
}

}  // namespace table_ui
