#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

class Node;

enum class Ease {
    LINEAR,
    IN_SINE,
    OUT_SINE,
    IN_OUT_SINE,
    IN_BACK,   // pulls back first
    OUT_BACK,  // overshoots
    IN_OUT_BACK,
    OUT_ELASTIC,
    OUT_QUAD,
    DEFAULT = OUT_QUAD,
};

float Evaluate(Ease ease, float t);

// One running animation of a node's value. The reference returned by Tweens stays valid while
// the tween runs, which is long enough to chain its settings:
//     tweens.Scale(panel, {1, 1}, 0.5f).SetEase(Ease::OUT_BACK).OnComplete([&] { ... });
class Tween {
public:
    Tween& SetEase(Ease ease) {
        ease_ = ease;
        return *this;
    }
    Tween& SetDelay(float seconds) {
        delay_ = seconds;
        return *this;
    }
    Tween& OnComplete(std::function<void()> callback) {
        onComplete_ = std::move(callback);
        return *this;
    }
    std::uint64_t Id() const { return id_; }

private:
    friend class Tweens;
    std::uint64_t id_ = 0;
    Node* target_ = nullptr;
    float duration_ = 0;
    float delay_ = 0;
    float elapsed_ = 0;
    bool started_ = false;
    bool dead_ = false;
    Ease ease_ = Ease::DEFAULT;
    std::function<void()> capture_;          // reads the start value when the tween starts
    std::function<void(float)> apply_;       // applies the eased fraction
    std::function<void()> onComplete_;
};

// The running tweens of one app. Each frame they advance by the frame's duration; a tween that
// reaches its end sets the end value exactly and calls its completion once. Destroying a node
// kills its tweens without completing them.
class Tweens {
public:
    Tween& Move(Node& target, Vec2 worldPosition, float duration);
    Tween& AnchoredMove(Node& target, Vec2 anchoredPosition, float duration);
    Tween& Scale(Node& target, Vec2 scale, float duration);
    Tween& Scale(Node& target, float scale, float duration) { return Scale(target, Vec2{scale, scale}, duration); }
    Tween& Fade(Node& target, float alpha, float duration);
    Tween& ColorTo(Node& target, Color color, float duration);
    Tween& Rotate(Node& target, float degrees, float duration);
    // A tween of anything: `apply` receives the eased fraction from 0 to 1.
    Tween& Custom(Node* target, float duration, std::function<void(float)> apply);

    // Kills the target's tweens; with `complete` they first jump to their end and call back.
    void Kill(const Node& target, bool complete = false);
    void Kill(std::uint64_t id);
    void KillAll();
    bool IsTweening(const Node& target) const;
    std::size_t Count() const;
    // How many tweens were ever added.
    std::uint64_t Added() const { return nextId_ - 1; }

    void Update(float deltaTime);

private:
    Tween& Add(Node* target, float duration, std::function<void()> capture, std::function<void(float)> apply);
    void Finish(Tween& tween);
    std::vector<std::unique_ptr<Tween>> tweens_;
    std::uint64_t nextId_ = 1;
    int depth_ = 0;
};

}  // namespace engine
