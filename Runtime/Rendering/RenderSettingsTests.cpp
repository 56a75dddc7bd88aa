// The render settings as the shaders see them (fog and ambient values, keywords), the ambient
// probe by mode, the stored form with its older versions, and the lighting environment the
// forward loop takes from the active settings.
#include "Runtime/Rendering/RenderSettings.h"

#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression adds both registrars during static initialisation, before SetUp initialises
// the object model, and yields true as a value that SetUp can check.
const bool s_RenderSettingsClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// Render settings as older files stored them: the fields the conversions read, at a version.
struct FormerRenderSettingsLayout
{
    // Each case sets this, and the reader picks its conversion steps by it.
    int version = 5;
    // With the next flag, decides which ambient colour the data holds. The version 1 case writes
    // the single old colour in place of the sky colour.
    bool writeAmbientLight = false;
    bool writeSkyColor = true;
    // Three different channels, so a mixed-up channel shows in the result.
    ColorRGBAf ambientLight{0.4f, 0.2f, 0.1f, 1.0f};
    // Sky, equator and ground differ, so a test can tell which of them a conversion took.
    ColorRGBAf sky{0.3f, 0.3f, 0.3f, 1.0f};
    ColorRGBAf equator{0.2f, 0.2f, 0.2f, 1.0f};
    ColorRGBAf ground{0.1f, 0.1f, 0.1f, 1.0f};
    float intensity = 1.0f;
    int32_t mode = kAmbientTrilight;
    // The same for all cases; just the version decides whether it comes back converted.
    float reflectionIntensity = 0.5f;

    // Writes a subset of the fields. Those left out are absent from the data, and the reader
    // matches the rest by name.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // Uses the former field name, so reading it also exercises the rename registered by the
        // class.
        if (writeAmbientLight)
            transfer.Transfer(ambientLight, "m_Ambient");
        if (writeSkyColor)
            transfer.Transfer(sky, "m_AmbientSkyColor");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(ground, "m_AmbientGroundColor");
        transfer.Transfer(intensity, "m_AmbientIntensity");
        transfer.Transfer(mode, "m_AmbientMode", kMetaFlagAlignBytes);
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
    }
};

// Gives each test a recording device, global shader state and player settings of its own, and
// restores the active settings slot afterwards. Published values are global and carry over within
// a test, so the tests set what they need before checking it.
class RenderSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_RenderSettingsClassesAdded);
        EnsureObjectModelInitialized();
        // Shader state is created, and later destroyed, only if none existed; state made elsewhere
        // is left alone.
        m_OwnState = GetGlobalShaderState() == nullptr;
        if (m_OwnState)
            CreateGlobalShaderState();
        // Lets a test switch the colour space through m_PlayerSettings.
        SetPlayerSettingsForTests(&m_PlayerSettings);
        // Remembered because some tests put their own settings into the slot.
        m_Previous = GetManagerFromContext(kManagerRenderSettings);
    }
    void TearDown() override
    {
        // The slot is restored before the objects are destroyed, so it does not keep pointing at a
        // test's settings.
        GetManagerContext().SetManager(kManagerRenderSettings, m_Previous);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        // The player settings are a member of the fixture, so the global pointer to them has to go
        // before they do.
        SetPlayerSettingsForTests(nullptr);
        if (m_OwnState)
            DestroyGlobalShaderState();
    }

    // Produces settings at their reset defaults and keeps them for TearDown, so the reference
    // stays usable for the whole test. They are not active until a test puts them into the manager
    // slot.
    RenderSettings& Make()
    {
        auto* settings = static_cast<RenderSettings*>(
            Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        m_Made.push_back(settings);
        return *settings;
    }
    // The tests need only a material that is present and can be recognised again, since the
    // ambient code asks merely whether a skybox exists.
    Material* MakeMaterial()
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        m_Made.push_back(material);
        return material;
    }
    // Reads a value back from the global properties, where the setters leave it.
    static Vector4f Published(const char* name) { return GetGlobalVector(PropertyToID(name)); }

    RecordingGfxDevice m_Device;
    // Takes a reference to m_Device and so must be declared after it; members are destroyed in
    // reverse order, which ends the scope before the device goes.
    ScopedCurrentGfxDevice m_Current{m_Device};
    CorePlayerSettings m_PlayerSettings;
    // Everything made by Make and MakeMaterial, destroyed in TearDown.
    std::vector<Object*> m_Made;
    Object* m_Previous = nullptr;
    bool m_OwnState = false;
};

