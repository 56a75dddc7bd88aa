#pragma once
// How an emitter's frame reaches the other legacy particle components of its game object (the
// animator, the world collider and the renderer). Each of those classes fills its entries from
// its class initialization; a null entry skips that step, as a game object without the
// component does.
#include "Runtime/ParticleSystem/Legacy/LegacyParticles.h"

class GameObject;

struct LegacyParticleComponentHooks
{
    // The game object's animator, or null.
    void* (*findAnimator)(GameObject& owner) = nullptr;
    // Whether the animator will destroy its object once the particles are gone.
    bool (*animatorWillAutodestruct)(void* animator) = nullptr;
    void (*animate)(void* animator, ParticleArray& particles, PrivateParticleInfo& info, float deltaTime) = nullptr;
    // Collides the particles when the game object has a world collider.
    void (*collide)(GameObject& owner, ParticleArray& particles, PrivateParticleInfo& info, float deltaTime) = nullptr;
    // Queues the game object's particle renderer for a scene update, when it has one.
    void (*queueRenderer)(GameObject& owner) = nullptr;
};

LegacyParticleComponentHooks& GetLegacyParticleComponentHooks();
