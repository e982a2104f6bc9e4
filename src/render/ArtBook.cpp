#include "render/ArtBook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace render {
namespace {

constexpr float PI = 3.14159265358979f;

// Card faces: index = (rank - 2) + 13 * suit, suits spades 0, hearts 1, clubs 2, diamonds 3.
// Card faces are designed on a 300 x 420 grid and painted at 240 x 336: a little more than
// the largest a card is drawn (a winning card on a full-HD portrait screen).
constexpr int CARD_W = 240;
constexpr int CARD_H = 336;
// 240 / 300 = 0.8, and 420 * 0.8 = 336, so one factor serves both axes. A corner radius of 26
// designed units comes out as 20.8 pixels.
constexpr float CARD_SCALE = CARD_W / 300.0f;
// The order is that of the suit numbers above: Card and CourtHalf index this table with them
// directly.
constexpr const char* SUIT_GLYPHS[4] = {"♠", "♥", "♣", "♦"};
// Indexed by rank - 2. "10" is the only text of two characters, which Card narrows to fit.
constexpr const char* RANK_TEXTS[13] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
const Rgba CARD_RED = Hex(0xC8102E);
const Rgba CARD_BLACK = Hex(0x1B1B1F);
const Rgba GOLD = Hex(0xD4AF37);
// The emoji faces of the table's chat: "emoji/0" to "emoji/11".
constexpr int EMOJI_FACES = 12;

// Accepts only a number that fills the rest of the id: "card/12" gives 12, while "card/",
// "card/back", "card/1x" and "card/1234" give nothing. from_chars reads a minus sign, so "card/-5"
// gives -5 and callers must test the lower bound as well as the upper.
std::optional<int> NumberAfter(std::string_view id, std::string_view prefix) {
    if (!id.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = id.substr(prefix.size());
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

Canvas::Paint Vertical(Rgba top, Rgba bottom, float y0, float y1) {
    // Captures by value, because the returned paint is used after this call has ended. The floor
    // of 1 prevents a division by zero when y0 and y1 coincide.
    return [=](float, float y) { return Mix(top, bottom, (y - y0) / std::max(1.0f, y1 - y0)); };
}

// A cheap, repeatable per-pixel grain for cloth.
float Grain(int x, int y) {
    // Unsigned arithmetic, so the large products wrap in a defined way. The result lies from 0 to
    // 1 and depends on the pixel alone, so painting the same size again gives the same cloth.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// The lower limit gives even a node of size 0 a canvas to paint on, and the upper one bounds the
// memory a huge node can take.
int SizePixels(float units) { return std::clamp(static_cast<int>(std::lround(units * ArtBook::PIXELS_PER_UNIT)), 4, 2048); }

// A four-sided band around a circle's rim between radii r0 and r1, `halfAngle` to each side
// of `angle` (radians), as polygon points.
std::vector<float> RimSpot(float cx, float cy, float r0, float r1, float angle, float halfAngle) {
    // The corners go inner, outer, outer, inner, so the outline runs round the band without
    // crossing itself.
    const float a0 = angle - halfAngle, a1 = angle + halfAngle;
    return {cx + r0 * std::cos(a0), cy + r0 * std::sin(a0), cx + r1 * std::cos(a0), cy + r1 * std::sin(a0),
            cx + r1 * std::cos(a1), cy + r1 * std::sin(a1), cx + r0 * std::cos(a1), cy + r0 * std::sin(a1)};
}

// Here x and y are the top left corner of a square of side size, unlike Cross, which takes its
// centre. The second stroke starts where the first ends, at 40 % across and 80 % down, so the two
// join.
void CheckMark(Canvas& c, float x, float y, float size, float width, Rgba colour) {
    c.StrokeLine(x + 0.12f * size, y + 0.55f * size, x + 0.40f * size, y + 0.80f * size, width, colour);
    c.StrokeLine(x + 0.40f * size, y + 0.80f * size, x + 0.88f * size, y + 0.22f * size, width, colour);
}

void Cross(Canvas& c, float cx, float cy, float half, float width, Rgba colour) {
    c.StrokeLine(cx - half, cy - half, cx + half, cy + half, width, colour);
    c.StrokeLine(cx - half, cy + half, cx + half, cy - half, width, colour);
}

// An elliptical arc from angle a0 to a1 (radians, y down, so PI / 2 is the bottom), as short
// round-capped strokes.
void Arc(Canvas& c, float cx, float cy, float rx, float ry, float a0, float a1, float width, Rgba colour) {
    constexpr int steps = 16;
    for (int i = 0; i < steps; ++i) {
        // Each stroke ends at the angle where the next begins, so the arc has no gaps. An a1 below
        // a0 would simply run the other way.
        const float t0 = a0 + (a1 - a0) * static_cast<float>(i) / steps;
        const float t1 = a0 + (a1 - a0) * static_cast<float>(i + 1) / steps;
        c.StrokeLine(cx + rx * std::cos(t0), cy + ry * std::sin(t0), cx + rx * std::cos(t1), cy + ry * std::sin(t1),
                     width, colour);
    }
}

// Roughly the distance to an ellipse's edge, exact enough for one pixel of smooth edge.
float EllipseDistance(float x, float y, float cx, float cy, float rx, float ry) {
    // Scales both axes so that the edge lies at 1, then turns the excess back into pixels with the
    // smaller radius. For radii 20 and 10, a point 11 above the centre gives 1, which is exact,
    // and a point 22 to the right gives 1 where the true distance is 2. Inside the ellipse the
    // result is negative.
    return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1) * std::min(rx, ry);
}

// The lower half of an ellipse: an open, laughing mouth.
void FillLowerHalfEllipse(Canvas& c, float cx, float cy, float rx, float ry, Rgba colour) {
    // The larger of two signed distances is the overlap of their shapes. With y pointing down, cy
    // - y is negative below the centre line, so only the lower half stays. The 2 extra pixels
    // around the box leave room for the smooth edge.
    c.Fill(cx - rx - 2, cy - 2, cx + rx + 2, cy + ry + 2,
           [=](float x, float y) { return std::max(EllipseDistance(x, y, cx, cy, rx, ry), cy - y); }, colour);
}

void Heart(Canvas& c, float cx, float cy, float size, Rgba colour) {
    const float r = size * 0.3f;
    c.FillCircle(cx - r * 0.95f, cy - r * 0.3f, r, colour);
    c.FillCircle(cx + r * 0.95f, cy - r * 0.3f, r, colour);
    c.FillPolygon({cx - r * 1.9f, cy - r * 0.05f, cx + r * 1.9f, cy - r * 0.05f, cx, cy + size * 0.62f}, colour);
}

// A falling drop with its point up.
void Drop(Canvas& c, float cx, float cy, float r, Rgba colour) {
    // cy is the centre of the round part, not of the whole drop: the point stands 2.3 r above it,
    // so a drop of radius 17 reaches about 39 pixels up.
    c.FillCircle(cx, cy, r, colour);
    c.FillPolygon({cx - r * 0.96f, cy - r * 0.25f, cx + r * 0.96f, cy - r * 0.25f, cx, cy - r * 2.3f}, colour);
    c.FillCircle(cx - r * 0.35f, cy - r * 0.2f, r * 0.28f, Hex(0xFFFFFF, 0.7f));
}

}  // namespace

// True for the ids whose picture follows the node's size; the others come out on a canvas of fixed
// size whatever the node measures. A painter that starts to use w or h in Paint needs its id
// covered here. "ui/dim" matches through its prefix, although its canvas is fixed.
bool ArtBook::PaintedPerSize(std::string_view id) {
    return id.starts_with("ui/") || id.starts_with("label/") || id.starts_with("slider/") || id == "table/felt" ||
           id == "table/backdrop" || id == "dealer/dialog_cloud" || id.starts_with("avatar_view/");
}

std::vector<std::string> ArtBook::KnownIds() {
    std::vector<std::string> ids;
    for (int i = 0; i < 52; ++i) ids.push_back("card/" + std::to_string(i));
    ids.push_back("card/back");
    for (int i = 1; i <= 8; ++i) ids.push_back("move/" + std::to_string(i));
    for (int i = 0; i < 12; ++i) ids.push_back("avatar/" + std::to_string(i));
    for (int i = 0; i < EMOJI_FACES; ++i) ids.push_back("emoji/" + std::to_string(i));
    // The shipped wheel's segments (content/tournament.json).
    for (int multiplier : {2, 3, 4, 5, 8}) ids.push_back("wheel/x" + std::to_string(multiplier));
    for (const char* id :
         {"chip/coin", "chip/tip", "chip/pot", "table/felt", "table/backdrop", "seat/empty", "timer/arc",
          "effect/winning_glow", "effect/sparkle", "dealer/figure", "dealer/hand_in", "dealer/hand_out",
          "dealer/dialog_cloud", "label/amount_box", "ui/button", "ui/button_small", "ui/button_yes", "ui/button_no",
          "ui/button_menu", "ui/button_close", "ui/button_leave_table", "ui/panel", "ui/side_menu", "ui/message_strip",
          "ui/dim", "ui/dialog_banner", "ui/check_mark", "ui/input", "slider/track", "slider/fill", "slider/handle",
          "avatar_view/equip", "avatar_view/equipped", "ui/button_chat", "ui/button_emoji", "ui/tab_on", "ui/tab_off",
          "ui/chat_list"}) {
        ids.emplace_back(id);
    }
    return ids;
}

Canvas ArtBook::Placeholder(int width, int height) {
    Canvas c(width, height);
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    // The sizes follow the shorter side, so a long, thin node gets a frame in proportion. The line
    // widths have floors of 1.5 and 1 pixels, which keeps the frame and the slash visible on tiny
    // canvases.
    const float r = std::min(w, h) * 0.12f;
    c.FillRoundRect(0, 0, w, h, r, Hex(0x8A8F98, 0.55f));
    c.StrokeRoundRect(0, 0, w, h, r, std::max(1.5f, std::min(w, h) * 0.03f), Hex(0xC4C8CF, 0.8f));
    c.StrokeLine(w * 0.2f, h * 0.2f, w * 0.8f, h * 0.8f, std::max(1.0f, std::min(w, h) * 0.02f), Hex(0xC4C8CF, 0.5f));
    return c;
}

void ArtBook::Text(Canvas& canvas, std::string_view text, float cx, float cy, int pixelSize, Rgba colour,
                   FontWeight weight, float maxWidth) const {
    Mask mask = fonts_->Render(text, pixelSize, weight);
    int x0, y0, x1, y1;
    // The measure is the ink itself, so blank space around the glyphs in the mask does not count
    // against maxWidth.
    mask.InkBounds(x0, y0, x1, y1);
    float scale = 1;
    // Text is shrunk to fit but never enlarged, and a maxWidth of 0 means no limit. Ink 120 pixels
    // wide with a limit of 96 is drawn at a scale of 0.8.
    if (maxWidth > 0 && x1 - x0 > 0 && static_cast<float>(x1 - x0) > maxWidth) {
        scale = maxWidth / static_cast<float>(x1 - x0);
    }
    canvas.DrawMaskCentered(mask, cx, cy, colour, scale);
}

std::optional<Canvas> ArtBook::Paint(std::string_view id, engine::Vec2 nodeSize) const {
    const int w = SizePixels(nodeSize.x), h = SizePixels(nodeSize.y);
    if (auto card = NumberAfter(id, "card/"); card && *card >= 0 && *card < 52) return Card(*card);
    if (id == "card/back") return CardBack();
    if (auto avatar = NumberAfter(id, "avatar/"); avatar && *avatar >= 0 && *avatar < 12) return Avatar(*avatar);
    if (auto move = NumberAfter(id, "move/"); move && *move >= 1 && *move <= 8) return MoveIcon(*move);
    if (auto face = NumberAfter(id, "emoji/"); face && *face >= 0 && *face < EMOJI_FACES) return Emoji(*face);
    // A prize segment of the spin-and-win wheel is a chip showing its multiplier; the larger
    // prizes are the rarer colours.
    if (auto multiplier = NumberAfter(id, "wheel/x"); multiplier && *multiplier >= 1 && *multiplier <= 99) {
        static constexpr std::uint32_t colours[] = {0x1E5AA8, 0x1E8449, 0x8E44AD, 0xD35400, 0xC0392B};
        const int shade = *multiplier > 5 ? 4 : std::max(*multiplier - 2, 0);
        return Chip(colours[shade], "x" + std::to_string(*multiplier));
    }
    if (id == "chip/coin") return Chip(0xC62828, "");
    if (id == "chip/tip") return Chip(0xD4A017, "$");
    if (id == "chip/pot") return PotChips();
    if (id == "table/felt") return Felt(w, h);
    // A smooth gradient loses nothing at a quarter of the size, and saves most of its memory.
    if (id == "table/backdrop") return Backdrop(std::max(4, w / 4), std::max(4, h / 4));
    if (id == "seat/empty") return EmptySeat();
    if (id == "timer/arc") return TimerRing();
    if (id == "effect/winning_glow") return Glow();
    if (id == "effect/sparkle") return Sparkle();
    if (id == "dealer/figure") return Dealer();
    if (id == "dealer/hand_in") return Hand(false);
    if (id == "dealer/hand_out") return Hand(true);
    if (id == "dealer/dialog_cloud") return Cloud(w, h);
    if (id == "ui/button") return Button(w, h, Hex(0x3D8BFD), Hex(0x1C4DA6), Hex(0x0B2A5B), "");
    if (id == "ui/button_small") return Button(w, h, Hex(0x3A4A57), Hex(0x1F2B34), GOLD, "");
    if (id == "ui/button_yes") return Button(w, h, Hex(0x34C463), Hex(0x168A3A), Hex(0x0C4D20), "YES");
    if (id == "ui/button_no") return Button(w, h, Hex(0xE5483F), Hex(0xA8221B), Hex(0x5C0F0B), "NO");
    if (id == "ui/button_leave_table") return Button(w, h, Hex(0xF0703A), Hex(0xB73A15), Hex(0x5E1E08), "");
    if (id == "avatar_view/equip") return Button(w, h, Hex(0x34C463), Hex(0x168A3A), Hex(0x0C4D20), "EQUIP");
    if (id == "avatar_view/equipped") return Button(w, h, Hex(0x8D99A6), Hex(0x56616D), Hex(0x2B3138), "EQUIPPED");
    if (id == "ui/panel") return Panel(w, h);
    if (id == "ui/button_chat") return ChatButton(w, h);
    if (id == "ui/button_emoji") return EmojiButton(w, h);
    if (id == "ui/tab_on") return Button(w, h, Hex(0xF3C94B), Hex(0xB8860B), Hex(0x6B4C05), "");
    if (id == "ui/tab_off") return Button(w, h, Hex(0x34414D), Hex(0x1C252D), Hex(0x56626E), "");
    if (id == "ui/chat_list") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        const float r = std::min({fw * 0.06f, fh * 0.06f, 22.0f});
        c.FillRoundRect(1, 1, fw - 1, fh - 1, r, Hex(0x060A0E, 0.78f));
        c.StrokeRoundRect(1, 1, fw - 1, fh - 1, r, 2, Hex(0xFFFFFF, 0.16f));
        return c;
    }
    if (id == "ui/dim") {
        Canvas c(4, 4);
        c.FillRect(0, 0, 4, 4, Hex(0xFFFFFF));
        return c;
    }
    if (id == "ui/button_menu") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        c.FillRoundRect(2, 2, fw - 2, fh - 2, fh * 0.22f, Vertical(Hex(0x2E3D49, 0.95f), Hex(0x1A252E, 0.95f), 0, fh));
        c.StrokeRoundRect(2, 2, fw - 2, fh - 2, fh * 0.22f, 3, GOLD);
        for (int i = -1; i <= 1; ++i) {
            const float y = fh / 2 + static_cast<float>(i) * fh * 0.18f;
            c.StrokeLine(fw * 0.28f, y, fw * 0.72f, y, fh * 0.08f, Hex(0xFFFFFF));
        }
        return c;
    }
    if (id == "ui/button_close") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h), r = std::min(fw, fh) / 2 - 2;
        c.FillCircle(fw / 2, fh / 2, r, Vertical(Hex(0xD9443A), Hex(0x8E1C15), 0, fh));
        c.StrokeCircle(fw / 2, fh / 2, r, 3, Hex(0xFFFFFF, 0.85f));
        Cross(c, fw / 2, fh / 2, r * 0.38f, r * 0.16f, Hex(0xFFFFFF));
        return c;
    }
    if (id == "ui/side_menu") {
        // A tall gradient: half the resolution is plenty.
        Canvas c(std::max(4, w / 2), std::max(4, h / 2));
        const float fw = static_cast<float>(c.Width()), fh = static_cast<float>(c.Height());
        c.FillRect(0, 0, fw, fh, Vertical(Hex(0x13212D, 0.97f), Hex(0x0B141C, 0.97f), 0, fh));
        c.FillRect(fw - 3, 0, fw, fh, GOLD);
        Text(c, "♠ ♥ ♣ ♦", fw / 2, fh * 0.40f, std::max(12, c.Width() / 9), Hex(0xFFFFFF, 0.08f), FontWeight::REGULAR);
        return c;
    }
    if (id == "ui/message_strip") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        const float fade = std::max(1.0f, fw * 0.12f);
        c.Fill(0, 0, fw, fh, [=](float x, float y) { return RoundRectDistance(x, y, 0, 0, fw, fh, 0); },
               [=](float x, float) {
                   return Hex(0x05080B, 0.82f * std::clamp(std::min(x, fw - x) / fade, 0.0f, 1.0f));
               });
        c.Fill(0, 0, fw, 4, [=](float x, float y) { return RoundRectDistance(x, y, 0, 0, fw, 4, 0); },
               [=](float x, float) { return Hex(0xD4AF37, std::clamp(std::min(x, fw - x) / fade, 0.0f, 1.0f)); });
        c.Fill(0, fh - 4, fw, fh, [=](float x, float y) { return RoundRectDistance(x, y, 0, fh - 4, fw, fh, 0); },
               [=](float x, float) { return Hex(0xD4AF37, std::clamp(std::min(x, fw - x) / fade, 0.0f, 1.0f)); });
        return c;
    }
    if (id == "ui/dialog_banner") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        c.FillRoundRect(3, 3, fw - 3, fh - 3, fh * 0.3f, Vertical(Hex(0xA52424), Hex(0x5A0D0D), 0, fh));
        c.StrokeRoundRect(3, 3, fw - 3, fh - 3, fh * 0.3f, 4, GOLD);
        c.StrokeRoundRect(10, 10, fw - 10, fh - 10, fh * 0.25f, 1.5f, Hex(0xFFFFFF, 0.18f));
        return c;
    }
    if (id == "ui/check_mark") {
        Canvas c(w, h);
        const float s = static_cast<float>(std::min(w, h));
        CheckMark(c, (static_cast<float>(w) - s) / 2, (static_cast<float>(h) - s) / 2, s, s * 0.2f, Hex(0x0B3D1C));
        CheckMark(c, (static_cast<float>(w) - s) / 2, (static_cast<float>(h) - s) / 2, s, s * 0.12f, Hex(0x3BE27A));
        return c;
    }
    if (id == "ui/input") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        c.FillRoundRect(1, 1, fw - 1, fh - 1, std::min(fh * 0.25f, 22.0f), Hex(0x0C141B, 0.9f));
        c.StrokeRoundRect(1, 1, fw - 1, fh - 1, std::min(fh * 0.25f, 22.0f), 2, Hex(0x8FA3B5, 0.9f));
        return c;
    }
    if (id == "label/amount_box") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        c.FillRoundRect(1, 1, fw - 1, fh - 1, fh / 2, Hex(0x05080B, 0.66f));
        c.StrokeRoundRect(1, 1, fw - 1, fh - 1, fh / 2, 2, Hex(0xFFFFFF, 0.22f));
        return c;
    }
    if (id == "slider/track" || id == "slider/fill") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        if (id == "slider/track") {
            c.FillRoundRect(0, 0, fw, fh, fh / 2, Hex(0x070B0F, 0.85f));
            c.StrokeRoundRect(0, 0, fw, fh, fh / 2, 2, Hex(0xFFFFFF, 0.18f));
        } else {
            c.FillRoundRect(0, 0, fw, fh, fh / 2, Vertical(Hex(0xF7D56B), Hex(0xC99A1E), 0, fh));
        }
        return c;
    }
    if (id == "slider/handle") {
        Canvas c(w, h);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h), r = std::min(fw, fh) / 2 - 2;
        c.FillCircle(fw / 2, fh / 2 + 2, r, Hex(0x000000, 0.35f));
        c.FillCircle(fw / 2, fh / 2, r - 1, Vertical(Hex(0xFFFFFF), Hex(0xD5DBE1), 0, fh));
        c.StrokeCircle(fw / 2, fh / 2, r - 1, std::max(2.0f, r * 0.12f), GOLD);
        return c;
    }
    return std::nullopt;
}

