#include "lobby/Spinner_SpinAndWin.h"

#include <string>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Tween.h"

namespace lobby {

// ---- A segment ----

void Spinner_SpinNWin_Item::SetTargetTransformAndMove(int index) {
    targetTransformIndex = index;
    targetTransform = spinner_->ItemsDefault[static_cast<std::size_t>(index)];
    tween_ = app().GetTweens()
                 .AnchoredMove(node(), targetTransform, spinner_->TIME_between2SlotItems)
                 .SetEase(engine::Ease::LINEAR)
                 .OnComplete([this] { MoveItem(); })
                 .Id();
}

void Spinner_SpinNWin_Item::MoveItem() {
    tween_ = 0;
    if (spinner_->GetState() != Spinner_SpinAndWin::State::SPINNING) return;
    const int last = static_cast<int>(spinner_->ItemsDefault.size()) - 1;
    if (targetTransformIndex >= last) {
        node().anchoredPosition = spinner_->GetFirstItemPosition();
        SetTargetTransformAndMove(1);
    } else {
        SetTargetTransformAndMove(targetTransformIndex + 1);
    }
}

void Spinner_SpinNWin_Item::Stop(float seconds) {
    if (tween_ != 0) app().GetTweens().Kill(tween_);
    tween_ = 0;
    app().GetTweens().AnchoredMove(node(), targetTransform, seconds).SetEase(engine::Ease::OUT_ELASTIC);
}

// ---- The wheel ----

void Spinner_SpinAndWin::Setup(const TournamentContent& content) {
    content_ = &content;
    ItemsDefault = content.stops;
    TIME_between2SlotItems = content.TIME_between2SlotItems;
    channelDuration = content.channelDuration;
    markerStop = content.markerStop;
    for (std::size_t i = 0; i < content.segments.size(); ++i) {
        auto& picture = node().Create<engine::Picture>("Segment" + std::to_string(i));
        picture.pictureId = "wheel/x" + std::to_string(content.segments[i].multiplier);
        picture.size = {120, 120};
        picture.sortingOrder = 61;
        picture.anchoredPosition = ItemsDefault[i];
        auto& item = picture.AddBehaviour<Spinner_SpinNWin_Item>();
        item.spinner_ = this;
        item.targetTransformIndex = static_cast<int>(i);
        item.targetTransform = ItemsDefault[i];
        slotItems.push_back(&item);
    }
    auto& marker = node().Create<engine::Picture>("Marker");
    marker.pictureId = "label/amount_box";
    marker.size = {200, 140};
    marker.sortingOrder = 60;
    marker.anchoredPosition = ItemsDefault[static_cast<std::size_t>(markerStop)];
    marker.AddBehaviour<SpinMarker>();
}

int Spinner_SpinAndWin::SetResultItemIndexForMasterClient(engine::RandomSource& random) {
    const int draw = static_cast<int>(random.Below(100));
    resultItemIndex = content_ != nullptr ? content_->SegmentForDraw(draw) : 0;
    return resultItemIndex;
}

void Spinner_SpinAndWin::Open() {
    if (state_ != State::IDLE) return;
    state_ = State::OPENING;
    node().SetActive(true);
    node().scale = {0, 0};
    app().GetTweens().Scale(node(), OPEN_SCALE, OPEN_SECONDS).OnComplete([this] { Spin(); });
}

void Spinner_SpinAndWin::Spin() {
    if (state_ != State::OPENING && state_ != State::IDLE) return;
    state_ = State::SPINNING;
    spinStartedAt_ = app().Time();
    for (Spinner_SpinNWin_Item* item : slotItems) {
        // Each segment heads for the stop after the one it rests at.
        item->SetTargetTransformAndMove(item->targetTransformIndex + 1);
    }
}

void Spinner_SpinAndWin::Update(float) {
    if (state_ != State::SPINNING || app().Time() - spinStartedAt_ < channelDuration) return;
    if (resultItemIndex < 0 || resultItemIndex >= static_cast<int>(slotItems.size())) return;
    if (slotItems[static_cast<std::size_t>(resultItemIndex)]->targetTransformIndex == markerStop) BeginStop();
}

void Spinner_SpinAndWin::BeginStop() {
    state_ = State::STOPPING;
    stopBeganAt_ = app().Time();
    for (Spinner_SpinNWin_Item* item : slotItems) item->Stop(STOP_GLIDE_SECONDS);
    StartRoutine(Hide_());
}

engine::Routine Spinner_SpinAndWin::Hide_() {
    co_await engine::Wait(STOP_GLIDE_SECONDS);
    state_ = State::STOPPED;
    co_await engine::Wait(HIDE_PAUSE_SECONDS);
    state_ = State::HIDING;
    bool shrunk = false;
    app().GetTweens().Scale(node(), 0.0f, HIDE_SCALE_SECONDS).OnComplete([&shrunk] { shrunk = true; });
    co_await engine::WaitUntil([&shrunk] { return shrunk; });
    node().SetActive(false);
    state_ = State::HIDDEN;
    if (onHidden) onHidden();
}

}  // namespace lobby
