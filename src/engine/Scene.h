#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Routine.h"

namespace engine {

class App;
class Node;

enum class NodeKind { EMPTY, PICTURE, LABEL, BUTTON, SLIDER, TEXT_INPUT, PARTICLE_EFFECT, SOUND_SOURCE };

// Behaviour attached to a node: the game's controllers and views. Callbacks run on the main loop
// for the app that owns the node. Routines started by a behaviour stop when its node is
// destroyed or deactivated, or when the behaviour itself is destroyed.
class Behaviour {
public:
    Behaviour() = default;
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;
    virtual ~Behaviour();

    Node& node() const { return *node_; }
    App& app() const;

    // Called once when added to its node (if the node is active, else when first activated).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    // Called once before the first Update.
    virtual void Start() {}
    // Called every frame while active and enabled. The default does nothing, and once it has run
    // the app calls it no more: only behaviours that override it cost a call per frame. An
    // override that finds it has no per-frame work after all calls the default.
    virtual void Update(float /*deltaTime*/) { overridesUpdate_ = false; }
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}

    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();
    // Calls `action` after `seconds` of game time, unless this behaviour's routines stop first.
    RoutineHandle Invoke(double seconds, std::function<void()> action);

    // A disabled behaviour gets no Start or Update; its routines and callbacks go on.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    bool Destroyed() const { return destroyed_; }

protected:
    // Controllers use this to refuse a second instance before Awake runs; returning false
    // destroys the node at once.
    virtual bool Admit() { return true; }
    // Runs when the behaviour is destroyed, before OnDestroy; controllers give up their
    // instance slot here.
    virtual void Retire() {}

private:
    friend class Node;
    friend class App;
    Node* node_ = nullptr;
    // The order of registration with the app.
    std::uint64_t order_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    // Cleared by the default Update: the behaviour has no per-frame work.
    bool overridesUpdate_ = true;
};

// A node of the scene tree. Positions are anchored: a node's pivot sits at its anchor point in
// the parent's rectangle plus `anchoredPosition`, in layout units with y pointing up.
class Node {
public:
    Node(App& app, std::string name, NodeKind kind = NodeKind::EMPTY);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();

    std::string name;
    int tag = 0;
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 size{100, 100};
    Vec2 scale{1, 1};
    float rotation = 0;  // degrees, counter-clockwise
    Color color;         // tint; fades change its alpha
    // Kept when a screen is loaded (only meaningful on a top-level node).
    bool keepAcrossScreens = false;

    NodeKind Kind() const { return kind_; }
    App& app() const { return *app_; }

    // Activity
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const {
        return activeEpoch_ == *appActivityEpoch_ ? activeInHierarchy_ : ComputeActiveInHierarchy();
    }
    void SetActive(bool active);

    // Tree
    Node* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
    Node* Child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    template <typename N = Node, typename... Args>
    N& Create(std::string childName, Args&&... args);
    Node& Adopt(std::unique_ptr<Node> child);
    void SetParent(Node& newParent);
    // A descendant by path of names ("Panel/Buttons/CALL"), or null.
    Node* Find(std::string_view path) const;
    // The first descendant with that name, depth first, or null.
    Node* FindDescendant(std::string_view childName) const;
    template <typename N>
    N* FindAs(std::string_view path) const {
        return dynamic_cast<N*>(Find(path));
    }
    std::string Path() const;

    // Behaviours
    template <typename B, typename... Args>
    B& AddBehaviour(Args&&... args);
    template <typename B>
    B* GetBehaviour() const;
    template <typename B>
    B* GetBehaviourInChildren() const;

    // Destroying is immediate in effect (the node and its subtree turn inactive, their routines
    // and tweens stop, OnDestroy runs) and deferred in memory: objects are freed at the end of the
    // frame, so a callback that destroys its own node can safely return.
    void Destroy();
    bool Destroyed() const { return destroyed_; }

    // Transform
    Affine LocalTransform() const;
    Affine WorldTransform() const;
    Vec2 WorldPosition() const;
    void SetWorldPosition(Vec2 position);
    // The rectangle's corners in world (layout) units: bottom-left and top-right of the
    // axis-aligned box around it.
    void WorldBounds(Vec2& min, Vec2& max) const;
    // The product of this node's and its ancestors' tint alpha.
    float WorldAlpha() const;

private:
    friend class App;
    friend class Behaviour;
    void AttachBehaviour(std::unique_ptr<Behaviour> behaviour);
    void ChangeActivity(bool wasActive, bool isActive);
    void MarkDestroyed();
    void StopRoutinesInSubtree();
    bool ComputeActiveInHierarchy() const;

    App* app_;
    NodeKind kind_;
    Node* parent_ = nullptr;
    bool active_ = true;
    bool destroyed_ = false;
    // ActiveInHierarchy as of the app's activity epoch `activeEpoch_`: every frame asks it of
    // every behaviour's node, and the tree's activity changes far less often than that.
    mutable bool activeInHierarchy_ = false;
    mutable std::uint64_t activeEpoch_ = 0;
    const std::uint64_t* appActivityEpoch_;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
};

// A sprite or solid image: `pictureId` names the picture that render/ draws (a card face, a
// chip, a panel background); a higher sorting order draws on top.
class Picture : public Node {
public:
    Picture(App& app, std::string nodeName) : Node(app, std::move(nodeName), NodeKind::PICTURE) {}
    std::string pictureId;
    int sortingOrder = 0;
    // Fraction of the picture shown for radial fills such as the turn clock (1 = whole).
    float fillAmount = 1;
};