// ---- Cards ----

Canvas ArtBook::Card(int index) const {
    // For index 25 the rank is 25 % 13 = 12 and the suit 25 / 13 = 1, the ace of hearts. The index
    // must be 0 to 51, which Paint checks, because both values index tables.
    const int rank = index % 13;  // 0 is a two, 12 an ace
    const int suit = index / 13;
    const Rgba ink = (suit == 1 || suit == 3) ? CARD_RED : CARD_BLACK;
    Canvas c(CARD_W, CARD_H);
    const float W = CARD_W, H = CARD_H, k = CARD_SCALE;
    // Fonts are rendered at whole pixel sizes, so a designed size is scaled and rounded: 124 * 0.8
    // = 99.2 becomes 99.
    auto px = [k](float designed) { return static_cast<int>(std::lround(designed * k)); };
    c.FillRoundRect(2, 2, W - 2, H - 2, 26 * k, Vertical(Hex(0xFFFFFF), Hex(0xF1EEE6), 0, H));
    c.StrokeRoundRect(1, 1, W - 1, H - 1, 27 * k, 3 * k, Hex(0xA9A9A9));

    // Ranks 9, 10 and 11 are the jack, queen and king. The ace, 12, comes after them but is
    // painted like a number card.
    const bool court = rank >= 9 && rank <= 11;
    if (court) {
        // The figure in a tall frame beside the index, its upper half repeated upside down below
        // the middle line as on a real court card.
        const float fx0 = 112 * k, fy0 = 22 * k, fx1 = 282 * k, fy1 = 400 * k;
        const Rgba panel = suit == 1 || suit == 3 ? Hex(0xFBE6E3) : Hex(0xE3E8F0);
        c.FillRoundRect(fx0, fy0, fx1, fy1, 14 * k, panel);
        // The frame is rounded to whole pixels before it is halved, so that the two halves meet
        // without a gap. It starts at (90, 18) and is 136 wide and 302 high, which makes two
        // halves of 151 that meet at y 169.
        const int x = static_cast<int>(std::lround(fx0)), y = static_cast<int>(std::lround(fy0));
        const int hw = static_cast<int>(std::lround(fx1)) - x;
        const int hh = (static_cast<int>(std::lround(fy1)) - y) / 2;
        const Canvas half = CourtHalf(rank, suit, hw, hh);
        c.Draw(half, x, y);
        // A half turn, not a mirror image: what the figure holds on the right above appears on the
        // left below.
        c.Draw(half, x, y + hh, Canvas::Turn::HALF);
        // Covers the seam between the halves. The frame lines also come after the figure, so they
        // lie over its edges.
        c.StrokeLine(fx0 + 6 * k, static_cast<float>(y + hh), fx1 - 6 * k, static_cast<float>(y + hh), 2.5f * k, GOLD);
        c.StrokeRoundRect(fx0, fy0, fx1, fy1, 14 * k, 3.5f * k, Mix(ink, Hex(0xFFFFFF), 0.25f));
        c.StrokeRoundRect(fx0 + 7 * k, fy0 + 7 * k, fx1 - 7 * k, fy1 - 7 * k, 9 * k, 1.5f * k, GOLD);
    }
    // The corner index is large, so the card reads at phone size and when fanned in a hand.
    const std::string_view rankText = RANK_TEXTS[rank];
    Mask rankMask = fonts_->Render(rankText, px(124), FontWeight::BOLD);
    // Narrows "10" to about three quarters of its width, so that it takes the space of a single
    // character; its height is unchanged.
    const float squeeze = rankText.size() > 1 ? 0.74f : 1.0f;
    {
        int x0, y0, x1, y1;
        rankMask.InkBounds(x0, y0, x1, y1);
        // Centres the ink, not the mask, on x = 66 units. The blank margin x0 shrinks with the
        // glyphs, so it is multiplied by squeeze too: ink from 10 to 110 becomes 74 wide, and the
        // mask starts 37 + 7.4 pixels left of the centre.
        const float inkW = static_cast<float>(x1 - x0) * squeeze;
        const float inkCy = static_cast<float>(y0 + y1) / 2;
        c.DrawMask(rankMask, 66 * k - inkW / 2 - static_cast<float>(x0) * squeeze, 84 * k - inkCy, ink, squeeze, 1);
    }
    Mask small = fonts_->Render(SUIT_GLYPHS[suit], px(92), FontWeight::REGULAR);
    c.DrawMaskCentered(small, 66 * k, 186 * k, ink);
    // A court card is complete here: its figure stands where the other cards have the large pip.
    if (court) return c;
    // The ace's pip is the largest, kept clear of the corner index.
    Mask big = fonts_->Render(SUIT_GLYPHS[suit], px(rank == 12 ? 270 : 240), FontWeight::REGULAR);
    c.DrawMaskCentered(big, (rank == 12 ? 184 : 186) * k, (rank == 12 ? 290 : 292) * k, ink);
    return c;
}