void ExpectVector(const Vector4f& actual, const Vector4f& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// Runs one set of fog values per mode through the public setters and compares all five published
// vectors but the colour, plus the keywords.
TEST_F(RenderSettingsTest, FogPublishesItsValuesAndOneKeywordByMode)
{
    const struct
    {
        bool fog;
        int mode;
        float start;
        float end;
        float density;
        Vector4f fogStart;
        Vector4f fogEnd;
        float publishedDensity;
        Vector4f params;
        const char* keyword;
    } cases[] = {
        // Off: distances no scene reaches, no density, no parameters and no keyword.
        {false, kFogLinear, 1.0f, 5.0f, 0.2f, Vector4f(10000, 10000, 10000, 10000), Vector4f(20000, 20000, 20000, 20000),
         0.0f, Vector4f(0, 0, 0, 0), nullptr},
        // Linear with start = end: the end is moved to start + 0.01, so k = 1 / 0.01.
        {true, kFogLinear, 10.0f, 10.0f, 0.01f, Vector4f(10, 10, 10, 10), Vector4f(10.01f, 10.01f, 10.01f, 10.01f),
         0.01f, Vector4f(0.012011224f, 0.01442695f, -100.0f, 1001.0f), "FOG_LINEAR"},
        {true, kFogExp, 0.0f, 300.0f, 0.01f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300), 0.01f,
         Vector4f(0.012011224f, 0.01442695f, 0.0f, 0.0f), "FOG_EXP"},
        {true, kFogExp2, 0.0f, 300.0f, 0.5f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300), 0.5f,
         Vector4f(0.6005612f, 0.7213475f, 0.0f, 0.0f), "FOG_EXP2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keyword != nullptr ? c.keyword : "off");
        // New settings for each case, so the defaults are back and no limits from the case before
        // play in. The global values do remain, which also checks that the previous keyword is
        // switched off.
        RenderSettings& settings = Make();
        settings.SetFogMode(c.mode);
        settings.SetFogDensity(c.density);
        // The start is set before the end. In the second case start 10 leaves the default end of
        // 300 alone, and end 10 is then raised to 10.01. In the other order the end would first be
        // checked against the old start.
        settings.SetLinearFogStart(c.start);
        settings.SetLinearFogEnd(c.end);
        // Comes last, so the values compared below are those published with the final fog state.
        settings.SetUseFog(c.fog);
        ExpectVector(Published("nimbo_FogStart"), c.fogStart, 1e-4f);
        ExpectVector(Published("nimbo_FogEnd"), c.fogEnd, 1e-4f);
        ExpectVector(Published("nimbo_FogDensity"),
                     Vector4f(c.publishedDensity, c.publishedDensity, c.publishedDensity, c.publishedDensity));
        // k = 1 / (end - start) in floats: relative tolerance for the linear terms.
        const Vector4f params = Published("nimbo_FogParams");
        // The density terms are checked on their own with the tight absolute tolerance: 0.5 *
        // 1.2011224 = 0.6005612 and 0.5 * 1.4426950 = 0.7213475.
        ExpectVector(Vector4f(params.x, params.y, 0, 0), Vector4f(c.params.x, c.params.y, 0, 0));
        // In floats 10.01 - 10 is slightly more than 0.01, so k comes out near 99.998 and not at
        // 100. For an expected 0 the tolerance is 0 as well, which demands an exact zero.
        EXPECT_NEAR(params.z, c.params.z, std::fabs(c.params.z) * 1e-3f);
        EXPECT_NEAR(params.w, c.params.w, std::fabs(c.params.w) * 1e-3f);
        // Checks all three keywords, so a second one left enabled fails too.
        for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            EXPECT_EQ(IsGlobalKeywordEnabled(keyword), c.keyword != nullptr && std::string(keyword) == c.keyword)
                << keyword;
    }
}

