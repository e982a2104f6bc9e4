/*
 * A software painter working on a grid of float pixels, four per pixel, with colour premultiplied
 * by alpha. Most shapes are given as a signed distance function, negative inside; Fill and
 * FillPixels turn the distance at a pixel's centre into coverage and hand it to Blend, which lays
 * the colour over what is there. Masks are sampled and blended the same way, while Draw lays one
 * canvas over another. Colours passed in and read back through At and ToArgb are straight, not
 * premultiplied, so both divide by alpha on the way out.
 */
#include "render/Canvas.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// Takes red from the top byte of 0xRRGGBB: 0xFF8000 gives red 1, green about 0.502 and blue 0.
Rgba Hex(std::uint32_t rgb, float alpha) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

// Because t is clamped, the result never runs past either colour; alpha is interpolated along with
// the rest.
Rgba Mix(const Rgba& a, const Rgba& b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A factor below 1 darkens and one above 1 lightens until a channel reaches 1. Alpha is left
// alone.
Rgba Shade(const Rgba& c, float factor) {
    return {Clamp01(c.r * factor), Clamp01(c.g * factor), Clamp01(c.b * factor), c.a};
}

// Works on straight colours, unlike Blend, so the sum is divided by the combined alpha. White at
// coverage 0.5 over opaque black gives grey 0.5 with alpha 1; over a fully transparent bottom the
// top colour stays unchanged and only its alpha is halved.
Rgba Over(const Rgba& bottom, const Rgba& top, float coverage) {
    const float ta = Clamp01(top.a * coverage);
    const float a = ta + bottom.a * (1 - ta);
    // Both layers are transparent here, and the division below would be by zero.
    if (a <= 0) return {0, 0, 0, 0};
    auto channel = [&](float t, float b) { return (t * ta + b * bottom.a * (1 - ta)) / a; };
    return {channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b), a};
}

// Finds the box around pixels with alpha above 8 of 255, so faint fringes don't widen it. The
// right and bottom edges are exclusive: a lone inked pixel at (3, 2) gives 3, 2, 4, 3. A mask
// without ink gives four zeros, which DrawMaskCentered relies on to stop early.
void Mask::InkBounds(int& x0, int& y0, int& x1, int& y1) const {
    x0 = width;
    y0 = height;
    x1 = 0;
    y1 = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (alpha[static_cast<std::size_t>(y * width + x)] > 8) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
        }
    }
    if (x1 <= x0 || y1 <= y0) x0 = y0 = x1 = y1 = 0;
}