// Paints the upper half of a figure from back to front: what hangs behind, the robe, the head,
// then the headdress and the object held. Positions are in designed units and are multiplied by u,
// which comes from the width alone; the height only sets the canvas. The rank must be 9, 10 or 11,
// since the final else branches do not all stand for the same figure.
Canvas ArtBook::CourtHalf(int rank, int suit, int width, int height) const {
    Canvas c(width, height);
    // Designed on 170 x 189 units, the waist on the bottom edge (the card's middle line).
    const float u = static_cast<float>(width) / 170.0f;
    const bool red = suit == 1 || suit == 3;
    const Rgba ink = red ? CARD_RED : CARD_BLACK;
    const Rgba robe = red ? Hex(0xC8102E) : Hex(0x1E2A3A);
    const Rgba robeLight = red ? Hex(0xE0455A) : Hex(0x3A4D66);
    const Rgba facing = Hex(0x2F56A6);
    const Rgba goldLight = Hex(0xF3D36B), goldDark = Hex(0x9C7A16);
    const Rgba skin = Hex(0xF6D2B0), skinShade = Hex(0xDDA985);
    // Features in a deep shade of the suit's ink: no black on a red card.
    const Rgba feature = red ? Hex(0x6E1420) : Hex(0x26262C);
    const Rgba lips = Hex(0xB5645A);
    const Rgba white = Hex(0xFBF8F1);
    // Takes the points by value and returns a scaled copy. Outline scales for itself, so it must
    // be given the unscaled points; passing it the result of P would scale them twice.
    auto P = [u](std::vector<float> points) {
        for (float& v : points) v *= u;
        return points;
    };
    auto Outline = [&c, u](const std::vector<float>& points, float lineWidth, Rgba colour) {
        for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
            // The remainder joins the last point to the first and closes the outline: with five
            // points, ten numbers, i = 8 gives j = 0.
            const std::size_t j = (i + 2) % points.size();
            c.StrokeLine(points[i] * u, points[i + 1] * u, points[j] * u, points[j + 1] * u, lineWidth * u, colour);
        }
    };
    // These are Card's rank numbers, counted from 0 for a two.
    enum { JACK = 9, QUEEN = 10, KING = 11 };
    const Rgba hair = rank == KING ? Hex(0x9A8672) : rank == QUEEN ? Hex(0xD9A441) : Hex(0x7A4A24);

    // What hangs behind the head and shoulders.
    if (rank == QUEEN) {
        // The queen's veil falls on both sides, in two pieces mirrored about x = 85, the figure's
        // middle. The hair comes after them and covers their inner edges.
        c.FillPolygon(P({48, 74, 62, 74, 60, 136, 38, 150}), robeLight);
        c.FillPolygon(P({122, 74, 108, 74, 110, 136, 132, 150}), robeLight);
        c.FillRoundRect(56 * u, 62 * u, 114 * u, 134 * u, 24 * u, hair);
    } else if (rank == JACK) {
        c.FillRoundRect(59 * u, 62 * u, 111 * u, 106 * u, 16 * u, hair);
    } else {
        c.FillEllipse(62 * u, 86 * u, 8 * u, 15 * u, hair);
        c.FillEllipse(108 * u, 86 * u, 8 * u, 15 * u, hair);
    }
    // The neck, the robe with its facing, the collar and the suit's medallion on the chest.
    c.FillRect(77 * u, 96 * u, 93 * u, 124 * u, skinShade);
    // The shape runs on to 230, well past the canvas bottom at 189, so its lower round corners are
    // cut away and the cloth meets the middle line at full width. The shading still ends at 189.
    c.FillRoundRect(16 * u, 120 * u, 154 * u, 230 * u, 34 * u, Vertical(robeLight, robe, 120 * u, 189 * u));
    c.FillRect(72 * u, 126 * u, 98 * u, 190 * u, facing);
    c.StrokeLine(72 * u, 128 * u, 72 * u, 190 * u, 3 * u, GOLD);
    c.StrokeLine(98 * u, 128 * u, 98 * u, 190 * u, 3 * u, GOLD);
    c.StrokeLine(24 * u, 150 * u, 40 * u, 128 * u, 2.5f * u, GOLD);
    c.StrokeLine(146 * u, 150 * u, 130 * u, 128 * u, 2.5f * u, GOLD);
    if (rank == KING) {
        // An ermine collar.
        c.FillEllipse(85 * u, 124 * u, 42 * u, 12 * u, white);
        for (float dx : {-30.0f, -15.0f, 0.0f, 15.0f, 30.0f}) c.FillEllipse((85 + dx) * u, 125 * u, 1.6f * u, 3.2f * u, feature);
    } else if (rank == QUEEN) {
        // A necklace of pearls.
        c.FillEllipse(85 * u, 122 * u, 30 * u, 9 * u, white);
        for (int i = 0; i <= 6; ++i) {
            // Seven pearls, at angles from 0.15 PI to 0.85 PI. With y pointing down these lie on
            // the lower side of the ellipse, so the string hangs.
            const float a = PI * (0.15f + 0.7f * static_cast<float>(i) / 6);
            c.FillCircle((85 + 26 * std::cos(a)) * u, (124 + 10 * std::sin(a)) * u, 3 * u, goldLight);
        }
    } else {
        // A squared collar.
        c.FillPolygon(P({58, 120, 112, 120, 100, 136, 85, 128, 70, 136}), GOLD);
        Outline({58, 120, 112, 120, 100, 136, 85, 128, 70, 136}, 1.5f, goldDark);
    }
    // Drawn over the robe's facing and trim, so that the suit's glyph stands on a plain white
    // disc.
    c.FillCircle(85 * u, 162 * u, 21 * u, white);
    c.StrokeCircle(85 * u, 162 * u, 21 * u, 3.5f * u, GOLD);
    // The glyph size follows the figure: at u = 0.8 it is 27 pixels. The floor of 8 applies only
    // to very small figures.
    Mask pip = fonts_->Render(SUIT_GLYPHS[suit], std::max(8, static_cast<int>(std::lround(34 * u))), FontWeight::REGULAR);
    c.DrawMaskCentered(pip, 85 * u, 162 * u, ink);

    // The head and face.
    c.FillCircle(85 * u, 80 * u, 23 * u, skin);
    c.FillEllipse(61.5f * u, 82 * u, 3.5f * u, 6 * u, skinShade);
    c.FillEllipse(108.5f * u, 82 * u, 3.5f * u, 6 * u, skinShade);
    c.StrokeLine(72 * u, 73 * u, 81 * u, 72 * u, 2 * u, Mix(hair, feature, 0.5f));
    c.StrokeLine(89 * u, 72 * u, 98 * u, 73 * u, 2 * u, Mix(hair, feature, 0.5f));
    c.FillEllipse(77 * u, 79 * u, 2.6f * u, 3.2f * u, feature);
    c.FillEllipse(93 * u, 79 * u, 2.6f * u, 3.2f * u, feature);
    c.StrokeLine(85 * u, 81 * u, 83 * u, 90 * u, 1.8f * u, skinShade);
    c.StrokeLine(83 * u, 90 * u, 87 * u, 91 * u, 1.8f * u, skinShade);
    if (rank == KING) {
        // A pointed beard and a moustache, the mouth within.
        c.FillPolygon(P({63, 86, 107, 86, 103, 106, 85, 128, 67, 106}), hair);
        c.FillEllipse(79 * u, 95 * u, 8 * u, 3.2f * u, Shade(hair, 0.8f));
        c.FillEllipse(91 * u, 95 * u, 8 * u, 3.2f * u, Shade(hair, 0.8f));
        c.StrokeLine(81 * u, 100 * u, 89 * u, 100 * u, 2.2f * u, Mix(lips, feature, 0.4f));
        // The line that parts the beard starts below the mouth and stops short of the tip at 128.
        c.StrokeLine(85 * u, 106 * u, 85 * u, 122 * u, 1.2f * u, Shade(hair, 0.75f));
    } else {
        // The queen and the jack share this mouth and the flushed cheeks; the king's beard covers
        // that part of the face.
        c.StrokeLine(80 * u, 96 * u, 90 * u, 96 * u, (rank == QUEEN ? 2.8f : 2.2f) * u, lips);
        c.FillCircle(73 * u, 89 * u, 3.5f * u, Hex(0xF2B7A0, 0.6f));
        c.FillCircle(97 * u, 89 * u, 3.5f * u, Hex(0xF2B7A0, 0.6f));
    }

    // The headdress: a crown for the king, a veil and tiara for the queen, a feathered cap for
    // the jack; then what each holds.
    const Rgba gem = red ? CARD_RED : facing;
    if (rank == KING) {
        // Seven points: the base corners, three tips and the two dips between them. The list stays
        // unscaled because it goes both to P and to Outline.
        const std::vector<float> crown{58, 60, 58, 22, 71, 38, 85, 14, 99, 38, 112, 22, 112, 60};
        c.FillPolygon(P(crown), GOLD);
        Outline(crown, 1.6f, goldDark);
        // The dark band is one unit taller than the light one above and below, and what shows of
        // it makes the band's edges.
        c.FillRect(58 * u, 48 * u, 112 * u, 60 * u, goldDark);
        c.FillRect(58 * u, 49 * u, 112 * u, 59 * u, goldLight);
        c.FillCircle(58 * u, 20 * u, 4.5f * u, goldLight);
        c.FillCircle(85 * u, 11 * u, 5.5f * u, goldLight);
        c.FillCircle(112 * u, 20 * u, 4.5f * u, goldLight);
        c.FillCircle(85 * u, 54 * u, 4.5f * u, gem);
        c.FillCircle(69 * u, 54 * u, 3 * u, facing);
        c.FillCircle(101 * u, 54 * u, 3 * u, facing);
        // A sceptre.
        c.StrokeLine(141 * u, 189 * u, 147 * u, 96 * u, 5 * u, GOLD);
        c.StrokeLine(141 * u, 189 * u, 147 * u, 96 * u, 1.5f * u, goldDark);
        c.FillCircle(147 * u, 90 * u, 8 * u, GOLD);
        c.StrokeCircle(147 * u, 90 * u, 8 * u, 1.5f * u, goldDark);
        c.StrokeLine(147 * u, 82 * u, 147 * u, 70 * u, 3 * u, GOLD);
        c.StrokeLine(141 * u, 75 * u, 153 * u, 75 * u, 3 * u, GOLD);
        // The hand comes after the staff and covers part of it, so it seems to close around it.
        // The queen's and the jack's hands work the same way.
        c.FillEllipse(144 * u, 146 * u, 9 * u, 7 * u, skin);
    } else if (rank == QUEEN) {
        // The veil over the head, then the tiara on the brow.
        c.Fill(40 * u, 34 * u, 130 * u, 100 * u,
               [u](float x, float y) {
                   // Three conditions joined by max: inside the large circle, outside the smaller
                   // one, whose distance is negated, and above y = 96. The hole leaves the face
                   // free, so the veil can be painted after it.
                   return std::max({CircleDistance(x, y, 85 * u, 78 * u, 37 * u), -CircleDistance(x, y, 85 * u, 84 * u, 27 * u),
                                    y - 96 * u});
               },
               robeLight);
        // With y pointing down, 1.5 PI is the top, so these angles lay the tiara over the brow.
        Arc(c, 85 * u, 80 * u, 27 * u, 24 * u, PI * 1.18f, PI * 1.82f, 5 * u, GOLD);
        for (int i = 0; i <= 4; ++i) {
            // Five pearls within the ends of the tiara's arc, each raised by 2 units so that it
            // sits on the band.
            const float a = PI * (1.22f + 0.56f * static_cast<float>(i) / 4);
            c.FillCircle((85 + 27 * std::cos(a)) * u, (80 + 24 * std::sin(a)) * u - 2 * u, 3 * u, white);
        }
        c.FillPolygon(P({85, 44, 91, 54, 85, 62, 79, 54}), gem);
        Outline({85, 44, 91, 54, 85, 62, 79, 54}, 1.2f, goldDark);
        // A flower.
        c.StrokeLine(136 * u, 189 * u, 133 * u, 118 * u, 3 * u, Hex(0x2E7D32));
        c.FillEllipse(128 * u, 140 * u, 6 * u, 3 * u, Hex(0x3E9B44));
        const Rgba petal = red ? CARD_RED : Hex(0xF2C94C);
        for (int i = 0; i < 5; ++i) {
            // Five petals 72 degrees apart; the offset of - PI / 2 points the first one straight
            // up.
            const float a = 2 * PI * static_cast<float>(i) / 5 - PI / 2;
            c.FillCircle((133 + 7 * std::cos(a)) * u, (112 + 7 * std::sin(a)) * u, 5.5f * u, petal);
        }
        c.FillCircle(133 * u, 112 * u, 3.5f * u, goldLight);
        c.FillEllipse(131 * u, 150 * u, 9 * u, 7 * u, skin);
    } else {
        // A cap with a band, a feather swept back from it.
        const std::vector<float> feather{102, 54, 118, 38, 136, 24, 156, 12, 150, 28, 132, 44, 110, 60};
        // The feather is painted before the cap, which then covers its lower end.
        c.FillPolygon(P(feather), goldLight);
        Outline(feather, 1.3f, goldDark);
        c.StrokeLine(106 * u, 56 * u, 154 * u, 14 * u, 1.3f * u, goldDark);
        c.Fill(50 * u, 30 * u, 120 * u, 64 * u,
               [u](float x, float y) {
                   // The upper part of an ellipse, cut off at y = 58. The band painted next runs
                   // from 54 to 64 and hides the cut.
                   return std::max(EllipseDistance(x, y, 84 * u, 56 * u, 32 * u, 22 * u), y - 58 * u);
               },
               robe);
        c.FillRoundRect(54 * u, 54 * u, 116 * u, 64 * u, 4 * u, facing);
        c.StrokeLine(56 * u, 59 * u, 114 * u, 59 * u, 2 * u, GOLD);
        c.FillCircle(104 * u, 52 * u, 4 * u, GOLD);
        // A halberd.
        const Rgba steel = Hex(0xB8C0CC), steelDark = Hex(0x6B7785);
        c.StrokeLine(30 * u, 189 * u, 27 * u, 40 * u, 4 * u, Hex(0x8B5A2B));
        const std::vector<float> blade{27, 42, 46, 50, 48, 70, 27, 64};
        c.FillPolygon(P(blade), steel);
        // Outline gets the unscaled blade, as it applies u itself.
        Outline(blade, 1.3f, steelDark);
        c.FillPolygon(P({24, 44, 30, 44, 27, 20}), steel);
        c.FillEllipse(30 * u, 142 * u, 9 * u, 7 * u, skin);
    }
    return c;
}

