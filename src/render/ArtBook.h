#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"
#include "render/Canvas.h"
#include "render/Fonts.h"

namespace render {

// The game's pictures, painted by code at run time (we ship no image files). Each picture id
// the game uses has a painter: the 52 card faces and the back, chips, the pot, avatars, move
// icons, the dealer, the turn clock, the winner's glow and sparkles, the emoji faces, buttons, panels
// and the table itself.
class ArtBook {
public:
    explicit ArtBook(Fonts& fonts) : fonts_(&fonts) {}

    // The picture for `id`; `nodeSize` (layout units) matters for pictures whose shape would
    // stretch (panels, buttons, the felt), which are painted to fit it. Nothing for an id
    // without a painter.
    std::optional<Canvas> Paint(std::string_view id, engine::Vec2 nodeSize) const;
    // Whether the picture is painted for the node's size rather than once for every size.
    static bool PaintedPerSize(std::string_view id);
    // What an unknown id draws: a neutral grey box, so a missing picture shows without breaking
    // the screen.
    static Canvas Placeholder(int width, int height);
    // Every id with a painter of its own (the numbered families in full).
    static std::vector<std::string> KnownIds();

    // Texture pixels per layout unit for pictures painted per size.
    static constexpr float PIXELS_PER_UNIT = 1.0f;

private:
    Canvas Card(int index) const;
    // One half of a court card's picture (the jack, queen or king of a suit): the figure from
    // the headdress down to the waist, designed on a 170 x 189 grid.
    Canvas CourtHalf(int rank, int suit, int width, int height) const;
    Canvas CardBack() const;
    Canvas Avatar(int index) const;
    Canvas MoveIcon(int moveType) const;
    Canvas Chip(std::uint32_t colour, std::string_view centre) const;
    Canvas PotChips() const;
    Canvas Button(int w, int h, Rgba top, Rgba bottom, Rgba border, std::string_view text) const;
    Canvas Felt(int w, int h) const;
    Canvas Backdrop(int w, int h) const;
    Canvas Panel(int w, int h) const;
    Canvas Dealer() const;
    Canvas Hand(bool reaching) const;
    Canvas Cloud(int w, int h) const;
    Canvas TimerRing() const;
    Canvas Glow() const;
    Canvas Sparkle() const;
    Canvas EmptySeat() const;
    Canvas Emoji(int index) const;
    Canvas ChatButton(int w, int h) const;
    Canvas EmojiButton(int w, int h) const;
    void Text(Canvas& canvas, std::string_view text, float cx, float cy, int pixelSize, Rgba colour,
              FontWeight weight = FontWeight::BOLD, float maxWidth = 0) const;

    Fonts* fonts_;
};

}  // namespace render