// Folds the point into one quadrant around the centre and measures from the rectangle shrunk by
// the radius. For a 10 by 10 box with radius 2, the centre has qx = qy = -3 and yields -3 - 2 =
// -5, while the sharp corner has qx = qy = 2 and yields 2.83 - 2 = 0.83, so it is left out.
float RoundRectDistance(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    // A radius larger than half a side would turn the shrunken rectangle inside out, so it is
    // capped there.
    radius = std::min({radius, hx, hy});
    const float qx = std::fabs(x - cx) - hx + radius;
    const float qy = std::fabs(y - cy) - hy + radius;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float CircleDistance(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// Projects the point onto the line and clamps to the ends, which is what gives StrokeLine its
// round caps. A segment of zero length is treated as a point.
float SegmentDistance(float x, float y, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    const float t = length2 > 0 ? Clamp01(((x - x0) * dx + (y - y0) * dy) / length2) : 0;
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

// Sizes below 1 are raised to 1, so there is always a pixel to address. The buffer is sized from
// the clamped members, which must therefore be initialised before it. It starts fully transparent.
Canvas::Canvas(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0.0f) {}

// Takes a straight colour and stores it premultiplied: red with alpha 0.5 at full coverage on an
// empty pixel becomes (0.5, 0, 0, 0.5). There is no bounds check, so callers clip x and y to the
// canvas first.
void Canvas::Blend(int x, int y, const Rgba& colour, float coverage) {
    const float a = Clamp01(colour.a * coverage);
    if (a <= 0) return;
    float* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
    const float keep = 1 - a;
    p[0] = colour.r * a + p[0] * keep;
    p[1] = colour.g * a + p[1] * keep;
    p[2] = colour.b * a + p[2] * keep;
    p[3] = a + p[3] * keep;
}

void Canvas::Fill(float x0, float y0, float x1, float y1, const Distance& distance, const Paint& paint) {
    // One extra pixel on each side leaves room for the soft edge; the clamping keeps Blend inside
    // the buffer.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int ix1 = std::min(width_, static_cast<int>(std::ceil(x1)) + 1);
    const int iy1 = std::min(height_, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // Coverage falls from 1 to 0 across the one pixel centred on the edge. With a vertical
            // edge at x = 10, pixel 9 has its centre at 9.5 and distance -0.5, so it is full, and
            // pixel 10 gets nothing. An edge at 10.25 gives pixel 10 a distance of 0.25 and
            // coverage 0.25.
            const float coverage = Clamp01(0.5f - distance(px, py));
            if (coverage > 0) Blend(x, y, paint(px, py), coverage);
        }
    }
}

void Canvas::Fill(float x0, float y0, float x1, float y1, const Distance& distance, Rgba colour) {
    Fill(x0, y0, x1, y1, distance, [colour](float, float) { return colour; });
}

void Canvas::FillRect(float x0, float y0, float x1, float y1, Rgba colour) {
    FillRoundRect(x0, y0, x1, y1, 0, colour);
}

void Canvas::FillRect(float x0, float y0, float x1, float y1, const Paint& paint) {
    FillRoundRect(x0, y0, x1, y1, 0, paint);
}

void Canvas::FillRoundRect(float x0, float y0, float x1, float y1, float radius, Rgba colour) {
    FillRoundRect(x0, y0, x1, y1, radius, [colour](float, float) { return colour; });
}

void Canvas::FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Paint& paint) {
    Fill(x0, y0, x1, y1, [=](float x, float y) { return RoundRectDistance(x, y, x0, y0, x1, y1, radius); }, paint);
}

// Uses the pixel bounds exactly as given apart from clipping, without Fill's extra margin.
// StrokeRoundRect needs this so that neighbouring strips don't overlap and blend a translucent
// colour twice.
void Canvas::FillPixels(int ix0, int iy0, int ix1, int iy1, const Distance& distance, Rgba colour) {
    ix0 = std::max(0, ix0);
    iy0 = std::max(0, iy0);
    ix1 = std::min(width_, ix1);
    iy1 = std::min(height_, iy1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            const float coverage =
                Clamp01(0.5f - distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
            if (coverage > 0) Blend(x, y, colour, coverage);
        }
    }
}

void Canvas::StrokeRoundRect(float x0, float y0, float x1, float y1, float radius, float width, Rgba colour) {
    auto ring = [=](float x, float y) {
        const float d = RoundRectDistance(x, y, x0, y0, x1, y1, radius);
        // Keeps the band that reaches from the edge inwards by width. With width 4, a point 2 deep
        // gives max(-2, -2) = -2 and is painted; one 5 deep gives max(-5, 1) = 1 and is not.
        return std::max(d, -d - width);
    };
    // Only the band along the edge can be touched, so the inside of the rectangle is skipped:
    // full rows at the top and bottom, strips at the sides in between, each pixel once.
    const int X0 = static_cast<int>(std::floor(x0)) - 1, X1 = static_cast<int>(std::ceil(x1)) + 1;
    const int Y0 = static_cast<int>(std::floor(y0)) - 1, Y1 = static_cast<int>(std::ceil(y1)) + 1;
    // Covers the stroke and the rounded corners plus two pixels of slack. A 100 by 60 rectangle at
    // the origin with width 4 and radius 10 has a reach of 12, so columns 12 to 87 of rows 12 to
    // 47 are skipped.
    const float reach = std::max(width, radius) + 2;
    const int Xa = static_cast<int>(std::ceil(x0 + reach)), Xb = static_cast<int>(std::floor(x1 - reach));
    const int Ya = static_cast<int>(std::ceil(y0 + reach)), Yb = static_cast<int>(std::floor(y1 - reach));
    // No middle is left to skip, and the strips would overlap, so the whole box is done in one go.
    if (Xa >= Xb || Ya >= Yb) {
        FillPixels(X0, Y0, X1, Y1, ring, colour);
        return;
    }
    FillPixels(X0, Y0, X1, Ya, ring, colour);
    FillPixels(X0, Yb, X1, Y1, ring, colour);
    FillPixels(X0, Ya, Xa, Yb, ring, colour);
    FillPixels(Xb, Ya, X1, Yb, ring, colour);
}

void Canvas::FillCircle(float cx, float cy, float r, Rgba colour) {
    FillCircle(cx, cy, r, [colour](float, float) { return colour; });
}

void Canvas::FillCircle(float cx, float cy, float r, const Paint& paint) {
    Fill(cx - r, cy - r, cx + r, cy + r, [=](float x, float y) { return CircleDistance(x, y, cx, cy, r); }, paint);
}

// The stroke lies inside r: its centre line runs at r - width / 2, so r = 10 with width 4 paints
// from 6 to 10.
void Canvas::StrokeCircle(float cx, float cy, float r, float width, Rgba colour) {
    Fill(cx - r, cy - r, cx + r, cy + r,
         [=](float x, float y) { return std::fabs(CircleDistance(x, y, cx, cy, r - width / 2)) - width / 2; }, colour);
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, Rgba colour) {
    FillEllipse(cx, cy, rx, ry, [colour](float, float) { return colour; });
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, const Paint& paint) {
    // Distance in the circle the ellipse is stretched from, scaled back by the smaller radius:
    // close enough to a true distance for one pixel of soft edge.
    const float k = std::min(rx, ry);
    // Both radii are divisors and must be above zero.
    Fill(cx - rx, cy - ry, cx + rx, cy + ry,
         [=](float x, float y) { return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1) * k; }, paint);
}

