#pragma once
// `ParticleSystemRenderer` (persistent id 199), the least the particle simulation needs until
// particle rendering lands: the settings the simulation and the vertex generation read, their
// transfer, the world bounds the system hands it, and the scene handle (−1 while the renderer is
// not in the renderer scene, which until then it never enters, so the player never culls a
// system). Main thread only.
#include "Runtime/ParticleSystem/ParticleSystemClassIDs.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"

#include <cstdint>

enum ParticleRenderMode : int32_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretch = 1,
    kParticleRenderHorizontalBillboard = 2,
    kParticleRenderVerticalBillboard = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5,
};

class ParticleSystemRenderer : public Component
{
public:
    static constexpr int32_t kPersistentTypeID = ParticleSystemClassPersistentID("ParticleSystemRenderer");

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    static TypeRecord s_TypeRecord;

    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    const AABB& GetBounds() const { return m_Bounds; }
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }

    int32_t renderMode = kParticleRenderBillboard;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    bool useCustomVertexStreams = false;
    int32_t vertexStreamMask = 27;
    // Runtime only: the mesh size factor (0 when unset).
    float meshSizeFactor = 0.0f;

private:
    AABB m_Bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    int32_t m_SceneHandle = -1;
};
