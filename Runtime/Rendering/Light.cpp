/*
 * Keeps a light's settings in a reference-counted record, derives the values rendering reads from
 * them, and keeps a list of the lights that are switched on. A change goes through
 * UnshareLightData, which copies the record first if anyone else holds it. Precalc then recomputes
 * colours, ranges and shader values from the settings and the stored matrices, so the matrices
 * have to be current before it runs. The component's Precalc also refreshes the halo and flare
 * entries, whose handles live in the component and not in the shared record. AddToManager and
 * RemoveFromManager link and unlink the light and create or drop those entries.
 */
#include "Runtime/Rendering/Light.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Runtime/Rendering/LightAnimationBinding.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/TransferNamedPPtr.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kLightPi = 3.14159265358979323846f;
// Below this the attenuation 25 / range² would overflow; a light of range 0 lights nothing
// the culling keeps anyway.
constexpr float kMinRangeSquared = 1e-8f;

LightManager* s_LightManager = nullptr;

// The callback is registered under Light's own type record, which is why the receiver is cast
// without a check.
void OnLightTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->OnTransformChanged();
}

// The file and line reported are those of this helper, so the message text has to identify the
// problem. Without a context the message carries instance ID 0.
void LogLightMessage(const core::string& message, int32_t mode, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, context != nullptr ? context->GetInstanceID() : 0, 0,
                     0);
}

Matrix4x4f LightIdentity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Derives the cone terms from the full spot angle in degrees. For 30 the half angle is 15 degrees,
// about 0.262 radians, giving a cotangent of about 3.732 and an inverse cosine of about 1.035.
// CheckConsistency holds the angle within 1 to 179, which keeps both divisors above zero.
void SetHalfAngleTerms(SharedLightFields& data)
{
    const float halfAngle = data.spotAngle * 0.5f / 360.0f * 2.0f * kLightPi;
    const float c = std::cos(halfAngle);
    const float s = std::sin(halfAngle);
    data.cotanHalfSpotAngle = c / s;
    data.invCosHalfSpotAngle = 1.0f / c;
}

// Distance at which an area light counts as faded out, scaled by half its longer side. Intensity 1
// with a 1 by 1 area gives sqrt(1 / 0.005 - 1) * 1 * 0.5, or about 7.05.
float LightAreaRange(const SharedLightFields& data)
{
    // The square root's argument is clamped: lights dimmer than 0.005 reach nowhere.
    const float radicand = std::max(data.intensity / 0.005f - 1.0f, 0.0f);
    return std::sqrt(radicand) * std::max(data.areaSize.x, data.areaSize.y) * 0.5f;
}
} // namespace

// ---- SharedLightData

SharedLightData::SharedLightData(MemoryLabel label)
    : SharedObject(label), commandBuffers(kLightEventCount, label)
{
    localToWorld = worldToLocal = LightIdentity();
    // A black directional light at the origin until Reset or loading.
    shaderData = LightShaderData();
    shaderData.position[0] = shaderData.position[1] = shaderData.position[2] = 0.0f;
    shaderData.type = kLightDirectional;
}

// Copies the plain fields in one go through the base struct, while the reference count starts
// afresh. The command buffer lists are not part of those fields and are rebuilt event by event,
// which keeps their order within each event.
SharedLightData::SharedLightData(const SharedLightData& other, MemoryLabel label)
    : SharedObject(label), SharedLightFields(static_cast<const SharedLightFields&>(other)),
      commandBuffers(kLightEventCount, label)
{
    for (int event = 0; event < kLightEventCount; ++event)
        for (RenderingCommandBuffer* buffer : other.commandBuffers.Get(event))
            commandBuffers.Add(event, buffer);
}

void SharedLightData::Reset()
{
    color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    intensity = 1.0f;
    range = 10.0f;
    type = kLightPoint;
    areaSize = Vector2f(1.0f, 1.0f);
    spotAngle = 30.0f;
    cookieSize = 10.0f;
    // Derived from spotAngle, so it has to follow that assignment.
    SetHalfAngleTerms(*this);
    renderMode = kLightRenderModeAuto;
    lightmapping = 4;
    cullingMask = 0xFFFFFFFFu;
    hasCookie = false;
    drawHalo = false;
    shadows = ShadowSettings();
    // White at intensity 1 is 1 in every channel, so no conversion is needed here.
    std::fill_n(linearColor, 4, 1.0f);
    // Needs intensity and areaSize from above; the defaults give about 7.05. The shader values are
    // not rebuilt by Reset and stay as they were until the next Precalc.
    areaRange = LightAreaRange(*this);
}