void Canvas::StrokeLine(float x0, float y0, float x1, float y1, float width, Rgba colour) {
    const float h = width / 2;
    Fill(std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h,
         [=](float x, float y) { return SegmentDistance(x, y, x0, y0, x1, y1) - h; }, colour);
}

// Points are x, y pairs, and the last is joined back to the first. Crossings are counted by the
// even-odd rule, so an area enclosed twice becomes a hole. Each pixel in the bounding box tests
// every edge, so the cost grows with the number of points.
void Canvas::FillPolygon(const std::vector<float>& points, Rgba colour) {
    const std::size_t n = points.size() / 2;
    if (n < 3) return;
    float x0 = points[0], y0 = points[1], x1 = x0, y1 = y0;
    for (std::size_t i = 0; i < n; ++i) {
        x0 = std::min(x0, points[2 * i]);
        x1 = std::max(x1, points[2 * i]);
        y0 = std::min(y0, points[2 * i + 1]);
        y1 = std::max(y1, points[2 * i + 1]);
    }
    Fill(x0, y0, x1, y1,
         [&points, n](float x, float y) {
             float best = 1e9f;
             bool inside = false;
             for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                 const float xi = points[2 * i], yi = points[2 * i + 1];
                 const float xj = points[2 * j], yj = points[2 * j + 1];
                 best = std::min(best, SegmentDistance(x, y, xi, yi, xj, yj));
                 // The first test holds only when the edge's ends lie on different sides of y,
                 // which also keeps yj - yi from being zero in the division.
                 if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) inside = !inside;
             }
             return inside ? -best : best;
         },
         colour);
}

// Goes from canvas pixels back to mask positions, so stretching leaves no gaps. The half turn
// flips the lookup, not the target, so the mask lands in the same rectangle either way.
void Canvas::DrawMask(const Mask& mask, float x, float y, Rgba colour, float scaleX, float scaleY, Turn turn) {
    if (mask.width <= 0 || mask.height <= 0 || scaleX <= 0 || scaleY <= 0) return;
    const float w = static_cast<float>(mask.width) * scaleX, h = static_cast<float>(mask.height) * scaleY;
    const int ix0 = std::max(0, static_cast<int>(std::floor(x)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y)));
    const int ix1 = std::min(width_, static_cast<int>(std::ceil(x + w)));
    const int iy1 = std::min(height_, static_cast<int>(std::ceil(y + h)));
    auto sample = [&mask](float u, float v) {
        // Bilinear, so stretched text stays smooth.
        u -= 0.5f;
        v -= 0.5f;
        // Mask pixels have their centres at halves, hence the shift above: u = 1.5 reads pixel 1
        // alone, and u = 2 mixes pixels 1 and 2 equally. Floor is needed because u can be slightly
        // negative, where a plain cast would round towards zero.
        const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
        const float fu = u - static_cast<float>(u0), fv = v - static_cast<float>(v0);
        auto at = [&mask](int px, int py) -> float {
            // Reads beyond the mask count as empty, so its borders fade out.
            if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) return 0;
            return static_cast<float>(mask.alpha[static_cast<std::size_t>(py * mask.width + px)]) / 255.0f;
        };
        const float top = at(u0, v0) * (1 - fu) + at(u0 + 1, v0) * fu;
        const float bottom = at(u0, v0 + 1) * (1 - fu) + at(u0 + 1, v0 + 1) * fu;
        return top * (1 - fv) + bottom * fv;
    };
    for (int py = iy0; py < iy1; ++py) {
        for (int px = ix0; px < ix1; ++px) {
            float u = (static_cast<float>(px) + 0.5f - x) / scaleX;
            float v = (static_cast<float>(py) + 0.5f - y) / scaleY;
            if (turn == Turn::HALF) {
                u = static_cast<float>(mask.width) - u;
                v = static_cast<float>(mask.height) - v;
            }
            const float coverage = sample(u, v);
            if (coverage > 0) Blend(px, py, colour, coverage);
        }
    }
}

