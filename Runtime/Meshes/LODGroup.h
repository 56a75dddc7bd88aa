#pragma once
// The component that groups renderers into up to eight levels of detail. While its game object
// is active it is registered with the global LODGroupManager (an entry when enabled, index 0 when
// disabled) and claims the renderers its levels list: each claimed renderer points back here and
// its scene node carries the group's index and the mask of the levels that list it, from which
// culling shows only the chosen level. A renderer listed by two groups stays with the first.
// Main thread only.
#include "Runtime/Meshes/MeshClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

class Renderer;

enum LODFadeMode : int32_t
{
    kLODFadeNone = 0,
    kLODFadeCrossFade = 1,
    kLODFadeSpeedTree = 2, // percentage fade
};

struct LODRenderer
{
    PPtr<Renderer> renderer;

    static constexpr const char* GetTypeString() { return "LODRenderer"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers{kMemDynamicArray};

    static constexpr const char* GetTypeString() { return "LOD"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

class LODGroup : public Component
{
public:
    static constexpr int32_t kPersistentTypeID = MeshClassPersistentID("LODGroup");

    LODGroup(MemoryLabel label, ObjectCreationMode mode);
    ~LODGroup() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void PostReset() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Deactivate(int mode) override;
    bool CanBeEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    const std::vector<LOD>& GetLODs() const { return m_LODs; }
    int GetLODCount() const { return int(m_LODs.size()); }
    void SetLODs(const std::vector<LOD>& levels);
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int32_t GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int32_t mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool value);

    // index < 0: automatic selection again; otherwise show only that level.
    void ForceLOD(int index);
    void RecalculateBounds();
    // The group's index and the mask of the levels whose renderers hold the renderer's id.
    void GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint32_t& mask) const;
    void RemoveRenderer(Renderer& renderer);
    void SetLODGroupIndex(int index);
    int GetLODGroupIndex() const { return m_LODGroupIndex; }
    const dynamic_array<Renderer*>& GetCachedRenderers() const { return m_CachedRenderers; }
    // The levels' mesh bounds in the group's local space, for tree prototypes.
    MinMaxAABB CalculateMeshBounds();

    // World values the manager entry is made from.
    float GetWorldSize() const;
    Vector3f GetWorldReferencePoint() const;

    void OnTransformChanged(int flags);

    static void InitializeClass();
    static TypeRecord s_TypeRecord;

private:
    bool IsGameObjectActive() const;
    void AddToManager();
    void RemoveFromManager();
    void ReRegister();
    void RegisterCachedRenderers();
    void ClearCachedRenderers();

    Vector3f m_LocalReferencePoint{0.0f, 0.0f, 0.0f};
    float m_Size = 1.0f;
    int32_t m_FadeMode = kLODFadeNone;
    bool m_AnimateCrossFading = false;
    std::vector<LOD> m_LODs;
    int32_t m_LODGroupIndex = -1;
    bool m_Enabled = true;
    dynamic_array<Renderer*> m_CachedRenderers{kMemDynamicArray};
};
