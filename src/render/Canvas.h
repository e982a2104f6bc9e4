#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace render {

// A colour with straight (not premultiplied) alpha, components 0 to 1.
struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

// 0xRRGGBB to a colour.
Rgba Hex(std::uint32_t rgb, float alpha = 1);
Rgba Mix(const Rgba& a, const Rgba& b, float t);
Rgba Shade(const Rgba& c, float factor);

// An 8-bit coverage image, as text comes from the font rasteriser.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;

    // The rectangle that holds every covered pixel (x0, y0 inclusive, x1, y1 exclusive).
    void InkBounds(int& x0, int& y0, int& x1, int& y1) const;
};

// A picture being painted by the art generator: premultiplied float RGBA, y down, with
// anti-aliased shapes. Shapes are signed distance functions in pixels (negative inside), so
// every edge gets one pixel of smooth coverage at any size.
class Canvas {
public:
    using Distance = std::function<float(float x, float y)>;
    using Paint = std::function<Rgba(float x, float y)>;

    Canvas(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Paints `paint` wherever `distance` is inside, over the bounding box given.
    void Fill(float x0, float y0, float x1, float y1, const Distance& distance, const Paint& paint);
    void Fill(float x0, float y0, float x1, float y1, const Distance& distance, Rgba colour);

    void FillRect(float x0, float y0, float x1, float y1, Rgba colour);
    void FillRect(float x0, float y0, float x1, float y1, const Paint& paint);
    void FillRoundRect(float x0, float y0, float x1, float y1, float radius, Rgba colour);
    void FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Paint& paint);
    // A ring along a rounded rectangle's edge, `width` pixels wide inside it.
    void StrokeRoundRect(float x0, float y0, float x1, float y1, float radius, float width, Rgba colour);
    void FillCircle(float cx, float cy, float r, Rgba colour);
    void FillCircle(float cx, float cy, float r, const Paint& paint);
    void StrokeCircle(float cx, float cy, float r, float width, Rgba colour);
    void FillEllipse(float cx, float cy, float rx, float ry, Rgba colour);
    void FillEllipse(float cx, float cy, float rx, float ry, const Paint& paint);
    // A line with round caps.
    void StrokeLine(float x0, float y0, float x1, float y1, float width, Rgba colour);
    // A polygon (any winding), points as x, y pairs.
    void FillPolygon(const std::vector<float>& points, Rgba colour);

    // Composites a coverage mask in one colour with its top-left at (x, y), stretched by
    // `scaleX`/`scaleY`, optionally turned half a turn.
    enum class Turn { NONE, HALF };
    void DrawMask(const Mask& mask, float x, float y, Rgba colour, float scaleX = 1, float scaleY = 1,
                  Turn turn = Turn::NONE);
    // The same with the mask's inked part centred on (cx, cy).
    void DrawMaskCentered(const Mask& mask, float cx, float cy, Rgba colour, float scale = 1,
                          Turn turn = Turn::NONE);

    // Composites another picture over this one with its top-left at pixel (x, y), optionally
    // turned half a turn about its own centre.
    void Draw(const Canvas& picture, int x, int y, Turn turn = Turn::NONE);

    // Sets every pixel to what `paint` gives for it: one pass for pictures whose layers are all
    // worked out per pixel (the table), much cheaper than a pass per layer.
    void PaintEach(const Paint& paint);

    // Multiplies everything by the coverage of a circle (cuts the picture round).
    void ClipCircle(float cx, float cy, float r);

    // Half the size, each pixel the average of four (premultiplied, so edges do not darken).
    Canvas Halved() const;
    // Straight-alpha pixels 0xAARRGGBB, row by row.
    std::vector<std::uint32_t> ToArgb() const;
    // One pixel, straight alpha.
    Rgba At(int x, int y) const;

private:
    // Like Fill, over whole pixels [ix0, ix1) x [iy0, iy1) exactly.
    void FillPixels(int ix0, int iy0, int ix1, int iy1, const Distance& distance, Rgba colour);
    void Blend(int x, int y, const Rgba& colour, float coverage);
    int width_;
    int height_;
    std::vector<float> pixels_;  // premultiplied r, g, b, a
};

// `top` over `bottom`, the top's alpha first multiplied by `coverage`.
Rgba Over(const Rgba& bottom, const Rgba& top, float coverage = 1);

// Signed distances, negative inside.
float RoundRectDistance(float x, float y, float x0, float y0, float x1, float y1, float radius);
float CircleDistance(float x, float y, float cx, float cy, float r);
float SegmentDistance(float x, float y, float x0, float y0, float x1, float y1);

}  // namespace render
