#pragma once
// The light component. What rendering reads of a light lives in a reference-counted
// SharedLightData that the component copies before any change while someone else holds it, so
// culling jobs and render loops keep a stable snapshot while scripts change lights. Enabled
// lights on active game objects are listed in the LightManager in the order they were added.
// Main thread only, apart from the atomic reference count.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"

#include <cstdint>
#include <vector>

class Light;
class MessageHandler;
class Texture;
class Transform;

enum LightType : int
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode : int
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

enum LightShadows : int
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2,
};

struct ShadowSettings
{
    int32_t m_Type = kShadowNone;
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static constexpr const char* GetTypeString() { return "ShadowSettings"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
        transfer.Transfer(m_NearPlane, "m_NearPlane");
    }
};

// The per-light values of the forward lighting code.
struct LightShaderData
{
    float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float spotDirection[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float attenuation = 0.0f;
    float spotAngle = -1.0f;
    int32_t type = kLightDirectional;
};

// Everything copied when the record is made unique.
struct SharedLightFields
{
    int32_t ownerInstanceID = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t type = kLightPoint;
    float intensity = 1.0f;
    float range = 10.0f;
    Vector2f areaSize{1.0f, 1.0f};
    float spotAngle = 30.0f;
    float cookieSize = 10.0f;
    float cotanHalfSpotAngle = 0.0f;
    float invCosHalfSpotAngle = 0.0f;
    int32_t renderMode = kLightRenderModeAuto;
    int32_t lightmapping = 4;
    bool hasCookie = false;
    bool drawHalo = false;
    int32_t bakedIndex = -1;
    PPtr<Texture> cookie;
    ShadowSettings shadows;
    LightShaderData shaderData;
    float linearColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float areaRange = 0.0f;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
};

// Light events: 0 before the shadow map, 1 after it, 2 before the screen-space shadow mask, 3
// after it.
constexpr int kLightEventCount = 4;
constexpr int kLightEventBeforeShadowMap = 0;
constexpr int kLightEventAfterShadowMap = 1;

class SharedLightData : public SharedObject, public SharedLightFields
{
public:
    explicit SharedLightData(MemoryLabel label);
    // A copy for copy on write: count 1, the given label. The copy lists the same command
    // buffers, each with a reference of its own, so a script removes what it added from either.
    SharedLightData(const SharedLightData& other, MemoryLabel label);

    CommandBufferEventLists commandBuffers;

    void Reset();
    // context: the owning light for log messages (may be null).
    void CheckConsistency(const Object* context);
    void Precalc(const Object* context);

    // The cookie when it resolves (may load it).
    Texture* GetCookie() const;
    Vector3f GetWorldPosition() const { return Vector3f(localToWorld.Get(0, 3), localToWorld.Get(1, 3), localToWorld.Get(2, 3)); }
    Vector3f GetForward() const { return Vector3f(localToWorld.Get(0, 2), localToWorld.Get(1, 2), localToWorld.Get(2, 2)); }
    float GetRange() const { return type == kLightArea ? areaRange : range; }
};

// Intrusive circular list with a sentinel; the sentinel's next is the first light.
struct LightListNode
{
    LightListNode* prev = nullptr;
    LightListNode* next = nullptr;
    Light* light = nullptr;
    bool IsLinked() const { return prev != nullptr; }
};

class LightManager
{
public:
    LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Appends at the end, unlinking first.
    void AddLight(Light& light);
    // Nothing when not linked.
    void RemoveLight(Light& light);
    bool IsEmpty() const { return m_Sentinel.next == &m_Sentinel; }
    int GetLightCount() const;
    // Every listed light of the type whose culling mask has bit (layer mod 32), in list order.
    std::vector<Light*> GetLights(int type, int layer) const;

