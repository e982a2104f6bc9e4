#include "render/TextureStore.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/Log.h"

namespace render {
namespace {

constexpr int MIN_LEVEL_SIZE = 8;
constexpr int MAX_LEVELS = 5;
// Per-size pictures unused this many frames are dropped once there are many of them.
constexpr std::uint64_t PER_SIZE_KEEP_FRAMES = 600;
constexpr std::size_t PER_SIZE_SOFT_LIMIT = 160;
constexpr std::size_t LARGE_PICTURE_PIXELS = 512 * 512;
constexpr double SLOW_PAINT_MS = 20;
// Pictures from this size up, with an opaque middle of at least this share, are drawn by the
// software renderer as a plain copy of the middle and blended edges.
constexpr std::size_t OPAQUE_CORE_MIN_PIXELS = 160 * 160;
constexpr double OPAQUE_CORE_MIN_SHARE = 0.35;

// Sizes are rounded so that a node whose size animates does not make a picture per frame.
int RoundSize(float units) {
    const float step = units < 64 ? 2.0f : units < 512 ? 8.0f : 16.0f;
    return std::max(2, static_cast<int>(std::lround(std::fabs(units) / step) * step));
}

}  // namespace

SDL_Rect OpaqueCore(const std::vector<std::uint32_t>& argb, int width, int height) {
    const std::size_t count = width > 0 && height > 0
                                  ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                                  : 0;
    if (count < OPAQUE_CORE_MIN_PIXELS || argb.size() < count) {
        return {0, 0, 0, 0};
    }
    auto opaque = [&](int x, int y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        return (argb[row + static_cast<std::size_t>(x)] >> 24) == 0xFF;
    };
    // Each row's opaque run through the centre column: [left, right).
    const int cx = width / 2, cy = height / 2;
    std::vector<int> left(static_cast<std::size_t>(height), cx), right(static_cast<std::size_t>(height), cx);
    for (int y = 0; y < height; ++y) {
        if (!opaque(cx, y)) continue;
        int l = cx, r = cx + 1;
        while (l > 0 && opaque(l - 1, y)) --l;
        while (r < width && opaque(r, y)) ++r;
        left[static_cast<std::size_t>(y)] = l;
        right[static_cast<std::size_t>(y)] = r;
    }
    // Bands of rows growing evenly about the centre row, each as wide as its narrowest run.
    SDL_Rect best{0, 0, 0, 0};
    int maxLeft = 0, minRight = width;
    for (int k = 0; cy - k >= 0 && cy + k < height; ++k) {
        const auto top = static_cast<std::size_t>(cy - k), bottom = static_cast<std::size_t>(cy + k);
        maxLeft = std::max({maxLeft, left[top], left[bottom]});
        minRight = std::min({minRight, right[top], right[bottom]});
        if (minRight <= maxLeft) break;
        const int w = minRight - maxLeft, h = 2 * k + 1;
        if (w * h > best.w * best.h) best = {maxLeft, cy - k, w, h};
    }
    // A small core saves less than the extra copies cost.
    if (static_cast<double>(best.w) * best.h < OPAQUE_CORE_MIN_SHARE * width * height) return {0, 0, 0, 0};
    return best;
}

TextureStore::~TextureStore() {
    for (auto& [key, entry] : entries_) {
        for (auto& level : entry.chain) SDL_DestroyTexture(level.texture);
    }
}

std::vector<TextureLevel> TextureStore::Upload(const Canvas& first) {
    std::vector<TextureLevel> chain;
    Canvas canvas = first;
    for (int level = 0; level < MAX_LEVELS; ++level) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, canvas.Width(), canvas.Height());
        if (texture == nullptr) break;
        const auto pixels = canvas.ToArgb();
        SDL_UpdateTexture(texture, nullptr, pixels.data(), canvas.Width() * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        const SDL_Rect core = OpaqueCore(pixels, canvas.Width(), canvas.Height());
        chain.push_back({texture, canvas.Width(), canvas.Height(), core});
        if (canvas.Width() / 2 < MIN_LEVEL_SIZE || canvas.Height() / 2 < MIN_LEVEL_SIZE) break;
        canvas = canvas.Halved();
    }
    return chain;
}

const std::vector<TextureLevel>& TextureStore::Get(const std::string& id, engine::Vec2 nodeSize) {
    const bool perSize = ArtBook::PaintedPerSize(id);
    const int w = RoundSize(nodeSize.x), h = RoundSize(nodeSize.y);
    const std::string key = perSize ? id + "@" + std::to_string(w) + "x" + std::to_string(h) : id;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        const auto begin = std::chrono::steady_clock::now();
        std::optional<Canvas> painted = art_->Paint(id, {static_cast<float>(w), static_cast<float>(h)});
        Entry entry;
        entry.perSize = perSize || !painted;
        if (!painted) {
            if (unknown_.insert(id).second) engine::Log::Warning("render", "no picture for \"" + id + "\"; drawing a placeholder");
            const float aspect = nodeSize.y != 0 && nodeSize.x != 0 ? std::fabs(nodeSize.y / nodeSize.x) : 1.0f;
            painted = ArtBook::Placeholder(128, std::clamp(static_cast<int>(128 * aspect), 16, 512));
        }
        entry.chain = Upload(*painted);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (ms > SLOW_PAINT_MS) engine::Log::Debug("render", "painting " + key + " took " + std::to_string(static_cast<int>(ms)) + " ms");
        // A large picture is painted in floats at four times the texture's size; hand that
        // memory back rather than keep it for the next one.
        const bool large = static_cast<std::size_t>(painted->Width()) * static_cast<std::size_t>(painted->Height()) >
                           LARGE_PICTURE_PIXELS;
        painted.reset();
        if (large) malloc_trim(0);
        it = entries_.emplace(key, std::move(entry)).first;
    }
    it->second.lastUsed = frame_;
    return it->second.chain;
}

const TextureLevel& TextureStore::Pick(const std::vector<TextureLevel>& chain, float pixelWidth, float pixelHeight) {
    // The smallest copy still at least as large as the picture on screen.
    std::size_t best = 0;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (static_cast<float>(chain[i].width) >= pixelWidth * 0.95f &&
            static_cast<float>(chain[i].height) >= pixelHeight * 0.95f) {
            best = i;
        }
    }
    return chain[best];
}

bool TextureStore::Prewarm(double budgetSeconds) {
    static const std::vector<std::string> ids = ArtBook::KnownIds();
    const auto begin = std::chrono::steady_clock::now();
    while (prewarmed_ < ids.size()) {
        const std::string& id = ids[prewarmed_++];
        if (ArtBook::PaintedPerSize(id) || entries_.count(id) > 0) continue;
        Get(id, {100, 100});
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() >= budgetSeconds) break;
    }
    return prewarmed_ >= ids.size();
}

void TextureStore::EndFrame() {
    ++frame_;
    std::size_t perSize = 0;
    for (const auto& [key, entry] : entries_) perSize += entry.perSize ? 1 : 0;
    if (perSize <= PER_SIZE_SOFT_LIMIT) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.perSize && frame_ - it->second.lastUsed > PER_SIZE_KEEP_FRAMES) {
            for (auto& level : it->second.chain) SDL_DestroyTexture(level.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t TextureStore::Bytes() const {
    std::size_t bytes = 0;
    for (const auto& [key, entry] : entries_) {
        for (const auto& level : entry.chain) bytes += static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height) * 4;
    }
    return bytes;
}

}  // namespace render
