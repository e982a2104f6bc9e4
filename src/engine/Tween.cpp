/*
 * Animates node properties over time by blending from a start value to a target along an easing
 * curve. Each factory hands Add one closure that records the start value and one that writes the
 * blended value. Update advances the live tweens, recording the start only when the delay is over,
 * and Finish applies the end value and runs the completion. Killing merely marks a tween dead; the
 * outermost Update erases marked tweens, so callbacks may add or kill tweens while the list is
 * being walked.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"

namespace engine {

// Maps progress to a blend factor. The back and elastic curves leave the range 0 to 1 on purpose:
// IN_BACK at 0.5 gives about -0.088 and OUT_BACK about 1.088, so consumers must accept such
// values.
float Evaluate(Ease ease, float t) {
    constexpr float kPi = 3.14159265358979f;
    constexpr float kBack = 1.70158f;
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::LINEAR: return t;
        case Ease::IN_SINE: return 1 - std::cos(t * kPi / 2);
        case Ease::OUT_SINE: return std::sin(t * kPi / 2);
        case Ease::IN_OUT_SINE: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::IN_BACK: return (kBack + 1) * t * t * t - kBack * t * t;
        case Ease::OUT_BACK: {
            const float u = t - 1;
            return 1 + (kBack + 1) * u * u * u + kBack * u * u;
        }
        case Ease::IN_OUT_BACK: {
            constexpr float c = kBack * 1.525f;
            // Each half runs on doubled time, and both give 0.5 at the midpoint, so the curve has
            // no jump there.
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c + 1) * 2 * t - c)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
        }
        case Ease::OUT_ELASTIC: {
            // At t = 1 the formula would give about 1.0005 instead of 1, so the ends are returned
            // directly.
            if (t == 0 || t == 1) return t;
            constexpr float c = (2 * kPi) / 3;
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c) + 1;
        }
        case Ease::OUT_QUAD: return 1 - (1 - t) * (1 - t);
    }
    return t;
}

// Negative durations become 0, which finishes on the first Update past the delay. Tweens are heap
// allocated, so the returned reference survives growth of the list, but not the erase after the
// tween has died.
Tween& Tweens::Add(Node* target, float duration, std::function<void()> capture, std::function<void(float)> apply) {
    auto tween = std::make_unique<Tween>();
    tween->id_ = nextId_++;
    tween->target_ = target;
    tween->duration_ = std::max(0.0f, duration);
    tween->capture_ = std::move(capture);
    tween->apply_ = std::move(apply);
    Tween& ref = *tween;
    tweens_.push_back(std::move(tween));
    return ref;
}

// The closures share `from` through a pointer, so the value recorded at the start is the one read
// on each step. Both ends are world positions, so the path holds even if the parent moves. The raw
// node pointer relies on Node::MarkDestroyed killing the node's tweens before its memory is freed.
Tween& Tweens::Move(Node& target, Vec2 worldPosition, float duration) {
    auto from = std::make_shared<Vec2>();
    Node* node = &target;
    return Add(
        node, duration, [node, from] { *from = node->WorldPosition(); },
        [node, from, worldPosition](float t) { node->SetWorldPosition(Lerp(*from, worldPosition, t)); });
}

Tween& Tweens::AnchoredMove(Node& target, Vec2 anchoredPosition, float duration) {
    auto from = std::make_shared<Vec2>();
    Node* node = &target;
    return Add(
        node, duration, [node, from] { *from = node->anchoredPosition; },
        [node, from, anchoredPosition](float t) { node->anchoredPosition = Lerp(*from, anchoredPosition, t); });
}

Tween& Tweens::Scale(Node& target, Vec2 scale, float duration) {
    auto from = std::make_shared<Vec2>();
    Node* node = &target;
    return Add(
        node, duration, [node, from] { *from = node->scale; },
        [node, from, scale](float t) { node->scale = Lerp(*from, scale, t); });
}

// Touches only the node's own alpha; descendants fade with it through WorldAlpha.
Tween& Tweens::Fade(Node& target, float alpha, float duration) {
    auto from = std::make_shared<float>();
    Node* node = &target;
    return Add(
        node, duration, [node, from] { *from = node->color.a; },
        [node, from, alpha](float t) { node->color.a = Lerp(*from, alpha, t); });
}

// Writes the whole colour, alpha included, so it competes with a Fade running on the same node.
Tween& Tweens::ColorTo(Node& target, Color color, float duration) {
    auto from = std::make_shared<Color>();
    Node* node = &target;
    return Add(
        node, duration, [node, from] { *from = node->color; },
        [node, from, color](float t) { node->color = Lerp(*from, color, t); });
}

// Blends the plain numbers without seeking the shorter way: from 350 to 10 it turns back through
// 180.
Tween& Tweens::Rotate(Node& target, float degrees, float duration) {
    auto from = std::make_shared<float>();
    Node* node = &target;
    return Add(
        node, duration, [node, from] { *from = node->rotation; },
        [node, from, degrees](float t) { node->rotation = Lerp(*from, degrees, t); });
}

// With a null target, Kill by node cannot match it; it ends by itself, by id or through KillAll.
Tween& Tweens::Custom(Node* target, float duration, std::function<void(float)> apply) {
    return Add(target, duration, nullptr, std::move(apply));
}

void Tweens::Finish(Tween& tween) {
    // Marked first, so a completion that kills this target's tweens does not finish this one a
    // second time.
    tween.dead_ = true;
    // A tween completed before its first step, for example during its delay, has no recorded start
    // yet.
    if (!tween.started_ && tween.capture_) tween.capture_();
    tween.started_ = true;
    tween.apply_(1.0f);
    if (tween.onComplete_) {
        // Moved out so that the callable stays alive while it runs, even if onComplete_ is
        // assigned meanwhile.
        auto callback = std::move(tween.onComplete_);
        tween.onComplete_ = nullptr;
        callback();
    }
}

void Tweens::Kill(const Node& target, bool complete) {
    // Completions may start new tweens on the same target; those survive.
    std::vector<Tween*> victims;
    for (auto& tween : tweens_) {
        if (!tween->dead_ && tween->target_ == &target) victims.push_back(tween.get());
    }
    for (Tween* tween : victims) {
        // Checked again because the completion of an earlier victim may have killed this one.
        if (complete && !tween->dead_) {
            // Keeps an Update called from the completion from erasing tweens that `victims` still
            // points to.
            ++depth_;
            Finish(*tween);
            --depth_;
        }
        tween->dead_ = true;
    }
}

void Tweens::Kill(std::uint64_t id) {
    for (auto& tween : tweens_) {
        if (tween->id_ == id) tween->dead_ = true;
    }
}

void Tweens::KillAll() {
    for (auto& tween : tweens_) tween->dead_ = true;
}

bool Tweens::IsTweening(const Node& target) const {
    return std::any_of(tweens_.begin(), tweens_.end(),
                       [&](const auto& t) { return !t->dead_ && t->target_ == &target; });
}

std::size_t Tweens::Count() const {
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->dead_; }));
}

void Tweens::Update(float deltaTime) {
    ++depth_;
    // Tweens added by a completion start on the next frame.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Tween& tween = *tweens_[i];
        if (tween.dead_) continue;
        float step = deltaTime;
        if (tween.delay_ > 0) {
            tween.delay_ -= step;
            if (tween.delay_ > 0) continue;
            // Time left over from the delay counts as progress: with 0.1 s of delay and a 0.25 s
            // frame, the tween advances by 0.15 s.
            step = -tween.delay_;
            tween.delay_ = 0;
        }
        if (!tween.started_) {
            if (tween.capture_) tween.capture_();
            tween.started_ = true;
        }
        tween.elapsed_ += step;
        // Testing for a zero duration first also keeps the division below from dividing by zero.
        if (tween.duration_ <= 0 || tween.elapsed_ >= tween.duration_) {
            Finish(tween);
        } else {
            tween.apply_(Evaluate(tween.ease_, tween.elapsed_ / tween.duration_));
        }
    }
    --depth_;
    // An Update nested in a callback must not erase, since that would shift the indexes the outer
    // loop is using.
    if (depth_ == 0) {
        tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return t->dead_; }),
                      tweens_.end());
    }
}

}  // namespace engine