Canvas ArtBook::CardBack() const {
    Canvas c(CARD_W, CARD_H);
    const float W = CARD_W, H = CARD_H, k = CARD_SCALE;
    c.FillRoundRect(2, 2, W - 2, H - 2, 26 * k, Hex(0xFAFAF7));
    c.StrokeRoundRect(1, 1, W - 1, H - 1, 27 * k, 3 * k, Hex(0xA9A9A9));
    // The panel is inset by 16 units, 12.8 pixels, on each side, which leaves the pale border of
    // the card showing.
    const float ix0 = 16 * k, iy0 = 16 * k, ix1 = W - 16 * k, iy1 = H - 16 * k;
    c.FillRoundRect(ix0, iy0, ix1, iy1, 16 * k, Vertical(Hex(0xB3192E), Hex(0x74101F), iy0, iy1));
    // A diamond lattice, clipped to the inner panel.
    const float step = 30 * k, half = 1.6f * k;
    c.Fill(ix0, iy0, ix1, iy1,
           [=](float x, float y) {
               // Gives the distance to the nearest lattice line. fmod keeps the sign of u, and x -
               // y can be negative, so a negative rest is moved up by one step. With a step of 24,
               // u = -5 becomes 19 and lies 5 from the next line. The factor 0.7071 turns a change
               // in x + y or x - y into a distance across the diagonal, here about 3.5 pixels.
               auto line = [step](float u) {
                   float m = std::fmod(u, step);
                   if (m < 0) m += step;
                   return std::min(m, step - m) * 0.7071f;
               };
               // The smaller distance joins the two sets of diagonals into one lattice, and
               // subtracting half gives the lines their width. The max below then cuts them off at
               // the panel's rounded edge.
               const float lattice = std::min(line(x + y), line(x - y)) - half;
               return std::max(lattice, RoundRectDistance(x, y, ix0, iy0, ix1, iy1, 16 * k));
           },
           Hex(0xE0707C, 0.55f));
    c.StrokeRoundRect(ix0 + 10 * k, iy0 + 10 * k, ix1 - 10 * k, iy1 - 10 * k, 10 * k, 3 * k, GOLD);
    // A solid disc over the lattice gives the spade a plain ground.
    c.FillCircle(W / 2, H / 2, 66 * k, Hex(0x7A0F1F));
    c.StrokeCircle(W / 2, H / 2, 66 * k, 5 * k, GOLD);
    Mask spade = fonts_->Render("♠", static_cast<int>(std::lround(120 * k)), FontWeight::REGULAR);
    c.DrawMaskCentered(spade, W / 2, H / 2, Hex(0xF6E7C1));
    return c;
}