Texture* SharedLightData::GetCookie() const
{
    return cookie;
}

// Forces the settings into the ranges the derived values rely on. It recomputes nothing itself, so
// the setters that call it run Precalc afterwards.
void SharedLightData::CheckConsistency(const Object* context)
{
    if (Texture* texture = GetCookie())
    {
        // The type record is compared for identity, so only an exact Cubemap counts as a cube.
        const bool isCube = texture->GetTypeRecord() == TypeOf<Cubemap>();
        // Point lights take a cubemap and the other types take anything but one. A mismatch drops
        // the cookie silently, whereas a spot cookie that is not square is also logged.
        if ((type == kLightPoint) != isCube)
            cookie = PPtr<Texture>();
        else if (type == kLightSpot && texture->GetDataWidth() != texture->GetDataHeight())
        {
            LogLightMessage("Spotlight cookies must be square (width and height must be equal)", kLogModeError,
                           context);
            cookie = PPtr<Texture>();
        }
    }
    type = std::clamp<int32_t>(type, kLightSpot, kLightArea);
    // Only 1, 2 and 4 are accepted; anything else, 3 included, falls back to 4, the same value
    // Reset uses.
    if (lightmapping != 1 && lightmapping != 2 && lightmapping != 4)
        lightmapping = 4;
    range = std::max(range, 0.0f);
    areaSize.x = std::max(areaSize.x, 0.0f);
    areaSize.y = std::max(areaSize.y, 0.0f);
    cookieSize = std::max(cookieSize, 0.0f);
    spotAngle = std::max(std::min(spotAngle, 179.0f), 1.0f);
    shadows.m_Bias = std::clamp(shadows.m_Bias, 0.0f, 10.0f);
    shadows.m_NormalBias = std::clamp(shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower bound for the near plane follows the range but stops growing at 0.1: a range of 5
    // allows 0.05, while 10 and above give 0.1. It uses the range already clamped above, so it
    // can't go negative.
    const float nearBound = std::min(range * 0.01f, 0.1f);
    if (shadows.m_NearPlane < nearBound)
        shadows.m_NearPlane = nearBound;
    else if (shadows.m_NearPlane > 10.0f)
        shadows.m_NearPlane = 10.0f;
    shadows.m_Strength = std::clamp(shadows.m_Strength, 0.0f, 1.0f);
}

// Rebuilds the derived fields from the settings and localToWorld. It writes in place without
// checking the reference count, so the record should have been unshared beforehand.
void SharedLightData::Precalc(const Object* context)
{
    // Cached so that readers can test for a cookie without resolving the reference, which may load
    // the texture.
    hasCookie = GetCookie() != nullptr;
    // Intensity is multiplied in before the conversion, so it is treated as a gamma-space value
    // too. This copy is linear whatever the active colour space; alpha is scaled but never
    // converted.
    linearColor[0] = GammaToLinearSpace(color.r * intensity);
    linearColor[1] = GammaToLinearSpace(color.g * intensity);
    linearColor[2] = GammaToLinearSpace(color.b * intensity);
    linearColor[3] = color.a * intensity;
    SetHalfAngleTerms(*this);
    areaRange = LightAreaRange(*this);

    // The shader colour, unlike linearColor, is converted only when the active colour space is 1;
    // otherwise the gamma-space product is passed on unchanged.
    const bool linear = GetActiveColorSpace() == 1;
    LightShaderData& shader = shaderData;
    shader.type = type;
    const float colorScale[3] = {color.r * intensity, color.g * intensity, color.b * intensity};
    for (int i = 0; i < 3; ++i)
        shader.color[i] = linear ? GammaToLinearSpace(colorScale[i]) : colorScale[i];
    shader.color[3] = color.a * intensity;
    // Area lights and unknown types stop here with only type, colour and range updated. Position,
    // attenuation and spot fields keep what they held before. The unknown types are logged as
    // well.
    if (type == kLightArea || type < kLightSpot || type > kLightArea)
    {
        shader.range = type == kLightArea ? areaRange : range;
        if (type != kLightArea)
            LogLightMessage("Unsupported light type", kLogModeError, context);
        return;
    }
    shader.range = range;
    const Vector3f position = GetWorldPosition();
    const Vector3f forward = GetForward();
    if (type == kLightDirectional)
    {
        // A directional light has no position, so the slot carries its forward axis and w = 0
        // marks it as a direction. Zero attenuation means no falloff with distance.
        shader.position[0] = forward.x;
        shader.position[1] = forward.y;
        shader.position[2] = forward.z;
        shader.position[3] = 0.0f;
        shader.attenuation = 0.0f;
    }
    else
    {
        shader.position[0] = position.x;
        shader.position[1] = position.y;
        shader.position[2] = position.z;
        shader.position[3] = 1.0f;
        // A range of 10 gives 25 / 100 = 0.25. A range of 0 uses the floor instead and gives
        // 2.5e9, large but finite.
        shader.attenuation = 25.0f / std::max(range * range, kMinRangeSquared);
    }
    if (type == kLightSpot)
    {
        shader.spotDirection[0] = forward.x;
        shader.spotDirection[1] = forward.y;
        shader.spotDirection[2] = forward.z;
        shader.spotDirection[3] = 0.0f;
        shader.spotAngle = spotAngle;
    }
    else
    {
        // Fixed values for lights without a cone. The angle of -1 can't be mistaken for a real
        // one, since spot angles are kept at 1 or more.
        shader.spotDirection[0] = 1.0f;
        shader.spotDirection[1] = shader.spotDirection[2] = shader.spotDirection[3] = 0.0f;
        shader.spotAngle = -1.0f;
    }
}

// ---- LightManager

LightManager::LightManager()
{
    // An empty list is the sentinel pointing at itself, so linking and unlinking need no special
    // case for the first or last light.
    m_Sentinel.prev = m_Sentinel.next = &m_Sentinel;
}

// Links the light just before the sentinel, which is the end of the list. Unlinking first means
// that adding a listed light again moves it to the end and leaves the count unchanged.
void LightManager::AddLight(Light& light)
{
    RemoveLight(light);
    LightListNode& node = light.m_ManagerNode;
    node.light = &light;
    node.prev = m_Sentinel.prev;
    node.next = &m_Sentinel;
    // The old last node has to be reached through m_Sentinel.prev before the next line overwrites
    // it.
    m_Sentinel.prev->next = &node;
    m_Sentinel.prev = &node;
    ++m_Count;
}

void LightManager::RemoveLight(Light& light)
{
    LightListNode& node = light.m_ManagerNode;
    if (!node.IsLinked())
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    // Null pointers are what IsLinked tests, so clearing them makes a second removal do nothing
    // and keeps m_Count right.
    node.prev = node.next = nullptr;
    --m_Count;
}

int LightManager::GetLightCount() const
{
    return m_Count;
}

std::vector<Light*> LightManager::GetLights(int type, int layer) const
{
    std::vector<Light*> lights;
    // The layer wraps at 32 to keep the shift defined: layer 33 tests bit 1.
    const uint32_t bit = 1u << (static_cast<uint32_t>(layer) & 31u);
    ForEach([&](Light& light) {
        if (light.GetType() == type && (light.GetCullingMask() & bit) != 0)
            lights.push_back(&light);
    });
    return lights;
}

LightManager* GetLightManager()
{
    return s_LightManager;
}

void CreateLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = NIMBO_NEW(LightManager, kMemRenderer);
}

