#include "engine/Scene.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Assert.h"

namespace engine {

// ---- Behaviour ----

Behaviour::~Behaviour() = default;

App& Behaviour::app() const { return node_->app(); }

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Whether it may start now changed; the app rescans.
    if (node_ != nullptr) app().ActivityChanged();
}

// On a destroyed behaviour or inactive node the routine is dropped unstarted and the empty handle
// (id 0) comes back. The `enabled` flag is not consulted. Passing `this` as owner is what lets
// StopAll find the routine later.
RoutineHandle Behaviour::StartRoutine(Routine routine) {
    if (destroyed_ || !node_->ActiveInHierarchy()) return {};
    AppScope scope(app());
    return app().Routines().Start(this, std::move(routine));
}

void Behaviour::StopRoutine(RoutineHandle handle) { app().Routines().Stop(handle); }

void Behaviour::StopAllRoutines() { app().Routines().StopAll(this); }

namespace {
// Both parameters are taken by value so that they live in the coroutine frame; a reference could
// dangle once Invoke has returned and the wait is still running.
Routine InvokeAfter(double seconds, std::function<void()> action) {
    co_await Wait(seconds);
    action();
}
}  // namespace

// Even a delay of 0 suspends, because WaitSeconds is never ready at once, so the action does not
// run inside this call.
RoutineHandle Behaviour::Invoke(double seconds, std::function<void()> action) {
    return StartRoutine(InvokeAfter(seconds, std::move(action)));
}

// ---- Node ----

Node::Node(App& app, std::string nodeName, NodeKind kind)
    : name(std::move(nodeName)), app_(&app), kind_(kind), appActivityEpoch_(&app.activityEpoch_) {}

Node::~Node() = default;

bool Node::ComputeActiveInHierarchy() const {
    activeInHierarchy_ = active_ && !destroyed_ && (parent_ == nullptr || parent_->ActiveInHierarchy());
    activeEpoch_ = *appActivityEpoch_;
    return activeInHierarchy_;
}

void Node::SetActive(bool active) {
    if (active_ == active || destroyed_) return;
    const bool was = ActiveInHierarchy();
    active_ = active;
    app_->ActivityChanged();
    const bool now = ActiveInHierarchy();
    if (was != now) ChangeActivity(was, now);
}

void Node::ChangeActivity(bool wasActive, bool isActive) {
    AppScope scope(*app_);
    // Iterate by index: callbacks may add behaviours or children.
    for (std::size_t i = 0; i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i].get();
        if (b->destroyed_) continue;
        if (isActive) {
            if (!b->awoken_) {
                b->awoken_ = true;
                b->Awake();
            }
            if (!b->destroyed_ && b->enabled_) b->OnEnable();
        } else if (wasActive) {
            app_->Routines().StopAll(b);
            if (b->enabled_) b->OnDisable();
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* child = children_[i].get();
        if (child->active_ && !child->destroyed_) child->ChangeActivity(wasActive, isActive);
    }
}

Node& Node::Adopt(std::unique_ptr<Node> child) {
    POKER_ASSERT(child && &child->app() == app_, "a node joins a tree of its own app");
    child->parent_ = this;
    children_.push_back(std::move(child));
    app_->ActivityChanged();
    return *children_.back();
}

// The anchored position is kept, not the world position, so the node may jump on screen when the
// new parent lies elsewhere.
void Node::SetParent(Node& newParent) {
    POKER_ASSERT(parent_ != nullptr, "the scene root has no parent to change");
    if (parent_ == &newParent) return;
    for (const Node* n = &newParent; n != nullptr; n = n->parent_) {
        POKER_ASSERT(n != this, "a node cannot become its own descendant");
    }
    const bool was = ActiveInHierarchy();
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; });
    // Ownership must leave the vector before the erase, which would otherwise delete this node.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    newParent.Adopt(std::move(self));
    const bool now = ActiveInHierarchy();
    if (was != now) ChangeActivity(was, now);
}