// ---- Seats ----

Canvas ArtBook::Avatar(int index) const {
    // The tables are read with different steps, so the parts combine differently from one avatar
    // to the next, while the twelve backgrounds alone keep all of them apart. Index 7 takes
    // background 7, skin 3, hair (7 * 3 + 1) % 5 = 2, shirt 3 and style 1.
    static const std::uint32_t backgrounds[12] = {0x3B82F6, 0xEF4444, 0x10B981, 0xF59E0B, 0x8B5CF6, 0xEC4899,
                                                  0x14B8A6, 0xF97316, 0x6366F1, 0x84CC16, 0x06B6D4, 0xA855F7};
    static const std::uint32_t skins[4] = {0xF1C27D, 0xE0AC69, 0xC68642, 0x8D5524};
    static const std::uint32_t hairs[5] = {0x2C1B10, 0x6B3E26, 0xE6C15A, 0x151515, 0xA0522D};
    static const std::uint32_t shirts[4] = {0xF5F5F5, 0x1F2937, 0x374151, 0xFDE68A};
    const Rgba bg = Hex(backgrounds[index % 12]);
    const Rgba skin = Hex(skins[index % 4]);
    const Rgba hair = Hex(hairs[(index * 3 + 1) % 5]);
    const Rgba shirt = Hex(shirts[(index / 2) % 4]);
    const int style = index % 3;
    Canvas c(256, 256);
    // The light is centred up and to the left of the middle, so the disc grows darker towards the
    // lower right.
    c.FillCircle(128, 128, 126, [bg](float x, float y) {
        const float d = std::hypot(x - 110, y - 90) / 190;
        return Mix(Shade(bg, 1.25f), Shade(bg, 0.7f), d);
    });
    if (style == 1) c.FillRoundRect(70, 62, 186, 196, 52, hair);  // long hair, behind the head
    // The centre lies below the canvas, so only the top of the ellipse shows, from y = 184, as
    // shoulders.
    c.FillEllipse(128, 262, 96, 78, shirt);
    c.FillRoundRect(110, 150, 146, 196, 10, Shade(skin, 0.9f));
    c.FillEllipse(128, 200, 30, 14, Shade(shirt, 0.85f));
    c.FillCircle(128, 118, 50, skin);
    if (style == 0 || style == 1) {
        // Hair on top of the head: the head circle cut by a lower circle.
        c.Fill(70, 58, 186, 120,
               [](float x, float y) {
                   // The negated distance removes the lower circle. On the centre line the hair
                   // reaches from y = 58 to 88, and the rest of the face stays free.
                   return std::max(CircleDistance(x, y, 128, 112, 54), -CircleDistance(x, y, 128, 146, 58));
               },
               hair);
    } else {
        // A flat cap.
        c.Fill(72, 56, 184, 106,
               [](float x, float y) { return std::max(CircleDistance(x, y, 128, 108, 54), y - 100); }, Shade(bg, 0.45f));
        // The peak reaches from x = 96 to 200, further to the right of the head's middle than to
        // the left, so the cap looks turned to one side.
        c.FillRoundRect(96, 94, 200, 106, 6, Shade(bg, 0.35f));
    }
    c.FillCircle(110, 124, 6, Hex(0x1B1B1B));
    c.FillCircle(146, 124, 6, Hex(0x1B1B1B));
    for (int i = 0; i < 8; ++i) {
        // The mouth spans the quarter turn around PI / 2, which is the bottom with y pointing
        // down, so the strokes make a smile.
        const float a0 = 0.25f * PI + 0.5f * PI * static_cast<float>(i) / 8;
        const float a1 = 0.25f * PI + 0.5f * PI * static_cast<float>(i + 1) / 8;
        c.StrokeLine(128 + 20 * std::cos(a0), 132 + 16 * std::sin(a0), 128 + 20 * std::cos(a1),
                     132 + 16 * std::sin(a1), 4, Hex(0x7A2E1E));
    }
    // Trims the shoulders to the disc. The white ring has to come after it, so that it is not
    // trimmed and covers the cut edge.
    c.ClipCircle(128, 128, 124);
    c.StrokeCircle(128, 128, 125, 6, Hex(0xFFFFFF, 0.92f));
    return c;
}

Canvas ArtBook::EmptySeat() const {
    Canvas c(256, 256);
    c.FillCircle(128, 128, 120, Hex(0x000000, 0.32f));
    for (int i = 0; i < 24; ++i) {
        // 24 dashes, one every 0.26 radians. Each spans 0.16, and the rest is the gap. A dash is a
        // straight stroke, which at this length looks like part of the circle.
        const float a = 2 * PI * static_cast<float>(i) / 24;
        c.StrokeLine(128 + 116 * std::cos(a), 128 + 116 * std::sin(a), 128 + 116 * std::cos(a + 0.16f),
                     128 + 116 * std::sin(a + 0.16f), 5, Hex(0xFFFFFF, 0.45f));
    }
    c.StrokeLine(128, 96, 128, 160, 8, Hex(0xFFFFFF, 0.4f));
    c.StrokeLine(96, 128, 160, 128, 8, Hex(0xFFFFFF, 0.4f));
    return c;
}

// ---- Chat ----

