#pragma once
// The particle systems a data folder's "level0" holds: each a ParticleSystem on a root game object
// with its ParticleSystemRenderer, the described main settings, initial-module values and renderer
// settings set on the components and written through their own Transfer.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

class GameObject;
class ParticleSystem;
class SerializedFileBuilder;

struct DataFolderParticleSystem
{
    int32_t root = 0;
    // Main settings (stored as given: the component's own checks run when the player reads them).
    float lengthInSec = 5.0f;
    float speed = 1.0f;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool autoRandomSeed = true;
    int32_t randomSeed = 0;
    float startDelay = 0.0f;
    int32_t simulationSpace = 0;
    int32_t scalingMode = 1;
    // Initial module.
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    float startRotation = 0.0f;
    float gravityModifier = 0.0f;
    ColorRGBAf startColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t maxNumParticles = 1000;
    // Emission: a rate over time and bursts, each of the four of minimum to maximum particles at
    // its time (the stored count is kept as given: the player's read clamps it to four).
    float rateOverTime = 10.0f;
    float rateOverDistance = 0.0f;
    int32_t burstCount = 0;
    int32_t burstMinCount = 30;
    int32_t burstMaxCount = 30;
    float burstTime = 0.0f;
    // Shape (stored as given, like the main settings).
    int32_t shapeType = 4;
    float shapeRadius = 1.0f;
    float shapeAngle = 25.0f;
    bool shapeRandomDirection = false;
    // The renderer record.
    int32_t renderMode = 0;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
};

// Sets the described values on a system and its renderer (the renderer when there is one).
void ApplyDataFolderParticleSystem(const DataFolderParticleSystem& described, ParticleSystem& system);

// Adds the systems to the roots (while each root is inactive, so that building plays nothing) and
// writes each system and its renderer into the level from local id `next` on. False, with the
// message in error, when one names a root that is not there.
bool AddLevelParticleSystems(const std::vector<DataFolderParticleSystem>& systems,
                             const std::vector<GameObject*>& roots, SerializedFileBuilder& level, int64_t& next,
                             core::string& error);