// Publishes the same colours in both colour spaces. The player settings start in gamma space,
// where the values must come through unchanged.
TEST_F(RenderSettingsTest, FogAndAmbientColoursAreLinearisedOnlyInLinearSpace)
{
    RenderSettings& settings = Make();
    // The alpha differs from the colour channels, which shows that it is halved for the legacy
    // ambient but not linearised: 0.4 in both spaces.
    settings.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.8f));
    settings.SetFogColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // The sky colour setter only rebuilds the probe; the ambient vectors are published by this
    // call.
    settings.ApplyAmbient();
    ExpectVector(Published("nimbo_FogColor"), Vector4f(0.5f, 0.25f, 1.0f, 1.0f));
    ExpectVector(Published("nimbo_AmbientSky"), Vector4f(0.5f, 0.5f, 0.5f, 0.8f));
    ExpectVector(Published("glstate_lightmodel_ambient"), Vector4f(0.25f, 0.25f, 0.25f, 0.4f));

    // Switching the space publishes nothing by itself, so fog and ambient are applied again below.
    m_PlayerSettings.m_ActiveColorSpace = 1;
    settings.ApplyFog();
    settings.ApplyAmbient();
    const float half = GammaToLinearSpace(0.5f);
    // The red channel goes through the curve while 1.0 maps to itself.
    ExpectVector(Published("nimbo_FogColor"), Vector4f(half, GammaToLinearSpace(0.25f), 1.0f, 1.0f));
    // Linearised first and halved afterwards; the other order would give a different number.
    ExpectVector(Published("glstate_lightmodel_ambient"), Vector4f(half * 0.5f, half * 0.5f, half * 0.5f, 0.4f));
}

// Covers every ambient mode, with skybox mode both with and without a material.
TEST_F(RenderSettingsTest, TheFinalAmbientProbeFollowsTheMode)
{
    const ColorRGBAf sky(0.6f, 0.5f, 0.4f, 1.0f);
    // Builds new settings for each call and returns the probe by value, so two results can be
    // compared. Setting the mode last rebuilds the probe once more with all colours in place.
    auto probeOf = [&](int mode, const ColorRGBAf& equator, const ColorRGBAf& ground) {
        RenderSettings& settings = Make();
        settings.SetAmbientSkyColor(sky);
        settings.SetAmbientEquatorColor(equator);
        settings.SetAmbientGroundColor(ground);
        settings.SetAmbientMode(mode);
        return settings.GetFinalAmbientProbe();
    };
    // Flat ambient (and the skybox mode without a skybox) is the sky colour alone.
    for (int mode : {kAmbientFlat, kAmbientSkybox})
    {
        SCOPED_TRACE(mode);
        // The two calls differ only in equator and ground, which flat ambient has to ignore, so
        // exact equality is expected.
        const SphericalHarmonicsL2 a = probeOf(mode, ColorRGBAf(0.1f, 0.1f, 0.1f, 1), ColorRGBAf(0, 0, 0, 1));
        const SphericalHarmonicsL2 b = probeOf(mode, ColorRGBAf(0.9f, 0.2f, 0.7f, 1), ColorRGBAf(1, 1, 1, 1));
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(a.sh[i], b.sh[i]) << i;
        // The constant terms at 0, 9 and 18 carry the sky colour directly; gamma space leaves it
        // unconverted.
        EXPECT_FLOAT_EQ(a.sh[0], sky.r);
        EXPECT_FLOAT_EQ(a.sh[9], sky.g);
        EXPECT_FLOAT_EQ(a.sh[18], sky.b);
        // The remaining red terms are zero because the directional parts cancel to a black light.
        for (int i = 1; i < 9; ++i)
            EXPECT_EQ(a.sh[i], 0.0f) << i;
    }
    // Trilight: the equator is the constant term, sky and ground pull along +y and -y.
    const SphericalHarmonicsL2 tri = probeOf(kAmbientTrilight, ColorRGBAf(0.2f, 0.2f, 0.2f, 1), ColorRGBAf(0, 0, 0, 1));
    // The expected probe is put together from the same primitives with the differences worked out
    // by hand, so it checks the composition and not the primitives.
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddAmbient(ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    // Sky minus equator: 0.6 - 0.2, 0.5 - 0.2 and 0.4 - 0.2, with alpha 1 - 1 = 0.
    expected.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(0.4f, 0.3f, 0.2f, 0.0f));
    // Ground minus equator is 0 - 0.2, a negative light that darkens the lower side.
    expected.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(-0.2f, -0.2f, -0.2f, 0.0f));
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(tri.sh[i], expected.sh[i], 1e-6f) << i;

    // Skybox with a material: the stored probe scaled by the linearised intensity; custom: as stored.
    RenderSettings& settings = Make();
    // Values from 0.01 to 0.27, all different, so a swapped or skipped coefficient is noticed.
    SphericalHarmonicsL2 stored;
    for (int i = 0; i < 27; ++i)
        stored.sh[i] = 0.01f * float(i + 1);
    settings.SetAmbientProbe(stored);
    settings.SetSkybox(MakeMaterial());
    // Set after the probe and the skybox, because this setter rebuilds the final probe and must
    // find both. The mode is still the default skybox mode.
    settings.SetAmbientIntensity(0.5f);
    for (int i = 0; i < 27; ++i)
        EXPECT_FLOAT_EQ(settings.GetFinalAmbientProbe().sh[i], stored.sh[i] * GammaToLinearSpace(0.5f)) << i;
    // The intensity of 0.5 is still set here and must have no effect in custom mode.
    settings.SetAmbientMode(kAmbientCustom);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(settings.GetFinalAmbientProbe().sh[i], stored.sh[i]) << i;
}