void DestroyLightManager()
{
    // Lights still alive are unlinked first, so that none points into the freed list.
    if (s_LightManager == nullptr)
        return;
    // ForEach reads node->next after the callback returns, and RemoveLight sets that pointer to
    // null. The loop therefore only picks the first light inside ForEach and unlinks it outside,
    // until none is left.
    while (!s_LightManager->IsEmpty())
    {
        Light* first = nullptr;
        s_LightManager->ForEach([&first](Light& light) {
            if (first == nullptr)
                first = &light;
        });
        s_LightManager->RemoveLight(*first);
    }
    NIMBO_DELETE(s_LightManager, kMemRenderer);
    s_LightManager = nullptr;
}

// ---- Light

TypeRecord Light::s_TypeRecord{};

Light::Light(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // A new light is the sole holder of its record, so its first changes are made without a copy.
    m_SharedData = NewWithLabel<SharedLightData>(label, __FILE__, __LINE__, label);
}

// The record is already null when CleanupOnMainThread has run, hence the test.
Light::~Light()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

void Light::InitializeClass()
{
    // Data saved under m_IndirectIntensity is read into the field that Transfer now calls
    // m_BounceIntensity.
    RegisterRenamedField("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterMessageCallbacks(GetMessageHandler());
    RegisterLightAnimationBinding();
}

void Light::CleanupClass()
{
    CleanupLightAnimationBinding();
    // Lights still alive keep their nodes; the manager outlives every scene in the player.
}

void Light::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnLightTransformChanged,
                                    kOnTransformChanged.parameterType);
}

