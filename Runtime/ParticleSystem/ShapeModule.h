#pragma once
// `ShapeModule`: where a newly born particle starts and in which direction it leaves. The birth
// code gives each new particle the emitter's position and a start velocity of the start speed;
// PlaceParticles then adds a shape offset to each position and turns each velocity into the
// shape's direction, keeping its length. Sampling works on groups of four particles, one lane of
// the module's own generator per particle, in a fixed draw order: the same seed places the same
// particles. The mesh kinds (types 6, 13 and 14) keep their references here; their placement and
// cache come with mesh emission.
//
// Threads: PlaceParticles runs wherever the birth code runs (the system's update job or the main
// thread) and touches only this module's generator and its own system's buffer; the transfers,
// the checks, the seeding and the awake step run on the main thread between the jobs.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>
#include <emmintrin.h>

class Mesh;
class MeshRenderer;
class SkinnedMeshRenderer;
class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

enum ParticleShapeType : int32_t
{
    kShapeSphereVolume = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphereVolume = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeBase = 4,
    kShapeBoxVolume = 5,
    kShapeMesh = 6,
    kShapeConeBaseRim = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeRim = 9,
    kShapeCircleArea = 10,
    kShapeCircleRim = 11,
    kShapeLineSegment = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
    kShapeBoxSurface = 15,
    kShapeBoxEdges = 16,
};

// Three 4-lane vectors: the x, y and z of four particles.
struct ParticleVector4x3
{
    __m128 x, y, z;
};

class alignas(16) ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    void Reset();
    // Clamps type, placement mode, angle, arc and the two direction amounts to their ranges; the
    // radius to at least 0.01 and the sizes to at least 0 (NaN to those floors).
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "ShapeModule"; }
    // Version 3; defined for the six transfer classes in ShapeModule.cpp.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Lane i from randomSeed + 367 i.
    void ResetSeed(int32_t randomSeed);
    void ResetSeed(const ParticleSystemMainSettings& mainSettings);
    // The awake step of a load: the mesh cache (built with mesh emission), then the seed.
    void AwakeFromLoad(const ParticleSystemMainSettings& mainSettings);
    void UpdateMeshCache() {}
    // Holds the mesh data of the mesh kinds for one emission (worldToLocal: the system's); the
    // primitive kinds need none.
    void AcquireMeshData(const Matrix4x4f& worldToLocal) { (void)worldToLocal; }
    // Lets go of what AcquireMeshData held.
    void ReleaseMeshData() {}

    // Places the particles from first (a multiple of 4) to the buffer's size: E is the emission
    // matrix (its upper-left 3x3 is used), state.shapeScale the shape scale.
    void PlaceParticles(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                        ParticleSystemParticles& particles, const Matrix4x4f& E, size_t first,
                        bool writeRotationAxis);
    // The same for the groups from first up to end: consecutive ranges in order place exactly
    // as one call over their union.
    void PlaceParticles(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                        ParticleSystemParticles& particles, const Matrix4x4f& E, size_t first, size_t end,
                        bool writeRotationAxis);
    // Grows box by the shape's extent (scaled by S) and the travel the directions reach over
    // minDistance and maxDistance.
    void CalculateBounds(MinMaxAABB& box, const Vector3f& S, float minDistance, float maxDistance) const;

    ParticleRandom& GetRandom() { return m_Random; }

    int32_t type;
    float radius;
    float angle; // degrees, between the cone axis and its side
    float length;
    float boxX, boxY, boxZ;
    float arc; // degrees
    int32_t placementMode;
    PPtr<Mesh> mesh;
    PPtr<MeshRenderer> meshRenderer;
    PPtr<SkinnedMeshRenderer> skinnedMeshRenderer;
    int32_t meshMaterialIndex;
    float meshNormalOffset;
    float meshScale;
    bool useMeshMaterialIndex;
    bool useMeshColors;
    bool alignToDirection;
    float randomDirectionAmount;
    float sphericalDirectionAmount;

private:
    // Offset and direction of one group of a primitive shape.
    bool SampleGroup(ParticleLaneRandom& random, ParticleVector4x3& p, ParticleVector4x3& d, float& randomAmount, float sinA,
                     float cosA) const;
    void WriteGroup(ParticleLaneRandom& random, const Matrix4x4f& E, bool rotates, const Vector3f& S,
                    ParticleSystemParticles& particles, size_t index, ParticleVector4x3 p, ParticleVector4x3 d,
                    float randomAmount, bool writeRotationAxis) const;

    ParticleRandom m_Random;
};

// The random building blocks of the shapes, one value per lane; each draw steps all four lanes.
ParticleVector4x3 RandomUnitVector4(ParticleRandom& random);
ParticleVector4x3 RandomPointInSphere4(ParticleRandom& random, float lo, float hi);
void RandomUnitCircle4(ParticleRandom& random, __m128& x, __m128& y);
void RandomPointInDisc4(ParticleRandom& random, float lo, float hi, __m128& x, __m128& y);
__m128 RandomLerp4(ParticleRandom& random, __m128 a, __m128 b);
__m128i RandomIntRange4(ParticleRandom& random, uint32_t lo, uint32_t hi);
ParticleVector4x3 RandomPointInBox4(ParticleRandom& random, const Vector3f& halfExtents);
