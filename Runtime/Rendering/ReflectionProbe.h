#pragma once
// The reflection probe component: a box whose cubemap (baked, custom or rendered at run time)
// the renderers overlapping it sample for their specular reflections. Enabled probes are listed
// in the reflection probe manager (ReflectionProbes.h), which also owns the realtime render jobs
// that fill a realtime probe's texture. Main thread only.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

class RenderTexture;
class Texture;
struct ReflectionProbeRenderContext;

enum ReflectionProbeType
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1,
};

enum ReflectionProbeMode
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

enum ReflectionProbeRefreshMode
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2,
};

enum ReflectionProbeTimeSlicingMode
{
    kReflectionProbeTimeSlicingAllFacesAtOnce = 0,
    kReflectionProbeTimeSlicingIndividualFaces = 1,
    kReflectionProbeTimeSlicingNone = 2,
};

class ReflectionProbe : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("ReflectionProbe");
    static constexpr int kMinBakedCubemapResolution = 16;
    static constexpr int kMaxBakedCubemapResolution = 2048;

    ReflectionProbe(MemoryLabel label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    static TypeRecord s_TypeRecord;

    // Marks the probe for an update; a realtime probe in the enabled list queues its full render.
    void SetDirty();
    // World box: the transform position plus the offset, half the absolute size as extents.
    AABB GetBounds() const;
    Vector3f GetBoxExtents() const;
    Vector3f GetPosition() const;
    // Instance id of the texture the probe shows now (0 for none).
    int32_t GetTexture() const;
    Texture* GetTextureObject() const;
    Vector4f GetDecodeValues() const;

    // Queues a realtime render (see ReflectionProbes) and answers its render id.
    int ScheduleRender(int timeSlicingMode, RenderTexture* target);
    bool IsFinishedRendering(int renderID) const { return m_LastFinishedFrame >= renderID; }

    int GetType() const { return m_Type; }
    void SetType(int value) { m_Type = value; }
    int GetMode() const { return m_Mode; }
    void SetMode(int value);
    int GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int value);
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    void SetTimeSlicingMode(int value) { m_TimeSlicingMode = value; }
    int GetResolution() const { return m_Resolution; }
    void SetResolution(int value) { m_Resolution = value; }
    int GetUpdateFrequency() const { return m_UpdateFrequency; }
    void SetUpdateFrequency(int value) { m_UpdateFrequency = value; }
    Vector3f GetBoxSize() const { return m_BoxSize; }
    void SetBoxSize(const Vector3f& value) { m_BoxSize = value; }
    Vector3f GetBoxOffset() const { return m_BoxOffset; }
    void SetBoxOffset(const Vector3f& value) { m_BoxOffset = value; }
    float GetNearClip() const { return m_NearClip; }
    void SetNearClip(float value) { m_NearClip = value; }
    float GetFarClip() const { return m_FarClip; }
    void SetFarClip(float value) { m_FarClip = value; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t value) { m_ClearFlags = value; }
    ColorRGBAf GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& value) { m_BackGroundColor = value; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t value) { m_CullingMask = value; }
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    float GetBlendDistance() const { return m_BlendDistance; }
    void SetBlendDistance(float value) { m_BlendDistance = value; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool value) { m_HDR = value; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    void SetBoxProjection(bool value) { m_BoxProjection = value; }
    bool GetRenderDynamicObjects() const { return m_RenderDynamicObjects; }
    void SetRenderDynamicObjects(bool value) { m_RenderDynamicObjects = value; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    void SetUseOcclusionCulling(bool value) { m_UseOcclusionCulling = value; }
    int GetImportance() const { return m_Importance; }
    // Scripts' importance: a negative value is stored as 0, with a log entry.
    void SetImportance(int value);
    // The stored value as a file holds it; loading mends a negative one silently.
    void SetStoredImportance(int16_t value) { m_Importance = value; }
    PPtr<Texture> GetBakedTexture() const { return m_BakedTexture; }
    void SetBakedTexture(Texture* texture);
    PPtr<Texture> GetCustomBakedTexture() const { return m_CustomBakedTexture; }
    void SetCustomBakedTexture(Texture* texture);

    // Run-time state kept for the manager.
    int GetProbeIndex() const { return m_ProbeIndex; }
    void SetProbeIndex(int index) { m_ProbeIndex = index; }
    bool GetNeedsUpdate() const { return m_NeedsUpdate; }
    bool IsRenderPending() const { return m_RenderPending; }
    void SetRenderPending(bool pending) { m_RenderPending = pending; }
    int GetLastRenderID() const { return m_LastRenderID; }
    int GetLastFinishedFrame() const { return m_LastFinishedFrame; }
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    bool IsRealtimeResultValid() const { return m_RealtimeResultValid; }
    RenderTexture* GetTargetTexture() const;
    ReflectionProbeRenderContext* GetRenderContext() const { return m_RenderContext; }
    void SetRenderContext(ReflectionProbeRenderContext* context) { m_RenderContext = context; }
    // Copies the finished capture of the context into the target or the probe's own texture.
    void CopyRenderResult(ReflectionProbeRenderContext& context);
    // After a finished render: result valid, not pending, the current frame recorded.
    void MarkRenderFinished();
    void ClearNeedsUpdate() { m_NeedsUpdate = false; }
    void DeleteRealtimeTexture();

private:
    int32_t m_Type = kReflectionProbeTypeCube;
    int32_t m_Mode = kReflectionProbeBaked;
    int32_t m_RefreshMode = kReflectionProbeRefreshOnAwake;
    int32_t m_TimeSlicingMode = kReflectionProbeTimeSlicingAllFacesAtOnce;
    int32_t m_Resolution = 128;
    int32_t m_UpdateFrequency = 0;
    Vector3f m_BoxSize{10.0f, 10.0f, 10.0f};
    Vector3f m_BoxOffset{0.0f, 0.0f, 0.0f};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;
    int16_t m_Importance = 1;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;

    RenderTexture* m_RealtimeTexture = nullptr;
    bool m_RealtimeResultValid = false;
    PPtr<RenderTexture> m_TargetTexture;
    ReflectionProbeRenderContext* m_RenderContext = nullptr;
    bool m_RenderPending = false;
    bool m_NeedsUpdate = true;
    int m_LastFinishedFrame = -9999;
    int m_LastRenderID = -1;
    int m_ProbeIndex = -1;
};