Transform* Light::GetTransformPtr() const
{
    return m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->QueryComponentByType(*TypeOf<Transform>()))
                                   : nullptr;
}

// Halo and flare setup depend on the game object test here: once this returns true they use
// m_GameObject without checking it again.
bool Light::IsActiveAndEnabled() const
{
    return GetEnabled() && m_GameObject != nullptr && m_GameObject->IsActive();
}

// Stores the transform's current pose in the record. Unsharing first leaves anyone still holding
// the old record with the old pose. Without a transform the previous matrices stay.
void Light::UpdateMatricesFromTransform()
{
    const Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    SharedLightData& data = UnshareLightData();
    data.localToWorld = transform->GetLocalToWorldMatrixNoScale();
    data.worldToLocal = transform->GetWorldToLocalMatrixNoScale();
}

// Returns a record that only this light holds, copying it when the count is above 1. The light
// gives up its reference to the old record, which lives on for its other holders. References taken
// earlier through GetLightData still point to the old record after a copy, so fetch them again.
SharedLightData& Light::UnshareLightData()
{
    if (m_SharedData->GetRefCount() == 1)
        return *m_SharedData;
    SharedLightData* copy = NewWithLabel<SharedLightData>(GetMemoryLabel(), __FILE__, __LINE__, *m_SharedData, GetMemoryLabel());
    m_SharedData->Release();
    m_SharedData = copy;
    return *copy;
}

void Light::ShareLightDataWith(const Light& source)
{
    if (source.m_SharedData == m_SharedData || source.m_SharedData == nullptr)
        return;
    // The new reference is taken before the old one is dropped, and sharing a record with itself
    // returns early, so the count can't reach zero midway.
    source.m_SharedData->AddRef();
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = source.m_SharedData;
}

void Light::CleanupOnMainThread()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    // Cleared so that the destructor doesn't release the same reference again. The getters
    // dereference this pointer unchecked and must not be called from here on.
    m_SharedData = nullptr;
    Behaviour::CleanupOnMainThread();
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // A light that still shares its source's record gets its own here, so the ID written doesn't
    // replace the source's.
    UnshareLightData().ownerInstanceID = GetInstanceID();
    if ((mode & 1) == 0 && IsActiveAndEnabled())
        UpdateMatricesFromTransform();
    // Comes after the matrix update because the shader position and direction are taken from
    // localToWorld.
    Precalc();
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    UnshareLightData().CheckConsistency(this);
}

void Light::Reset()
{
    Behaviour::Reset();
    UnshareLightData().Reset();
    // The bounce intensity lives in the component, so the record's Reset doesn't cover it.
    m_BounceIntensity = 1.0f;
}

