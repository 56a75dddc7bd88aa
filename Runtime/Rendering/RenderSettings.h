#pragma once
// The per-scene lighting environment: fog, ambient light and its probe, the skybox material,
// halo and flare strengths, the default spot cookie and halo texture, the default reflection and
// the sun. The active scene's settings sit in manager slot 25 and reach the shaders through the
// device's built-in values, the global property sheet and the global keywords. Main thread only.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Cubemap;
class Light;
class Material;
class Texture;
class Texture2D;

enum FogMode
{
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

enum AmbientMode
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientFlat = 3,
    kAmbientCustom = 4,
};

enum DefaultReflectionMode
{
    kDefaultReflectionSkybox = 0,
    kDefaultReflectionCustom = 1,
};

// The stored ambient probe: 27 coefficients under the spherical-harmonics type name.
struct SerializedAmbientProbe
{
    SphericalHarmonicsL2 value;

    static constexpr const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class RenderSettings final : public LevelGameManager
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("RenderSettings");
    static constexpr int kVersion = 7;

    RenderSettings(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Registers the former field names, creates the light manager and follows active-scene
    // changes; the cleanup destroys the light manager again.
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // Publishes everything to the shaders, the lights and the default reflection.
    void ApplyRenderSettings();
    void ApplyFog() const;
    void ApplyAmbient() const;
    void UpdateAmbientProbe();
    void UpdateIndirectSpecularColor();
    // A probe of the skybox when the ambient comes from it, else the ambient probe rebuilt.
    void UpdateEnvironment();

    // The sun when it resolves, else the brightest directional light.
    Light* GetSun() const;
    void SetSun(Light* light);
    Texture2D* GetSpotCookie() const;
    Material* GetSkyboxMaterial() const;
    void SetSkybox(Material* material);
    ColorRGBAf GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    // Half of the sky colour (alpha too), linearised in linear colour space.
    ColorRGBAf GetLegacyAmbient() const;
    // The probe the forward loop's ambient reads: the stored one scaled or rebuilt by mode.
    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe.value; }
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    ColorRGBAf GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }

    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog) { m_Fog = fog, ApplyFog(); }
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode) { m_FogMode = mode, ApplyFog(); }
    ColorRGBAf GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color) { m_FogColor = color, ApplyFog(); }
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density) { m_FogDensity = density, CheckConsistency(), ApplyFog(); }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start) { m_LinearFogStart = start, CheckConsistency(), ApplyFog(); }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end) { m_LinearFogEnd = end, CheckConsistency(), ApplyFog(); }

    int GetAmbientMode() const { return m_AmbientMode; }
    void SetAmbientMode(int mode) { m_AmbientMode = mode, UpdateAmbientProbe(); }
    void SetAmbientSkyColor(const ColorRGBAf& color) { m_AmbientSkyColor = color, UpdateAmbientProbe(); }
    ColorRGBAf GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    void SetAmbientEquatorColor(const ColorRGBAf& color) { m_AmbientEquatorColor = color, UpdateAmbientProbe(); }
    ColorRGBAf GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    void SetAmbientGroundColor(const ColorRGBAf& color) { m_AmbientGroundColor = color, UpdateAmbientProbe(); }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    void SetAmbientIntensity(float intensity) { m_AmbientIntensity = intensity, UpdateAmbientProbe(); }

    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    void SetReflectionIntensity(float intensity);
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    void SetReflectionBounces(int bounces) { m_ReflectionBounces = bounces, CheckConsistency(); }
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    void SetDefaultReflectionMode(int mode) { m_DefaultReflectionMode = mode, ApplyDefaultReflection(); }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    void SetDefaultReflectionResolution(int size) { m_DefaultReflectionResolution = size, CheckConsistency(); }
    Cubemap* GetCustomReflection() const;
    void SetCustomReflection(Cubemap* cubemap);
    // The cubemap the default reflection uses now (custom or generated), or null.
    Texture* GetDefaultReflection() const;

    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength, CheckConsistency(), RefreshLightHalos(); }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength, RefreshLightFlares(); }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed) { m_FlareFadeSpeed = speed, RefreshLightFlares(); }
    // Scripts store these four as given; the next consistency check clamps them.
    void SetFogDensityAsGiven(float density) { m_FogDensity = density, ApplyFog(); }
    void SetLinearFogStartAsGiven(float start) { m_LinearFogStart = start, ApplyFog(); }
    void SetLinearFogEndAsGiven(float end) { m_LinearFogEnd = end, ApplyFog(); }
    void SetHaloStrengthAsGiven(float strength) { m_HaloStrength = strength, RefreshLightHalos(); }
    Texture2D* GetHaloTexture() const;

    // What the builder and tests set directly: the stored references.
    void SetHaloTexture(Texture2D* texture);
    void SetGeneratedSkyboxReflection(Cubemap* cubemap);

    static TypeRecord s_TypeRecord;

private:
    template <typename TransferFunction>
    void ConvertOldVersions(TransferFunction& transfer);
    void ApplyDefaultReflection();
    void RefreshLightHalos() const;
    void RefreshLightFlares() const;

    bool m_Fog = false;
    ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    int32_t m_FogMode = kFogExp2;
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    ColorRGBAf m_AmbientSkyColor{0.212f, 0.227f, 0.259f, 1.0f};
    ColorRGBAf m_AmbientEquatorColor{0.114f, 0.125f, 0.133f, 1.0f};
    ColorRGBAf m_AmbientGroundColor{0.047f, 0.043f, 0.035f, 1.0f};
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = kAmbientSkybox;
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    PPtr<Texture2D> m_HaloTexture;
    mutable PPtr<Texture2D> m_SpotCookie;
    int32_t m_DefaultReflectionMode = kDefaultReflectionSkybox;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    float m_ReflectionIntensity = 1.0f;
    PPtr<Cubemap> m_CustomReflection;
    SerializedAmbientProbe m_AmbientProbe{};
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor{0.0f, 0.0f, 0.0f, 1.0f};

    SphericalHarmonicsL2 m_FinalAmbientProbe{};
};

// The active scene's settings (manager slot 25), or null while no scene has them.
RenderSettings* GetRenderSettings();
// Publishes the active settings; runs whenever the active scene changes.
void ApplyActiveRenderSettings();
