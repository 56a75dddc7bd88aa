/*
 * Turns a scene's stored lighting values into what shaders, lights and the reflection probes read.
 * The setters and ApplyRenderSettings push fog, textures, halos, flares and the default reflection
 * outward, while the ambient probe and the indirect specular colour are derived into fields of the
 * object. Only the object in the render settings slot of the manager context publishes when it
 * wakes; the scene-change callback publishes whichever object sits there at that moment. Class
 * initialisation sets up the light, reflection and proxy volume managers plus two hooks, guarded
 * by one flag, and the cleanup undoes them. At the end, LightingEnvironment copies the derived
 * probe, which serves as the fallback where light probes give no answer.
 */
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/LightProbes.h"

#include "Runtime/Rendering/LightProbeProxyVolume.h"

#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/SkyboxAmbientProbe.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The address identifies the class: GetTypeRecord hands it out and GetRenderSettings tests against
// it before casting.
TypeRecord RenderSettings::s_TypeRecord{};

namespace
{
// These are stored field names, nine coefficients in a row for each of red, green and blue.
// Renaming or reordering them changes the file format, and the count must match the loop in
// SerializedAmbientProbe::Transfer.
constexpr const char* kAmbientProbeNames[27] = {
    "sh[0]",  "sh[1]",  "sh[2]",  "sh[3]",  "sh[4]",  "sh[5]",  "sh[6]",  "sh[7]",  "sh[8]",
    "sh[9]",  "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
    "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};

// Fog off still publishes distances no scene reaches.
constexpr float kFogOffStart = 10000.0f;
constexpr float kFogOffEnd = 20000.0f;
// exp2 and exp of the density in the shaders' base-2 form: density / sqrt(ln 2) and / ln 2.
constexpr float kFogExp2Scale = 1.2011224f;
constexpr float kFogExpScale = 1.4426950f;
// Keeps the end above the start in CheckConsistency. It is well over the 0.0001 below which
// ApplyFog stops dividing by the range.
constexpr float kMinimumLinearFogRange = 0.01f;
// Largest difference per coefficient at which SetAmbientProbe still treats two probes as equal.
constexpr float kSameProbeTolerance = 1e-5f;

void PublishVector(const char* name, const Vector4f& value)
{
    SetGlobalVector(PropertyToID(name), value);
}

Vector4f ColorVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

// The built-in soft cookie, only when the resource file holds it: a data folder without it gets
// no cookie and no error.
Texture2D* FindBuiltinSpotCookie()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    // Id 0 stands for both a missing resource manager and an unknown resource.
    const InstanceID id = resources != nullptr ? resources->FindInstanceID(*TypeOf<Texture2D>(), "Soft.psd") : 0;
    if (id == 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    // An object already in memory passes without asking the persistent manager. One that is not
    // must be loadable, which is checked before GetResource is called.
    if (Object::IDToPointer(id) == nullptr && (manager == nullptr || !manager->CanLoadObject(id)))
        return nullptr;
    return static_cast<Texture2D*>(resources->GetResource(*TypeOf<Texture2D>(), "Soft.psd"));
}

void OnActiveSceneChanged(void*, void*)
{
    ApplyActiveRenderSettings();
}

// Declared ahead because the installer below stores its address before the definition appears.
bool ReadActiveSunDirection(Vector3f& direction);

// The light manager, the active-scene follower and the sun reader, made once until the cleanup.
bool s_ServicesInstalled = false;

void InstallRenderSettingsServices()
{
    // Both initialisation functions call this, so the flag keeps the managers from being created
    // twice and the callback from being registered twice.
    if (s_ServicesInstalled)
        return;
    CreateLightManager();
    InitializeReflectionProbes();
    CreateLightProbeProxyVolumeManager();
    ActiveSunDirectionReaderSlot() = &ReadActiveSunDirection;
    GetEngineEventCallbacks().activeSceneChanged.Register(&OnActiveSceneChanged);
    s_ServicesInstalled = true;
}

// The lower layers (the sky's probe rendering) read the sun through this.
bool ReadActiveSunDirection(Vector3f& direction)
{
    // Returns false and leaves the direction untouched when there are no active settings or no
    // sun. GetSun already falls back to the brightest directional light, so false with settings
    // present means that neither was found.
    const RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun == nullptr)
        return false;
    // Negated, so the result points against the light's forward axis, towards where the light
    // comes from.
    direction = -sun->GetLightData().GetForward();
    return true;
}
} // namespace

