#pragma once
// Older stored layouts of a particle system, written by our own writers for the tests and the fuzz
// seeds: the oldest one (version 1) has main settings with a float "startDelay" and no
// "scalingMode", and an initial module of version 1 with a float "inheritVelocity"; it may carry
// an emission module of version 1 or 2 (one "rate" with "m_Type"; version 1 without maximum
// counts), a shape module of version 2 (with the "randomDirection" switch) and a collision module
// of version 1 (float "dampen", "bounce" and "energyLossOnCollision") or 2 (curves, no fields after
// "radiusScale" but "collidesWith", whose mask may be a version-1 one of 16 layers) and a
// sub-emitter module of version 1 (six references), and has no other module node.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdint>

class ParticleSystem;

struct OldestParticleInitialModuleLayout
{
    float inheritVelocity = 0.5f;
    static constexpr const char* GetTypeString() { return "InitialModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    }
};

struct OldEmissionLayout
{
    int version = 2;
    int32_t type = 1;
    float rate = 7.0f;
    int32_t minimum = 12;
    int32_t burstCount = 2;
    static constexpr const char* GetTypeString() { return "EmissionModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(static_cast<int16_t>(version));
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "m_Type");
        MinMaxCurve curve;
        curve.SetScalar(rate);
        transfer.Transfer(curve, "rate");
        const char* const minNames[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        const char* const maxNames[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        const char* const timeNames[4] = {"time0", "time1", "time2", "time3"};
        for (const char* name : minNames)
            transfer.Transfer(minimum, name);
        if (version > 1)
            for (const char* name : maxNames)
            {
                int32_t maximum = minimum + 5;
                transfer.Transfer(maximum, name);
            }
        for (const char* name : timeNames)
        {
            float time = 0.5f;
            transfer.Transfer(time, name);
        }
        transfer.Transfer(burstCount, "m_BurstCount");
    }
};

struct OldShapeLayout
{
    bool randomDirection = true;
    float radius = 0.0f;
    float angle = 120.0f;
    int32_t type = 20;
    int32_t placementMode = -1;
    static constexpr const char* GetTypeString() { return "ShapeModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(placementMode, "placementMode");
        transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
    }
};

// A version-1 mask held 16 layers in the same 32-bit field.
struct OldBitFieldLayout
{
    int version = 2;
    uint32_t bits = ~0u;
    static constexpr const char* GetTypeString() { return "BitField"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(static_cast<int16_t>(version));
        transfer.Transfer(bits, "m_Bits");
    }
};

struct OldCollisionLayout
{
    int version = 1;
    int32_t type = 0;
    int32_t collisionMode = 0;
    float bounce = 0.5f, radiusScale = 1.0f;
    OldBitFieldLayout collidesWith;
    static constexpr const char* GetTypeString() { return "CollisionModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(static_cast<int16_t>(version));
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        float dampen = 0.25f, loss = 0.125f;
        if (version <= 1)
        {
            transfer.Transfer(dampen, "dampen");
            transfer.Transfer(bounce, "bounce");
            transfer.Transfer(loss, "energyLossOnCollision");
        }
        else
        {
            MinMaxCurve curve;
            curve.SetScalar(bounce);
            transfer.Transfer(curve, "m_Bounce");
        }
        transfer.Transfer(radiusScale, "radiusScale");
        transfer.Transfer(collidesWith, "collidesWith");
    }
};

// The sub-emitter module as version 1 stored it: six references, two per kind (birth,
// collision, death).
struct OldSubModuleLayout
{
    int32_t ids[6] = {};
    static constexpr const char* GetTypeString() { return "SubModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        static const char* const kNames[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision",
                                              "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1"};
        for (int i = 0; i < 6; ++i)
        {
            PPtr<ParticleSystem> p = PPtr<ParticleSystem>::FromInstanceID(ids[i]);
            transfer.Transfer(p, kNames[i]);
        }
    }
};

struct OldestParticleSystemLayout
{
    float inheritVelocity = 0.5f;
    float lengthInSec = 4.0f;
    float startDelay = 0.0f;
    bool withOldModules = false;
    bool withOldCollision = false;
    bool withOldSubModule = false;
    OldShapeLayout shape;
    OldEmissionLayout emission;
    OldCollisionLayout collision;
    OldSubModuleLayout subModule;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        float speed = 1.0f;
        bool looping = true, prewarm = false, playOnAwake = true, autoRandomSeed = true, local = true;
        int32_t randomSeed = 0;
        PPtr<Transform> custom;
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        transfer.Transfer(startDelay, "startDelay");
        transfer.Align();
        transfer.Transfer(local, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(custom, "moveWithCustomTransform");
        transfer.Transfer(randomSeed, "randomSeed");
        OldestParticleInitialModuleLayout initial{inheritVelocity};
        transfer.Transfer(initial, "InitialModule");
        if (withOldModules)
        {
            transfer.Transfer(shape, "ShapeModule");
            transfer.Transfer(emission, "EmissionModule");
        }
        if (withOldCollision)
            transfer.Transfer(collision, "CollisionModule");
        if (withOldSubModule)
            transfer.Transfer(subModule, "SubModule");
    }
};