void Light::AddToManager()
{
    // OnTransformChanged ignores moves made while the light is not added, so the pose is fetched
    // again here, before halo and flare read their position from it.
    UpdateMatricesFromTransform();
    if (s_LightManager != nullptr)
        s_LightManager->AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (s_LightManager != nullptr)
        s_LightManager->RemoveLight(*this);
    if (HaloManager* halos = GetHaloManager(); halos != nullptr && m_HaloHandle != 0)
        halos->RemoveHalo(m_HaloHandle);
    // 0 means no halo and -1 means no flare. Resetting both handles lets a repeated call, or a
    // later SetupHalo or SetupFlare, start from a known state.
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::OnTransformChanged()
{
    if (!IsAddedToManager())
        return;
    // Precalc, the halo and the flare all read the pose from the record, so the matrices come
    // first.
    UpdateMatricesFromTransform();
    m_SharedData->Precalc(this);
    SetupHalo();
    SetupFlare();
}

void Light::Precalc()
{
    UnshareLightData().Precalc(this);
    SetupHalo();
    SetupFlare();
}

// Brings the halo entry in line with the current settings: adds one when it is wanted, removes it
// when it isn't, and otherwise updates it. It can be called repeatedly, since an existing handle
// is reused.
void Light::SetupHalo()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr)
    {
        m_HaloHandle = 0;
        return;
    }
    if (!m_SharedData->drawHalo || !IsActiveAndEnabled())
    {
        if (m_HaloHandle != 0)
            halos->RemoveHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    // AddHalo can return 0, in which case there is no entry to update and the next call tries
    // again.
    if (m_HaloHandle == 0)
        return;
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    const float gammaStrength = LinearToGammaSpace(strength);
    const SharedLightData& data = *m_SharedData;
    const ColorRGBA32 color(NormalizedFloatToByte(data.color.r * data.intensity * gammaStrength),
                            NormalizedFloatToByte(data.color.g * data.intensity * gammaStrength),
                            NormalizedFloatToByte(data.color.b * data.intensity * gammaStrength),
                            NormalizedFloatToByte(data.color.a * data.intensity * gammaStrength));
    // The halo grows with the light's reach or, for an area light, its longer side. With no render
    // settings the strength is 0.5, so a range of 10 gives a size of 5.
    const float size = (data.type == kLightArea ? std::max(data.areaSize.x, data.areaSize.y) : data.range) * strength;
    halos->UpdateHalo(m_HaloHandle, data.GetWorldPosition(), color, size, 1u << (m_GameObject->GetLayer() & 31));
}

