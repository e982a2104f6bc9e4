/*
 * Finds the two DejaVu files, opens them through SDL_ttf on demand and turns text into coverage
 * masks. Open locates the files and tries the regular one once; after that Render, MeasureWidth
 * and LineHeight get their font from Font, which keeps a cache by size and weight. Cached fonts
 * are shared, so a setting changed for one call must be put back. SDL_ttf must be running from
 * Open until the destructor has closed the cached fonts.
 */
#include "render/Fonts.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/Log.h"

namespace render {
namespace {

constexpr const char* LOG = "render";
constexpr int MAX_PIXEL_SIZE = 600;

// The error_code overload gives false for a path that cannot be examined instead of throwing.
bool IsFontFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::string Locate(std::string_view pattern, const char* fallback) {
    std::string found = FindFontFile(pattern);
    if (IsFontFile(found)) return found;
    if (IsFontFile(fallback)) return fallback;
    return {};
}

}  // namespace

// Runs fc-match through the shell and collects what it prints. A pipe that cannot open, or a
// command that prints nothing, gives an empty string, and Locate then turns to its fixed path.
std::string FindFontFile(std::string_view pattern) {
    // The pattern is one of our own constants, never outside input; it is quoted all the same.
    std::string command = "fc-match -f '%{file}' '";
    for (char c : pattern) {
        if (c != '\'') command += c;
    }
    command += "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) out += buffer.data();
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

engine::Result<std::unique_ptr<Fonts>> Fonts::Open() {
    std::string regular = Locate("DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    std::string bold = Locate("DejaVuSans:bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    if (regular.empty()) {
        return engine::Fail("no DejaVu Sans font found through fontconfig (install fonts-dejavu-core and fontconfig)");
    }
    // Without a bold file, bold text is drawn with the regular one rather than failing.
    if (bold.empty()) bold = regular;
    std::unique_ptr<Fonts> fonts(new Fonts(std::move(regular), std::move(bold)));
    if (fonts->Font(32, FontWeight::REGULAR) == nullptr) {
        return engine::Fail("the font " + fonts->regularPath_ + " cannot be opened: " + TTF_GetError());
    }
    engine::Log::Info(LOG, "fonts " + fonts->regularPath_ + " and " + fonts->boldPath_);
    return fonts;
}

Fonts::Fonts(std::string regularPath, std::string boldPath)
    : regularPath_(std::move(regularPath)), boldPath_(std::move(boldPath)) {}

Fonts::~Fonts() {
    for (auto& [key, font] : open_) {
        if (font != nullptr) TTF_CloseFont(static_cast<TTF_Font*>(font));
    }
}

// A failed open is stored as null too, so the same size and weight is not tried again; callers
// must check for null. The clamp comes before the key, so sizes 700 and 600 share one entry.
void* Fonts::Font(int pixelSize, FontWeight weight) {
    pixelSize = std::clamp(pixelSize, 1, MAX_PIXEL_SIZE);
    const auto key = std::make_pair(pixelSize, static_cast<int>(weight));
    auto it = open_.find(key);
    if (it != open_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(Path(weight).c_str(), pixelSize);
    if (font != nullptr) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    open_[key] = font;
    return font;
}

Mask Fonts::Render(std::string_view utf8, int pixelSize, FontWeight weight, int wrapWidth) {
    Mask mask;
    if (utf8.empty()) return mask;
    auto* font = static_cast<TTF_Font*>(Font(pixelSize, weight));
    if (font == nullptr) return mask;
    // SDL_ttf wants a terminated string, which a string_view does not promise.
    const std::string text(utf8);
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* rendered = nullptr;
    if (wrapWidth > 0) {
        rendered = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(wrapWidth));
    } else if (text.find('\n') != std::string::npos) {
        // Lines broken by the text itself (the messages' "\n"), each centred under the other.
        TTF_SetFontWrappedAlign(font, TTF_WRAPPED_ALIGN_CENTER);
        // A wrap width of 0 breaks only at newlines. The alignment goes back to left afterwards
        // because the wrapWidth branch may use the same cached font.
        rendered = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, 0);
        TTF_SetFontWrappedAlign(font, TTF_WRAPPED_ALIGN_LEFT);
    } else {
        rendered = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    }
    if (rendered == nullptr) return mask;
    // In ARGB8888 the alpha is the top byte of each pixel, so 0x80FFFFFF gives coverage 0x80; the
    // white itself is discarded.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (argb == nullptr) return mask;
    mask.width = argb->w;
    mask.height = argb->h;
    mask.alpha.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        // Rows are pitch bytes apart, which may be more than width times 4.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            mask.alpha[static_cast<std::size_t>(y * argb->w + x)] = static_cast<std::uint8_t>(row[x] >> 24);
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return mask;
}

int Fonts::MeasureWidth(std::string_view utf8, int pixelSize, FontWeight weight) {
    auto* font = static_cast<TTF_Font*>(Font(pixelSize, weight));
    if (font == nullptr || utf8.empty()) return 0;
    int w = 0, h = 0;
    const std::string text(utf8);
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Without a font the pixel size stands in, so lines still advance.
int Fonts::LineHeight(int pixelSize, FontWeight weight) {
    auto* font = static_cast<TTF_Font*>(Font(pixelSize, weight));
    return font != nullptr ? TTF_FontLineSkip(font) : pixelSize;
}

}  // namespace render
