#pragma once

#include <map>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Random.h"
#include "engine/Scene.h"

namespace render {

// One live particle, in layout units of the world (it does not follow its emitter once out).
struct Particle {
    engine::Vec2 position;
    engine::Vec2 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 30;
    float rotation = 0;
    float spin = 0;

    // Opacity over its life: in quickly, out over the last part.
    float Alpha() const;
};

// Runs the scene's particle effects, which the engine only describes (rate, lifetime, speed,
// colour, loop, play and stop). A looping effect (sparkles) sprays in every direction while it
// plays; a one-shot effect (chips flying to a winner) sends a short burst along its rotation.
// Effects are known by node; one that leaves the tree is forgotten.
class ParticleSystems {
public:
    // Seconds a one-shot effect keeps emitting after Play.
    static constexpr float BURST_SECONDS = 0.6f;

    void Update(const engine::Node& root, float deltaTime);
    // The particles of an effect, or null when it has none.
    const std::vector<Particle>* Of(const engine::ParticleEffect& effect) const;
    std::size_t LiveCount() const;

private:
    struct Emitter {
        int playCount = 0;
        bool emitting = false;
        float emittedFor = 0;
        float owed = 0;
        std::vector<Particle> particles;
        bool seen = false;
    };
    void Step(const engine::ParticleEffect& effect, Emitter& emitter, float deltaTime);
    void Visit(const engine::Node& node, float deltaTime);

    std::map<const engine::ParticleEffect*, Emitter> emitters_;
    engine::Random random_{0x5EA4C1E5ULL};
};

}  // namespace render