// Centres the visible ink, not the mask's full box, so uneven margins don't push a glyph off
// centre.
void Canvas::DrawMaskCentered(const Mask& mask, float cx, float cy, Rgba colour, float scale, Turn turn) {
    int x0, y0, x1, y1;
    mask.InkBounds(x0, y0, x1, y1);
    if (x1 <= x0) return;
    float inkCx = (static_cast<float>(x0 + x1)) / 2, inkCy = (static_cast<float>(y0 + y1)) / 2;
    if (turn == Turn::HALF) {
        // The turn moves the ink to the opposite side of the mask: ink spanning 2 to 10 in a mask
        // 20 wide has its centre at 6, which becomes 14.
        inkCx = static_cast<float>(mask.width) - inkCx;
        inkCy = static_cast<float>(mask.height) - inkCy;
    }
    DrawMask(mask, cx - inkCx * scale, cy - inkCy * scale, colour, scale, scale, turn);
}

// Copies pixel for pixel without scaling; x and y may be negative, as the part off the canvas is
// clipped.
void Canvas::Draw(const Canvas& picture, int x, int y, Turn turn) {
    const int ix0 = std::max(0, x), iy0 = std::max(0, y);
    const int ix1 = std::min(width_, x + picture.width_), iy1 = std::min(height_, y + picture.height_);
    for (int py = iy0; py < iy1; ++py) {
        for (int px = ix0; px < ix1; ++px) {
            int u = px - x, v = py - y;
            if (turn == Turn::HALF) {
                u = picture.width_ - 1 - u;
                v = picture.height_ - 1 - v;
            }
            const float* s = &picture.pixels_[(static_cast<std::size_t>(v) * static_cast<std::size_t>(picture.width_) +
                                               static_cast<std::size_t>(u)) * 4];
            if (s[3] <= 0) continue;
            float* d = &pixels_[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(px)) * 4];
            const float keep = 1 - s[3];
            // The source is already premultiplied, so it is added as it stands; multiplying by its
            // alpha again would darken soft edges.
            for (int i = 0; i < 4; ++i) d[i] = s[i] + d[i] * keep;
        }
    }
}

// Replaces the old content instead of blending over it, alpha included.
void Canvas::PaintEach(const Paint& paint) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Rgba c = paint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            float* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
            const float a = Clamp01(c.a);
            p[0] = c.r * a;
            p[1] = c.g * a;
            p[2] = c.b * a;
            p[3] = a;
        }
    }
}

void Canvas::ClipCircle(float cx, float cy, float r) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float coverage =
                Clamp01(0.5f - CircleDistance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, cx, cy, r));
            float* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
            // Colour is scaled together with alpha to keep the pixel premultiplied. Outside the
            // circle everything becomes zero.
            for (int c = 0; c < 4; ++c) p[c] *= coverage;
        }
    }
}

// Averages blocks of 2 by 2 pixels. Odd sizes round up, so a width of 5 becomes 3 and the last
// column averages just the source pixels that exist. Averaging premultiplied values keeps
// transparent pixels from tinting the edges.
Canvas Canvas::Halved() const {
    Canvas half((width_ + 1) / 2, (height_ + 1) / 2);
    for (int y = 0; y < half.height_; ++y) {
        for (int x = 0; x < half.width_; ++x) {
            float sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int sx = 2 * x + dx, sy = 2 * y + dy;
                    if (sx >= width_ || sy >= height_) continue;
                    const float* p = &pixels_[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(sx)) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    ++count;
                }
            }
            float* q = &half.pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(half.width_) + static_cast<std::size_t>(x)) * 4];
            for (int c = 0; c < 4; ++c) q[c] = sum[c] / static_cast<float>(count);
        }
    }
    return half;
}

// Outside the canvas, and where alpha is zero, the answer is transparent black, which also avoids
// dividing by zero.
Rgba Canvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const float* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
    if (p[3] <= 0) return {0, 0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

// Packs rows from the top, with alpha in the highest byte and straight colour below it. A stored
// (0.5, 0, 0, 0.5) becomes 0x80FF0000: alpha 127.5 rounds to 128, and red is 0.5 / 0.5 = 1.
std::vector<std::uint32_t> Canvas::ToArgb() const {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float* p = &pixels_[i * 4];
        const float a = p[3];
        if (a <= 0) {
            out[i] = 0;
            continue;
        }
        out[i] = (byte(a) << 24) | (byte(p[0] / a) << 16) | (byte(p[1] / a) << 8) | byte(p[2] / a);
    }
    return out;
}

}  // namespace render
