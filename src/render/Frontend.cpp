/*
 * Owns the SDL window, or the in-memory surface of a headless run, and the parts that draw, play
 * and listen on it. Create starts the libraries and builds the parts in order of dependence inside
 * Impl, whose destructor takes them down again. A frame runs through HandleEvents, which turns SDL
 * events into layout positions and keys for the input router, then Update for particles and sound,
 * Render for the scene, and Present to show it. ReadPixels and SavePng fetch the picture back.
 */
#include "render/Frontend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/Log.h"
#include "render/ArtBook.h"
#include "render/Fonts.h"
#include "render/Particles.h"
#include "render/SceneRenderer.h"
#include "render/TextureStore.h"

namespace render {
namespace {

constexpr const char* LOG = "render";

}  // namespace

// Both driver names accept drawing and show nothing. An empty name, which Create passes when SDL
// reports no driver, gives no message.
std::optional<std::string> NoDisplayMessage(std::string_view videoDriver) {
    if (videoDriver != "offscreen" && videoDriver != "dummy") return std::nullopt;
    return "no display to open a window on (the \"" + std::string(videoDriver) +
           "\" video driver draws nowhere). Run with --headless to play without a window, or start the game "
           "on a desktop or under a virtual display (for example: xvfb-run -a poker)";
}

// The three started flags record which libraries are really running, so the destructor can clean
// up after a Create that gave up halfway.
struct Frontend::Impl {
    FrontendOptions options;
    bool sdlStarted = false;
    bool ttfStarted = false;
    bool imageStarted = false;
    SDL_Window* window = nullptr;
    // Set only when headless: the memory the software renderer paints into. After a successful
    // Create exactly one of window and surface exists.
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    std::string rendererName;
    std::unique_ptr<Fonts> fonts;
    std::unique_ptr<ArtBook> art;
    std::unique_ptr<TextureStore> textures;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<AudioPlayer> audio;
    ParticleSystems particles;
    InputRouter input;
    // Whether text input was last switched on, so that HandleEvents calls SDL only on a change.
    bool textInputOn = false;
    bool prewarmed = false;
    // Time in SDL_RenderFlush: a batching renderer does its drawing there.
    double flushSeconds = 0;

    // The order matters: textures belong to the renderer and must go before it, fonts must close
    // before TTF_Quit, and the software renderer must end before the surface it paints into. Each
    // step copes with a part that was never made.
    ~Impl() {
        audio.reset();
        scene.reset();
        textures.reset();
        art.reset();
        fonts.reset();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (surface != nullptr) SDL_FreeSurface(surface);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (imageStarted) IMG_Quit();
        if (ttfStarted) TTF_Quit();
        if (sdlStarted) SDL_Quit();
    }

    Viewport CurrentViewport() const {
        // Worked out anew on each call, so a resized window counts at once; the option size serves
        // until there is a renderer.
        int w = options.width, h = options.height;
        if (renderer != nullptr) SDL_GetRendererOutputSize(renderer, &w, &h);
        return Viewport::Fit(w, h, options.layoutSize);
    }

    // Mouse positions come in window points; with a high-density display the drawing surface
    // has more pixels than that.
    engine::Vec2 PointToPixels(float x, float y) const {
        if (window == nullptr) return {x, y};
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GetRendererOutputSize(renderer, &pw, &ph);
        if (ww <= 0 || wh <= 0) return {x, y};
        // A window 400 points wide with 800 pixels behind it turns x = 100 into 200.
        return {x * static_cast<float>(pw) / static_cast<float>(ww), y * static_cast<float>(ph) / static_cast<float>(wh)};
    }

    engine::Vec2 ToLayout(engine::Vec2 pixels) const { return CurrentViewport().ToLayout(pixels); }
};

Frontend::Frontend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Frontend::~Frontend() = default;

// Each failure returns early and lets Impl's destructor undo what was started, so a flag or
// pointer must be set as soon as its step succeeds. The size is checked before anything starts.
engine::Result<std::unique_ptr<Frontend>> Frontend::Create(FrontendOptions options) {
    if (options.width < 16 || options.height < 16 || options.width > 16384 || options.height > 16384) {
        return engine::Fail("the window size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                            " is outside 16 to 16384 pixels");
    }
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    const bool headless = options.display == Display::HEADLESS;
    // A driver already named in the environment wins over the dummy one.
    if (headless && std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Touch arrives as touch; mouse presses are not doubled into touches or the other way round.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        // A headless run can go on with events alone, since its renderer paints into a plain
        // surface; CopyToClipboard checks for this case.
        if (!headless || SDL_Init(SDL_INIT_EVENTS) != 0) {
            return engine::Fail(std::string("the window system cannot start: ") + SDL_GetError() +
                                (headless ? "" : " (no display? try --headless)"));
        }
    }
    impl->sdlStarted = true;
    // Without a display SDL falls back to a driver that draws nowhere: a window there would
    // run a game nobody sees.
    if (!headless) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (auto missing = NoDisplayMessage(driver != nullptr ? driver : "")) return engine::Fail(*missing);
    }
    if (TTF_Init() != 0) return engine::Fail(std::string("the font library cannot start: ") + TTF_GetError());
    impl->ttfStarted = true;
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        return engine::Fail(std::string("the image library cannot start: ") + IMG_GetError());
    }
    impl->imageStarted = true;
    auto fonts = Fonts::Open();
    if (!fonts) return engine::Fail(fonts.error());
    impl->fonts = std::move(fonts).value();