// Works like SetupHalo, with -1 as the empty handle. The reference is typed as a plain Object, so
// anything not derived from Flare is treated as no flare.
void Light::SetupFlare()
{
    Object* flare = m_Flare;
    const bool hasFlare = flare != nullptr && flare->IsDerivedFrom(Flare::s_TypeRecord);
    if (!hasFlare || !IsActiveAndEnabled())
    {
        if (m_FlareHandle != -1)
            GetFlareManager().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    FlareManager& flares = GetFlareManager();
    if (m_FlareHandle == -1)
        m_FlareHandle = flares.AddFlare();
    const SharedLightData& data = *m_SharedData;
    const bool directional = data.type == kLightDirectional;
    const RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf color(data.color.r * data.intensity, data.color.g * data.intensity, data.color.b * data.intensity,
                           data.color.a * data.intensity);
    // A directional light passes its forward axis in place of a position, and the flag after it
    // tells the manager which of the two it got. Strength 1 and fade speed 3 stand in when there
    // are no render settings.
    flares.UpdateFlare(m_FlareHandle, flare->GetInstanceID(), directional ? data.GetForward() : data.GetWorldPosition(),
                       directional, settings != nullptr ? settings->GetFlareStrength() : 1.0f, color,
                       settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f,
                       1u << (m_GameObject->GetLayer() & 31), 6u);
}

void Light::SetType(int type)
{
    UnshareLightData().type = type;
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData().color = color;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    // Values outside 0 to 8 are clamped silently, so 12 is stored as 8.
    UnshareLightData().intensity = std::clamp(intensity, 0.0f, 8.0f);
    Precalc();
}

void Light::SetRange(float range)
{
    // NaN fails the comparison too and is stored as 0.
    UnshareLightData().range = range > 0.0f ? range : 0.0f;
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    SharedLightData& data = UnshareLightData();
    data.spotAngle = angle;
    // Brings the angle into 1 to 179 before Precalc divides by its sine and cosine; 200 becomes
    // 179.
    data.CheckConsistency(this);
    Precalc();
}

void Light::SetCookieSize(float size)
{
    SharedLightData& data = UnshareLightData();
    data.cookieSize = size;
    data.CheckConsistency(this);
    Precalc();
}

void Light::SetCookie(Texture* cookie)
{
    const PPtr<Texture> next(cookie);
    // Setting the same cookie again returns before UnshareLightData, so it causes no copy.
    if (next == m_SharedData->cookie)
        return;
    SharedLightData& data = UnshareLightData();
    data.cookie = next;
    // May drop the new cookie again, for instance a spot cookie that is not square. Precalc runs
    // after it so that hasCookie reflects what was kept.
    data.CheckConsistency(this);
    Precalc();
}

void Light::SetFlare(PPtr<Object> flare)
{
    if (flare == m_Flare)
        return;
    m_Flare = flare;
    // For an inactive light the reference is only stored; AddToManager sets up the flare later.
    if (IsActiveAndEnabled())
        SetupFlare();
}

void Light::SetDrawHalo(bool value)
{
    UnshareLightData().drawHalo = value;
    // The halo flag feeds none of the values Precalc derives, so only the halo entry is refreshed.
    SetupHalo();
}

void Light::SetShadows(int type)
{
    UnshareLightData().shadows.m_Type = type;
}

void Light::SetBakedIndex(int index)
{
    // Compared first so that writing the same index doesn't copy a shared record.
    if (m_SharedData->bakedIndex != index)
        UnshareLightData().bakedIndex = index;
}

void Light::SetShadowStrength(float strength)
{
    // NaN is handled separately because std::clamp would pass it through. It also differs from the
    // stored 1, so it triggers the warning below, as 1.5 does.
    const float stored = std::isnan(strength) ? 1.0f : std::clamp(strength, 0.0f, 1.0f);
    UnshareLightData().shadows.m_Strength = stored;
    if (stored != strength)
        LogLightMessage(Format("Shadow strength %f was clamped to 0..1 range.", strength), kLogModeWarning, this);
}

// Reads or writes the component and its record. The version flags are set only for
// SafeReadTransfer; the other transfer types use the current layout throughout.
template <typename TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(7);
    // Reading overwrites the record, so it must not be shared. Writing leaves it as it is and
    // needs no copy.
    if constexpr (TransferFunction::IsReading())
        UnshareLightData();
    SharedLightData& data = *m_SharedData;
    bool oldCookieSize = false;
    bool oldBakedFlag = false;
    bool oldIntensity = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        oldCookieSize = transfer.IsFileVersionAtMost(2);
        oldBakedFlag = transfer.IsFileVersionAtMost(6);
        oldIntensity = transfer.IsFileVersionAtMost(5);
    }
    transfer.Transfer(data.type, "m_Type");
    transfer.Transfer(data.color, "m_Color");
    transfer.Transfer(data.intensity, "m_Intensity");
    transfer.Transfer(data.range, "m_Range");
    transfer.Transfer(data.spotAngle, "m_SpotAngle");
    // Files up to version 2 derive the cookie size from the spot angle, which has to be read
    // before this: 30 gives 60.
    if (oldCookieSize)
        data.cookieSize = 2.0f * data.spotAngle;
    else
        transfer.Transfer(data.cookieSize, "m_CookieSize");
    transfer.Transfer(data.shadows, "m_Shadows");
    transfer.Transfer(data.cookie, "m_Cookie");
    transfer.Transfer(data.drawHalo, "m_DrawHalo", kMetaFlagAlignBytes);
    if (oldBakedFlag)
    {
        bool actuallyLightmapped = false;
        transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped", kMetaFlagAlignBytes);
        // Files up to version 6 hold a flag instead of an index: true becomes -1 and false becomes
        // -2.
        data.bakedIndex = actuallyLightmapped ? -1 : -2;
    }
    else
        transfer.Transfer(data.bakedIndex, "m_BakedIndex", 0x800001u | kMetaFlagAlignBytes);
    TransferNamedPPtr(transfer, m_Flare, "m_Flare", "PPtr<Flare>");
    transfer.Transfer(data.renderMode, "m_RenderMode");
    // The mask passes through a BitField, and copying it back is what stores the value when
    // reading.
    BitField cullingMask(data.cullingMask);
    transfer.Transfer(cullingMask, "m_CullingMask");
    data.cullingMask = cullingMask.m_Bits;
    transfer.Transfer(data.lightmapping, "m_Lightmapping");
    transfer.Transfer(data.areaSize, "m_AreaSize");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    // Converts intensities from files up to version 5: doubled, then taken from linear to gamma
    // when the active colour space is 1. It changes the value read above, so it must run once per
    // load and after that read.
    if (oldIntensity)
    {
        data.intensity *= 2.0f;
        if (GetActiveColorSpace() == 1)
            data.intensity = LinearToGammaSpace(data.intensity);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Light, "Light")