enum class TextAlign { LEFT, CENTER, RIGHT };

class Label : public Node {
public:
    Label(App& app, std::string nodeName) : Node(app, std::move(nodeName), NodeKind::LABEL) {}
    std::string text;
    float fontSize = 32;
    bool bold = false;
    TextAlign align = TextAlign::CENTER;
    int sortingOrder = 0;
};

// The fields a label is usually created with.
struct LabelStyle {
    float fontSize = 32;
    bool bold = false;
    int sortingOrder = 0;
};

// A label child of `parent` showing `text` in a `size` rectangle at `at`.
Label& CreateLabel(Node& parent, std::string name, std::string text, Vec2 at, Vec2 size, LabelStyle style = {});

// A button: Click() runs the listeners when the button is active in the hierarchy and
// interactable, which is what a player's press does.
class Button : public Node {
public:
    Button(App& app, std::string nodeName) : Node(app, std::move(nodeName), NodeKind::BUTTON) {}
    bool interactable = true;
    std::string pictureId;
    int sortingOrder = 0;

    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    // Returns whether the press was taken.
    bool Click();

private:
    std::vector<std::function<void()>> listeners_;
};

class Slider : public Node {
public:
    Slider(App& app, std::string nodeName) : Node(app, std::move(nodeName), NodeKind::SLIDER) {}
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    int sortingOrder = 0;

    float Value() const { return value_; }
    // Clamps (and rounds, for whole numbers) the value; listeners run when it changed.
    void SetValue(float value);
    // Sets the value without telling the listeners.
    void SetValueWithoutNotify(float value);
    // The value as a fraction of the range, for drawing the handle.
    float NormalizedValue() const;
    void AddListener(std::function<void(float)> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }

private:
    float Constrain(float value) const;
    float value_ = 0;
    std::vector<std::function<void(float)>> listeners_;
};

class TextInput : public Node {
public:
    TextInput(App& app, std::string nodeName) : Node(app, std::move(nodeName), NodeKind::TEXT_INPUT) {}
    std::string placeholder;
    std::size_t characterLimit = 0;  // 0: no limit
    bool interactable = true;
    bool focused = false;
    float fontSize = 32;
    int sortingOrder = 0;

    const std::string& Text() const { return text_; }
    // Sets the text (cut to the character limit, counted in UTF-8 code points); change listeners run.
    void SetText(std::string text);
    // Leaving the field (Escape, a press elsewhere): the end-edit listeners run with the text.
    void EndEdit();
    // Pressing Enter: the edit ends, then the submit listeners run with the text.
    void Submit();
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onEndEdit;
    std::function<void(const std::string&)> onSubmit;

private:
    std::string text_;
};

class ParticleEffect : public Node {
public:
    ParticleEffect(App& app, std::string nodeName) : Node(app, std::move(nodeName), NodeKind::PARTICLE_EFFECT) {}
    std::string pictureId;
    int sortingOrder = 0;
    float emissionRate = 20;  // particles per second
    float lifetime = 1;
    float speed = 200;
    Color startColor;
    bool loop = true;

    void Play() {
        playing_ = true;
        ++playCount_;
    }
    void Stop() { playing_ = false; }
    bool IsPlaying() const { return playing_; }
    int PlayCount() const { return playCount_; }

private:
    bool playing_ = false;
    int playCount_ = 0;
};

// A sound that render/ plays when asked: `clipId` names the clip.
class SoundSource : public Node {
public:
    SoundSource(App& app, std::string nodeName) : Node(app, std::move(nodeName), NodeKind::SOUND_SOURCE) {}
    std::string clipId;
    float volume = 1;
    bool loop = false;
    bool mute = false;

    void Play();
    void PlayOneShot(std::string clip);
    void Stop() { playing_ = false; }
    bool IsPlaying() const { return playing_; }
    int PlayCount() const { return playCount_; }
    // Clips asked for since the last call; the audio side drains this each frame.
    std::vector<std::string> TakeRequests() { return std::exchange(requests_, {}); }

private:
    bool playing_ = false;
    int playCount_ = 0;
    std::vector<std::string> requests_;
};

inline bool Behaviour::IsActiveAndEnabled() const {
    return !destroyed_ && enabled_ && node_->ActiveInHierarchy();
}

template <typename N, typename... Args>
N& Node::Create(std::string childName, Args&&... args) {
    static_assert(std::is_base_of_v<Node, N>);
    auto child = std::make_unique<N>(*app_, std::move(childName), std::forward<Args>(args)...);
    N& ref = *child;
    Adopt(std::move(child));
    return ref;
}

template <typename B, typename... Args>
B& Node::AddBehaviour(Args&&... args) {
    static_assert(std::is_base_of_v<Behaviour, B>);
    auto behaviour = std::make_unique<B>(std::forward<Args>(args)...);
    B& ref = *behaviour;
    AttachBehaviour(std::move(behaviour));
    return ref;
}

template <typename B>
B* Node::GetBehaviour() const {
    for (const auto& behaviour : behaviours_) {
        if (behaviour->destroyed_) continue;
        if (auto* found = dynamic_cast<B*>(behaviour.get())) return found;
    }
    return nullptr;
}

template <typename B>
B* Node::GetBehaviourInChildren() const {
    if (auto* found = GetBehaviour<B>()) return found;
    for (const auto& child : children_) {
        if (child->destroyed_) continue;
        if (auto* found = child->GetBehaviourInChildren<B>()) return found;
    }
    return nullptr;
}

}  // namespace engine
