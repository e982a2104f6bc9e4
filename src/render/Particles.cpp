/*
 * Simulates the particles of the scene's effects, with one Emitter per effect node. Update walks
 * the active part of the tree; Visit finds or adds the emitter of an effect and Step ages, removes
 * and emits its particles. Emitters not reached in a walk are erased together with their
 * particles. Of then hands the living particles out for drawing.
 */
#include "render/Particles.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

constexpr float PI = 3.14159265358979f;
// Never more than this many particles per effect, whatever its rate says.
constexpr std::size_t MAX_PER_EFFECT = 400;

}  // namespace

// The fade in takes the first tenth of the life and the fade out the last 0.4: with a lifetime of
// 1, age 0.05 gives 0.5, age 0.5 gives 1 and age 0.8 gives 0.5.
float Particle::Alpha() const {
    if (lifetime <= 0) return 0;
    const float t = age / lifetime;
    const float in = std::min(1.0f, t * 10);
    const float out = t > 0.6f ? std::max(0.0f, (1 - t) / 0.4f) : 1.0f;
    return in * out;
}

void ParticleSystems::Update(const engine::Node& root, float deltaTime) {
    // Marks are cleared here, set again by Visit, and what stays unmarked is erased below, so a
    // freed node's address does not linger as a key.
    for (auto& [effect, emitter] : emitters_) emitter.seen = false;
    Visit(root, std::max(0.0f, deltaTime));
    for (auto it = emitters_.begin(); it != emitters_.end();) {
        it = it->second.seen ? std::next(it) : emitters_.erase(it);
    }
}

void ParticleSystems::Visit(const engine::Node& node, float deltaTime) {
    // Hiding a node skips its whole subtree, so the effects under it lose their particles at once.
    if (!node.ActiveSelf() || node.Destroyed()) return;
    if (node.Kind() == engine::NodeKind::PARTICLE_EFFECT) {
        const auto& effect = static_cast<const engine::ParticleEffect&>(node);
        auto [it, added] = emitters_.try_emplace(&effect);
        Emitter& emitter = it->second;
        if (added) {
            // An effect already playing when first seen starts now; earlier plays are history.
            emitter.playCount = effect.IsPlaying() ? effect.PlayCount() - 1 : effect.PlayCount();
        }
        emitter.seen = true;
        Step(effect, emitter, deltaTime);
    }
    for (const auto& child : node.Children()) Visit(*child, deltaTime);
}

void ParticleSystems::Step(const engine::ParticleEffect& effect, Emitter& emitter, float deltaTime) {
    // A changed count means Play was called since the last step: emission restarts, while
    // particles already out live on.
    if (effect.PlayCount() != emitter.playCount) {
        emitter.playCount = effect.PlayCount();
        emitter.emitting = true;
        emitter.emittedFor = 0;
        emitter.owed = 0;
    }
    // Stopping ends only a looping effect; a one-shot burst runs until BURST_SECONDS is used up.
    if (!effect.IsPlaying() && effect.loop) emitter.emitting = false;
    if (emitter.emitting && !effect.loop && emitter.emittedFor >= BURST_SECONDS) emitter.emitting = false;

    for (Particle& p : emitter.particles) {
        p.age += deltaTime;
        p.position = p.position + p.velocity * deltaTime;
        p.rotation += p.spin * deltaTime;
    }
    std::erase_if(emitter.particles, [](const Particle& p) { return p.age >= p.lifetime; });

    if (!emitter.emitting) return;
    emitter.emittedFor += deltaTime;
    // Fractions of a particle carry over between frames: 20 a second at 0.016 s owes 0.32 a frame,
    // so the first leaves on the fourth frame with 0.28 kept.
    emitter.owed += std::max(0.0f, effect.emissionRate) * deltaTime;
    const engine::Affine world = effect.WorldTransform();
    const engine::Vec2 origin = world.Apply({0, 0});
    const float heading = std::atan2(world.b, world.a);
    const float base = std::max(8.0f, std::min(effect.size.x, effect.size.y));
    auto unit = [this] { return static_cast<float>(random_.Below(10000)) / 10000.0f; };
    while (emitter.owed >= 1 && emitter.particles.size() < MAX_PER_EFFECT) {
        emitter.owed -= 1;
        Particle p;
        p.lifetime = std::max(0.05f, effect.lifetime * (0.8f + 0.4f * unit()));
        if (effect.loop) {
            const float angle = 2 * PI * unit();
            const float speed = effect.speed * (0.3f + 0.7f * unit());
            // Position and velocity share one angle, so sparkles move straight away from the
            // centre.
            p.position = origin + engine::Vec2{std::cos(angle), std::sin(angle)} * (base * 0.4f * unit());
            p.velocity = engine::Vec2{std::cos(angle), std::sin(angle)} * speed;
            p.size = base * (0.22f + 0.28f * unit());
            p.spin = (unit() - 0.5f) * 360;
        } else {
            // The spread is 0.175 radians, about ten degrees, to either side of the heading.
            const float angle = heading + (unit() - 0.5f) * 0.35f;
            const float speed = effect.speed * (0.85f + 0.3f * unit());
            p.position = origin + engine::Vec2{unit() - 0.5f, unit() - 0.5f} * (base * 0.3f);
            p.velocity = engine::Vec2{std::cos(angle), std::sin(angle)} * speed;
            p.size = base * 0.45f;
        }
        p.rotation = 360 * unit();
        emitter.particles.push_back(p);
    }
    // At the particle limit the debt would pile up and come out in a rush once there was room, so
    // at most one is carried over.
    emitter.owed = std::min(emitter.owed, 1.0f);
}

const std::vector<Particle>* ParticleSystems::Of(const engine::ParticleEffect& effect) const {
    const auto it = emitters_.find(&effect);
    return it == emitters_.end() || it->second.particles.empty() ? nullptr : &it->second.particles;
}

std::size_t ParticleSystems::LiveCount() const {
    std::size_t count = 0;
    for (const auto& [effect, emitter] : emitters_) count += emitter.particles.size();
    return count;
}

}  // namespace render
