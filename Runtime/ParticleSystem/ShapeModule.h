#pragma once
// `ShapeModule`: where a newly born particle starts and in which direction it leaves. The birth
// code gives each new particle the emitter's position and a start velocity of the start speed;
// PlaceParticles then adds a shape offset to each position and turns each velocity into the
// shape's direction, keeping its length. Sampling works on groups of four particles, one lane of
// the module's own generator per particle, in a fixed draw order: the same seed places the same
// particles. The mesh kinds (types 6, 13 and 14) keep a triangle table of the shape mesh sorted by
// decreasing area, built on the main thread; for one emission they hold a reference on the mesh's
// shared data (and, for a skinned mesh, a skinning record), from which placement reads the
// vertices, and multiply the particle colours by the colour found on the mesh.
//
// Threads: PlaceParticles runs wherever the birth code runs (the system's update job or the main
// thread) and touches only this module's generator, its own system's buffer and the held mesh
// data; the transfers, the checks, the seeding, the awake step and every mesh-cache operation
// run on the main thread between the jobs.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>
#include <emmintrin.h>

class MeshRenderer;
class SkinnedMeshRenderer;
class ParticleSystem;
class ParticleSystemParticles;
class Transform;
struct SkinMeshInfo;
struct MeshShapeSample;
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

// One triangle of the shape mesh: its sub-mesh colour, its area and its corners in order.
struct MeshShapeTriangle
{
    uint8_t colour[4];
    float area;
    uint16_t index[3];
};

// The table order: larger areas first.
inline bool CompareTriangleArea(const MeshShapeTriangle& a, const MeshShapeTriangle& b)
{
    return a.area > b.area;
}

// The walk of the edge and triangle modes over a table of count (at least 1) triangles: lane i
// takes the first triangle whose running sum of areas reaches target[i]; a target above the whole
// sum (the table sums in another order than its total) takes the last one.
void SelectMeshTriangles4(const MeshShapeTriangle* table, uint32_t count, const float (&target)[4], uint32_t (&chosen)[4]);
// The same walk made once for the lanes of several groups (lanes at most kMeshWalkLanes): each
// lane's choice is the one the walk of its own group makes.
constexpr uint32_t kMeshWalkLanes = 128;
void SelectMeshTriangles(const MeshShapeTriangle* table, uint32_t count, const float* target, uint32_t lanes, uint32_t* chosen);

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

    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;
    ~ShapeModule();

    // Lane i from randomSeed + 367 i.
    void ResetSeed(int32_t randomSeed);
    void ResetSeed(const ParticleSystemMainSettings& mainSettings);
    // The awake step of a load: leaves the previous mesh's user list, remembers the owning system
    // (which mesh changes reach), builds the mesh cache, then seeds.
    void AwakeFromLoad(ParticleSystem* system, const ParticleSystemMainSettings& mainSettings);
    void AwakeFromLoad(const ParticleSystemMainSettings& mainSettings) { AwakeFromLoad(m_System, mainSettings); }
    // Resolves the shape mesh and its bounds, joins the mesh's user list, clamps the material
    // index and rebuilds the triangle table.
    void UpdateMeshCache();
    // The table of the cached mesh's triangles (of every sub-mesh, or of the material index's
    // only), sorted by decreasing area. Triangles naming a vertex past the mesh's vertex count are
    // left out; a sub-mesh that is neither a list nor a strip, or has no indices, empties it.
    void BuildTriangleTable();
    // Forgets the cached mesh: the next AcquireMeshData rebuilds the cache.
    void InvalidateMeshCache();
    // Lets go of any held data and leaves the cached mesh's user list (the component's
    // main-thread clean-up).
    void Cleanup();
    // Holds the mesh data of the mesh kinds for one emission (worldToLocal: the system's, which a
    // skinned mesh's bone matrices take in); the primitive kinds need none.
    void AcquireMeshData(const Matrix4x4f& worldToLocal);
    // Lets go of what AcquireMeshData held.
    void ReleaseMeshData();
    // The transform a renderer shape (types 13 and 14) emits from: the mesh renderer's, or the
    // skinned renderer's root bone (else its own); null for other types or when it does not resolve.
    Transform* GetRendererTransform() const;

    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const AABB& GetCachedMeshBounds() const { return m_CachedMeshBounds; }
    const dynamic_array<MeshShapeTriangle>& GetTriangleTable() const { return m_Triangles; }
    float GetTotalTriangleArea() const { return m_TotalArea; }
    bool HoldsMeshData() const { return m_HeldMeshData != nullptr; }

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
    // The output step with its random direction already drawn (used only when randomAmount > 0).
    void WriteDrawnGroup(const Matrix4x4f& E, bool rotates, const Vector3f& S, ParticleSystemParticles& particles, size_t index,
                         ParticleVector4x3 p, ParticleVector4x3 d, const ParticleVector4x3& drawn, float randomAmount,
                         bool writeRotationAxis) const;
    // The common output step, then the particle colours times the sample's mesh colours.
    void ShapeWriteMeshGroup(const Matrix4x4f& E, bool rotates, const Vector3f& S, ParticleSystemParticles& particles, size_t index,
                             const MeshShapeSample& sample, const ParticleVector4x3& drawn, bool writeRotationAxis) const;
    // The mesh kinds' placement from first up to end.
    void PlaceMeshParticles(const ParticleSystemState& state, ParticleSystemParticles& particles, const Matrix4x4f& E,
                            size_t first, size_t end, bool writeRotationAxis);
    void ClearMeshCache();

    ParticleRandom m_Random;
    // The mesh state: the cached mesh and its bounds, the table and its area, what one emission
    // holds, the node in the mesh's user list and the owning system.
    float m_TotalArea = 0.0f;
    Mesh* m_CachedMesh = nullptr;
    AABB m_CachedMeshBounds{};
    SharedMeshData* m_HeldMeshData = nullptr;
    SkinMeshInfo* m_SkinningRecord = nullptr;
    dynamic_array<MeshShapeTriangle> m_Triangles;
    uint32_t m_TableVertexCount = 0;
    MeshObjectUser m_MeshUser;
    ParticleSystem* m_System = nullptr;
};

// The random building blocks of the shapes, one value per lane; each draw steps all four lanes.
ParticleVector4x3 RandomUnitVector4(ParticleRandom& random);
ParticleVector4x3 RandomPointInSphere4(ParticleRandom& random, float lo, float hi);
void RandomUnitCircle4(ParticleRandom& random, __m128& x, __m128& y);
void RandomPointInDisc4(ParticleRandom& random, float lo, float hi, __m128& x, __m128& y);
__m128 RandomLerp4(ParticleRandom& random, __m128 a, __m128 b);
__m128i RandomIntRange4(ParticleRandom& random, uint32_t lo, uint32_t hi);
ParticleVector4x3 RandomPointInBox4(ParticleRandom& random, const Vector3f& halfExtents);
