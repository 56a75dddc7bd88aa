#pragma once
// The projector component: projects its material onto the visible renderers inside its frustum.
// It draws no geometry of its own; per camera it becomes one callback node at its material's
// queue, whose draw redraws each receiver with the material's passes after loading the built-in
// projector matrices. Enabled projectors are kept in the render manager by the queue taken when
// they were enabled. Main thread only; the node's draw runs where the forward loop draws.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

class Material;
class NodeLinearAllocator;
class RenderNodeQueue;
class SharedMaterialData;

// A projector node's payload, in the node queue's pages.
struct ProjectorRenderData
{
    SharedMaterialData* sharedMaterial; // one reference, dropped by the node's cleanup
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f cullingMatrix;
    Material* material;
    int32_t subShaderIndex;
    int32_t passCount;
    int32_t receiverCount;
    const int32_t* receivers;
};

class Projector : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("Projector");

    Projector(MemoryLabel label, ObjectCreationMode mode);
    ~Projector() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    // The queue the render manager keeps a projector under: the material's, except that queue
    // 2000 and a missing material draw after the opaque geometry.
    static int ComputeRenderQueue(const Material* material);

    // Writes the projector's node at nodeIndex when it has a material, the current camera sees
    // its layer without a replacement shader and some prepared node receives it.
    bool AddRenderNode(int renderQueue, int nodeIndex, RenderNodeQueue& queue, NodeLinearAllocator& pages);
    // The payload's matrices for the current transform.
    void ComputeMatrices(ProjectorRenderData& data) const;

    float GetNearClipPlane() const { return m_NearClipPlane; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetAspectRatio() const { return m_AspectRatio; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    Material* GetMaterial() const;
    PPtr<Material> GetMaterialPPtr() const { return m_Material; }

    // Scripts' writes of the camera-like values keep them usable.
    void SetNearClipPlane(float value) { m_NearClipPlane = value, CheckConsistency(); }
    void SetFarClipPlane(float value) { m_FarClipPlane = value, CheckConsistency(); }
    void SetFieldOfView(float value) { m_FieldOfView = value, CheckConsistency(); }
    void SetAspectRatio(float value) { m_AspectRatio = value, CheckConsistency(); }
    void SetOrthographic(bool value) { m_Orthographic = value, CheckConsistency(); }
    void SetOrthographicSize(float value) { m_OrthographicSize = value, CheckConsistency(); }
    void SetIgnoreLayers(uint32_t mask) { m_IgnoreLayers = mask; }
    void SetMaterial(Material* material);

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Material> m_Material;
};

// The node callbacks the forward loop and the node queue call.
void ProjectorNodeDraw(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMesh);
void ProjectorNodeCleanup(RenderNodeQueue& queue, int nodeIndex);
