/*
 * Flattens the scene tree into a bottom-to-top list and answers pointer hits from that same list.
 * CollectDrawList walks the tree through Collect, which settles each drawn node's order and
 * overlay flag on the way down, and then sorts. PointerTarget reads the result backwards, so what
 * is painted last is asked first. The items hold plain pointers into the tree, so a list is good
 * only while its nodes live.
 */
#include "render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace render {
namespace {

// Both floor and overlay travel down by value, so what a node sets reaches its descendants but not
// its siblings. An inactive or destroyed node drops its whole subtree.
void Collect(const engine::Node& node, int floor, bool overlay, std::vector<DrawItem>& out, std::size_t& sequence) {
    if (!node.ActiveSelf() || node.Destroyed()) return;
    int order = floor;
    if (IsDrawn(node)) {
        overlay = overlay || IsOverlaySurface(node);
        // A button at 5 with a label at 0 puts the label at 5 too, and its later sequence then
        // draws it above the button; a label at 7 keeps 7.
        order = std::max(floor, OwnSortingOrder(node));
        out.push_back({&node, order, sequence++, overlay});
    }
    for (const auto& child : node.Children()) Collect(*child, order, overlay, out, sequence);
}

bool IsControl(const engine::Node& node) {
    const auto kind = node.Kind();
    return kind == engine::NodeKind::BUTTON || kind == engine::NodeKind::SLIDER ||
           kind == engine::NodeKind::TEXT_INPUT;
}

const engine::Node* ControlAncestor(const engine::Node& node) {
    for (const engine::Node* up = node.Parent(); up != nullptr; up = up->Parent()) {
        if (IsControl(*up)) return up;
    }
    return nullptr;
}

bool StopsPointer(const engine::Node& node) {
    if (node.Kind() != engine::NodeKind::PICTURE) return false;
    const auto& picture = static_cast<const engine::Picture&>(node);
    return std::string_view(picture.pictureId).starts_with("ui/") && node.WorldAlpha() > 0.01f;
}

}  // namespace

int OwnSortingOrder(const engine::Node& node) {
    switch (node.Kind()) {
        case engine::NodeKind::PICTURE: return static_cast<const engine::Picture&>(node).sortingOrder;
        case engine::NodeKind::LABEL: return static_cast<const engine::Label&>(node).sortingOrder;
        case engine::NodeKind::BUTTON: return static_cast<const engine::Button&>(node).sortingOrder;
        case engine::NodeKind::SLIDER: return static_cast<const engine::Slider&>(node).sortingOrder;
        case engine::NodeKind::TEXT_INPUT: return static_cast<const engine::TextInput&>(node).sortingOrder;
        case engine::NodeKind::PARTICLE_EFFECT: return static_cast<const engine::ParticleEffect&>(node).sortingOrder;
        case engine::NodeKind::EMPTY:
        case engine::NodeKind::SOUND_SOURCE: return 0;
    }
    return 0;
}

bool IsOverlaySurface(const engine::Node& node) {
    if (node.Kind() != engine::NodeKind::PICTURE) return false;
    const std::string_view id = static_cast<const engine::Picture&>(node).pictureId;
    return id == "ui/dim" || id == "ui/side_menu" || id == "ui/panel";
}

bool IsDrawn(const engine::Node& node) {
    return node.Kind() != engine::NodeKind::EMPTY && node.Kind() != engine::NodeKind::SOUND_SOURCE;
}

std::vector<DrawItem> CollectDrawList(const engine::Node& root) {
    std::vector<DrawItem> list;
    std::size_t sequence = 0;
    // The root itself is never drawn; its children are the screens and kept objects.
    for (const auto& child : root.Children()) Collect(*child, INT32_MIN, false, list, sequence);
    // The floor starts at INT32_MIN so that negative sorting orders survive at the top level. The
    // stable sort keeps collection order for equal keys, so sequence needs no comparing.
    std::stable_sort(list.begin(), list.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.overlay != b.overlay ? b.overlay : a.order < b.order;
    });
    return list;
}

// The length of each transformed axis, so turning does not change it and mirroring loses its sign.
engine::Vec2 WorldScaleOf(const engine::Affine& world) {
    return {std::hypot(world.a, world.b), std::hypot(world.c, world.d)};
}

bool ContainsPoint(const engine::Node& node, engine::Vec2 layoutPoint, engine::Vec2 padding) {
    const engine::Affine world = node.WorldTransform();
    // A determinant this small means an axis has collapsed, and such a transform has no usable
    // inverse.
    if (std::fabs(world.a * world.d - world.b * world.c) < 1e-9f) return false;
    const engine::Vec2 local = world.Inverse().Apply(layoutPoint);
    // The pivot is the local origin: width 100 with pivot 0.25 spans -25 to 75. Padding is in the
    // node's own units and so scales with it.
    const engine::Vec2 low{-node.pivot.x * node.size.x - padding.x, -node.pivot.y * node.size.y - padding.y};
    const engine::Vec2 high{(1 - node.pivot.x) * node.size.x + padding.x, (1 - node.pivot.y) * node.size.y + padding.y};
    // Min and max keep the test right when a negative size swaps the corners; edges count as
    // inside.
    return local.x >= std::min(low.x, high.x) && local.x <= std::max(low.x, high.x) &&
           local.y >= std::min(low.y, high.y) && local.y <= std::max(low.y, high.y);
}

const engine::Node* PointerTarget(const std::vector<DrawItem>& list, engine::Vec2 layoutPoint) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const engine::Node& node = *it->node;
        // A slider's bar is thin; its handle and a finger need more room.
        const engine::Vec2 padding = node.Kind() == engine::NodeKind::SLIDER ? engine::Vec2{24, 30} : engine::Vec2{};
        if (!ContainsPoint(node, layoutPoint, padding)) continue;
        if (IsControl(node)) return &node;
        // The control wins even where its child sticks out of the control's own rectangle.
        if (const engine::Node* control = ControlAncestor(node)) return control;
        if (StopsPointer(node)) return &node;
    }
    return nullptr;
}

// Compares addresses only and never reads through `node`, so the pointer may already be dangling.
bool IsInTree(const engine::Node& root, const engine::Node* node) {
    if (node == nullptr) return false;
    if (&root == node) return true;
    for (const auto& child : root.Children()) {
        if (IsInTree(*child, node)) return true;
    }
    return false;
}

}  // namespace render