Canvas ArtBook::Emoji(int index) const {
    Canvas c(256, 256);
    const Rgba ink = Hex(0x3B2408);
    const Rgba white = Hex(0xFFFFFF);
    const Rgba tearBlue = Hex(0x4FB3F6);
    const Rgba red = Hex(0xE0245E);
    const bool angry = index == 7;
    const Rgba light = angry ? Hex(0xFF8A5B) : Hex(0xFFE066);
    const Rgba dark = angry ? Hex(0xD9391F) : Hex(0xF5A623);
    // A shadow, the face lit from the upper left, and a rim that keeps it apart from any felt.
    c.FillCircle(128, 134, 118, Hex(0x000000, 0.3f));
    // Kept as a named paint because the poker face reuses it to paint eyelids that blend into the
    // face.
    const Canvas::Paint skin = [=](float x, float y) { return Mix(light, dark, std::hypot(x - 100, y - 86) / 190); };
    c.FillCircle(128, 126, 116, skin);
    c.StrokeCircle(128, 126, 116, 5, Shade(dark, 0.72f));
    c.FillEllipse(96, 70, 38, 20, Hex(0xFFFFFF, 0.35f));

    // Both eyes get a glint up and to the left of their centre, the side from which the face is
    // lit. It scales with the eye, so it stays inside.
    auto eyes = [&](float y, float rx, float ry) {
        c.FillEllipse(90, y, rx, ry, ink);
        c.FillEllipse(166, y, rx, ry, ink);
        c.FillCircle(90 - rx * 0.3f, y - ry * 0.4f, rx * 0.35f, Hex(0xFFFFFF, 0.85f));
        c.FillCircle(166 - rx * 0.3f, y - ry * 0.4f, rx * 0.35f, Hex(0xFFFFFF, 0.85f));
    };
    // The angles stay on the lower side of the ellipse, so the mouth curves upwards at its ends. A
    // frown uses angles around 1.5 PI instead.
    auto smile = [&](float y, float rx, float ry) { Arc(c, 128, y, rx, ry, 0.15f * PI, 0.85f * PI, 11, ink); };
    auto laugh = [&](float y, float rx, float ry) {
        FillLowerHalfEllipse(c, 128, y, rx, ry, ink);
        // The teeth fill the top 35 % of the mouth. Their ellipse is 6 pixels smaller and starts 2
        // below the mouth's edge, so a dark border stays around them.
        c.Fill(128 - rx, y, 128 + rx, y + ry * 0.35f,
               [=](float x, float yy) { return std::max(EllipseDistance(x, yy, 128, y, rx - 6, ry - 6), y + 2 - yy); },
               white);
        // The tongue's ellipse would reach 0.78 + 0.26 = 1.04 times ry, just past the mouth, but
        // the box ends at ry and cuts it there.
        c.Fill(128 - rx, y + ry * 0.4f, 128 + rx, y + ry,
               [=](float x, float yy) { return EllipseDistance(x, yy, 128, y + ry * 0.78f, rx * 0.5f, ry * 0.26f); },
               Hex(0xE8546B));
    };
    switch (index) {
        case 0:  // a smile
            eyes(104, 13, 20);
            smile(138, 56, 44);
            break;
        case 1:  // tears of laughter
            // An arc over the top of the ellipse makes an eye squeezed shut by laughing.
            Arc(c, 90, 108, 22, 18, 1.1f * PI, 1.9f * PI, 10, ink);
            Arc(c, 166, 108, 22, 18, 1.1f * PI, 1.9f * PI, 10, ink);
            laugh(140, 66, 58);
            Drop(c, 40, 138, 17, tearBlue);
            Drop(c, 216, 138, 17, tearBlue);
            break;
        case 2:  // a wink
            c.FillEllipse(90, 104, 13, 20, ink);
            Arc(c, 166, 112, 22, 14, 1.1f * PI, 1.9f * PI, 10, ink);
            smile(136, 58, 46);
            break;
        case 3: {  // sunglasses
            const Rgba glass = Hex(0x111418);
            c.FillRoundRect(46, 82, 118, 128, 20, glass);
            c.FillRoundRect(138, 82, 210, 128, 20, glass);
            c.StrokeLine(112, 92, 144, 92, 9, glass);
            c.StrokeLine(48, 92, 24, 84, 8, glass);
            c.StrokeLine(208, 92, 232, 84, 8, glass);
            c.StrokeLine(62, 96, 82, 96, 6, Hex(0xFFFFFF, 0.5f));
            c.StrokeLine(154, 96, 174, 96, 6, Hex(0xFFFFFF, 0.5f));
            // The centre is 12 pixels right of the middle and the angles are uneven, which makes a
            // lopsided smirk.
            Arc(c, 140, 150, 46, 30, 0.1f * PI, 0.75f * PI, 11, ink);
            break;
        }
        case 4:  // heart eyes
            Heart(c, 88, 100, 58, red);
            Heart(c, 168, 100, 58, red);
            laugh(148, 56, 48);
            break;
        case 5:  // surprise
            Arc(c, 90, 70, 24, 12, 1.15f * PI, 1.85f * PI, 8, ink);
            Arc(c, 166, 70, 24, 12, 1.15f * PI, 1.85f * PI, 8, ink);
            // White discs with smaller dark pupils show the whole eye, where the other faces have
            // plain dark ones.
            c.FillCircle(90, 104, 22, white);
            c.FillCircle(166, 104, 22, white);
            c.FillCircle(90, 106, 11, ink);
            c.FillCircle(166, 106, 11, ink);
            c.FillEllipse(128, 172, 26, 32, ink);
            break;
        case 6:  // crying
            c.StrokeLine(66, 82, 104, 70, 8, ink);
            c.StrokeLine(190, 82, 152, 70, 8, ink);
            eyes(106, 12, 17);
            // The mouth is the top of an ellipse, so its centre lies well below it: at 196 with a
            // radius of 30, the highest point is at 166.
            Arc(c, 128, 196, 46, 30, 1.15f * PI, 1.85f * PI, 11, ink);
            c.FillRoundRect(78, 124, 100, 214, 10, Hex(0x4FB3F6, 0.9f));
            Drop(c, 178, 150, 15, tearBlue);
            break;
        case 7:  // anger
            // The brows slope down towards the middle. The crying face slopes its own the other
            // way.
            c.StrokeLine(62, 70, 110, 92, 12, ink);
            c.StrokeLine(194, 70, 146, 92, 12, ink);
            eyes(112, 12, 14);
            Arc(c, 128, 196, 44, 26, 1.15f * PI, 1.85f * PI, 12, ink);
            break;
        case 8:  // a poker face: eyelids half down, mouth level
            c.FillEllipse(90, 108, 20, 13, ink);
            c.FillEllipse(166, 108, 20, 13, ink);
            // The eyes reach from y = 95 to 121. Rectangles in the face's own paint cover them
            // down to 106, and the strokes that follow draw the lids' edges.
            c.FillRect(64, 92, 116, 106, skin);
            c.FillRect(140, 92, 192, 106, skin);
            c.StrokeLine(66, 104, 114, 104, 7, ink);
            c.StrokeLine(142, 104, 190, 104, 7, ink);
            c.StrokeLine(88, 170, 168, 170, 11, ink);
            break;
        case 9: {  // money eyes
            const Rgba green = Hex(0x1E9E4A);
            Text(c, "$", 90, 104, 74, green, FontWeight::BOLD);
            Text(c, "$", 166, 104, 74, green, FontWeight::BOLD);
            laugh(150, 58, 48);
            break;
        }
        case 10:  // tongue out
            eyes(100, 13, 20);
            Arc(c, 128, 140, 56, 34, 0.12f * PI, 0.88f * PI, 11, ink);
            // The tongue comes after the smile, so it covers the middle of the mouth line and
            // seems to hang out of it.
            c.FillRoundRect(106, 164, 150, 216, 22, Hex(0xE8546B));
            c.StrokeLine(128, 172, 128, 200, 4, Hex(0xB83247));
            break;
        // Takes every index without a case of its own; Paint lets through 0 to 11, so that is 11
        // alone.
        default: {  // 11, a nervous grin with a drop of sweat
            eyes(100, 12, 18);
            c.FillRoundRect(70, 150, 186, 192, 18, white);
            c.StrokeRoundRect(70, 150, 186, 192, 18, 6, ink);
            c.StrokeLine(76, 171, 180, 171, 4, ink);
            for (int k = 1; k < 4; ++k) {
                // The mouth is 116 wide, so steps of 29 divide it into four equal teeth, with
                // lines at 99, 128 and 157.
                const float x = 70 + 29 * static_cast<float>(k);
                c.StrokeLine(x, 154, x, 188, 4, ink);
            }
            Drop(c, 206, 84, 16, tearBlue);
            break;
        }
    }
    return c;
}

Canvas ArtBook::ChatButton(int w, int h) const {
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h), r = std::min(fw, fh) / 2 - 2;
    const float cx = fw / 2, cy = fh / 2;
    c.FillCircle(cx, cy + 3, r, Hex(0x000000, 0.35f));
    c.FillCircle(cx, cy, r - 1, Vertical(Hex(0x3D8BFD), Hex(0x1C4DA6), cy - r, cy + r));
    c.StrokeCircle(cx, cy, r - 1, std::max(2.0f, r * 0.07f), GOLD);
    // A speech bubble with three dots.
    const float bw = r * 0.62f, bh = r * 0.42f;
    // The bubble's tail. Its top edge lies inside the bubble painted next in the same white, so
    // the two read as one shape.
    c.FillPolygon({cx - bw * 0.45f, cy + bh * 0.6f, cx - bw * 0.05f, cy + bh * 0.6f, cx - bw * 0.6f, cy + bh * 1.45f},
                  Hex(0xFFFFFF));
    // The bubble is raised by 8 % of r to make room for the tail. The dots use the same shift and
    // have to move with it.
    c.FillRoundRect(cx - bw, cy - bh - r * 0.08f, cx + bw, cy + bh - r * 0.08f, bh * 0.7f, Hex(0xFFFFFF));
    for (int k = -1; k <= 1; ++k) {
        c.FillCircle(cx + static_cast<float>(k) * bw * 0.5f, cy - r * 0.08f, r * 0.08f, Hex(0x1C4DA6));
    }
    return c;
}

// The same round button as ChatButton in a darker colour. Every feature of the face is a fraction
// of f, so it keeps its look at any size.
Canvas ArtBook::EmojiButton(int w, int h) const {
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h), r = std::min(fw, fh) / 2 - 2;
    const float cx = fw / 2, cy = fh / 2;
    c.FillCircle(cx, cy + 3, r, Hex(0x000000, 0.35f));
    c.FillCircle(cx, cy, r - 1, Vertical(Hex(0x3A4A57), Hex(0x1F2B34), cy - r, cy + r));
    c.StrokeCircle(cx, cy, r - 1, std::max(2.0f, r * 0.07f), GOLD);
    // A small smiling face.
    const float f = r * 0.62f;
    const Rgba ink = Hex(0x3B2408);
    // The light is centred up and to the left of the face's middle, as on the large emoji.
    c.FillCircle(cx, cy, f, [=](float x, float y) {
        return Mix(Hex(0xFFE066), Hex(0xF5A623), std::hypot(x - cx + f * 0.3f, y - cy + f * 0.4f) / (1.6f * f));
    });
    c.FillEllipse(cx - f * 0.36f, cy - f * 0.22f, f * 0.11f, f * 0.17f, ink);
    c.FillEllipse(cx + f * 0.36f, cy - f * 0.22f, f * 0.11f, f * 0.17f, ink);
    Arc(c, cx, cy + f * 0.05f, f * 0.5f, f * 0.42f, 0.15f * PI, 0.85f * PI, std::max(2.0f, f * 0.1f), ink);
    return c;
}

