#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "lobby/TournamentContent.h"

namespace lobby {

class Spinner_SpinAndWin;

// Marks the wheel's stop at which the result is read; it has no behaviour of its own.
class SpinMarker final : public engine::Behaviour {};

// One prize segment of the wheel, moving from stop to stop along the strip.
class Spinner_SpinNWin_Item final : public engine::Behaviour {
public:
    // The stop the segment is moving to, and that stop's position.
    int targetTransformIndex = 0;
    engine::Vec2 targetTransform{};

    // Heads for stop `index`, arriving in TIME_between2SlotItems.
    void SetTargetTransformAndMove(int index);
    // The segment arrived at its stop: it heads for the next one, and from the last stop it comes
    // back in at the first and heads for stop 1.
    void MoveItem();
    // Cancels the movement and glides to the stop it was heading for, over `seconds`.
    void Stop(float seconds);

private:
    friend class Spinner_SpinAndWin;
    Spinner_SpinAndWin* spinner_ = nullptr;
    std::uint64_t tween_ = 0;
};

// The spin-and-win prize wheel: a strip of prize segments scrolling past a fixed marker. Each
// peer runs its own; the master's pick of the result reaches every peer before the wheel is
// drawn, so every wheel stops on the same segment.
class Spinner_SpinAndWin final : public engine::Behaviour {
public:
    enum class State {
        // Not shown yet.
        IDLE,
        // Growing to its size on the screen.
        OPENING,
        SPINNING,
        // The segments glide to their last stops.
        STOPPING,
        // At rest with the result at the marker, before the hide sequence.
        STOPPED,
        HIDING,
        HIDDEN,
    };

    // Seconds the segments glide to their stops once the wheel stops.
    static constexpr float STOP_GLIDE_SECONDS = 2;
    // The hide sequence: a pause, then the wheel shrinks away.
    static constexpr float HIDE_PAUSE_SECONDS = 1;
    static constexpr float HIDE_SCALE_SECONDS = 0.5f;
    // The wheel opens to this share of its full size.
    static constexpr float OPEN_SCALE = 0.7f;
    static constexpr float OPEN_SECONDS = 0.5f;

    // The stops, first to last; the segments in segment-index order.
    std::vector<engine::Vec2> ItemsDefault;
    std::vector<Spinner_SpinNWin_Item*> slotItems;
    float TIME_between2SlotItems = 0.12f;
    float channelDuration = 4;
    // The stop the marker points at, where the result is read.
    int markerStop = 2;
    // The winning segment, -1 until it is known.
    int resultItemIndex = -1;
    // Runs when the wheel has been taken off the screen.
    std::function<void()> onHidden;

    // Builds the wheel's segments and marker under this node from the content: segment i rests at
    // stop i, each shows its multiplier ("wheel/x<multiplier>").
    void Setup(const TournamentContent& content);

    // The master's pick: a uniform draw from 0 to 99, its segment stored as the result.
    int SetResultItemIndexForMasterClient(engine::RandomSource& random);
    void SetResultIndex(int index) { resultItemIndex = index; }
    // Shows the wheel, grows it to OPEN_SCALE and then spins it.
    void Open();
    void Spin();
    engine::Vec2 GetFirstItemPosition() const { return ItemsDefault.front(); }
    engine::Vec2 GetLastItemPosition() const { return ItemsDefault.back(); }

    State GetState() const { return state_; }
    // Game time at which the spin began and at which the wheel began to stop (-1 before).
    double SpinStartedAt() const { return spinStartedAt_; }
    double StopBeganAt() const { return stopBeganAt_; }

    void Update(float deltaTime) override;

private:
    void BeginStop();
    engine::Routine Hide_();

    const TournamentContent* content_ = nullptr;
    State state_ = State::IDLE;
    double spinStartedAt_ = -1;
    double stopBeganAt_ = -1;
};

}  // namespace lobby