// Checks both sides of the tolerance in SetAmbientProbe, and the specular colour that follows from
// the probe.
TEST_F(RenderSettingsTest, TheSameAmbientProbeAgainChangesNothing)
{
    RenderSettings& settings = Make();
    // Without a skybox the specular colour would be black whatever the probe holds.
    settings.SetSkybox(MakeMaterial());
    settings.SetReflectionIntensity(0.5f);
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.sh[0] = 0.25f;
    probe.sh[9] = 0.5f;
    probe.sh[18] = 1.0f;
    settings.SetAmbientProbe(probe);
    // The indirect specular colour is the probe's constant terms times the reflection intensity.
    const ColorRGBAf specular = settings.GetIndirectSpecularColor();
    // Red is 0.25 * 0.5 = 0.125, converted to gamma because that is the active space. The alpha is
    // the intensity itself, unconverted.
    EXPECT_FLOAT_EQ(specular.r, LinearToGammaSpace(0.125f));
    EXPECT_FLOAT_EQ(specular.a, 0.5f);

    // Every coefficient moves by half the tolerance of 1e-5, so the call has to return early and
    // keep the old values exactly.
    SphericalHarmonicsL2 nearly = probe;
    for (float& value : nearly.sh)
        value += 0.5e-5f;
    settings.SetAmbientProbe(nearly);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(settings.GetAmbientProbe().sh[i], probe.sh[i]) << i;

    // Only the last coefficient differs, by 0.001, which shows that the comparison runs to the end
    // of the array.
    SphericalHarmonicsL2 other = probe;
    other.sh[26] = 0.001f;
    settings.SetAmbientProbe(other);
    EXPECT_EQ(settings.GetAmbientProbe().sh[26], 0.001f);

    // Without a skybox the indirect specular colour is black.
    settings.SetSkybox(nullptr);
    const ColorRGBAf black = settings.GetIndirectSpecularColor();
    // Compared as vectors so that one check covers all four channels.
    EXPECT_EQ(std::vector<float>({black.r, black.g, black.b, black.a}), (std::vector<float>{0, 0, 0, 1}));
}

