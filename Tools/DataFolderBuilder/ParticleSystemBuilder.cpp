/*
 * Turns plain descriptions of particle systems into components on root game objects that already
 * exist, then hands them to the level's file builder. For each description in turn,
 * AddLevelParticleSystems checks the root, adds the component, has ApplyDataFolderParticleSystem
 * copy the values over, and adds the system and its renderer to the level. The first failure ends
 * the run: systems added before it stay on their roots and in the level, and `next` keeps its
 * advance.
 */
#include "Tools/DataFolderBuilder/ParticleSystemBuilder.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

void ApplyDataFolderParticleSystem(const DataFolderParticleSystem& described, ParticleSystem& system)
{
    ParticleSystemMainSettings& main = system.GetMainSettings();
    main.lengthInSec = described.lengthInSec;
    main.speed = described.speed;
    main.looping = described.looping;
    main.prewarm = described.prewarm;
    main.playOnAwake = described.playOnAwake;
    main.autoRandomSeed = described.autoRandomSeed;
    main.randomSeed = described.randomSeed;
    main.startDelay.SetMode(kMinMaxConstant);
    main.startDelay.SetScalar(described.startDelay);
    main.moveWithTransform = described.simulationSpace;
    main.scalingMode = described.scalingMode;
    InitialModule& initial = system.GetInitialModule();
    // Makes a curve one fixed number, whatever mode it was in before.
    auto constant = [](MinMaxCurve& curve, float value) {
        curve.SetMode(kMinMaxConstant);
        curve.SetScalar(value);
    };
    constant(initial.startLifetime, described.startLifetime);
    constant(initial.startSpeed, described.startSpeed);
    constant(initial.startSize, described.startSize);
    constant(initial.startRotation, described.startRotation);
    constant(initial.gravityModifier, described.gravityModifier);
    initial.startColor.minMaxState = kGradientColor;
    initial.startColor.maxColor = ColorRGBA32(described.startColor);
    initial.maxNumParticles = described.maxNumParticles;
    EmissionModule& emission = system.GetEmissionModule();
    constant(emission.rateOverTime, described.rateOverTime);
    constant(emission.rateOverDistance, described.rateOverDistance);
    emission.burstCount = described.burstCount;
    // Fills each slot, not just the first burstCount, with the same values: a burstCount of 2
    // gives two identical bursts at burstTime. The bound is the array's size, so a larger
    // burstCount cannot make this write past the end.
    for (int i = 0; i < EmissionModule::kMaxBursts; ++i)
    {
        emission.burstMinCount[i] = described.burstMinCount;
        emission.burstMaxCount[i] = described.burstMaxCount;
        emission.burstTime[i] = described.burstTime;
    }
    ShapeModule& shape = system.GetShapeModule();
    shape.type = described.shapeType;
    shape.radius = described.shapeRadius;
    shape.angle = described.shapeAngle;
    shape.randomDirectionAmount = described.shapeRandomDirection ? 1.0f : 0.0f;
    if (ParticleSystemRenderer* renderer = system.GetRenderer())
    {
        // The cast keeps the low 16 bits, so a described -1 is stored as 65535.
        renderer->renderMode = static_cast<uint16_t>(described.renderMode);
        renderer->lengthScale = described.lengthScale;
        renderer->velocityScale = described.velocityScale;
        renderer->minParticleSize = described.minParticleSize;
        renderer->maxParticleSize = described.maxParticleSize;
    }
}

bool AddLevelParticleSystems(const std::vector<DataFolderParticleSystem>& systems,
                             const std::vector<GameObject*>& roots, SerializedFileBuilder& level, int64_t& next,
                             core::string& error)
{
    for (const DataFolderParticleSystem& described : systems)
    {
        // With two roots, 0 and 1 pass while -1 and 2 stop here. The chosen entry is dereferenced
        // below, so it must not be null.
        if (described.root < 0 || static_cast<size_t>(described.root) >= roots.size())
        {
            error = "A particle system of level0 names a root that is not there.";
            return false;
        }
        GameObject& owner = *roots[static_cast<size_t>(described.root)];
        owner.SetSelfActiveInternal(false);
        auto* system = static_cast<ParticleSystem*>(AddComponentUnchecked(owner, ParticleSystem::kPersistentTypeID));
        // Comes before the null check, so a failed add does not leave the root inactive.
        owner.SetSelfActiveInternal(true);
        // One null test covers both a system that was not made and a system without a renderer.
        ParticleSystemRenderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
        if (renderer == nullptr)
        {
            error = "Could not make a particle system of level0.";
            return false;
        }
        ApplyDataFolderParticleSystem(described, *system);
        // Each system takes two consecutive ids, its own first: from next = 10, two systems use 10
        // to 13 and leave next at 14.
        level.AddObject(next++, *system);
        level.AddObject(next++, *renderer);
    }
    return true;
}
