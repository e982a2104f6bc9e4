#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/App.h"
#include "engine/Result.h"
#include "render/AudioPlayer.h"
#include "render/InputRouter.h"
#include "render/Viewport.h"

namespace render {

enum class Display {
    // A window on the desktop, with a hardware renderer when there is one.
    WINDOW,
    // No window: the software renderer draws into memory (tests, screenshots, no display).
    HEADLESS,
};

// The error for a window asked for on a video driver that shows nothing (SDL's "offscreen" and
// "dummy", which it picks when there is no display), saying what to do instead; none for a
// driver that shows a window.
std::optional<std::string> NoDisplayMessage(std::string_view videoDriver);

struct FrontendOptions {
    Display display = Display::WINDOW;
    SoundOutput sound = SoundOutput::DEVICE;
    // The window's size in points, or the picture's size in pixels when headless.
    int width = 540;
    int height = 960;
    std::string title = "Poker";
    // The scene's layout rectangle (origin at its centre, y up), scaled to fit the window.
    engine::Vec2 layoutSize{1080, 1920};
};

// The player's side of the game: a window (or an off-screen picture) that shows an app's
// scene, the mouse, touch and keyboard turned into presses, drags and typing, and the sounds.
// This is the only part of the program that talks to SDL. One at a time per process.
class Frontend {
public:
    static engine::Result<std::unique_ptr<Frontend>> Create(FrontendOptions options);
    ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Reads what the player did since the last call into `app`. False once the player closed
    // the window.
    bool HandleEvents(engine::App& app);
    // Once per frame after the loop's step: moves particles, plays the sounds asked for.
    void Update(engine::App& app, float deltaTime);
    // Draws `app`'s scene. In a window, Present shows it.
    void Render(engine::App& app);
    void Present();
    // Paints pictures ahead of need, so play never waits for one: as many as fit in
    // `budgetSeconds` (a little of each frame while nothing much happens). True once done.
    bool Prewarm(double budgetSeconds);

    // The last rendered picture, 0xAARRGGBB row by row, and its size.
    std::vector<std::uint32_t> ReadPixels(int& width, int& height);
    engine::Status SavePng(const std::string& path);
    // Puts text on the system's clipboard (the desktop's share sheet). An error without a
    // window or a clipboard.
    engine::Status CopyToClipboard(const std::string& text);

    Viewport GetViewport() const;
    InputRouter& Input();
    // Letter keys and the like, when no text input takes them: the SDL key name ("F", "Space").
    std::function<void(engine::App&, const std::string& keyName)> onKey;

    std::string RendererName() const;
    bool IsSoftwareRenderer() const;
    const AudioPlayer& Audio() const;
    std::size_t TextureBytes() const;
    // Seconds of Render spent inside the renderer's own drawing calls so far (the painting of
    // the pixels with the software renderer), as opposed to building what is drawn.
    double RendererSeconds() const;

    struct Impl;

private:
    explicit Frontend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
