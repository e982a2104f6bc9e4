#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Geometry.h"
#include "render/ArtBook.h"

namespace render {

struct TextureLevel {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    // A rectangle about the centre whose pixels are all opaque, in the texture's pixels; empty
    // for small pictures and pictures without a large opaque middle.
    SDL_Rect opaqueCore{0, 0, 0, 0};
};

// The largest rectangle about the centre of a `width` x `height` ARGB picture whose pixels are
// all opaque, if it covers a good part of a large picture; otherwise empty.
SDL_Rect OpaqueCore(const std::vector<std::uint32_t>& argb, int width, int height);

// The generated pictures as textures, keyed by picture id (and by size for pictures painted per
// size). Each picture keeps a chain of halved copies, so a card drawn small on a small window
// is filtered from a copy near its size instead of shimmering down from the large one.
class TextureStore {
public:
    TextureStore(SDL_Renderer* renderer, ArtBook& art) : renderer_(renderer), art_(&art) {}
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;

    // The chain for `id` at a node of `nodeSize`; an unknown id gets the placeholder. Empty only
    // when the texture could not be made at all.
    const std::vector<TextureLevel>& Get(const std::string& id, engine::Vec2 nodeSize);
    // The copy to draw at `pixelWidth` x `pixelHeight` on screen.
    static const TextureLevel& Pick(const std::vector<TextureLevel>& chain, float pixelWidth, float pixelHeight);
    // Paints pictures that do not depend on a node's size, so play never waits for one: as many
    // as fit in `budgetSeconds` (at least one). True once all are painted.
    bool Prewarm(double budgetSeconds);
    // Called once per frame: forgets per-size pictures no node has used for a while.
    void EndFrame();

    std::size_t Count() const { return entries_.size(); }
    std::size_t Bytes() const;
    // Whether `id` has drawn as the placeholder (it has no painter).
    bool IsPlaceholder(const std::string& id) const { return unknown_.count(id) > 0; }

private:
    struct Entry {
        std::vector<TextureLevel> chain;
        std::uint64_t lastUsed = 0;
        bool perSize = false;
    };
    std::vector<TextureLevel> Upload(const Canvas& canvas);

    SDL_Renderer* renderer_;
    ArtBook* art_;
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_set<std::string> unknown_;
    std::uint64_t frame_ = 0;
    std::size_t prewarmed_ = 0;
};

}  // namespace render