Canvas ArtBook::MoveIcon(int moveType) const {
    struct Look {
        std::uint32_t colour;
        const char* text;
    };
    // SMALL_BLIND 1, BIG_BLIND 2, FOLD 3, CHECK 4, CALL 5, BET 6, RAISE 7, ALLIN 8.
    static const Look looks[9] = {{0x777777, ""},      {0x2E86DE, "SB"},  {0x1B4F9C, "BB"},
                                  {0x6F7B82, ""},      {0x27AE60, ""},    {0x2D9CDB, "CALL"},
                                  {0xE67E22, "BET"},   {0xF2A200, ""},    {0xD62839, "ALL\nIN"}};
    // The index is not checked here; Paint lets through 1 to 8 only.
    const Look& look = looks[moveType];
    Canvas c(128, 128);
    const Rgba base = Hex(look.colour);
    c.FillCircle(64, 66, 60, Hex(0x000000, 0.35f));
    c.FillCircle(64, 63, 59, Vertical(Shade(base, 1.2f), Shade(base, 0.78f), 4, 122));
    c.StrokeCircle(64, 63, 59, 4, Hex(0xFFFFFF, 0.9f));
    const Rgba white = Hex(0xFFFFFF);
    switch (moveType) {
        case 3: Cross(c, 64, 63, 22, 11, white); break;
        case 4: CheckMark(c, 30, 30, 68, 12, white); break;
        case 7:
            // An arrow pointing up: the head is 68 wide and the shaft 24, both centred on x = 64.
            c.FillPolygon({64, 28, 98, 70, 76, 70, 76, 98, 52, 98, 52, 70, 30, 70}, white);
            break;
        case 8: {
            // Two lines of text, rendered as separate masks and centred 32 pixels apart.
            Mask top = fonts_->Render("ALL", 34, FontWeight::BOLD);
            Mask bottom = fonts_->Render("IN", 34, FontWeight::BOLD);
            c.DrawMaskCentered(top, 64, 48, white);
            c.DrawMaskCentered(bottom, 64, 80, white);
            break;
        }
        // A text of more than two characters gets the smaller size: "SB" is set at 48 and "CALL"
        // at 34. The limit of 96 keeps a wide text inside the disc, which is 118 across.
        default: Text(c, look.text, 64, 63, std::string_view(look.text).size() > 2 ? 34 : 48, white, FontWeight::BOLD, 96);
    }
    return c;
}

// ---- Chips ----

Canvas ArtBook::Chip(std::uint32_t colour, std::string_view centre) const {
    Canvas c(128, 128);
    const Rgba base = Hex(colour);
    c.FillCircle(64, 68, 60, Hex(0x000000, 0.35f));
    c.FillCircle(64, 64, 60, Vertical(Shade(base, 1.15f), Shade(base, 0.8f), 4, 124));
    // Eight white spots, 45 degrees apart and 0.4 radians wide. They start at radius 44, outside
    // the inner disc of radius 40, so a ring of the chip's colour stays between them.
    for (int k = 0; k < 8; ++k) c.FillPolygon(RimSpot(64, 64, 44, 59, static_cast<float>(k) * PI / 4, 0.2f), Hex(0xFFFFFF));
    c.FillCircle(64, 64, 40, Shade(base, 1.05f));
    c.StrokeCircle(64, 64, 34, 3, Hex(0xFFFFFF, 0.75f));
    c.StrokeCircle(64, 64, 60, 2, Shade(base, 0.55f));
    // The mark is a dark shade of the chip's own colour. An empty text leaves the centre plain.
    if (!centre.empty()) Text(c, centre, 64, 64, 46, Shade(base, 0.45f));
    return c;
}

Canvas ArtBook::PotChips() const {
    Canvas c(192, 150);
    struct Stack {
        float x;
        int height;
        std::uint32_t colour;
    };
    // Painted in this order, so the tallest stack, in the middle, comes last and stands in front.
    // The stacks are 40 apart and the chips 80 wide, so it overlaps both neighbours.
    const Stack stacks[] = {{56, 5, 0x1E5AA8}, {136, 4, 0x1E8449}, {96, 7, 0xC62828}};
    for (const Stack& s : stacks) {
        const Rgba base = Hex(s.colour);
        float y = 126;
        // Builds from the bottom up, so each chip covers the top of the one below. A chip moves up
        // 10 pixels but its side is only 6 high, which leaves an edge of the lower one visible.
        // The seventh chip of the tall stack has its face at 126 - 60 = 66.
        for (int i = 0; i < s.height; ++i) {
            c.FillEllipse(s.x, y + 6, 40, 15, Shade(base, 0.55f));
            c.FillRect(s.x - 40, y, s.x + 40, y + 6, Shade(base, 0.65f));
            for (int k = -2; k <= 2; ++k) {
                const float x = s.x + static_cast<float>(k) * 16;
                // Five marks across the side, 16 pixels apart, standing in for the spots on the
                // rim.
                c.FillRect(x - 3, y, x + 3, y + 6, Hex(0xFFFFFF, 0.85f));
            }
            c.FillEllipse(s.x, y, 40, 15, base);
            c.FillEllipse(s.x, y, 27, 9, Shade(base, 1.18f));
            y -= 10;
        }
    }
    return c;
}

// ---- Frames ----

Canvas ArtBook::Button(int w, int h, Rgba top, Rgba bottom, Rgba border, std::string_view text) const {
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The face ends this far above the canvas bottom, and the shadow shows below it. At a height
    // of 100 the shadow takes 5 pixels and the face runs from 1 to 95.
    const float shadow = std::max(2.0f, fh * 0.05f);
    const float r = std::min(fh * 0.3f, 36.0f);
    c.FillRoundRect(1, shadow, fw - 1, fh, r, Hex(0x000000, 0.4f));
    c.FillRoundRect(1, 1, fw - 1, fh - shadow, r, Vertical(top, bottom, 0, fh - shadow));
    // A faint white sheen over the upper half of the face. Its radius is smaller because it lies 3
    // pixels further in, and the floor of 1 keeps it positive on low buttons.
    c.FillRoundRect(4, 4, fw - 4, (fh - shadow) * 0.48f, std::max(1.0f, r - 3), Hex(0xFFFFFF, 0.13f));
    c.StrokeRoundRect(1, 1, fw - 1, fh - shadow, r, std::max(2.0f, fh * 0.028f), border);
    c.StrokeRoundRect(4, 4, fw - 4, fh - shadow - 3, std::max(1.0f, r - 3), 1.5f, Hex(0xFFFFFF, 0.22f));
    if (!text.empty()) {
        // Centred on the face, not on the canvas, which includes the shadow. The size is 40 % of
        // the height, and a text wider than 82 % of the button is shrunk.
        Text(c, text, fw / 2, (fh - shadow) / 2, std::max(8, static_cast<int>(fh * 0.4f)), Hex(0xFFFFFF),
             FontWeight::BOLD, fw * 0.82f);
    }
    return c;
}

Canvas ArtBook::Panel(int w, int h) const {
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // A tenth of the shorter side, up to 34 pixels, so a small panel does not turn into a pill.
    const float r = std::min({fw * 0.1f, fh * 0.1f, 34.0f});
    c.FillRoundRect(2, 2, fw - 2, fh - 2, r, Vertical(Hex(0x1D2C3C, 0.97f), Hex(0x0F1822, 0.97f), 0, fh));
    c.StrokeRoundRect(2, 2, fw - 2, fh - 2, r, 3.5f, GOLD);
    // The faint inner line follows the gold one further in, so its radius is smaller by about as
    // much.
    c.StrokeRoundRect(9, 9, fw - 9, fh - 9, std::max(1.0f, r - 6), 1.5f, Hex(0xFFFFFF, 0.09f));
    return c;
}

Canvas ArtBook::Cloud(int w, int h) const {
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The space kept below the bubble for its tail, 20 pixels at a height of 100 and 28 from a
    // height of 140 up. The radius is limited to half of the remaining height, since the corners
    // of a low bubble would otherwise overlap.
    const float tail = std::min(28.0f, fh * 0.2f);
    const float r = std::min(40.0f, (fh - tail) / 2);
    c.FillRoundRect(3, 5, fw - 3, fh - tail + 5, r, Hex(0x000000, 0.25f));
    // The tail starts 6 pixels inside the bubble, which is painted over it, so no gap can show
    // between them.
    c.FillPolygon({fw * 0.14f, fh - tail - 6, fw * 0.28f, fh - tail - 6, fw * 0.08f, fh - 1}, Hex(0xFFFFFF));
    c.FillRoundRect(2, 2, fw - 2, fh - tail, r, Hex(0xFFFFFF));
    c.StrokeRoundRect(2, 2, fw - 2, fh - tail, r, 2, Hex(0xC9CED6));
    return c;
}

// ---- The table ----