    if (headless) {
        impl->surface = SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (impl->surface == nullptr) return engine::Fail(std::string("no picture surface: ") + SDL_GetError());
        impl->renderer = SDL_CreateSoftwareRenderer(impl->surface);
    } else {
        impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width, options.height,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
        if (impl->window == nullptr) {
            return engine::Fail(std::string("no window: ") + SDL_GetError() + " (no display? try --headless)");
        }
        SDL_SetWindowMinimumSize(impl->window, 180, 320);
        impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (impl->renderer == nullptr) {
            // The message is built before the second attempt, which could replace SDL's error
            // text. The software renderer is asked for without vsync.
            engine::Log::Warning(LOG, std::string("no hardware renderer (") + SDL_GetError() + "); drawing in software");
            impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    if (impl->renderer == nullptr) return engine::Fail(std::string("no renderer: ") + SDL_GetError());
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(impl->renderer, &info) == 0) {
        impl->rendererName = info.name != nullptr ? info.name : "";
        impl->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || impl->rendererName == "software";
    }
    engine::Log::Info(LOG, "drawing with the \"" + impl->rendererName + "\" renderer");
    // textInputOn starts false, while SDL may begin with text input on; this makes the two agree.
    SDL_StopTextInput();

    // Built in this order because each takes earlier ones: the art needs the fonts, the textures
    // need the renderer and the art, and the scene needs the renderer, textures and fonts.
    impl->art = std::make_unique<ArtBook>(*impl->fonts);
    impl->textures = std::make_unique<TextureStore>(impl->renderer, *impl->art);
    impl->scene = std::make_unique<SceneRenderer>(impl->renderer, *impl->textures, *impl->fonts);
    impl->audio = std::make_unique<AudioPlayer>(headless ? SoundOutput::SILENT : options.sound);
    return std::unique_ptr<Frontend>(new Frontend(std::move(impl)));
}

// Empties the whole event queue before returning, even after a quit request, and returns false if
// one came.
bool Frontend::HandleEvents(engine::App& app) {
    Impl& m = *impl_;
    bool running = true;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT: running = false; break;
            // Some drivers lose what was drawn into textures along with the device.
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET: m.scene->ForgetBackdrop(); break;
            case SDL_WINDOWEVENT:
                // Only minimising and restoring reach SetFocus here; switching to another window
                // does not.
                if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) app.SetFocus(false);
                if (event.window.event == SDL_WINDOWEVENT_RESTORED) app.SetFocus(true);
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Mouse events that SDL makes up from touches carry SDL_TOUCH_MOUSEID; taking them
                // would handle one tap twice, since the finger events below report it too.
                if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                    m.input.PointerDown(app, m.ToLayout(m.PointToPixels(static_cast<float>(event.button.x),
                                                                         static_cast<float>(event.button.y))));
                }
                break;
            case SDL_MOUSEMOTION:
                if (event.motion.which != SDL_TOUCH_MOUSEID) {
                    m.input.PointerMove(app, m.ToLayout(m.PointToPixels(static_cast<float>(event.motion.x),
                                                                         static_cast<float>(event.motion.y))));
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                    m.input.PointerUp(app, m.ToLayout(m.PointToPixels(static_cast<float>(event.button.x),
                                                                       static_cast<float>(event.button.y))));
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Touch positions are fractions of the drawing surface.
                const Viewport v = m.CurrentViewport();
                // The product is already in pixels, so PointToPixels is left out: 0.5 on a surface
                // 1080 wide is 540.
                const engine::Vec2 at = v.ToLayout({event.tfinger.x * static_cast<float>(v.pixelWidth),
                                                    event.tfinger.y * static_cast<float>(v.pixelHeight)});
                if (event.type == SDL_FINGERDOWN) m.input.PointerDown(app, at);
                if (event.type == SDL_FINGERMOTION) m.input.PointerMove(app, at);
                if (event.type == SDL_FINGERUP) m.input.PointerUp(app, at);
                break;
            }
            case SDL_TEXTINPUT: m.input.TextEntered(app, event.text.text); break;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = event.key.keysym.sym;
                // A focused text field takes the keyboard: just the editing keys below are passed
                // on, repeats included, so a held backspace arrives again and again, and
                // characters come through SDL_TEXTINPUT. onKey hears keys only while no field has
                // focus, and once per press.
                if (m.input.Focused(app) != nullptr) {
                    if (key == SDLK_BACKSPACE) m.input.KeyPressed(app, EditKey::BACKSPACE);
                    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) m.input.KeyPressed(app, EditKey::ENTER);
                    if (key == SDLK_ESCAPE) m.input.KeyPressed(app, EditKey::ESCAPE);
                } else if (onKey && event.key.repeat == 0) {
                    // SDL gives an empty name for a key it does not know; such keys are dropped.
                    const char* name = SDL_GetKeyName(key);
                    if (name != nullptr && name[0] != '\0') onKey(app, name);
                }
                break;
            }
            default: break;
        }
    }
    // The on-screen keyboard and the operating system's text composition follow the focus.
    const bool wantText = m.input.Focused(app) != nullptr;
    // Checked once the queue is empty, so several focus changes in one batch lead to at most one
    // switch.
    if (wantText != m.textInputOn) {
        wantText ? SDL_StartTextInput() : SDL_StopTextInput();
        m.textInputOn = wantText;
    }
    return running;
}