// Walks one name per step: "A/B" looks for child A, then for B inside it. An empty path gives this
// node. Among live children of the same name only the first is entered, without trying the others
// if the rest of the path fails there.
Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Node* next = nullptr;
        for (const auto& child : current->children_) {
            if (!child->destroyed_ && child->name == part) {
                next = child.get();
                break;
            }
        }
        if (next == nullptr) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Node*>(current);
}

// A match deep inside the first child wins over a direct second child of that name. This node
// itself is not tested.
Node* Node::FindDescendant(std::string_view childName) const {
    for (const auto& child : children_) {
        if (child->destroyed_) continue;
        if (child->name == childName) return child.get();
        if (Node* found = child->FindDescendant(childName)) return found;
    }
    return nullptr;
}

// The root's own name is left out, so the result is in the form that Find expects when called on
// the root.
std::string Node::Path() const {
    if (parent_ == nullptr) return {};
    const std::string above = parent_->Path();
    return above.empty() ? name : above + "/" + name;
}

void Node::AttachBehaviour(std::unique_ptr<Behaviour> behaviour) {
    POKER_ASSERT(!destroyed_, "a behaviour is added to a destroyed node");
    Behaviour* b = behaviour.get();
    b->node_ = this;
    behaviours_.push_back(std::move(behaviour));
    AppScope scope(*app_);
    if (!b->Admit()) {
        // A second copy of a kept controller: it and its node go at once.
        b->destroyed_ = true;
        Destroy();
        return;
    }
    app_->RegisterBehaviour(b);
    if (ActiveInHierarchy()) {
        b->awoken_ = true;
        b->Awake();
        if (!b->destroyed_ && b->enabled_ && ActiveInHierarchy()) b->OnEnable();
    }
}

void Node::Destroy() {
    if (destroyed_) return;
    POKER_ASSERT(parent_ != nullptr, "the scene root is not destroyed");
    const bool wasActive = ActiveInHierarchy();
    AppScope scope(*app_);
    // Must come before MarkDestroyed: ChangeActivity passes over anything flagged as destroyed, so
    // OnDisable would otherwise be lost.
    if (wasActive) ChangeActivity(true, false);
    MarkDestroyed();
    app_->ScheduleFree();
}

void Node::MarkDestroyed() {
    destroyed_ = true;
    app_->ActivityChanged();
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->MarkDestroyed();
    app_->GetTweens().Kill(*this);
    for (std::size_t i = 0; i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i].get();
        app_->Routines().StopAll(b);
        if (b->destroyed_) continue;
        b->destroyed_ = true;
        b->Retire();
        if (b->awoken_) b->OnDestroy();
    }
}

// The origin of the result is the node's pivot. With a parent of size 200 x 100 and centred pivot,
// anchor (1, 0.5) gives the anchor point (100, 0), and anchoredPosition (-20, 0) moves the pivot
// to (80, 0).
Affine Node::LocalTransform() const {
    Vec2 anchorPoint{};
    if (parent_ != nullptr) anchorPoint = (anchor - parent_->pivot) * parent_->size;
    return Affine::Translate(anchorPoint + anchoredPosition) * Affine::Rotate(rotation) * Affine::Scale(scale);
}

Affine Node::WorldTransform() const {
    return parent_ != nullptr ? parent_->WorldTransform() * LocalTransform() : LocalTransform();
}

Vec2 Node::WorldPosition() const { return WorldTransform().Apply({0, 0}); }

void Node::SetWorldPosition(Vec2 position) {
    if (parent_ == nullptr) {
        anchoredPosition = position;
        return;
    }
    // Reverses LocalTransform: the target is brought into the parent's space, then the anchor
    // offset is taken off, leaving the anchored position.
    const Vec2 local = parent_->WorldTransform().Inverse().Apply(position);
    const Vec2 anchorPoint = (anchor - parent_->pivot) * parent_->size;
    anchoredPosition = local - anchorPoint;
}