// Pins the stored names and their order, then reads the data into a second object. Adding or
// moving a field in RenderSettings::Transfer has to be matched in the list here.
TEST_F(RenderSettingsTest, TheStoredFormReadsBackInFieldOrder)
{
    RenderSettings& written = Make();
    written.SetUseFog(true);
    written.SetFogMode(kFogLinear);
    written.SetLinearFogEnd(42.0f);
    written.SetAmbientMode(kAmbientTrilight);
    written.SetAmbientGroundColor(ColorRGBAf(0.3f, 0.2f, 0.1f, 1.0f));
    // Out of range on purpose: the setter clamps it to 1 before anything is written.
    written.SetHaloStrength(2.0f);
    Material* sky = MakeMaterial();
    written.SetSkybox(sky);
    SphericalHarmonicsL2 probe;
    // Each coefficient holds its own index, so the last one reads back as 26.
    for (int i = 0; i < 27; ++i)
        probe.sh[i] = float(i);
    written.SetAmbientProbe(probe);
    // Clamped to the upper limit of 5 by the setter, so 5 is what gets stored.
    written.SetReflectionBounces(9);
    RenderingStoredForm form =
        WriteRenderingStoredForm([&](auto& transfer) { written.VirtualTransfer(transfer); });
    // Equals RenderSettings::kVersion; a new version needs a new number here and a conversion
    // step.
    EXPECT_EQ(form.tree->Root().GetNode().m_Version, 7);
    std::vector<std::string> names;
    // Walks the direct children of the root only, so the ambient probe counts as one name and its
    // 27 coefficients do not appear.
    for (TypeTreeIterator child = form.tree->Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "m_Fog", "m_FogColor", "m_FogMode", "m_FogDensity", "m_LinearFogStart", "m_LinearFogEnd",
        "m_AmbientSkyColor", "m_AmbientEquatorColor", "m_AmbientGroundColor", "m_AmbientIntensity",
        "m_AmbientMode", "m_SkyboxMaterial", "m_HaloStrength", "m_FlareStrength", "m_FlareFadeSpeed",
        "m_HaloTexture", "m_SpotCookie", "m_DefaultReflectionMode", "m_DefaultReflectionResolution",
        "m_ReflectionBounces", "m_ReflectionIntensity", "m_CustomReflection", "m_AmbientProbe",
        "m_GeneratedSkyboxReflection", "m_Sun", "m_IndirectSpecularColor"};
    EXPECT_EQ(names, expected);

    // A second object at its defaults, so the values checked below must come from the data.
    RenderSettings& read = Make();
    SafeReadRenderingStoredForm(form, read);
    EXPECT_TRUE(read.GetUseFog());
    EXPECT_EQ(read.GetFogMode(), kFogLinear);
    EXPECT_EQ(read.GetLinearFogEnd(), 42.0f);
    EXPECT_EQ(read.GetAmbientMode(), kAmbientTrilight);
    EXPECT_EQ(read.GetAmbientGroundColor().g, 0.2f);
    EXPECT_EQ(read.GetHaloStrength(), 1.0f) << "clamped when set";
    EXPECT_EQ(read.GetReflectionBounces(), 5);
    // The reference resolves to the same object because the material is still alive.
    EXPECT_EQ(read.GetSkyboxMaterial(), sky);
    EXPECT_EQ(read.GetAmbientProbe().sh[26], 26.0f);
}