// Writes every coefficient as a separate named float, not as an array, so a reader can match them
// by name.
template <typename TransferFunction>
void SerializedAmbientProbe::Transfer(TransferFunction& transfer)
{
    for (int i = 0; i < 27; ++i)
        transfer.Transfer(value.sh[i], kAmbientProbeNames[i]);
}

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    m_AmbientProbe.value.SetZero();
    m_FinalAmbientProbe.SetZero();
}

// Repeats the defaults of the member initialisers, so a changed default has to be changed in both
// places. The skybox material, the sun, the generated reflection and both ambient probes are not
// touched by the assignments here.
void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = PPtr<Texture2D>();
    // Looked up at reset time and possibly null. ApplyRenderSettings tries again while the
    // reference does not resolve.
    m_SpotCookie = PPtr<Texture2D>(FindBuiltinSpotCookie());
    m_DefaultReflectionMode = kDefaultReflectionSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = PPtr<Cubemap>();
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Brings values into range without publishing them; setters that need both call this first and
// then the publishing step.
void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    // The end yields, never the start: start 10 with end 5 gives end 10.01. ApplyFog divides by
    // this distance in linear mode.
    m_LinearFogEnd = std::max(m_LinearFogEnd, m_LinearFogStart + kMinimumLinearFogRange);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

// Settings loaded for a scene that is not active must not overwrite the global shader values, so
// they wait for the scene-change callback.
void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    LevelGameManager::AwakeFromLoad(mode);
    if (GetRenderSettings() == this)
        ApplyRenderSettings();
}

// The order of the calls is the order of the stored fields. m_FinalAmbientProbe is left out
// because UpdateAmbientProbe can rebuild it from the fields stored here.
template <typename TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    // The bool takes one byte, so the flag pads the stream before the colour that follows.
    transfer.Transfer(m_Fog, "m_Fog", kMetaFlagAlignBytes);
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode", kMetaFlagAlignBytes);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    transfer.Transfer(m_Sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");
    // Only the reader that matches fields by name converts older data. It runs after all fields
    // are read, since the conversions rework the members in place.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        ConvertOldVersions(transfer);
}

