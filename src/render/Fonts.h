#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Result.h"
#include "render/Canvas.h"

namespace render {

enum class FontWeight { REGULAR, BOLD };

// The DejaVu fonts, found through fontconfig at run time, opened once per pixel size. Needs
// the font library started (Frontend does that).
class Fonts {
public:
    static engine::Result<std::unique_ptr<Fonts>> Open();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The text as a coverage mask, `pixelSize` pixels per em; lines break at `wrapWidth` pixels
    // when it is above 0. Empty text, or text the font cannot take, gives an empty mask.
    Mask Render(std::string_view utf8, int pixelSize, FontWeight weight, int wrapWidth = 0);
    // The width in pixels of one line of the text.
    int MeasureWidth(std::string_view utf8, int pixelSize, FontWeight weight);
    int LineHeight(int pixelSize, FontWeight weight);

    const std::string& Path(FontWeight weight) const { return weight == FontWeight::BOLD ? boldPath_ : regularPath_; }

private:
    Fonts(std::string regularPath, std::string boldPath);
    void* Font(int pixelSize, FontWeight weight);

    std::string regularPath_;
    std::string boldPath_;
    std::map<std::pair<int, int>, void*> open_;
};

// The file fontconfig gives for a pattern ("DejaVuSans", "DejaVuSans:bold"), or empty.
std::string FindFontFile(std::string_view pattern);

}  // namespace render
