/*
 * Draws an app's scene through SDL, one frame per call of Draw: the backdrop first, then the nodes
 * in the order of the collected draw list, then the pruning of the caches. The node methods pick a
 * texture level for the size on screen and describe a rectangle in the node's own units; DrawQuad
 * and DrawRadial turn it into pixels through viewport_. The frame_ counter stamps cached texts and
 * turned copies, and its age decides what is freed. Time spent in the main SDL drawing calls is
 * added to rendererSeconds_.
 */
#include "render/SceneRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "render/DrawList.h"

namespace render {
namespace {

constexpr float PI = 3.14159265358979f;
// Rendered texts unused for this many frames are freed once the cache is large.
constexpr std::uint64_t TEXT_KEEP_FRAMES = 300;
// Up to this many texts are kept however long they go unused.
constexpr std::size_t TEXT_SOFT_LIMIT = 300;
// Quads turned by less than this are drawn upright: a thousandth of a degree moves the far
// corner of a screen-sized quad by less than a tenth of a pixel.
constexpr double UPRIGHT_DEGREES = 1e-3;
// Turned copies not drawn for this many frames are freed (looked at every 60 frames); no more
// than this many are kept. A copy is keyed by its source texture's address, so it must go
// before its source can: a copy is drawn whenever its source is, and sources unused for less
// than TEXT_KEEP_FRAMES (the texture store's per-size pictures: longer still) are kept.
constexpr std::uint64_t TURNED_KEEP_FRAMES = 120;
// A copy unused for exactly 120 frames at one sweep waits for the next, 60 frames later, so it can
// last 180 frames, which must stay below the 300 its source is kept for.
static_assert(TURNED_KEEP_FRAMES + 60 < TEXT_KEEP_FRAMES);
// Quads that are only noted count towards this too; once it is reached, new ones are drawn without
// a copy.
constexpr std::size_t TURNED_LIMIT = 256;
// How far, as a share of its size, a quad may be from its picture's own size to be drawn at it.
constexpr float NATIVE_SIZE_SLACK = 0.01f;

// Clamping first keeps products above 1 from wrapping round in the byte; 0.5 becomes 128.
Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Brightness changes only the colour, never the opacity.
SDL_Color ColourOf(const engine::Color& c, float alpha, float brightness = 1) {
    return {Byte(c.r * brightness), Byte(c.g * brightness), Byte(c.b * brightness), Byte(alpha)};
}

// Maps layout units (y up) to pixels (y down), hence the negative scale. With scale 0.5 and centre
// (270, 480), the layout point (100, 200) lands on pixel (320, 380).
engine::Affine PixelTransform(const Viewport& v) { return {v.scale, 0, 0, -v.scale, v.centerX, v.centerY}; }

// The node's origin is its pivot: a 200 by 100 node with pivot (0.5, 0.5) spans (-100, -50) to
// (100, 50), and with pivot (0, 0) it spans (0, 0) to (200, 100).
void LocalRect(const engine::Node& node, engine::Vec2& min, engine::Vec2& max) {
    min = {-node.pivot.x * node.size.x, -node.pivot.y * node.size.y};
    max = {(1 - node.pivot.x) * node.size.x, (1 - node.pivot.y) * node.size.y};
}

// The turn clock goes from green through yellow to red as the turn's time runs out.
engine::Color ClockColour(float elapsed) {
    const engine::Color green{0.20f, 0.85f, 0.35f, 1}, yellow{1.0f, 0.80f, 0.15f, 1}, red{0.95f, 0.22f, 0.18f, 1};
    // The two halves meet at yellow: 0.25 lies midway between green and yellow, 0.75 midway
    // between yellow and red.
    return elapsed < 0.5f ? engine::Lerp(green, yellow, elapsed / 0.5f) : engine::Lerp(yellow, red, (elapsed - 0.5f) / 0.5f);
}

// Adds the time until it goes out of scope to a sum.
class RendererTime {
public:
    explicit RendererTime(double& sum) : sum_(sum) {}
    ~RendererTime() { sum_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count(); }
    RendererTime(const RendererTime&) = delete;
    RendererTime& operator=(const RendererTime&) = delete;

private:
    // Held by reference, so the sum must outlive this object.
    double& sum_;
    std::chrono::steady_clock::time_point begin_ = std::chrono::steady_clock::now();
};

}  // namespace

// Limits the sizes text is rendered at, so that text which grows or shrinks smoothly does not fill
// the cache with a texture per frame. Up to 14 pixels the steps are whole pixels; above that each
// is 12 percent larger than the one before. For 20 pixels the logarithm gives 3.15, rounded up to
// step 4, which is 14 * 1.12^4, or 22 pixels.
int TextSizeStep(float pixelSize) {
    if (pixelSize <= 14) return std::max(1, static_cast<int>(std::ceil(pixelSize)));
    // The small subtraction keeps a size that lies right on a step from being pushed to the next
    // one by rounding error.
    const float steps = std::ceil(std::log(pixelSize / 14.0f) / std::log(1.12f) - 1e-4f);
    return static_cast<int>(std::lround(14.0f * std::pow(1.12f, steps)));
}

// The texture store and fonts are borrowed and must outlive this object. SDL frees a renderer's
// textures along with it, so this object must also be destroyed before the renderer, or its
// destructor would free them a second time.
SceneRenderer::SceneRenderer(SDL_Renderer* renderer, TextureStore& textures, Fonts& fonts)
    : renderer_(renderer), textures_(&textures), fonts_(&fonts) {
    SDL_RendererInfo info;
    if (renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0) {
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
}

SceneRenderer::~SceneRenderer() {
    ForgetBackdrop();
    for (auto& [key, copy] : turned_) {
        if (copy.texture != nullptr) SDL_DestroyTexture(copy.texture);
    }
    for (auto& [key, text] : texts_) {
        if (text.texture != nullptr) SDL_DestroyTexture(text.texture);
    }
}

// Pixels covered by one unit of a node, for x and y apart, since a node may be stretched unevenly.
engine::Vec2 SceneRenderer::PixelsPerUnit(const engine::Affine& world) const {
    return WorldScaleOf(world) * viewport_.scale;
}

// The list belongs to the texture store; callers take an empty one to mean there is nothing to
// draw.
const std::vector<TextureLevel>& SceneRenderer::Picture(const std::string& id, engine::Vec2 size) {
    return textures_->Get(id, size);
}

void SceneRenderer::Draw(const engine::App& constApp, const Viewport& viewport, const ParticleSystems& particles,
                         const engine::Node* held) {
    // Drawing reads the scene only; App::Root has no const form.
    auto& app = const_cast<engine::App&>(constApp);
    viewport_ = viewport;
    // Advanced before anything is drawn, so that what this frame uses carries its number and
    // survives the pruning at the end.
    ++frame_;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 4, 6, 8, 255);
    const SDL_Rect clip{static_cast<int>(std::floor(viewport.Left())), static_cast<int>(std::floor(viewport.Top())),
                        static_cast<int>(std::ceil(viewport.Width())), static_cast<int>(std::ceil(viewport.Height()))};
    // The kept backdrop overwrites every pixel it covers; the bars beside it, if any, are cleared.
    const bool backdropCoversAll =
        backdropCopy_ != nullptr && backdropRect_.x == clip.x && backdropRect_.y == clip.y &&
        backdropRect_.w == clip.w && backdropRect_.h == clip.h && clip.x <= 0 && clip.y <= 0 &&
        clip.x + clip.w >= viewport.pixelWidth && clip.y + clip.h >= viewport.pixelHeight;
    if (!backdropCoversAll) {
        const RendererTime timed(rendererSeconds_);
        SDL_RenderClear(renderer_);
    }
    const auto& backdrop = Picture("table/backdrop", viewport.layoutSize);
    // The backdrop goes before the nodes not only to lie beneath them: rebuilding its copy also
    // empties turned_, which must not happen while a turned copy is being drawn.
    if (!backdrop.empty()) DrawBackdrop(TextureStore::Pick(backdrop, viewport.Width(), viewport.Height()), clip);
    SDL_RenderSetClipRect(renderer_, &clip);

    const double now = app.Time();
    for (const DrawItem& item : CollectDrawList(app.Root())) {
        const engine::Node& node = *item.node;
        const float alpha = node.WorldAlpha();
        // An opacity of 0.004 is about one step in 255, too faint to see, so the node's work is
        // skipped.
        if (alpha <= 0.004f) continue;
        const engine::Affine world = node.WorldTransform();
        switch (node.Kind()) {
            case engine::NodeKind::PICTURE: DrawPicture(static_cast<const engine::Picture&>(node), world, alpha); break;
            case engine::NodeKind::BUTTON:
                // The held button is recognised by address alone, so a null held matches no node.
                DrawButton(static_cast<const engine::Button&>(node), world, alpha, &node == held);
                break;
            case engine::NodeKind::LABEL: {
                const auto& label = static_cast<const engine::Label&>(node);
                DrawLabel(node, label.text, label.fontSize, label.bold, label.align, label.color, world, alpha);
                break;
            }
            case engine::NodeKind::SLIDER: DrawSlider(static_cast<const engine::Slider&>(node), world, alpha); break;
            case engine::NodeKind::TEXT_INPUT:
                DrawTextInput(static_cast<const engine::TextInput&>(node), world, alpha, now);
                break;
            case engine::NodeKind::PARTICLE_EFFECT:
                // No world transform is passed, because particles already have positions in world
                // units.
                DrawParticles(static_cast<const engine::ParticleEffect&>(node), particles, alpha);
                break;
            case engine::NodeKind::EMPTY:
            case engine::NodeKind::SOUND_SOURCE: break;
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Pruning waits until the drawing is over, since the draw methods use pointers to cached
    // entries. Both caches go by frame_, so it must not advance in between.
    PruneTexts();
    PruneTurned();
    textures_->EndFrame();
}

// Also drops the turned copies: they were made for particular pixel sizes, and a backdrop of a new
// size usually means a new scale, at which they would no longer be found.
void SceneRenderer::ForgetBackdrop() {
    if (backdropCopy_ != nullptr) SDL_DestroyTexture(backdropCopy_);
    backdropCopy_ = nullptr;
    backdropSource_ = nullptr;
    for (auto& [key, copy] : turned_) {
        if (copy.texture != nullptr) SDL_DestroyTexture(copy.texture);
    }
    turned_.clear();
}

// Each field of the key built in TurnedCopy is mixed in by a multiply and an exclusive or, so keys
// that differ only in angle or size spread over different buckets.
std::size_t SceneRenderer::TurnKeyHash::operator()(const TurnKey& k) const {
    std::size_t h = std::hash<const void*>{}(k.texture);
    for (int v : {k.x, k.y, k.w, k.h, k.width, k.height, k.centidegrees, k.mirrored ? 1 : 0}) {
        h = h * 1000003u ^ std::hash<int>{}(v);
    }
    return h;
}

// Finds or makes a picture already scaled and turned, so that a resting card costs a software
// renderer a plain copy each frame. Null means the caller must draw the quad with the turning copy
// itself: the quad is new, the cache is full, the size rounds to nothing or the texture could not
// be made. The result points into turned_ and is good only until the entry is pruned or forgotten.
const SceneRenderer::Turned* SceneRenderer::TurnedCopy(const TextureLevel& level, const SDL_Rect& src, float w,
                                                       float h, double angle, bool mirrored) {
    // Size is rounded to whole pixels and angle to hundredths of a degree, so tiny differences
    // share a copy: 12.344 and 12.341 degrees both give 1234.
    const TurnKey key{level.texture,
                      src.x,
                      src.y,
                      src.w,
                      src.h,
                      static_cast<int>(std::lround(w)),
                      static_cast<int>(std::lround(h)),
                      static_cast<int>(std::lround(angle * 100)),
                      mirrored};
    if (key.width < 1 || key.height < 1) return nullptr;
    auto it = turned_.find(key);
    if (it == turned_.end()) {
        // A quad seen once may be in flight, turning a little more each frame: it is only
        // noted. The copy is made when the same quad comes again in the next frame.
        if (turned_.size() < TURNED_LIMIT) turned_.emplace(key, Turned{nullptr, 0, 0, frame_});
        return nullptr;
    }
    Turned& copy = it->second;
    // Stamped even while there is no texture yet, so an entry whose texture cannot be made stays
    // noted and is tried again when next drawn.
    copy.lastUsed = frame_;
    if (copy.texture != nullptr) return &copy;
    const double radians = static_cast<double>(key.centidegrees) / 100.0 * PI / 180.0;
    // The upright box around a turned rectangle; absolute values make it hold in every quadrant. A
    // 100 by 50 quad at 30 degrees needs 86.6 + 25 across and 50 + 43.3 down, so with rounding and
    // margin the copy is 114 by 96.
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    // A pixel of margin on each side keeps the filtered edge inside the copy.
    const int width = static_cast<int>(std::ceil(key.width * c + key.height * s)) + 2;
    const int height = static_cast<int>(std::ceil(key.width * s + key.height * c)) + 2;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (texture == nullptr) return nullptr;
    // Draw may itself be drawing into a target, so the one in use is remembered and put back.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, texture) != 0) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    SDL_Color ink{};
    // SDL_RenderClear fills with the current draw colour, so that is saved, set to fully
    // transparent for the clear and restored afterwards.
    SDL_GetRenderDrawColor(renderer_, &ink.r, &ink.g, &ink.b, &ink.a);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The picture's own pixels, alpha included, go into the copy; tint and fading are applied
    // when the copy is drawn.
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(level.texture, &blend);
    // Blending onto the transparent copy would multiply the colours by their alpha here and again
    // when the copy is drawn, which darkens soft edges. The picture's own mode is put back below.
    SDL_SetTextureBlendMode(level.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(level.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(level.texture, 255);
    const SDL_Rect inside{(width - key.width) / 2, (height - key.height) / 2, key.width, key.height};
    // The angle comes from the key, not from the caller's exact value, so the copy suits every
    // quad that rounds to the same key.
    SDL_RenderCopyEx(renderer_, level.texture, &src, &inside, static_cast<double>(key.centidegrees) / 100.0, nullptr,
                     mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    SDL_SetTextureBlendMode(level.texture, blend);
    SDL_SetRenderTarget(renderer_, previous);
    SDL_SetRenderDrawColor(renderer_, ink.r, ink.g, ink.b, ink.a);
    // The copy's corners are transparent, so it has to be blended over what lies under it.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    copy = {texture, width, height, frame_};
    return &copy;
}

void SceneRenderer::PruneTurned() {
    // A quad noted but not drawn again in the next frame was moving or turning: forgotten at
    // once, so that a deal's flying cards do not fill the cache.
    const bool everything = frame_ % 60 == 0;
    for (auto it = turned_.begin(); it != turned_.end();) {
        // Stamps are taken from frame_, which only grows, so this unsigned difference cannot wrap;
        // zero means drawn in this frame.
        const std::uint64_t unused = frame_ - it->second.lastUsed;
        // An entry noted in frame 10 passes that frame's pruning with 0 unused frames. Drawn again
        // in frame 11 it is stamped anew and gets its texture; otherwise it has 1 unused frame at
        // the end of frame 11 and goes.
        if ((it->second.texture == nullptr && unused >= 1) || (everything && unused > TURNED_KEEP_FRAMES)) {
            if (it->second.texture != nullptr) SDL_DestroyTexture(it->second.texture);
            it = turned_.erase(it);
        } else {
            ++it;
        }
    }
}

// Stretches the backdrop once into a texture of exactly the size shown, then copies that pixel for
// pixel in later frames, which spares the cost of scaling a full-screen picture each time.
void SceneRenderer::DrawBackdrop(const TextureLevel& level, const SDL_Rect& rect) {
    if (level.texture == nullptr || rect.w <= 0 || rect.h <= 0) return;
    // A change of position alone keeps the copy, since its pixels stay the same.
    if (backdropCopy_ == nullptr || backdropSource_ != level.texture || backdropRect_.w != rect.w ||
        backdropRect_.h != rect.h) {
        ForgetBackdrop();
        backdropCopy_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, rect.w, rect.h);
        SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
        if (backdropCopy_ != nullptr && SDL_SetRenderTarget(renderer_, backdropCopy_) == 0) {
            SDL_RenderClear(renderer_);
            SDL_SetTextureColorMod(level.texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(level.texture, 255);
            SDL_RenderCopy(renderer_, level.texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, previous);
            // The copy replaces what is under it instead of blending, which is what lets Draw skip
            // the clear when it covers the whole output.
            SDL_SetTextureBlendMode(backdropCopy_, SDL_BLENDMODE_NONE);
            backdropSource_ = level.texture;
            backdropRect_ = rect;
        } else {
            // No render targets here: the backdrop is stretched every frame instead.
            ForgetBackdrop();
        }
    }
    const RendererTime timed(rendererSeconds_);
    SDL_RenderCopy(renderer_, backdropCopy_ != nullptr ? backdropCopy_ : level.texture, nullptr, &rect);
}

// The one way pictures, text and controls reach the screen, apart from radial fills. It works out
// the quad's size, centre and angle in pixels, drops it when tiny or outside the layout rectangle,
// and then takes the cheapest route: a plain copy when upright, a kept turned copy in software, or
// SDL's turning copy for the rest.
void SceneRenderer::DrawQuad(const TextureLevel& level, const engine::Affine& world, const Quad& quad,
                             SDL_Color colour) {
    if (level.texture == nullptr) return;
    const engine::Affine p = PixelTransform(viewport_) * world;
    // The lengths of the transformed x and y axes are the pixels per local unit along each side,
    // whatever the turn.
    const float stretchX = std::hypot(p.a, p.b), stretchY = std::hypot(p.c, p.d);
    const float w = stretchX * (quad.max.x - quad.min.x), h = stretchY * (quad.max.y - quad.min.y);
    if (w < 0.25f || h < 0.25f) return;
    // The centre stays put under rotation, and SDL turns a picture about the centre of its target
    // rectangle, so the quad is placed by it.
    const engine::Vec2 centre = p.Apply((quad.min + quad.max) * 0.5f);
    // Pixel space has y down, so a node turned counter-clockwise by 30 degrees gives -30, which
    // matches SDL, where positive angles are clockwise.
    const double angle = std::atan2(p.b, p.a) * 180.0 / PI;
    // The pixel space runs y down, so an unmirrored node has a negative determinant here.
    const bool mirrored = p.a * p.d - p.b * p.c > 0;
    // A quad wholly outside the layout rectangle (a panel put away beside it) is not drawn: the
    // renderer's rounding would otherwise let its edge bleed into the rectangle's first or last
    // column of pixels, and the copy would cost time for nothing.
    {
        const float turn = static_cast<float>(angle * PI / 180.0);
        const float c = std::fabs(std::cos(turn)), s = std::fabs(std::sin(turn));
        // Half the size of the upright box around the turned quad: one of 100 by 20 turned by 90
        // degrees reaches 10 to each side and 50 up and down.
        const float halfW = (c * w + s * h) / 2, halfH = (s * w + c * h) / 2;
        const float left = viewport_.Left(), top = viewport_.Top();
        // A quad that only touches the border counts as outside, hence the comparisons with
        // equality.
        if (centre.x + halfW <= left || centre.x - halfW >= left + viewport_.Width() || centre.y + halfH <= top ||
            centre.y - halfH >= top + viewport_.Height()) {
            return;
        }
    }
    const SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
    // The u and v shares become whole texels. At least one is kept, so a very thin slice, such as
    // a slider's fill near its minimum, still has something to show: 0.001 of 200 texels would
    // round to 0.
    const SDL_Rect src{static_cast<int>(std::lround(quad.u0 * static_cast<float>(level.width))),
                       static_cast<int>(std::lround(quad.v0 * static_cast<float>(level.height))),
                       std::max(1, static_cast<int>(std::lround((quad.u1 - quad.u0) * static_cast<float>(level.width)))),
                       std::max(1, static_cast<int>(std::lround((quad.v1 - quad.v0) * static_cast<float>(level.height))))};
    // The tint belongs to the texture, not to the draw call, and textures are shared between
    // nodes, so it is set again for each quad.
    SDL_SetTextureColorMod(level.texture, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(level.texture, colour.a);
    if (!mirrored && std::fabs(angle) < UPRIGHT_DEGREES) {
        // Most quads are upright, and the plain copy costs a software renderer far less than
        // the turning one, which builds a turned surface even for no turn at all. A quad within
        // a pixel or so of its picture's size is drawn at that size on whole pixels: a straight
        // copy instead of a filtered stretch, and a sharper picture besides.
        const auto close = [](float drawn, int own) {
            const float size = static_cast<float>(own);
            return std::fabs(drawn - size) <= std::max(1.0f, NATIVE_SIZE_SLACK * size);
        };
        SDL_FRect upright = dst;
        // Both sides must be close. A side of 50 texels accepts 49 to 51 pixels; one of 400
        // accepts 396 to 404, where the share outweighs the single pixel.
        if (close(w, src.w) && close(h, src.h)) {
            upright = {std::round(centre.x - static_cast<float>(src.w) / 2),
                       std::round(centre.y - static_cast<float>(src.h) / 2), static_cast<float>(src.w),
                       static_cast<float>(src.h)};
            const bool whole = src.x == 0 && src.y == 0 && src.w == level.width && src.h == level.height;
            const bool plain = colour.r == 255 && colour.g == 255 && colour.b == 255 && colour.a == 255;
            // Copying the core without blending is right only at full opacity, and the core is
            // given in texels of the whole picture, so cropped, tinted or faded quads take the
            // plain copy below. The position is already rounded, so the casts to int lose nothing.
            if (software_ && whole && plain && level.opaqueCore.w > 0) {
                DrawAroundOpaqueCore(level, static_cast<int>(upright.x), static_cast<int>(upright.y));
                return;
            }
        }
        const RendererTime timed(rendererSeconds_);
        SDL_RenderCopyF(renderer_, level.texture, &src, &upright);
        return;
    }
    if (software_) {
        // TurnedCopy resets the source's tint only once it is sure to return a copy, so after a
        // null the tint set above still holds for the turning copy below.
        if (const Turned* copy = TurnedCopy(level, src, w, h, angle, mirrored)) {
            SDL_SetTextureColorMod(copy->texture, colour.r, colour.g, colour.b);
            SDL_SetTextureAlphaMod(copy->texture, colour.a);
            // The copy is shown at its own size on whole pixels, so it needs neither stretching
            // nor filtering.
            const SDL_FRect at{std::round(centre.x - static_cast<float>(copy->width) / 2),
                               std::round(centre.y - static_cast<float>(copy->height) / 2),
                               static_cast<float>(copy->width), static_cast<float>(copy->height)};
            const RendererTime timed(rendererSeconds_);
            SDL_RenderCopyF(renderer_, copy->texture, nullptr, &at);
            return;
        }
    }
    // Reached with a hardware renderer for turned or mirrored quads, and in software for those
    // still moving or without a copy.
    const RendererTime timed(rendererSeconds_);
    SDL_RenderCopyExF(renderer_, level.texture, &src, &dst, angle, nullptr,
                      mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

// Needs a texture drawn untinted at its own size with its top left corner at (x, y), as DrawQuad
// makes sure before calling it.
void SceneRenderer::DrawAroundOpaqueCore(const TextureLevel& level, int x, int y) {
    // Blending an opaque pixel gives the pixel itself, so the middle is copied without blending
    // (several times faster in software) and only the edges around it are blended.
    const SDL_Rect core = level.opaqueCore;
    // Full-width strips above and below the core, and strips of the core's height beside it. They
    // do not overlap, so no edge pixel is blended twice. For a 100 by 80 picture with core (10,
    // 10, 80, 60) they are 100 by 10 twice and 10 by 60 twice.
    const SDL_Rect edges[] = {{0, 0, level.width, core.y},
                              {0, core.y + core.h, level.width, level.height - core.y - core.h},
                              {0, core.y, core.x, core.h},
                              {core.x + core.w, core.y, level.width - core.x - core.w, core.h}};
    const RendererTime timed(rendererSeconds_);
    for (const SDL_Rect& part : edges) {
        // Where the core reaches the picture's border, the strip on that side is empty.
        if (part.w <= 0 || part.h <= 0) continue;
        const SDL_Rect at{x + part.x, y + part.y, part.w, part.h};
        SDL_RenderCopy(renderer_, level.texture, &part, &at);
    }
    const SDL_Rect at{x + core.x, y + core.y, core.w, core.h};
    SDL_SetTextureBlendMode(level.texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, level.texture, &core, &at);
    // The texture is shared, so blending is switched back on for its next use.
    SDL_SetTextureBlendMode(level.texture, SDL_BLENDMODE_BLEND);
}

// Shows the part of a picture swept clockwise from the top, as a fan of triangles round its
// centre. The fan goes through the whole world transform, so it turns and stretches with the node.
// A fill of 0.25 shows the top right quarter.
void SceneRenderer::DrawRadial(const TextureLevel& level, const engine::Affine& world, const Quad& quad, float fill,
                               SDL_Color colour) {
    if (level.texture == nullptr || fill <= 0) return;
    const engine::Affine p = PixelTransform(viewport_) * world;
    const engine::Vec2 centre = (quad.min + quad.max) * 0.5f;
    const engine::Vec2 halfSize = (quad.max - quad.min) * 0.5f;
    // A full turn gets 96 triangles and a quarter 24; two is the least, for the smallest fills.
    const int segments = std::max(2, static_cast<int>(std::ceil(fill * 96)));
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(static_cast<std::size_t>(segments) + 2);
    auto vertex = [&](engine::Vec2 local, float u, float v) {
        const engine::Vec2 px = p.Apply(local);
        vertices.push_back({{px.x, px.y}, colour, {u, v}});
    };
    vertex(centre, 0.5f, 0.5f);
    for (int i = 0; i <= segments; ++i) {
        // Clockwise from twelve o'clock, out to the edge of the picture's square.
        const float phi = fill * 2 * PI * static_cast<float>(i) / static_cast<float>(segments);
        const float s = std::sin(phi), c = std::cos(phi);
        // Pushes the point from the unit circle out to the square around it. At 45 degrees sine
        // and cosine are 0.707 and k is 1.414, which gives the corner (1, 1) and the texture point
        // (1, 0), the picture's top right, as v runs downwards.
        const float k = 1.0f / std::max(std::fabs(s), std::fabs(c));
        vertex(centre + engine::Vec2{s * k * halfSize.x, c * k * halfSize.y}, 0.5f + 0.5f * s * k, 0.5f - 0.5f * c * k);
    }
    std::vector<int> indices;
    indices.reserve(static_cast<std::size_t>(segments) * 3);
    // Vertex 0 is the centre and the rim runs from 1 to segments + 1, so neighbouring triangles
    // share a rim vertex.
    for (int i = 1; i <= segments; ++i) {
        indices.push_back(0);
        indices.push_back(i);
        indices.push_back(i + 1);
    }
    // The colour travels in the vertices, so the texture's own tint is made neutral.
    SDL_SetTextureColorMod(level.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(level.texture, 255);
    const RendererTime timed(rendererSeconds_);
    SDL_RenderGeometry(renderer_, level.texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

// A fillAmount of zero or less draws nothing, a part of 1 draws a radial slice, and 1 or more
// draws the full quad. The turn timer's ring is a case of its own.
void SceneRenderer::DrawPicture(const engine::Picture& picture, const engine::Affine& world, float alpha) {
    if (picture.pictureId.empty() || picture.fillAmount <= 0) return;
    const auto& chain = Picture(picture.pictureId, picture.size);
    if (chain.empty()) return;
    Quad quad;
    LocalRect(picture, quad.min, quad.max);
    const engine::Vec2 ppu = PixelsPerUnit(world);
    // The level is chosen for the size in pixels on screen, not the size in layout units.
    const TextureLevel& level = TextureStore::Pick(chain, ppu.x * picture.size.x, ppu.y * picture.size.y);
    if (picture.pictureId == "timer/arc") {
        // The whole ring faintly, then the part of the turn used so far in its warning colour.
        DrawQuad(level, world, quad, ColourOf({0, 0, 0, 1}, alpha * 0.35f));
        engine::Color colour = ClockColour(std::clamp(picture.fillAmount, 0.0f, 1.0f));
        // The picture's own colour still tints the clock's; its alpha is not used here, as the
        // opacity comes from the alpha argument.
        colour = {colour.r * picture.color.r, colour.g * picture.color.g, colour.b * picture.color.b, 1};
        DrawRadial(level, world, quad, std::min(picture.fillAmount, 1.0f), ColourOf(colour, alpha));
        return;
    }
    if (picture.fillAmount < 1) {
        DrawRadial(level, world, quad, picture.fillAmount, ColourOf(picture.color, alpha));
        return;
    }
    DrawQuad(level, world, quad, ColourOf(picture.color, alpha));
}

void SceneRenderer::DrawButton(const engine::Button& button, const engine::Affine& world, float alpha, bool held) {
    if (button.pictureId.empty()) return;
    const auto& chain = Picture(button.pictureId, button.size);
    if (chain.empty()) return;
    Quad quad;
    LocalRect(button, quad.min, quad.max);
    const engine::Vec2 ppu = PixelsPerUnit(world);
    // Being disabled wins over being held, so a button that cannot be clicked does not react to a
    // press.
    const float brightness = !button.interactable ? 0.5f : held ? 0.78f : 1.0f;
    DrawQuad(TextureStore::Pick(chain, ppu.x * button.size.x, ppu.y * button.size.y), world, quad,
             ColourOf(button.color, alpha, brightness));
}

// Returns the cached texture for this text, size, weight and wrap width, rendering it on first
// use. Null means there is nothing to draw or no texture could be made; that result is cached as
// well, so blank text is not rendered again every frame.
SceneRenderer::Text* SceneRenderer::TextTexture(const std::string& text, int pixelSize, bool bold, int wrapWidth) {
    std::string key = text;
    // The separator keeps the text apart from the numbers: without it "A1" at size 2 and "A" at
    // size 12 would both begin with "A12". The weight letter likewise parts the size from the wrap
    // width.
    key += '\x1f';
    key += std::to_string(pixelSize);
    key += bold ? 'b' : 'r';
    key += std::to_string(wrapWidth);
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        const Mask mask = fonts_->Render(text, pixelSize, bold ? FontWeight::BOLD : FontWeight::REGULAR,
                                         std::max(0, wrapWidth));
        Text entry;
        if (mask.width > 0 && mask.height > 0) {
            entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, mask.width,
                                              mask.height);
            if (entry.texture != nullptr) {
                std::vector<std::uint32_t> pixels(mask.alpha.size());
                // The glyphs are white with the mask as alpha, so one texture serves every colour,
                // and the shadow too, through the tint set in DrawQuad.
                for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (std::uint32_t{mask.alpha[i]} << 24) | 0xFFFFFFu;
                SDL_UpdateTexture(entry.texture, nullptr, pixels.data(), mask.width * 4);
                SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
                // Text is rendered at a size step and scaled to the size wanted, so it needs
                // smooth filtering.
                SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
                entry.width = mask.width;
                entry.height = mask.height;
            }
        }
        it = texts_.emplace(std::move(key), entry).first;
    }
    it->second.lastUsed = frame_;
    return it->second.texture != nullptr ? &it->second : nullptr;
}

// Renders the text at a size step, measures it back in layout units, then wraps or shrinks it to
// fit the node's box less the padding, aligns it and draws it as a quad, with a shadow under light
// colours. DrawTextInput uses it as well, with padding of its own.
void SceneRenderer::DrawLabel(const engine::Node& node, const std::string& text, float fontSize, bool bold,
                              engine::TextAlign align, engine::Color colour, const engine::Affine& world, float alpha,
                              engine::Vec2 padding) {
    if (text.empty() || fontSize <= 0) return;
    const engine::Vec2 ppu = PixelsPerUnit(world);
    const float wanted = fontSize * ppu.y;
    // Text under three pixels high could not be read.
    if (wanted < 3 || ppu.x <= 0) return;
    const int step = TextSizeStep(wanted);
    // Converts between the rendered texture and layout units. A font size of 40 at 0.5 pixels per
    // unit wants 20 pixels and gets step 22, so 0.55 texels per unit; a texture 110 texels wide
    // then takes 200 units.
    const float texelsPerUnit = static_cast<float>(step) / fontSize;
    engine::Vec2 boxMin, boxMax;
    LocalRect(node, boxMin, boxMax);
    boxMin = boxMin + padding;
    boxMax = boxMax - padding;
    const float boxW = boxMax.x - boxMin.x, boxH = boxMax.y - boxMin.y;

    // One line when it fits or nearly fits (it is shrunk a little); broken between words when it
    // is much too long and the box has room for two lines.
    const bool breaks = text.find('\n') != std::string::npos;
    Text* rendered = TextTexture(text, step, bold, breaks ? 0 : -1);
    // Wrapping needs a space to break at, a line that would have to shrink below 0.8, and height
    // for about two lines. In a box 200 units wide at 0.55 texels per unit, or 110 texels, a line
    // of up to 137 texels is shrunk and a longer one is wrapped.
    if (rendered != nullptr && !breaks && boxW > 0 && text.find(' ') != std::string::npos &&
        static_cast<float>(rendered->width) * 0.8f > boxW * texelsPerUnit &&
        boxH * texelsPerUnit >= 2.1f * static_cast<float>(step)) {
        rendered = TextTexture(text, step, bold, std::max(1, static_cast<int>(boxW * texelsPerUnit)));
    }
    if (rendered == nullptr) return;
    float w = static_cast<float>(rendered->width) / texelsPerUnit;
    float h = static_cast<float>(rendered->height) / texelsPerUnit;
    float shrink = 1;
    // One factor serves both directions, so letters keep their proportions. The height may exceed
    // the box by a quarter before it counts.
    if (boxW > 0 && w > boxW) shrink = std::min(shrink, boxW / w);
    if (boxH > 0 && h > boxH * 1.25f) shrink = std::min(shrink, boxH * 1.25f / h);
    w *= shrink;
    h *= shrink;
    float x0 = (boxMin.x + boxMax.x - w) / 2;
    if (align == engine::TextAlign::LEFT) x0 = boxMin.x;
    if (align == engine::TextAlign::RIGHT) x0 = boxMax.x - w;
    const float yc = (boxMin.y + boxMax.y) / 2;
    Quad quad{{x0, yc - h / 2}, {x0 + w, yc + h / 2}};
    // Wrapping the text in a TextureLevel lets it take the same path as pictures, turned copies
    // included.
    TextureLevel level{rendered->texture, rendered->width, rendered->height};
    // Light text gets a soft drop shadow so it reads on felt, cards and panels alike.
    const float luma = 0.3f * colour.r + 0.59f * colour.g + 0.11f * colour.b;
    if (luma > 0.55f) {
        // The shadow is offset by a twentieth of the text size but at least 1.2 pixels, turned
        // back into layout units: for 20-pixel text at 0.5 pixels per unit that is 2.4 units.
        const float offset = std::max(1.2f, wanted * 0.05f) / std::max(ppu.y, 1e-3f);
        // Right and down, since y runs up in layout units.
        Quad shadow{{quad.min.x + offset, quad.min.y - offset}, {quad.max.x + offset, quad.max.y - offset}};
        DrawQuad(level, world, shadow, ColourOf({0, 0, 0, 1}, alpha * colour.a * 0.6f));
    }
    DrawQuad(level, world, quad, ColourOf(colour, alpha));
}

// Draws track, fill and handle in that order, each over the last. All three share one colour,
// dimmed when the slider is not interactable.
void SceneRenderer::DrawSlider(const engine::Slider& slider, const engine::Affine& world, float alpha) {
    engine::Vec2 min, max;
    LocalRect(slider, min, max);
    const engine::Vec2 ppu = PixelsPerUnit(world);
    const float t = std::clamp(slider.NormalizedValue(), 0.0f, 1.0f);
    const SDL_Color colour = ColourOf(slider.color, alpha, slider.interactable ? 1.0f : 0.55f);
    const auto& track = Picture("slider/track", slider.size);
    if (!track.empty()) DrawQuad(TextureStore::Pick(track, ppu.x * slider.size.x, ppu.y * slider.size.y), world, {min, max}, colour);
    const auto& fill = Picture("slider/fill", slider.size);
    if (!fill.empty() && t > 0) {
        // The quad and its u range are cut by the same t, so the fill is cropped rather than
        // squeezed: at 0.25 it shows the left quarter of the picture on the left quarter of the
        // track. The level is still picked for the full width.
        Quad part{min, {min.x + (max.x - min.x) * t, max.y}, 0, 0, t, 1};
        DrawQuad(TextureStore::Pick(fill, ppu.x * slider.size.x, ppu.y * slider.size.y), world, part, colour);
    }
    // The handle is never under 40 units across: a slider 20 high gets 40 instead of 32, one 30
    // high gets 48. Being centred on the value, it sticks out by half at either end.
    const float d = std::max(slider.size.y * 1.6f, 40.0f);
    const float x = min.x + (max.x - min.x) * t, y = (min.y + max.y) / 2;
    const auto& handle = Picture("slider/handle", {d, d});
    if (!handle.empty()) {
        DrawQuad(TextureStore::Pick(handle, ppu.x * d, ppu.y * d), world, {{x - d / 2, y - d / 2}, {x + d / 2, y + d / 2}},
                 colour);
    }
}

// Draws the box, then the text or placeholder through DrawLabel, then the blinking caret. The text
// is cut to the box's width beforehand, so DrawLabel has no need to wrap or shrink it for width.
void SceneRenderer::DrawTextInput(const engine::TextInput& input, const engine::Affine& world, float alpha, double now) {
    engine::Vec2 min, max;
    LocalRect(input, min, max);
    const engine::Vec2 ppu = PixelsPerUnit(world);
    const auto& box = Picture("ui/input", input.size);
    if (!box.empty()) {
        DrawQuad(TextureStore::Pick(box, ppu.x * input.size.x, ppu.y * input.size.y), world, {min, max},
                 ColourOf(input.color, alpha));
    }
    const engine::Vec2 padding{18, 6};
    const bool showPlaceholder = input.Text().empty() && !input.focused;
    std::string text = showPlaceholder ? input.placeholder : input.Text();
    // While typing, the end of a long line stays in view.
    const int step = TextSizeStep(input.fontSize * ppu.y);
    const float texelsPerUnit = static_cast<float>(step) / std::max(1.0f, input.fontSize);
    // The width left for text, in texels, because MeasureWidth answers at the step size. The 8
    // units kept free hold the caret, which takes a gap of 3 and a width of 3.
    const float room = (max.x - min.x - 2 * padding.x - 8) * texelsPerUnit;
    while (!text.empty() && room > 0 &&
           static_cast<float>(fonts_->MeasureWidth(text, step, FontWeight::REGULAR)) > room) {
        std::size_t cut = 1;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
        // A whole code point goes at a time, so the string stays valid UTF-8 for the next
        // measurement.
        text.erase(0, cut);
    }
    const engine::Color ink = showPlaceholder ? engine::Color{0.62f, 0.67f, 0.72f, 1} : engine::Color{1, 1, 1, 1};
    DrawLabel(input, text, input.fontSize, false, engine::TextAlign::LEFT, ink, world, alpha, padding);
    // The caret shows for the first 0.55 of each second of the app's time.
    if (input.focused && std::fmod(now, 1.0) < 0.55) {
        // Measures the text after the cut, so the caret stands behind the last character shown;
        // dividing by texelsPerUnit brings it back to layout units.
        const float width = static_cast<float>(fonts_->MeasureWidth(text, step, FontWeight::REGULAR)) / texelsPerUnit;
        const float x = min.x + padding.x + width + 3;
        const float y = (min.y + max.y) / 2, half = input.fontSize * 0.5f;
        const auto& bar = Picture("ui/dim", {4, 4});
        if (!bar.empty()) DrawQuad(bar.front(), world, {{x, y - half}, {x + 3, y + half}}, ColourOf({1, 1, 1, 1}, alpha));
    }
}

// Draws an effect's living particles, each fading by its own Alpha on top of the node's opacity.
void SceneRenderer::DrawParticles(const engine::ParticleEffect& effect, const ParticleSystems& particles, float alpha) {
    const std::vector<Particle>* live = particles.Of(effect);
    if (live == nullptr || effect.pictureId.empty()) return;
    // The tint has alpha 1 because the start colour's alpha is multiplied in for each particle
    // below.
    const engine::Color tint{effect.startColor.r * effect.color.r, effect.startColor.g * effect.color.g,
                             effect.startColor.b * effect.color.b, 1};
    for (const Particle& p : *live) {
        const float a = alpha * effect.startColor.a * p.Alpha();
        if (a <= 0.004f) continue;
        const auto& chain = Picture(effect.pictureId, {p.size, p.size});
        if (chain.empty()) return;
        // The quad is turned about its own centre and then moved to the particle's place. The
        // effect node's transform is left out, so particles already out do not move with it.
        const engine::Affine world = engine::Affine::Translate(p.position) * engine::Affine::Rotate(p.rotation);
        const float half = p.size / 2;
        DrawQuad(TextureStore::Pick(chain, p.size * viewport_.scale, p.size * viewport_.scale), world,
                 {{-half, -half}, {half, half}}, ColourOf(tint, a));
    }
}

// Does nothing until the cache has outgrown its soft limit, and then only on every 60th frame, so
// a text goes after 301 to 360 unused frames. One in use is stamped each frame and stays, even
// when the cache is over the limit.
void SceneRenderer::PruneTexts() {
    if (texts_.size() <= TEXT_SOFT_LIMIT || frame_ % 60 != 0) return;
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > TEXT_KEEP_FRAMES) {
            if (it->second.texture != nullptr) SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace render