    template <typename Function>
    void ForEach(Function&& function) const
    {
        for (const LightListNode* node = m_Sentinel.next; node != &m_Sentinel; node = node->next)
            function(*node->light);
    }

private:
    LightListNode m_Sentinel;
    // Kept with the list so the cull sizes its arrays once.
    int m_Count = 0;
};

// Created by the render settings' class initialisation; null before.
LightManager* GetLightManager();
void CreateLightManager();
void DestroyLightManager();

class Light : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("Light");

    Light(MemoryLabel label, ObjectCreationMode mode);
    ~Light() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass();
    static void RegisterMessageCallbacks(MessageHandler& handler);
    static TypeRecord s_TypeRecord;
    void OnTransformChanged();

    // The record as rendering reads it; hold a reference (AddRef) to keep it past this frame.
    const SharedLightData& GetLightData() const { return *m_SharedData; }
    SharedLightData* GetSharedLightData() const { return m_SharedData; }
    SharedLightData& UnshareLightData();
    // Copies of a light start out on the source's record until one of them changes.
    void ShareLightDataWith(const Light& source);
    void Precalc();

    int GetType() const { return m_SharedData->type; }
    void SetType(int type);
    const ColorRGBAf& GetColor() const { return m_SharedData->color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_SharedData->intensity; }
    void SetIntensity(float intensity);
    float GetRange() const { return m_SharedData->GetRange(); }
    // Values not above 0 store 0.
    void SetRange(float range);
    float GetSpotAngle() const { return m_SharedData->spotAngle; }
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_SharedData->cookieSize; }
    void SetCookieSize(float size);
    Texture* GetCookie() const { return m_SharedData->GetCookie(); }
    void SetCookie(Texture* cookie);
    PPtr<Object> GetFlare() const { return m_Flare; }
    void SetFlare(PPtr<Object> flare);
    bool GetDrawHalo() const { return m_SharedData->drawHalo; }
    void SetDrawHalo(bool value);
    int GetShadows() const { return m_SharedData->shadows.m_Type; }
    void SetShadows(int type);
    int GetBakedIndex() const { return m_SharedData->bakedIndex; }
    void SetBakedIndex(int index);
    const ShadowSettings& GetShadowSettings() const { return m_SharedData->shadows; }
    // Clamped to [0, 1] (NaN becomes 1); logs a warning when the stored value differs.
    void SetShadowStrength(float strength);
    void SetShadowResolution(int value) { UnshareLightData().shadows.m_Resolution = value; }
    void SetShadowCustomResolution(int value) { UnshareLightData().shadows.m_CustomResolution = value; }
    void SetShadowBias(float value) { UnshareLightData().shadows.m_Bias = value; }
    void SetShadowNormalBias(float value) { UnshareLightData().shadows.m_NormalBias = value; }
    void SetShadowNearPlane(float value) { UnshareLightData().shadows.m_NearPlane = value; }
    uint32_t GetCullingMask() const { return m_SharedData->cullingMask; }
    void SetCullingMask(uint32_t mask) { UnshareLightData().cullingMask = mask; }
    int GetRenderMode() const { return m_SharedData->renderMode; }
    void SetRenderMode(int mode) { UnshareLightData().renderMode = mode; }
    int GetLightmapping() const { return m_SharedData->lightmapping; }
    void SetLightmapping(int value) { UnshareLightData().lightmapping = value; }
    Vector2f GetAreaSize() const { return m_SharedData->areaSize; }
    void SetAreaSize(const Vector2f& size) { UnshareLightData().areaSize = size; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float value) { m_BounceIntensity = value; }
    bool IsListed() const { return m_ManagerNode.IsLinked(); }

    // The halo and flare managers' entries; none until those managers exist.
    void SetupHalo();
    void SetupFlare();
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

private:
    friend class LightManager;
    void UpdateMatricesFromTransform();
    Transform* GetTransformPtr() const;
    bool IsActiveAndEnabled() const;

    LightListNode m_ManagerNode;
    SharedLightData* m_SharedData = nullptr;
    PPtr<Object> m_Flare;
    float m_BounceIntensity = 1.0f;
    int m_HaloHandle = 0;
    int m_FlareHandle = -1;
};
