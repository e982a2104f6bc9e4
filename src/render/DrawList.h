#pragma once

#include <cstddef>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Scene.h"

namespace render {

// One node to draw, with the order it draws in.
struct DrawItem {
    const engine::Node* node = nullptr;
    // The sorting order it draws at: its own, raised to that of the nearest drawn ancestor so
    // that a button's text never sinks below the button's picture.
    int order = 0;
    // Tree order (depth first), which breaks ties between equal orders.
    std::size_t sequence = 0;
    // Whether it belongs to an overlay: an overlay surface or a node under one.
    bool overlay = false;
};

// The node's own sorting order (0 for kinds that have none).
int OwnSortingOrder(const engine::Node& node);
// Whether the node draws something itself (pictures, texts, buttons, sliders, text inputs,
// particle effects).
bool IsDrawn(const engine::Node& node);

// Whether a picture is an overlay surface: the dimming behind a dialog, the side menu, a dialog
// panel. An overlay covers the table and its controls whatever their orders.
bool IsOverlaySurface(const engine::Node& node);

// Every drawn node under `root` that is active in the hierarchy, bottom first: the nodes of no
// overlay, then those of overlays (the surfaces and everything under them); within each, by
// order, then tree order.
std::vector<DrawItem> CollectDrawList(const engine::Node& root);

// Whether a point in layout units lies inside the node's rectangle (rotation and scale
// included). A node scaled to nothing contains no point.
bool ContainsPoint(const engine::Node& node, engine::Vec2 layoutPoint, engine::Vec2 padding = {});

// The node that takes a pointer press at `layoutPoint`: the topmost button, slider or text
// input under it (a picture or text inside a button counts as the button), or a UI surface (a
// picture whose id starts with "ui/") that stops the press from reaching what lies beneath;
// null when nothing takes it. Table art (felt, cards, chips, avatars) lets presses through.
const engine::Node* PointerTarget(const std::vector<DrawItem>& list, engine::Vec2 layoutPoint);

// Whether `node` is still part of the tree under `root` (input keeps nodes between frames,
// and a node may be freed in between).
bool IsInTree(const engine::Node& root, const engine::Node* node);

// The world transform's scale along the node's own x and y axes.
engine::Vec2 WorldScaleOf(const engine::Affine& world);

}  // namespace render
