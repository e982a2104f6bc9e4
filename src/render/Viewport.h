#pragma once

#include <algorithm>

#include "engine/Geometry.h"

namespace render {

// Where the portrait layout rectangle lands in a window: scaled uniformly to the largest size
// that fits and centred, with bars on the two free sides. Layout units have their origin at the
// rectangle's centre and y pointing up; pixels have theirs at the window's top-left, y down.
struct Viewport {
    int pixelWidth = 0;
    int pixelHeight = 0;
    engine::Vec2 layoutSize{1080, 1920};
    float scale = 1;  // pixels per layout unit
    float centerX = 0;
    float centerY = 0;

    static Viewport Fit(int pixelWidth, int pixelHeight, engine::Vec2 layoutSize) {
        Viewport v;
        v.pixelWidth = pixelWidth;
        v.pixelHeight = pixelHeight;
        v.layoutSize = layoutSize;
        if (layoutSize.x > 0 && layoutSize.y > 0) {
            v.scale = std::max(0.0f, std::min(static_cast<float>(pixelWidth) / layoutSize.x,
                                              static_cast<float>(pixelHeight) / layoutSize.y));
        }
        v.centerX = static_cast<float>(pixelWidth) / 2;
        v.centerY = static_cast<float>(pixelHeight) / 2;
        return v;
    }

    engine::Vec2 ToPixels(engine::Vec2 layout) const { return {centerX + layout.x * scale, centerY - layout.y * scale}; }
    engine::Vec2 ToLayout(engine::Vec2 pixels) const {
        if (scale <= 0) return {};
        return {(pixels.x - centerX) / scale, (centerY - pixels.y) / scale};
    }
    // The layout rectangle in pixels: left, top, width, height.
    float Left() const { return centerX - layoutSize.x * scale / 2; }
    float Top() const { return centerY - layoutSize.y * scale / 2; }
    float Width() const { return layoutSize.x * scale; }
    float Height() const { return layoutSize.y * scale; }
    bool InsideLayout(engine::Vec2 pixels) const {
        return pixels.x >= Left() && pixels.x < Left() + Width() && pixels.y >= Top() && pixels.y < Top() + Height();
    }
};

}  // namespace render
