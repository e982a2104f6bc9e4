#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.h"

struct Mix_Chunk;

namespace render {

enum class SoundOutput { DEVICE, SILENT };

// Plays the scene's sound sources through SDL_mixer. Each source has a channel of its own, so
// a second play of one source cuts its first while different sources overlap. Clips are
// synthesised on first use in the format the device reports. Without a usable sound device
// it falls back to SDL's silent driver, so the game runs without sound rather than not at all.
class AudioPlayer {
public:
    explicit AudioPlayer(SoundOutput output);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Drains every source's requests and plays them (inactive or muted sources stay quiet).
    void Update(engine::Node& root);

    bool IsOpen() const { return open_; }
    const std::string& DriverName() const { return driver_; }
    // How many clips have been started since the player opened.
    int Started() const { return started_; }

private:
    struct Clip {
        std::vector<std::uint8_t> data;
        Mix_Chunk* chunk = nullptr;
    };
    struct Voice {
        int channel = -1;
        bool playing = false;
        bool seen = false;
    };
    void Visit(engine::Node& node);
    Mix_Chunk* ChunkFor(const std::string& clipId);
    bool Open();

    bool open_ = false;
    std::string driver_;
    int frequency_ = 0;
    std::uint16_t format_ = 0;
    int channels_ = 0;
    int nextChannel_ = 0;
    int started_ = 0;
    std::map<std::string, std::unique_ptr<Clip>> clips_;
    std::map<const engine::SoundSource*, Voice> voices_;
};

}  // namespace render