// All four corners are needed because rotation or negative scale changes which one is outermost. A
// centred 100 x 100 node turned by 45 degrees spans about -70.7 to 70.7 on each axis around its
// pivot.
void Node::WorldBounds(Vec2& min, Vec2& max) const {
    const Affine world = WorldTransform();
    const Vec2 low = Vec2{-pivot.x * size.x, -pivot.y * size.y};
    const Vec2 high = Vec2{(1 - pivot.x) * size.x, (1 - pivot.y) * size.y};
    const Vec2 corners[4] = {world.Apply(low), world.Apply({high.x, low.y}), world.Apply(high),
                             world.Apply({low.x, high.y})};
    min = max = corners[0];
    for (const Vec2& c : corners) {
        min = {std::min(min.x, c.x), std::min(min.y, c.y)};
        max = {std::max(max.x, c.x), std::max(max.y, c.y)};
    }
}

float Node::WorldAlpha() const {
    float alpha = 1;
    for (const Node* n = this; n != nullptr; n = n->parent_) alpha *= n->color.a;
    return alpha;
}

// ---- Widgets ----

bool Button::Click() {
    if (!interactable || !ActiveInHierarchy()) return false;
    AppScope scope(app());
    // Copy: a listener may remove listeners or destroy the button.
    const auto listeners = listeners_;
    for (const auto& listener : listeners) listener();
    return true;
}

float Slider::Constrain(float value) const {
    // Sorted because std::clamp requires low <= high, while the two limits may be set in reverse.
    const float low = std::min(minValue, maxValue), high = std::max(minValue, maxValue);
    value = std::clamp(value, low, high);
    if (wholeNumbers) value = std::round(value);
    return value;
}

void Slider::SetValue(float value) {
    const float constrained = Constrain(value);
    // Compared after constraining: with whole numbers and a value of 3, setting 3.4 rounds to 3
    // and calls no listener.
    if (constrained == value_) return;
    value_ = constrained;
    AppScope scope(app());
    const auto listeners = listeners_;
    for (const auto& listener : listeners) listener(value_);
}

void Slider::SetValueWithoutNotify(float value) { value_ = Constrain(value); }

float Slider::NormalizedValue() const {
    // Avoids dividing by zero when the range is empty.
    if (maxValue == minValue) return 0;
    return (value_ - minValue) / (maxValue - minValue);
}

void TextInput::SetText(std::string text) {
    if (characterLimit > 0) {
        std::size_t points = 0, i = 0;
        for (; i < text.size(); ++i) {
            // Counts only bytes that begin a code point, and cuts just before the one over the
            // limit, so no character is split. With limit 2, "aéb" keeps three bytes, "aé".
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                if (points == characterLimit) break;
                ++points;
            }
        }
        text.resize(i);
    }
    if (text == text_) return;
    text_ = std::move(text);
    if (onValueChanged) {
        AppScope scope(app());
        onValueChanged(text_);
    }
}

void TextInput::EndEdit() {
    focused = false;
    if (onEndEdit) {
        AppScope scope(app());
        onEndEdit(text_);
    }
}

void TextInput::Submit() {
    EndEdit();
    if (onSubmit) {
        AppScope scope(app());
        onSubmit(text_);
    }
}

// A request on an inactive node is dropped, not postponed. The playing flag stays set until Stop
// is called.
void SoundSource::Play() {
    if (!ActiveInHierarchy()) return;
    playing_ = true;
    ++playCount_;
    requests_.push_back(clipId);
}

// Leaves the playing flag alone, so IsPlaying does not reflect one-shot clips.
void SoundSource::PlayOneShot(std::string clip) {
    if (!ActiveInHierarchy()) return;
    ++playCount_;
    requests_.push_back(std::move(clip));
}

// Anchor and pivot keep their centred defaults, so `at` is measured from the centre of the
// parent's rectangle. The parent owns the label.
Label& CreateLabel(Node& parent, std::string name, std::string text, Vec2 at, Vec2 size, LabelStyle style) {
    auto& label = parent.Create<Label>(std::move(name));
    label.text = std::move(text);
    label.anchoredPosition = at;
    label.size = size;
    label.fontSize = style.fontSize;
    label.bold = style.bold;
    label.sortingOrder = style.sortingOrder;
    return label;
}

}  // namespace engine