Canvas ArtBook::Felt(int w, int h) const {
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float radius = std::min(fw, fh) / 2;
    // The rail is 5.5 % of the shorter side, 55 pixels at 1000, and never less than 24.
    const float margin = 14, rail = std::max(24.0f, std::min(fw, fh) * 0.055f);
    const float lampX = fw / 2, lampY = fh * 0.44f, reach = std::hypot(fw / 2, fh / 2);
    const Rgba leatherDark = Hex(0x2A170B), leatherLight = Hex(0x6B4426), gold = Hex(0xC9A227, 0.9f);
    const Rgba feltCentre = Hex(0x2FA35E), feltMiddle = Hex(0x1D7A43), feltEdge = Hex(0x0F4D2A);
    const Rgba line = Hex(0xFFFFFF, 0.16f);
    // Every layer is a rounded rectangle inset from the rail's outer edge, so one distance per
    // pixel gives them all: the shadow, the padded rail with its gold trim, the felt under a
    // lamp and the betting line.
    c.PaintEach([=](float x, float y) {
        // d is negative inside the table, 0 on the rail's outer edge and positive outside. The
        // radius is half the shorter side, so the ends are full half circles; it is reduced by the
        // margin to match the inset.
        const float d = RoundRectDistance(x, y, margin, margin, fw - margin, fh - margin, radius - margin);
        // More than 14 pixels outside the rail nothing is painted. Up to there the shadow fades
        // from 0.45 at the edge to 0.
        if (d > margin) return Rgba{0, 0, 0, 0};
        Rgba out = Hex(0x000000, 0.45f * std::clamp(1 - d / margin, 0.0f, 1.0f));
        // 0 at the rail's outer edge and 1 where the felt begins. The leather is brightest at 0.45
        // and darkens to both sides, so the rail looks padded.
        const float depth = -d / rail;
        const float crest = std::clamp(1 - std::fabs(depth - 0.45f) * 1.6f, 0.0f, 1.0f);
        // The light on the leather weakens by up to 35 % towards the bottom of the table. The last
        // argument runs from 1 to 0 across one pixel, which smooths the edge; the layers below use
        // the same form.
        out = Over(out, Mix(leatherDark, leatherLight, crest * (1.0f - 0.35f * (y / fh))), std::clamp(0.5f - d, 0.0f, 1.0f));
        // The trim is 5 pixels wide, centred 4 pixels outside the line where the felt starts.
        out = Over(out, gold, std::clamp(0.5f - (std::fabs(d + rail - 4) - 2.5f), 0.0f, 1.0f));
        const float feltCover = std::clamp(0.5f - (d + rail), 0.0f, 1.0f);
        if (feltCover > 0) {
            const float lamp = std::hypot(x - lampX, (y - lampY) * 0.8f) / reach;
            // Two blends that meet at 0.45, both at feltMiddle, so no ring shows at the change.
            // The distance counts 0.8 in height, which stretches the pool of light vertically.
            Rgba felt = lamp < 0.45f ? Mix(feltCentre, feltMiddle, lamp / 0.45f)
                                     : Mix(feltMiddle, feltEdge, (lamp - 0.45f) / 0.55f);
            // The felt has 72 % of its brightness beside the rail and reaches full brightness 28
            // pixels in, like a shadow cast by the padding.
            felt = Shade(felt, 0.72f + 0.28f * std::clamp(-(d + rail) / 28.0f, 0.0f, 1.0f));
            // The grain varies the brightness by 3 % either way, from 0.97 to 1.03.
            felt = Shade(felt, 0.97f + 0.06f * Grain(static_cast<int>(x), static_cast<int>(y)));
            out = Over(out, felt, feltCover);
            // The betting line is 3 pixels wide and runs 70 pixels inside the rail, following its
            // shape because it uses the same distance.
            out = Over(out, line, std::clamp(0.5f - (std::fabs(d + rail + 70) - 1.5f), 0.0f, 1.0f));
        }
        return out;
    });
    return c;
}

Canvas ArtBook::Backdrop(int w, int h) const {
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float reach = std::hypot(fw / 2, fh / 2);
    c.FillRect(0, 0, fw, fh, [=](float x, float y) {
        // Every measure comes from the canvas size, none is in fixed pixels, so the picture looks
        // the same at the reduced size Paint asks for. The light is centred a little above the
        // middle.
        const float d = std::hypot(x - fw / 2, y - fh * 0.45f) / reach;
        return Mix(Hex(0x24384A), Hex(0x080C11), d);
    });
    return c;
}

Canvas ArtBook::TimerRing() const {
    Canvas c(256, 256);
    // The wider, faint ring goes first, so the solid one lies over it and only what reaches past
    // that stays pale.
    c.StrokeCircle(128, 128, 126, 22, Hex(0xFFFFFF, 0.25f));
    c.StrokeCircle(128, 128, 123, 16, Hex(0xFFFFFF));
    return c;
}

Canvas ArtBook::Glow() const {
    Canvas c(256, 256);
    c.FillCircle(128, 128, 128, [](float x, float y) {
        const float dx = x - 128, dy = y - 128;
        const float r = std::hypot(dx, dy) / 128;
        // The cosine of six times the angle, without its sign, peaks twelve times in a turn, which
        // gives twelve rays. The third power narrows them, and the 0.55 keeps some light between
        // them.
        const float rays = 0.55f + 0.45f * std::pow(std::fabs(std::cos(6 * std::atan2(dy, dx))), 3.0f);
        // Fades to 0 at the rim, so the canvas edge never shows. The clamp has to come before the
        // power, because a corner of a pixel beyond the rim would give a negative base.
        const float alpha = std::pow(std::clamp(1 - r, 0.0f, 1.0f), 1.4f) * (0.35f + 0.65f * rays);
        return Rgba{1.0f, 0.84f, 0.32f, std::clamp(alpha, 0.0f, 1.0f)};
    });
    return c;
}

Canvas ArtBook::Sparkle() const {
    Canvas c(64, 64);
    c.FillCircle(32, 32, 30, [](float x, float y) {
        const float r = std::hypot(x - 32, y - 32) / 30;
        // Half transparent in the centre and fading with the square of the distance: halfway out,
        // the alpha is 0.125.
        return Rgba{1, 0.95f, 0.7f, 0.5f * std::pow(std::clamp(1 - r, 0.0f, 1.0f), 2.0f)};
    });
    // A star of four points. The tips lie 30 pixels from the centre and the corners between them
    // only 5 to each side, which makes the rays thin.
    c.FillPolygon({32, 2, 37, 27, 62, 32, 37, 37, 32, 62, 27, 37, 2, 32, 27, 27}, Hex(0xFFF8DC));
    c.FillCircle(32, 32, 5, Hex(0xFFFFFF));
    return c;
}

Canvas ArtBook::Dealer() const {
    Canvas c(256, 256);
    const Rgba skin = Hex(0xE8B98A);
    c.FillCircle(128, 128, 126, Hex(0x000000, 0.25f));
    // Shoulders in a white shirt with a black waistcoat.
    c.FillRoundRect(44, 150, 212, 300, 64, Hex(0x111418));
    // The shirt front goes over the dark shape painted before it, whose remaining sides become the
    // waistcoat. That shape runs past the canvas bottom, so its lower corners do not show.
    c.FillPolygon({100, 150, 156, 150, 140, 250, 116, 250}, Hex(0xF4F4F4));
    c.FillPolygon({98, 152, 128, 176, 110, 200}, Hex(0xE0E0E0));
    c.FillPolygon({158, 152, 128, 176, 146, 200}, Hex(0xE0E0E0));
    c.FillRoundRect(114, 136, 142, 162, 6, Shade(skin, 0.9f));
    // The bow tie is two triangles that touch at (128, 170); the knot painted after them covers
    // the point.
    c.FillPolygon({128, 170, 104, 158, 104, 184}, Hex(0xC0182B));
    c.FillPolygon({128, 170, 152, 158, 152, 184}, Hex(0xC0182B));
    c.FillCircle(128, 170, 6, Hex(0x8E0F1F));
    // The head with slicked hair.
    c.FillCircle(128, 94, 46, skin);
    // The hair is cut out as on the avatars: on the centre line it ends at y = 66, where the
    // removed circle begins.
    c.Fill(78, 40, 178, 96,
           [](float x, float y) { return std::max(CircleDistance(x, y, 128, 88, 50), -CircleDistance(x, y, 128, 122, 56)); },
           Hex(0x1E1410));
    c.FillCircle(112, 100, 5, Hex(0x1B1B1B));
    c.FillCircle(144, 100, 5, Hex(0x1B1B1B));
    c.StrokeLine(114, 118, 142, 118, 4, Hex(0x7A2E1E));
    // Cuts off the shoulders outside the disc. The rim follows, so that it stays whole.
    c.ClipCircle(128, 128, 126);
    c.StrokeCircle(128, 128, 126, 5, Hex(0xD4AF37, 0.95f));
    return c;
}

Canvas ArtBook::Hand(bool reaching) const {
    const Rgba skin = Hex(0xE8B98A);
    // The two poses have canvases of different heights, 100 at rest and 136 reaching, as the
    // stretched fingers need more room.
    if (!reaching) {
        Canvas c(160, 100);
        c.FillRoundRect(40, 2, 120, 26, 6, Hex(0xF4F4F4));
        c.FillRoundRect(30, 20, 130, 90, 34, skin);
        c.StrokeRoundRect(30, 20, 130, 90, 34, 2, Shade(skin, 0.75f));
        for (int i = 0; i < 3; ++i) {
            const float x = 58 + 22 * static_cast<float>(i);
            // Three lines on the back of the hand suggest four closed fingers.
            c.StrokeLine(x, 62, x, 84, 3, Shade(skin, 0.75f));
        }
        return c;
    }
    Canvas c(160, 136);
    c.FillRoundRect(44, 2, 116, 24, 6, Hex(0xF4F4F4));
    c.FillRoundRect(40, 18, 120, 78, 30, skin);
    for (int i = 0; i < 4; ++i) {
        const float x = 52 + 19 * static_cast<float>(i);
        // The fingers spread from the middle: their ends shift by -6, -2, 2 and 6 pixels. The
        // inner two reach y = 115 and the outer two 105, so the middle ones are the longest.
        c.StrokeLine(x, 60, x + (static_cast<float>(i) - 1.5f) * 4, 120 - std::fabs(static_cast<float>(i) - 1.5f) * 10,
                     15, skin);
    }
    // The thumb, a stroke as thick as the fingers, leaves the side of the palm and points
    // outwards.
    c.StrokeLine(40, 50, 22, 84, 15, skin);
    return c;
}

}  // namespace render