// Writes the former layout at several versions and reads it into current settings, so each case
// runs the conversion steps from its version upwards.
TEST_F(RenderSettingsTest, OlderVersionsAreConverted)
{
    const struct
    {
        const char* name;
        int version;
        bool ambientLight;
        int mode;
        float intensity;
        int colorSpace;
        ColorRGBAf expectedSky;
        ColorRGBAf expectedGround;
        int expectedMode;
        float expectedIntensity;
    } cases[] = {
        // Version 1: "m_Ambient" is read as "m_AmbientLight" into all three colours, flat mode.
        {"v1 ambient", 1, true, kAmbientTrilight, 1.0f, 0, ColorRGBAf(0.4f, 0.2f, 0.1f, 1), ColorRGBAf(0.4f, 0.2f, 0.1f, 1),
         kAmbientFlat, 1.0f},
        // Version 4, flat: the sky takes the equator colour; colours scaled by the intensity.
        {"v4 flat", 4, false, kAmbientFlat, 0.5f, 0, ColorRGBAf(0.1f, 0.1f, 0.1f, 0.5f), ColorRGBAf(0.05f, 0.05f, 0.05f, 0.5f),
         kAmbientFlat, 0.5f},
        // Version 5 in gamma space: the ambient intensity stays, colours scaled by it.
        {"v5 gamma", 5, false, kAmbientSkybox, 0.5f, 0, ColorRGBAf(0.15f, 0.15f, 0.15f, 0.5f),
         ColorRGBAf(0.05f, 0.05f, 0.05f, 0.5f), kAmbientSkybox, 0.5f},
        // Version 5 in linear space: the intensity is converted to gamma first.
        {"v5 linear", 5, false, kAmbientSkybox, 0.5f, 1,
         ColorRGBAf(0.3f * LinearToGammaSpace(0.5f), 0.3f * LinearToGammaSpace(0.5f), 0.3f * LinearToGammaSpace(0.5f),
                    LinearToGammaSpace(0.5f)),
         ColorRGBAf(0.1f * LinearToGammaSpace(0.5f), 0.1f * LinearToGammaSpace(0.5f), 0.1f * LinearToGammaSpace(0.5f),
                    LinearToGammaSpace(0.5f)),
         kAmbientSkybox, LinearToGammaSpace(0.5f)},
        // Version 7 is read as stored.
        {"v7", 7, false, kAmbientTrilight, 0.5f, 1, ColorRGBAf(0.3f, 0.3f, 0.3f, 1), ColorRGBAf(0.1f, 0.1f, 0.1f, 1),
         kAmbientTrilight, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the read, as the version 5 step asks for the active colour space while
        // converting.
        m_PlayerSettings.m_ActiveColorSpace = c.colorSpace;
        FormerRenderSettingsLayout former;
        former.version = c.version;
        former.writeAmbientLight = c.ambientLight;
        // Version 1 data has no sky colour here, so the expected sky can only come from the old
        // ambient field.
        former.writeSkyColor = !c.ambientLight;
        former.mode = c.mode;
        former.intensity = c.intensity;
        // Stored under the class name because the field renames are registered for that name.
        RenderingStoredForm old = WriteRenderingStoredForm(
            [&](auto& transfer) { TransferObjectRoot(transfer, former, "RenderSettings"); });
        RenderSettings& read = Make();
        SafeReadRenderingStoredForm(old, read);
        const ColorRGBAf sky = read.GetAmbientSkyColor();
        const ColorRGBAf ground = read.GetAmbientGroundColor();
        // Sky and ground are checked on different channels, and alpha on both, since the version 6
        // step scales alpha too. In the version 4 case the sky is 0.2 * 0.5 = 0.1, from the
        // equator, and the ground 0.1 * 0.5 = 0.05.
        EXPECT_NEAR(sky.r, c.expectedSky.r, 1e-6f);
        EXPECT_NEAR(sky.g, c.expectedSky.g, 1e-6f);
        EXPECT_NEAR(sky.a, c.expectedSky.a, 1e-6f);
        EXPECT_NEAR(ground.b, c.expectedGround.b, 1e-6f);
        EXPECT_NEAR(ground.a, c.expectedGround.a, 1e-6f);
        // Only the version 1 case changes the mode, from trilight to flat.
        EXPECT_EQ(read.GetAmbientMode(), c.expectedMode);
        EXPECT_FLOAT_EQ(read.GetAmbientIntensity(), c.expectedIntensity);
        // Up to version 5 the reflection intensity is converted in either colour space.
        EXPECT_FLOAT_EQ(read.GetReflectionIntensity(), c.version <= 5 ? LinearToGammaSpace(0.5f) : 0.5f);
    }
}

// Follows two settings objects through the manager slot, the scene-change event and waking, then
// reads the lighting environment.
TEST_F(RenderSettingsTest, TheActiveSettingsArePublishedAndFeedTheLightingEnvironment)
{
    // The class initialisation made the light manager and follows active-scene changes.
    EXPECT_NE(GetLightManager(), nullptr);
    RenderSettings& foggy = Make();
    foggy.SetAmbientSkyColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    foggy.SetAmbientMode(kAmbientFlat);
    foggy.SetFogMode(kFogLinear);
    foggy.SetLinearFogEnd(10.0f);
    // Setters publish whether or not the object is active, so the linear fog keyword is on from
    // here until the event below.
    foggy.SetUseFog(true);
    RenderSettings& plain = Make();
    // Leaves fog alone, so this object still has it off and the keyword from the first object
    // stays on for now.
    plain.SetAmbientMode(kAmbientFlat);

    GetManagerContext().SetManager(kManagerRenderSettings, &plain);
    // Stands in for a scene change; the callback ignores both arguments and applies the settings
    // in the slot.
    GetEngineEventCallbacks().activeSceneChanged.InvokeWithTwoArgs(nullptr, nullptr);
    EXPECT_FALSE(IsGlobalKeywordEnabled("FOG_LINEAR"));
    ExpectVector(Published("nimbo_FogEnd"), Vector4f(20000, 20000, 20000, 20000));
    // Waking settings that are not the active ones publishes nothing.
    foggy.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(IsGlobalKeywordEnabled("FOG_LINEAR"));

    GetManagerContext().SetManager(kManagerRenderSettings, &foggy);
    EXPECT_EQ(GetRenderSettings(), &foggy);
    // Now the object is the active one, so waking it publishes all of its values without any
    // event.
    foggy.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(IsGlobalKeywordEnabled("FOG_LINEAR"));
    ExpectVector(Published("nimbo_FogEnd"), Vector4f(10, 10, 10, 10));
    LightingEnvironment environment;
    // Flat mode puts the sky colour into the constant terms, and the environment takes them over
    // from the final probe.
    environment.Set();
    EXPECT_FLOAT_EQ(environment.ambientProbe[0], 0.25f);
    EXPECT_FLOAT_EQ(environment.ambientProbe[9], 0.5f);
    EXPECT_FLOAT_EQ(environment.ambientProbe[18], 0.75f);

    // Without settings the environment's ambient is black.
    GetManagerContext().SetManager(kManagerRenderSettings, nullptr);
    EXPECT_EQ(GetRenderSettings(), nullptr);
    // Called on the same object again, so it also shows that the earlier ambient is cleared.
    environment.Set();
    for (float value : environment.ambientProbe)
        EXPECT_EQ(value, 0.0f);
}

// Takes the shared services down and builds them up again. They are installed once more when the
// test ends, which later tests in the same process rely on.
TEST_F(RenderSettingsTest, TheClassCleanupDestroysTheLightManagerAndAnInitialisationMakesItAgain)
{
    RenderSettings::CleanupClass();
    EXPECT_EQ(GetLightManager(), nullptr);
    // The second call finds nothing installed and returns without touching the managers.
    RenderSettings::CleanupClass();
    RenderSettings::InitializeClass();
    ASSERT_NE(GetLightManager(), nullptr);
    // The light manager is a new one, with no lights carried over.
    EXPECT_TRUE(GetLightManager()->IsEmpty());
    // Active-scene changes are followed again, once.
    RenderSettings& settings = Make();
    settings.SetFogMode(kFogExp);
    settings.SetUseFog(true);
    // Turning the fog on has already enabled the keyword, so it is cleared here; only the event
    // can bring it back.
    DisableGlobalKeyword("FOG_EXP");
    GetManagerContext().SetManager(kManagerRenderSettings, &settings);
    GetEngineEventCallbacks().activeSceneChanged.InvokeWithTwoArgs(nullptr, nullptr);
    EXPECT_TRUE(IsGlobalKeywordEnabled("FOG_EXP"));
}
} // namespace