void Frontend::Update(engine::App& app, float deltaTime) {
    impl_->particles.Update(app.Root(), deltaTime);
    impl_->audio->Update(app.Root());
}

void Frontend::Render(engine::App& app) {
    Impl& m = *impl_;
    m.scene->Draw(app, m.CurrentViewport(), m.particles, m.input.Held(app));
    // The flush makes a batching renderer do its queued work inside the timed part. Presenting
    // happens elsewhere, so a wait for vsync there is not counted.
    const auto flushing = std::chrono::steady_clock::now();
    SDL_RenderFlush(m.renderer);
    m.flushSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - flushing).count();
}

void Frontend::Present() {
    if (impl_->window != nullptr) SDL_RenderPresent(impl_->renderer);
}

// Hands the time budget to the texture store and returns whether it has finished. prewarmed keeps
// the log line to one, however often this is called afterwards.
bool Frontend::Prewarm(double budgetSeconds) {
    const bool done = impl_->textures->Prewarm(budgetSeconds);
    if (done && !impl_->prewarmed) {
        impl_->prewarmed = true;
        engine::Log::Info(LOG, "painted " + std::to_string(impl_->textures->Count()) + " pictures ahead of need");
    }
    return done;
}

// Gives one 0xAARRGGBB value per pixel, row by row, or an empty vector when reading fails. With a
// window, call it after Render and before Present, because SDL leaves the back buffer undefined
// once it is presented.
std::vector<std::uint32_t> Frontend::ReadPixels(int& width, int& height) {
    Impl& m = *impl_;
    std::vector<std::uint32_t> pixels;
    width = height = 0;
    if (m.surface != nullptr) {
        // Drawing still queued in the renderer would be missing from the surface.
        SDL_RenderFlush(m.renderer);
        width = m.surface->w;
        height = m.surface->h;
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        SDL_LockSurface(m.surface);
        for (int y = 0; y < height; ++y) {
            // Rows of the surface may be padded, so each is found by pitch and copied by itself
            // into the tightly packed vector.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(m.surface->pixels) +
                                                                     y * m.surface->pitch);
            std::copy(row, row + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
        }
        SDL_UnlockSurface(m.surface);
        return pixels;
    }
    if (SDL_GetRendererOutputSize(m.renderer, &width, &height) != 0) return {};
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0) {
        width = height = 0;
        return {};
    }
    return pixels;
}

engine::Status Frontend::CopyToClipboard(const std::string& text) {
    // SDL's clipboard belongs to its video part, which a headless Create may have gone without.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return engine::Fail("no window, so no clipboard");
    if (SDL_SetClipboardText(text.c_str()) != 0) return engine::Fail(std::string("the clipboard refused the text: ") + SDL_GetError());
    return engine::Ok{};
}

// Reads through ReadPixels, so the same call order applies. Alpha is forced to full: 0x00336699 is
// written as 0xFF336699.
engine::Status Frontend::SavePng(const std::string& path) {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels = ReadPixels(w, h);
    if (pixels.empty()) return engine::Fail(std::string("the picture cannot be read back: ") + SDL_GetError());
    // The window's picture is opaque; the alpha the renderer leaves behind means nothing.
    for (auto& p : pixels) p |= 0xFF000000u;
    // The surface borrows the vector's memory without copying, so `pixels` must outlive it;
    // freeing the surface leaves the vector alone.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return engine::Fail(std::string("no surface for the picture: ") + SDL_GetError());
    const int saved = IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (saved != 0) return engine::Fail("cannot write " + path + ": " + IMG_GetError());
    return engine::Ok{};
}

Viewport Frontend::GetViewport() const { return impl_->CurrentViewport(); }
InputRouter& Frontend::Input() { return impl_->input; }
std::string Frontend::RendererName() const { return impl_->rendererName; }
bool Frontend::IsSoftwareRenderer() const { return impl_->software; }
const AudioPlayer& Frontend::Audio() const { return *impl_->audio; }
std::size_t Frontend::TextureBytes() const { return impl_->textures->Bytes(); }
// Adds the flush time measured in Render to what the scene renderer reports for itself.
double Frontend::RendererSeconds() const { return impl_->scene->RendererSeconds() + impl_->flushSeconds; }

}  // namespace render
