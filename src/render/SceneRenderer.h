#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/App.h"
#include "engine/Scene.h"
#include "render/Fonts.h"
#include "render/Particles.h"
#include "render/TextureStore.h"
#include "render/Viewport.h"

namespace render {

// Draws one app's scene tree with an SDL renderer: the backdrop, then every shown node by
// sorting order and tree order (overlays, the dimming and panels over the table, above all
// the rest: see CollectDrawList), inside the letterboxed layout rectangle.
class SceneRenderer {
public:
    SceneRenderer(SDL_Renderer* renderer, TextureStore& textures, Fonts& fonts);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // `held` is the control the pointer holds down (drawn pressed), or null.
    void Draw(const engine::App& app, const Viewport& viewport, const ParticleSystems& particles,
              const engine::Node* held);

    std::size_t CachedTexts() const { return texts_.size(); }
    // Seconds spent inside the renderer's drawing calls so far. With the software renderer that
    // is the painting of the pixels; the rest of Draw is walking the scene and choosing what
    // to draw.
    double RendererSeconds() const { return rendererSeconds_; }
    // Drops what is kept of earlier frames' drawing (after the renderer lost its targets).
    void ForgetBackdrop();
    std::size_t CachedTurnedCopies() const { return turned_.size(); }

private:
    struct Text {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    // A rectangle in a node's local units with texture coordinates.
    struct Quad {
        engine::Vec2 min;
        engine::Vec2 max;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    };

    void DrawPicture(const engine::Picture& picture, const engine::Affine& world, float alpha);
    void DrawButton(const engine::Button& button, const engine::Affine& world, float alpha, bool held);
    void DrawLabel(const engine::Node& node, const std::string& text, float fontSize, bool bold,
                   engine::TextAlign align, engine::Color colour, const engine::Affine& world, float alpha,
                   engine::Vec2 padding = {});
    void DrawSlider(const engine::Slider& slider, const engine::Affine& world, float alpha);
    void DrawTextInput(const engine::TextInput& input, const engine::Affine& world, float alpha, double now);
    void DrawParticles(const engine::ParticleEffect& effect, const ParticleSystems& particles, float alpha);
    void DrawRadial(const TextureLevel& level, const engine::Affine& world, const Quad& quad, float fill,
                    SDL_Color colour);
    // Draws `level` over `quad`, turned and flipped as the transform says.
    void DrawQuad(const TextureLevel& level, const engine::Affine& world, const Quad& quad, SDL_Color colour);
    // What a turned or mirrored quad looks like on screen: the picture's part, its size in
    // pixels, the angle in hundredths of a degree and the mirroring.
    struct TurnKey {
        SDL_Texture* texture = nullptr;
        int x = 0, y = 0, w = 0, h = 0;
        int width = 0, height = 0;
        int centidegrees = 0;
        bool mirrored = false;
        bool operator==(const TurnKey&) const = default;
    };
    struct TurnKeyHash {
        std::size_t operator()(const TurnKey& k) const;
    };
    struct Turned {
        SDL_Texture* texture = nullptr;  // null until the same quad has been drawn twice
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    // The software renderer turns a picture pixel by pixel on every copy. A quad drawn turned
    // the same way frame after frame (the cards fanned at a seat) is turned once into a copy
    // of its own, then drawn upright. Null when there is none (yet).
    const Turned* TurnedCopy(const TextureLevel& level, const SDL_Rect& src, float w, float h, double angle,
                             bool mirrored);
    void PruneTurned();
    // Draws `level` unscaled and untinted with its top-left corner at pixel (x, y), its opaque
    // core without blending.
    void DrawAroundOpaqueCore(const TextureLevel& level, int x, int y);
    // The backdrop stretched over `rect`, from a copy kept at that size.
    void DrawBackdrop(const TextureLevel& level, const SDL_Rect& rect);
    const std::vector<TextureLevel>& Picture(const std::string& id, engine::Vec2 size);
    Text* TextTexture(const std::string& text, int pixelSize, bool bold, int wrapWidth);
    engine::Vec2 PixelsPerUnit(const engine::Affine& world) const;
    void PruneTexts();

    SDL_Renderer* renderer_;
    TextureStore* textures_;
    Fonts* fonts_;
    Viewport viewport_;
    std::unordered_map<std::string, Text> texts_;
    std::uint64_t frame_ = 0;
    double rendererSeconds_ = 0;
    bool software_ = false;
    std::unordered_map<TurnKey, Turned, TurnKeyHash> turned_;
    // The backdrop at the layout rectangle's size in pixels, painted once from its picture: a
    // plain copy each frame instead of a stretch of the whole screen.
    SDL_Texture* backdropCopy_ = nullptr;
    SDL_Texture* backdropSource_ = nullptr;
    SDL_Rect backdropRect_{};
};

// Rounds a wanted text size up to one of a few steps, so that growing and shrinking labels
// reuse a handful of rendered sizes.
int TextSizeStep(float pixelSize);

}  // namespace render