// The steps are cumulative and must stay in this order: a version 1 file passes through all of
// them, a version 6 file only through the last. Each step expects the form that the one before it
// leaves behind.
template <typename TransferFunction>
void RenderSettings::ConvertOldVersions(TransferFunction& transfer)
{
    if (transfer.IsFileVersionAtMost(1))
    {
        // Seeded with the sky colour so that the local holds a defined value before the transfer.
        ColorRGBAf ambient = m_AmbientSkyColor;
        // The oldest files call this field m_Ambient; the rename registered in InitializeClass
        // lets this name find it.
        transfer.Transfer(ambient, "m_AmbientLight");
        m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
        m_AmbientMode = kAmbientFlat;
    }
    // Flat mode used to keep its colour in the equator field, while UpdateAmbientProbe takes it
    // from the sky field. After the version 1 step both are equal, so this changes nothing there.
    if (transfer.IsFileVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsFileVersionAtMost(5))
    {
        // Must come before the colours are multiplied below, which uses the converted intensity.
        // Trilight intensities are kept as stored, and so are the others outside linear colour
        // space.
        if (m_AmbientMode != kAmbientTrilight && GetActiveColorSpace() == 1)
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        // Unlike the ambient intensity, this one is converted in either colour space and for every
        // ambient mode.
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
    if (transfer.IsFileVersionAtMost(6))
    {
        // Moves the intensity into the colours, alpha included: a sky of 0.3 with intensity 0.5
        // becomes 0.15 with alpha 0.5. UpdateAmbientProbe applies the intensity to the skybox
        // probe only, so the colours have to carry it themselves.
        for (ColorRGBAf* color : {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor})
            *color = ColorRGBAf(color->r * m_AmbientIntensity, color->g * m_AmbientIntensity,
                                color->b * m_AmbientIntensity, color->a * m_AmbientIntensity);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(RenderSettings, "RenderSettings")

void RenderSettings::InitializeClass()
{
    // Needed by the version 1 step and by files that hold the intensity under its former name.
    RegisterRenamedField("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterRenamedField("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    InstallRenderSettingsServices();
}

void RenderSettings::PostInitializeClass()
{
    // An engine started again in the same process runs only the post-initialisation again.
    InstallRenderSettingsServices();
    // Runs after the services are in place, so the hook may use the managers. An empty slot means
    // there is nothing to run.
    if (RenderSettingsPostInitHookSlot() != nullptr)
        RenderSettingsPostInitHookSlot()();
}

// Can be called repeatedly: without installed services it returns at once.
void RenderSettings::CleanupClass()
{
    if (!s_ServicesInstalled)
        return;
    // The hooks come out before the managers are destroyed, so neither a scene change nor a sun
    // query enters this class during the rest of the cleanup.
    GetEngineEventCallbacks().activeSceneChanged.Unregister(&OnActiveSceneChanged);
    ActiveSunDirectionReaderSlot() = nullptr;
    SetDefaultSpotCookie(nullptr);
    DestroyLightManager();
    CleanupReflectionProbes();
    DestroyLightProbeProxyVolumeManager();
    s_ServicesInstalled = false;
}

// Safe to repeat, as each step overwrites what was published before. The probe, the fog, the
// reflection and the specular colour are all worked out from the current fields.
void RenderSettings::ApplyRenderSettings()
{
    // The light slots get plain textures here, so they are bound even before any light sets its
    // own. Missing built-ins are skipped and leave the slot as it was.
    if (Texture2D* white = GetWhiteTexture())
    {
        SetGlobalTexture(PropertyToID("_LightTexture0"), white);
        SetGlobalTexture(PropertyToID("_ShadowMapTexture"), white);
    }
    if (Texture2D* attenuation = GetAttenuationTexture())
        SetGlobalTexture(PropertyToID("_LightTextureB0"), attenuation);
    SetGlobalFloat(PropertyToID("_LightAsQuad"), 0.0f);
    // Defaults for a pass without a light: a point at the origin, a direction along +z and a black
    // colour.
    PublishVector("_LightPos", Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    PublishVector("_LightDir", Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    PublishVector("_LightColor", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    PublishVector("nimbo_Lightmap_HDR", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    PublishVector("nimbo_DynamicLightmap_HDR", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // The fallback goes into the field itself, so a later save stores it as well. Without the
    // built-in resource the field stays null and null is handed on.
    if (static_cast<Texture2D*>(m_SpotCookie) == nullptr)
        m_SpotCookie = PPtr<Texture2D>(FindBuiltinSpotCookie());
    SetDefaultSpotCookie(m_SpotCookie);

    UpdateAmbientProbe();
    ApplyFog();
    if (Texture2D* halo = GetHaloTexture())
        SetGlobalTexture(PropertyToID("_HaloFalloff"), halo);
    RefreshLightHalos();
    RefreshLightFlares();
    ApplyDefaultReflection();
    UpdateIndirectSpecularColor();
}

// Every fog setter ends here. Fog counts as off when the flag is false or the mode is
// kFogDisabled.
void RenderSettings::ApplyFog() const
{
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    const bool on = mode != kFogDisabled;
    const float start = on ? m_LinearFogStart : kFogOffStart;
    const float end = on ? m_LinearFogEnd : kFogOffEnd;
    const float density = on ? m_FogDensity : 0.0f;
    PublishVector("nimbo_FogStart", Vector4f(start, start, start, start));
    PublishVector("nimbo_FogEnd", Vector4f(end, end, end, end));
    PublishVector("nimbo_FogDensity", Vector4f(density, density, density, density));
    // The colour is published even with fog off, converted to the active colour space.
    PublishVector("nimbo_FogColor", ColorVector(ColorGammaToActiveSpace(m_FogColor)));
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (on)
    {
        const float range = end - start;
        // The setters ending in AsGiven bypass CheckConsistency, so start and end can coincide
        // here. The test then yields 0 instead of dividing by zero. In the exponential modes k is
        // 0 too.
        const float k = mode == kFogLinear && std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        // The last two terms give a linear factor as distance * z + w, which is (end - distance) /
        // (end - start). With start 0 and end 300 that is -1/300 and 1: the factor is 1 at the
        // start and 0 at distance 300.
        params = Vector4f(density * kFogExp2Scale, density * kFogExpScale, -k, end * k);
    }
    PublishVector("nimbo_FogParams", params);
    // All three are cleared first, so at most one stays enabled when the mode changes. A mode
    // outside the enum ends with none.
    DisableGlobalKeyword("FOG_LINEAR");
    DisableGlobalKeyword("FOG_EXP");
    DisableGlobalKeyword("FOG_EXP2");
    if (mode == kFogLinear)
        EnableGlobalKeyword("FOG_LINEAR");
    else if (mode == kFogExp)
        EnableGlobalKeyword("FOG_EXP");
    else if (mode == kFogExp2)
        EnableGlobalKeyword("FOG_EXP2");
}

// The sky, equator and ground colours are converted on the way out. The indirect specular colour
// is not, because UpdateIndirectSpecularColor has already put it into the active colour space.
void RenderSettings::ApplyAmbient() const
{
    PublishVector("nimbo_AmbientSky", ColorVector(ColorGammaToActiveSpace(m_AmbientSkyColor)));
    PublishVector("nimbo_AmbientEquator", ColorVector(ColorGammaToActiveSpace(m_AmbientEquatorColor)));
    PublishVector("nimbo_AmbientGround", ColorVector(ColorGammaToActiveSpace(m_AmbientGroundColor)));
    PublishVector("glstate_lightmodel_ambient", ColorVector(GetLegacyAmbient()));
    PublishVector("nimbo_IndirectSpecColor", ColorVector(m_IndirectSpecularColor));
}

// Rebuilds the derived probe from the mode, the colours and the stored probe; nothing is sent to
// the shaders from here.
void RenderSettings::UpdateAmbientProbe()
{
    // The calls below add to the probe, so leftovers from an earlier build would accumulate.
    m_FinalAmbientProbe.SetZero();
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    if (m_AmbientMode == kAmbientSkybox && hasSkybox)
    {
        // The intensity is held as a gamma value and weights the coefficients in linear form.
        m_FinalAmbientProbe.AddWeighted(m_AmbientProbe.value, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        m_FinalAmbientProbe = m_AmbientProbe.value;
        return;
    }
    const ColorRGBAf sky = ColorGammaToActiveSpace(m_AmbientSkyColor);
    // Skybox mode gets here only without a skybox material and then behaves like flat ambient.
    const bool flat = m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox;
    const ColorRGBAf equator = flat ? sky : ColorGammaToActiveSpace(m_AmbientEquatorColor);
    const ColorRGBAf ground = flat ? sky : ColorGammaToActiveSpace(m_AmbientGroundColor);
    // The equator is the base in all directions, and sky and ground enter as differences from it
    // along +y and -y. A ground darker than the equator gives a negative light. In flat mode both
    // differences are 0, which leaves just the constant term.
    m_FinalAmbientProbe.AddAmbient(equator);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f),
                                            ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b,
                                                       sky.a - equator.a));
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f),
                                            ColorRGBAf(ground.r - equator.r, ground.g - equator.g,
                                                       ground.b - equator.b, ground.a - equator.a));
}

// Depends on the skybox, the stored probe and the reflection intensity, so the setters of all
// three call it.
void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float r = m_ReflectionIntensity;
    const SphericalHarmonicsL2& probe = m_AmbientProbe.value;
    // Coefficients 0, 9 and 18 are the constant terms of red, green and blue, an average of the
    // surroundings without direction. The intensity also becomes the alpha.
    m_IndirectSpecularColor = ColorLinearToActiveSpace(
        ColorRGBAf(probe.sh[0] * r, probe.sh[9] * r, probe.sh[18] * r, r));
}

void RenderSettings::UpdateEnvironment()
{
    Material* skybox = GetSkyboxMaterial();
    // Left uninitialised on purpose of speed or not, it is read only after the sky calculation has
    // reported success; on failure the probe is rebuilt from the fields.
    SphericalHarmonicsL2 probe;
    if (m_AmbientMode == kAmbientSkybox && skybox != nullptr && CalculateSkyboxSphericalHarmonics(skybox, probe))
        SetAmbientProbe(probe);
    else
        UpdateAmbientProbe();
}

// The stored reference wins whenever it resolves, without comparing brightness.
Light* RenderSettings::GetSun() const
{
    if (Light* sun = m_Sun)
        return sun;
    return FindBrightestDirectionalLight(false);
}

void RenderSettings::SetSun(Light* light)
{
    m_Sun = light;
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return m_SpotCookie;
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial;
}

// The material is assigned first because the specular update below reads it back.
void RenderSettings::SetSkybox(Material* material)
{
    m_SkyboxMaterial = material;
    // A reflection generated from the removed sky would otherwise stay visible. In custom mode it
    // is not in use, so it is kept and nothing is reapplied.
    if (material == nullptr && m_DefaultReflectionMode != kDefaultReflectionCustom)
    {
        if (static_cast<Cubemap*>(m_GeneratedSkyboxReflection) != nullptr)
            m_GeneratedSkyboxReflection = PPtr<Cubemap>();
        ApplyDefaultReflection();
    }
    UpdateIndirectSpecularColor();
}

ColorRGBAf RenderSettings::GetLegacyAmbient() const
{
    const ColorRGBAf sky = ColorGammaToActiveSpace(m_AmbientSkyColor);
    return ColorRGBAf(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f);
}

// Leaves without any update when no coefficient moved by more than the tolerance. The comparison
// is with the stored probe, not with the scaled final one.
void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    bool same = true;
    for (int i = 0; i < 27 && same; ++i)
        same = std::fabs(probe.sh[i] - m_AmbientProbe.value.sh[i]) <= kSameProbeTolerance;
    if (same)
        return;
    m_AmbientProbe.value = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

// The exact comparison only skips repeated values. The intensity scales both the default
// reflection and the specular colour, hence the two updates.
void RenderSettings::SetReflectionIntensity(float intensity)
{
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    ApplyDefaultReflection();
    UpdateIndirectSpecularColor();
}

Cubemap* RenderSettings::GetCustomReflection() const
{
    return m_CustomReflection;
}

void RenderSettings::SetCustomReflection(Cubemap* cubemap)
{
    m_CustomReflection = cubemap;
    ApplyDefaultReflection();
}

// Custom mode without a cubemap gives null and does not fall back to the generated one.
Texture* RenderSettings::GetDefaultReflection() const
{
    if (m_DefaultReflectionMode == kDefaultReflectionCustom)
        return static_cast<Cubemap*>(m_CustomReflection);
    return static_cast<Cubemap*>(m_GeneratedSkyboxReflection);
}

Texture2D* RenderSettings::GetHaloTexture() const
{
    if (Texture2D* texture = m_HaloTexture)
        return texture;
    // The leading :: selects the global function; without it the member would call itself.
    return ::GetHaloTexture();
}

// Only stores the reference; the _HaloFalloff texture follows with the next ApplyRenderSettings.
void RenderSettings::SetHaloTexture(Texture2D* texture)
{
    m_HaloTexture = texture;
}

void RenderSettings::SetGeneratedSkyboxReflection(Cubemap* cubemap)
{
    m_GeneratedSkyboxReflection = cubemap;
}

// Does nothing while the reflection probe manager does not exist, such as after the class cleanup.
void RenderSettings::ApplyDefaultReflection()
{
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->SetDefaultReflection(GetDefaultReflection(), m_ReflectionIntensity);
}

void RenderSettings::RefreshLightHalos() const
{
    if (LightManager* lights = GetLightManager())
        lights->ForEach([](Light& light) { light.SetupHalo(); });
}

void RenderSettings::RefreshLightFlares() const
{
    if (LightManager* lights = GetLightManager())
        lights->ForEach([](Light& light) { light.SetupFlare(); });
}

// The type test guards the cast: an empty slot or an object of another class gives null, so
// callers have just one case to check.
RenderSettings* GetRenderSettings()
{
    Object* manager = GetManagerFromContext(kManagerRenderSettings);
    return manager != nullptr && manager->IsDerivedFrom(RenderSettings::s_TypeRecord)
               ? static_cast<RenderSettings*>(manager)
               : nullptr;
}

void ApplyActiveRenderSettings()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->ApplyRenderSettings();
}

// Starts from a default value, so nothing from an earlier scene survives when settings, lightmaps
// or probes are absent.
void LightingEnvironment::Set()
{
    *this = LightingEnvironment();
    // The copied probe is the one built for the mode, so ambient changes made later show up only
    // after another call.
    if (const RenderSettings* settings = GetRenderSettings())
        std::memcpy(ambientProbe, settings->GetFinalAmbientProbe().sh, sizeof(ambientProbe));
    if (const LightmapSettings* lightmaps = GetLightmapSettings())
    {
        lightmapsMode = lightmaps->GetLightmapsMode();
        // Guards the dereferences below.
        if (lightmaps->HasLightProbes())
        {
            const LightProbes* probes = lightmaps->GetLightProbes();
            // Borrowed, like the tetrahedra pointer below: the environment owns neither and must
            // not outlive the probes.
            lightProbes = probes;
            flags |= kLightProbesPresent;
            // Probes can exist without a tetrahedralisation, so this has its own flag.
            if (probes->GetTetrahedraCount() > 0)
                flags |= kLightProbesWithTetrahedra;
            tetrahedra = probes->GetData().m_Tetrahedralization.m_Tetrahedra.data();
            coefficients = probes->GetBakedCoefficients();
            occlusion = probes->GetBakedLightOcclusion();
            probeCount = probes->GetProbeCount();
        }
    }
}

// Tries the light probes first and uses the ambient probe when there are none or when the
// interpolation reports failure.
void GetInterpolatedProbeOrAmbient(const LightingEnvironment& environment, const Vector3f& position, int& tetIndex,
                                   SphericalHarmonicsL2& sh)
{
    const LightProbes* probes = environment.lightProbes;
    if (probes != nullptr && probes->InterpolateProbeSH(position, tetIndex, environment.realtimeProbeFactor, sh))
        return;
    // Copies the size of the target, so both arrays must keep the same length.
    std::memcpy(sh.sh, environment.ambientProbe, sizeof(sh.sh));
}
