#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/ClientOptions.h"
#include "engine/Geometry.h"
#include "engine/Scene.h"
#include "render/Frontend.h"
#include "render/Viewport.h"

namespace rendertest {

// A decoded pixel.
struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};

inline Pixel Unpack(std::uint32_t argb) {
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF),
            static_cast<int>(argb >> 24)};
}

// A picture read back from the frontend.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Pixel At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        return Unpack(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
    }
    // Fractions of the pixels in a rectangle (inset by `inset` of its size on each side) that
    // pass a test.
    template <typename Test>
    double Share(float x0, float y0, float x1, float y1, Test test, float inset = 0.12f) const {
        const float w = x1 - x0, h = y1 - y0;
        const int ix0 = static_cast<int>(x0 + w * inset), ix1 = static_cast<int>(x1 - w * inset);
        const int iy0 = static_cast<int>(y0 + h * inset), iy1 = static_cast<int>(y1 - h * inset);
        int hits = 0, count = 0;
        for (int y = iy0; y < iy1; ++y) {
            for (int x = ix0; x < ix1; ++x) {
                ++count;
                if (test(At(x, y))) ++hits;
            }
        }
        return count > 0 ? static_cast<double>(hits) / count : 0.0;
    }
};

inline Picture Read(render::Frontend& frontend) {
    Picture picture;
    picture.pixels = frontend.ReadPixels(picture.width, picture.height);
    return picture;
}

inline bool NearWhite(const Pixel& p) { return p.r > 215 && p.g > 210 && p.b > 200; }
inline bool CardRed(const Pixel& p) { return p.r > 150 && p.g < 90 && p.b < 100; }
inline bool Ink(const Pixel& p) { return p.r < 70 && p.g < 70 && p.b < 80; }
inline bool FeltGreen(const Pixel& p) { return p.g > p.r + 30 && p.g > p.b + 20; }

// A node's on-screen rectangle in pixels: left, top, right, bottom.
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    engine::Vec2 Centre() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
};

inline Rect OnScreen(const engine::Node& node, const render::Viewport& viewport) {
    engine::Vec2 min, max;
    node.WorldBounds(min, max);
    const engine::Vec2 a = viewport.ToPixels(min), b = viewport.ToPixels(max);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Tests draw without a display and play into SDL's silent driver.
inline void UseHeadlessDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// The whole client headless at a phone-sized window, seeded, sitting straight down at a Texas
// hold'em cash table as "Tess".
inline app::ClientOptions HeadlessTableOptions() {
    UseHeadlessDrivers();
    app::ClientOptions options;
    options.headless = true;
    options.width = 540;
    options.height = 960;
    options.seed = 7;
    options.name = "Tess";
    options.quickPlay = lobby::GameType::TEXASHOLDEM;
    return options;
}

inline std::unique_ptr<render::Frontend> MakeHeadless(int width, int height) {
    UseHeadlessDrivers();
    render::FrontendOptions options;
    options.display = render::Display::HEADLESS;
    options.sound = render::SoundOutput::SILENT;
    options.width = width;
    options.height = height;
    auto frontend = render::Frontend::Create(options);
    EXPECT_TRUE(frontend.ok()) << (frontend.ok() ? "" : frontend.error());
    return frontend.ok() ? std::move(frontend).value() : nullptr;
}

}  // namespace rendertest
