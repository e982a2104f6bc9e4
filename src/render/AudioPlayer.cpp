/*
 * Turns the play requests left on scene nodes into SDL_mixer playback. Update walks the node tree,
 * and Visit gives each live sound source a voice bound to a mixer channel, then takes its pending
 * requests. The sound for a request comes from ChunkFor, which synthesises the clip, converts it
 * to the device format found by Open and caches it. With no open device the walk still takes
 * requests, but nothing reaches the mixer.
 */
#include "render/AudioPlayer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/Log.h"
#include "render/SoundSynth.h"

namespace render {
namespace {

constexpr const char* LOG = "render";
constexpr int CHANNELS = 16;

// Undoes the subsystem start when the mixer fails, so a false return leaves nothing to close and
// Open can try again under another driver.
bool OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace

AudioPlayer::AudioPlayer(SoundOutput output) {
    if (output == SoundOutput::SILENT) {
        // SDL reads this variable when the audio subsystem starts, so it has to be set before Open
        // runs.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    open_ = Open();
}

bool AudioPlayer::Open() {
    if (!OpenDevice()) {
        engine::Log::Warning(LOG, std::string("no sound device (") + Mix_GetError() + "); playing silently");
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!OpenDevice()) {
            engine::Log::Warning(LOG, std::string("the silent sound driver failed too (") + Mix_GetError() + ")");
            return false;
        }
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // The device may run at other settings than those asked for, and ChunkFor converts to the
    // values kept here, so a failed query is unwound and counts as a failed open.
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    frequency_ = frequency;
    format_ = format;
    channels_ = channels;
    Mix_AllocateChannels(CHANNELS);
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver != nullptr ? driver : "";
    engine::Log::Info(LOG, "sound on \"" + driver_ + "\" at " + std::to_string(frequency) + " Hz, " +
                               std::to_string(channels) + " channels");
    return true;
}

// Channels stop before their chunks are freed, and chunks go before clips_ releases the bytes they
// point into.
AudioPlayer::~AudioPlayer() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [id, clip] : clips_) {
        if (clip->chunk != nullptr) Mix_FreeChunk(clip->chunk);
    }
    clips_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A clip that fails to synthesise or convert is cached with a null chunk, so it is tried, and
// warned about, just once.
Mix_Chunk* AudioPlayer::ChunkFor(const std::string& clipId) {
    auto it = clips_.find(clipId);
    if (it != clips_.end()) return it->second->chunk;
    auto clip = std::make_unique<Clip>();
    const std::vector<float> samples = SynthesizeClip(clipId, frequency_);
    if (samples.empty()) {
        engine::Log::Warning(LOG, "no sound for \"" + clipId + "\"");
    } else {
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, frequency_, format_, static_cast<Uint8>(channels_), frequency_) >= 0) {
            cvt.len = static_cast<int>(samples.size() * sizeof(float));
            // Conversion works in place, so the buffer gets len_mult times the input size to leave
            // room for its widest stage.
            clip->data.resize(static_cast<std::size_t>(cvt.len) * static_cast<std::size_t>(std::max(1, cvt.len_mult)));
            std::memcpy(clip->data.data(), samples.data(), static_cast<std::size_t>(cvt.len));
            cvt.buf = clip->data.data();
            if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
                const int length = cvt.needed == 0 ? cvt.len : cvt.len_cvt;
                clip->data.resize(static_cast<std::size_t>(length));
                // The chunk points into clip->data without copying it, so that vector must stay
                // untouched for as long as the chunk lives.
                clip->chunk = Mix_QuickLoad_RAW(clip->data.data(), static_cast<Uint32>(length));
            }
        }
    }
    Mix_Chunk* chunk = clip->chunk;
    clips_.emplace(clipId, std::move(clip));
    return chunk;
}

// Marks and sweeps: a voice whose source the walk did not meet is halted and erased. The map's
// source pointers serve as keys alone and are not dereferenced here, since the node may be gone.
void AudioPlayer::Update(engine::Node& root) {
    for (auto& [source, voice] : voices_) voice.seen = false;
    Visit(root);
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (!it->second.seen) {
            if (open_ && it->second.channel >= 0 && it->second.playing) Mix_HaltChannel(it->second.channel);
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
}

void AudioPlayer::Visit(engine::Node& node) {
    if (node.Destroyed()) return;
    if (node.Kind() == engine::NodeKind::SOUND_SOURCE) {
        auto& source = static_cast<engine::SoundSource&>(node);
        Voice& voice = voices_[&source];
        voice.seen = true;
        if (voice.channel < 0) voice.channel = nextChannel_++ % CHANNELS;
        if (open_ && voice.playing && !Mix_Playing(voice.channel)) voice.playing = false;
        // A source the game stopped falls silent.
        if (open_ && voice.playing && !source.IsPlaying()) {
            Mix_HaltChannel(voice.channel);
            voice.playing = false;
        }
        // Taken even when muted, inactive or without a device, so old requests don't sound later.
        const std::vector<std::string> requests = source.TakeRequests();
        if (open_ && !requests.empty() && !source.mute && source.ActiveInHierarchy()) {
            // Only the latest request of a frame is heard: each restarts the source anyway.
            if (Mix_Chunk* chunk = ChunkFor(requests.back())) {
                // Volume is applied when a clip starts: 0.5 becomes 64 of the mixer's 128.
                Mix_Volume(voice.channel, static_cast<int>(std::clamp(source.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
                if (Mix_PlayChannel(voice.channel, chunk, source.loop ? -1 : 0) >= 0) {
                    voice.playing = true;
                    ++started_;
                }
            }
        }
    }
    for (const auto& child : node.Children()) Visit(*child);
}

}  // namespace render
