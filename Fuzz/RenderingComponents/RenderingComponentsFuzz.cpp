// One object of each rendering component class as a serialized file stores it, read with the
// stream readers (either byte order) or the tolerant reader over a stored tree, then awoken as
// after a load and asked for what rendering asks of it: its matrices, rectangles and point
// conversions against a small screen. Every input is read into one object of each class. Clip
// planes, sizes and the viewport come from the input; NaN or infinite values may make the
// matrices NaN, and nothing indexes by them. The first input byte picks the reader (0 native
// stream, 1 swapped stream, else a tree blob and data).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightProbeGroup.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <limits>
#include <string>

namespace
{
// Makes a T through the object system; the static_cast relies on Produce being asked for exactly
// TypeOf<T>(). The caller gets a raw pointer and must hand it to DeleteObjectLocked, as each user
// here does, or the object stays behind after the run.
template <typename T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// The return values are dropped on purpose: what counts is that each computation runs to its end
// on whatever was loaded. AwakeFromLoad comes first, so the getters see the camera as it stands
// after a load.
void ExerciseCamera(Camera& camera)
{
    camera.AwakeFromLoad(kDidLoadFromDisk);
    camera.GetProjectionMatrix();
    camera.GetWorldToClipMatrix();
    // The near plane passed in is the camera's own, so a zero, negative or NaN plane from the
    // input can reach the skybox projection as well.
    camera.GetSkyboxProjectionMatrix(camera.GetNear());
    camera.GetCullingMatrix();
    camera.GetPixelRect();
    camera.GetRenderingPath();
    // The points are fixed, so only the camera's loaded state changes the outcome between inputs.
    // Pixel (10, 10) lies inside the 64 by 48 test screen, though a stored viewport can still
    // leave it outside the camera's own rectangle.
    camera.WorldToScreenPoint(Vector3f(1.0f, 2.0f, 3.0f));
    camera.ScreenToWorldPoint(Vector3f(10.0f, 10.0f, 5.0f));
    camera.ViewportPointToRay(Vector2f(0.5f, 0.5f));
    camera.ScreenToViewportPoint(Vector3f(0.0f, 0.0f, 1.0f));
    // Output for the call below, which writes one corner of the rectangle into each of the four
    // entries; a smaller array would be overrun.
    Vector3f corners[4];
    camera.CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 10.0f, Camera::kStereoEyeMono, corners);
    camera.GetProjectionNear();
    camera.GetProjectionFar();
    camera.GetFarPlaneWorldWidth();
}

// Reset gives every field a default before the setters replace the ones under test, so a seed
// differs from a default camera only in those. The values pass through the setters, so the seed
// holds what the setters keep of them.
void WriteCameraSeed(const std::string& folder, const char* name, bool orthographic, float nearPlane, float farPlane,
                     const Rectf& viewport, uint32_t cullingMask)
{
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetOrthographic(orthographic);
    camera->SetNear(nearPlane);
    camera->SetFar(farPlane);
    camera->SetNormalizedViewportRect(viewport);
    camera->SetCullingMask(cullingMask);
    // The same value goes into every camera seed; other rendering paths are reached only by
    // changing the input bytes.
    camera->SetRenderingPath(3);
    WriteObjectFuzzSeeds(folder, name, *camera, sizeof(Camera));
    DeleteObjectLocked(camera);
}
// Loaded values are mended by the consistency pass; the derived values and one light's
// culling records are then made from whatever survived, NaN included.
void ExerciseLight(Light& light)
{
    // Mending has to come before AwakeFromLoad and Precalc, otherwise the derived values would be
    // built from the raw input.
    light.CheckConsistency();
    light.AwakeFromLoad(kDidLoadFromDisk);
    light.Precalc();
    light.GetRange();
    light.GetCookie();
    // Read after Precalc, so the type tested and the range used below are the ones the light ended
    // up with, not necessarily those in the input.
    const SharedLightData& data = light.GetLightData();
    // A fixed view stands in for a camera: identity matrix, looking along +z, planes at 0.3 and
    // 100, shadows to 50. The projection planes are set together with the clip planes so that each
    // pair agrees. With the view constant, differences in the culling records come from the light
    // alone.
    ShadowCullData shadowData;
    shadowData.worldToClip.SetIdentity();
    shadowData.viewDir = Vector3f(0.0f, 0.0f, 1.0f);
    shadowData.nearClip = shadowData.projectionNear = 0.3f;
    shadowData.farClip = shadowData.projectionFar = 100.0f;
    shadowData.shadowDistance = 50.0f;
    Rectf rects[2];
    // The centre is a fixed point 5 units along the view direction, not the light's own position;
    // only the radius comes from the light, and it may be infinite or NaN.
    const Vector4f sphere(0.0f, 0.0f, 5.0f, data.range);
    VisibleLight record;
    // Only spot and point lights take the local path. Every other type left after mending, area
    // lights and unknown numbers included, falls to the directional setup, so the else branch has
    // to cope with any value.
    if (data.type == kLightSpot || data.type == kLightPoint)
    {
        // Fills rects, which the next call takes as input, so the two calls can't be swapped.
        CalculateLightScreenRects(shadowData, data, rects);
        SetupLocalVisibleLight(MakeLightCullingCameraData(shadowData), shadowData, data, sphere, rects, false, true,
                               1.0f, record);
    }
    else
        SetupDirectionalVisibleLight(data, record);
    // The record can come back holding a counted reference to light data. It is given back here,
    // since nothing else in this function would do so and the data would outlive its light, adding
    // up over many inputs. The null test covers a setup that stored no reference.
    if (record.light != nullptr)
        record.light->Release();
}

void WriteLightSeed(const std::string& folder, const char* name, int type, float intensity, float range,
                    float spotAngle, int shadows, int bakedIndex)
{
    Light* light = NewObject<Light>();
    light->Reset();
    // The fields are written straight into the light's data rather than through setters, so odd
    // values such as a spot angle of 200 or a shadow type of 7 enter the object unchanged.
    // Whatever mending they need is then left to ExerciseLight when the seed is read back.
    SharedLightData& data = light->UnshareLightData();
    data.type = type;
    data.intensity = intensity;
    data.range = range;
    data.spotAngle = spotAngle;
    data.shadows.m_Type = shadows;
    data.bakedIndex = bakedIndex;
    WriteObjectFuzzSeeds(folder, name, *light, sizeof(Light));
    DeleteObjectLocked(light);
}
// The mended values feed the matrices and the frustum planes a node's receivers are found with.
void ExerciseProjector(Projector& projector)
{
    projector.CheckConsistency();
    projector.AwakeFromLoad(kDidLoadFromDisk);
    // The braces zero plain members, so nothing in data is left over from the stack if
    // ComputeMatrices leaves a member unwritten.
    ProjectorRenderData data{};
    projector.ComputeMatrices(data);
    // A static call that is given only the material, so none of the projector's planes or sizes
    // bear on it.
    Projector::ComputeRenderQueue(projector.GetMaterial());
}

// The setters run after Reset, which would otherwise wipe their values. The material is not set
// here, so it keeps what Reset leaves.
void WriteProjectorSeed(const std::string& folder, const char* name, bool orthographic, float nearPlane,
                        float farPlane, float fieldOfView, float size, uint32_t ignoreLayers)
{
    Projector* projector = NewObject<Projector>();
    projector->Reset();
    projector->SetOrthographic(orthographic);
    projector->SetNearClipPlane(nearPlane);
    projector->SetFarClipPlane(farPlane);
    projector->SetFieldOfView(fieldOfView);
    projector->SetOrthographicSize(size);
    projector->SetIgnoreLayers(ignoreLayers);
    WriteObjectFuzzSeeds(folder, name, *projector, sizeof(Projector));
    DeleteObjectLocked(projector);
}
// A loaded probe is mended and asked for what the frame's probe data and the choice read; it
// stays out of the manager's list (it has no game object), so nothing renders it.
void ExerciseReflectionProbe(ReflectionProbe& probe)
{
    probe.CheckConsistency();
    probe.AwakeFromLoad(kDidLoadFromDisk);
    // Taken after mending and awakening, so the box placed in the context below is the one the
    // probe would really use.
    const AABB bounds = probe.GetBounds();
    probe.GetDecodeValues();
    probe.GetTexture();
    ReflectionProbesContext context;
    // The context is filled by hand with this single probe. cubeBoxes and cubeData run in
    // parallel, entry 0 of both describing the same probe, so a push to one needs a push to the
    // other.
    context.cubeBoxes.push_back(bounds);
    context.cubeData.push_back(ReflectionProbeData{0, probe.GetDecodeValues(), probe.GetPosition(),
                                                   probe.GetBoxProjection() ? 1.0f : 0.0f, probe.GetImportance()});
    ReflectionProbeSampleData out;
    // The query box is the same for each usage from 1 to 3, so how the probe relates to it depends
    // on the loaded position and box size. out is reused, each pass writing over the last result.
    for (int usage = 1; usage <= 3; ++usage)
        context.CalculateSampleData(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), -1, -1, usage, out);
}

void WriteReflectionProbeSeed(const std::string& folder, const char* name, int mode, int resolution, float nearClip,
                              float farClip, const Vector3f& boxSize, int importance)
{
    ReflectionProbe* probe = NewObject<ReflectionProbe>();
    probe->Reset();
    probe->SetMode(mode);
    probe->SetResolution(resolution);
    probe->SetNearClip(nearClip);
    probe->SetFarClip(farClip);
    probe->SetBoxSize(boxSize);
    // The stored importance is 16 bits wide, so callers must stay within -32768 to 32767; a larger
    // int would be changed by the cast before it reached the seed.
    probe->SetStoredImportance(int16_t(importance));
    WriteObjectFuzzSeeds(folder, name, *probe, sizeof(ReflectionProbe));
    DeleteObjectLocked(probe);
}
// Loaded settings are mended, then published as when their scene becomes active: fog values
// from any stored distances, the ambient probe of any mode, the references as they resolve.
void ExerciseRenderSettings(RenderSettings& settings)
{
    // Mending goes first, so that the two Apply calls publish mended values rather than the raw
    // ones from the input.
    settings.CheckConsistency();
    settings.AwakeFromLoad(kDidLoadFromDisk);
    settings.ApplyRenderSettings();
    settings.ApplyAmbient();
    settings.GetSun();
    settings.GetDefaultReflection();
    settings.GetLegacyAmbient();
}

// The fields the data-folder builder writes: fog, ambient light and colours.
void WriteRenderSettingsSeed(const std::string& folder, const char* name, bool fog, int fogMode, float start,
                             float end, float density, int ambientMode, float intensity)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    settings->Reset();
    settings->SetFogMode(fogMode);
    settings->SetLinearFogStart(start);
    settings->SetLinearFogEnd(end);
    settings->SetFogDensity(density);
    settings->SetUseFog(fog);
    // Every seed has white fog; the colour is not a parameter, so other colours come only from
    // changed input bytes.
    settings->SetFogColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    settings->SetAmbientMode(ambientMode);
    settings->SetAmbientIntensity(intensity);
    WriteObjectFuzzSeeds(folder, name, *settings, sizeof(RenderSettings));
    DeleteObjectLocked(settings);
}
// Every slot, including the out-of-range kinds that fall back to deferred shading, is asked for
// its feature; references read from the input resolve to nothing here.
void ExerciseGraphicsSettings(GraphicsSettings& settings)
{
    settings.AwakeFromLoad(kDidLoadFromDisk);
    // The loop runs one index below the first valid kind and one past the last, so the fallback is
    // entered from both ends.
    for (int kind = -1; kind <= kBuiltinShaderKindCount; ++kind)
    {
        // Starts null for each kind, so no slot inherits the material made for the one before.
        Material* material = nullptr;
        settings.PrepareBuiltinFeature(BuiltinShaderKind(kind), &material);
        // Gets the same pointer as the call above, so it works on whatever that call left there: a
        // material already made, or null when there is none yet.
        settings.GetBuiltinShaderSettings(kind).EnsureMaterial(&material, GraphicsSettings::GetMinimumPassCount(
                                                                               BuiltinShaderKind(kind)));
        // The local pointer is what holds the material, so it is deleted here once per kind.
        // Without this, each input could leave a material behind for every slot.
        if (material != nullptr)
            DeleteObjectLocked(material);
    }
    // As with the kinds, both ends step one outside the valid range, so the lookup has to answer
    // for -1 and for kTierCount too.
    for (int tier = -1; tier <= GraphicsSettings::kTierCount; ++tier)
        settings.GetTierSettings(tier);
    settings.GetDefaultSpriteMaterial(0);
    settings.PreloadAlwaysIncludedShaders();
}

// As the builder writes the settings: built-in slots with modes, the lists and the tiers.
void WriteGraphicsSettingsSeed(const std::string& folder, const char* name, int32_t mode, int32_t listLength,
                               int32_t renderingPath)
{
    // There is no Reset here: the slots, lists and tiers are filled in below, and any other field
    // keeps the state Produce left it in.
    GraphicsSettings* settings = NewObject<GraphicsSettings>();
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        // Even kinds take the given mode and odd kinds always 1, so one file can mix modes: with
        // mode 0, kinds 0 and 2 store 0 while kinds 1 and 3 store 1. The shader IDs are made from
        // the index, kind 3 getting 6.
        settings->GetBuiltinShaderSettings(kind).m_Mode = kind % 2 == 0 ? mode : 1;
        settings->GetBuiltinShaderSettings(kind).m_Shader = PPtr<Shader>::FromInstanceID(kind * 2);
    }
    // A length of 0 leaves both lists empty; a length of 3 stores IDs 100 to 102 and 200 to 202.
    // The offsets keep the two lists from sharing an ID up to a length of 100.
    for (int32_t i = 0; i < listLength; ++i)
    {
        settings->m_AlwaysIncludedShaders.push_back(PPtr<Shader>::FromInstanceID(i + 100));
        settings->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>::FromInstanceID(i + 200));
    }
    // The assignment goes through the returned reference into the settings. With a renderingPath
    // of 1, tier 0 stores 1 and tier 1 stores 2; the flag is true for tier 2 alone, so the tiers
    // can be told apart when read back.
    for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        settings->GetTierSettings(tier) = TierGraphicsSettings{renderingPath + tier, tier == 2};
    WriteObjectFuzzSeeds(folder, name, *settings, sizeof(GraphicsSettings));
    DeleteObjectLocked(settings);
}

void ExerciseSkybox(Skybox& skybox)
{
    skybox.AwakeFromLoad(kDidLoadFromDisk);
    skybox.GetMaterial();
}

// Only the enabled flag is set, so the two skybox seeds differ in that one choice.
void WriteSkyboxSeed(const std::string& folder, const char* name, bool enabled)
{
    Skybox* skybox = NewObject<Skybox>();
    skybox->SetEnabled(enabled);
    WriteObjectFuzzSeeds(folder, name, *skybox, sizeof(Skybox));
    DeleteObjectLocked(skybox);
}

// A flare's elements are laid out as a draw would take them: every image index is checked
// against its layout, whatever count or layout was read.
void ExerciseFlare(Flare& flare)
{
    flare.AwakeFromLoad(kDidLoadFromDisk);
    // The layout comes from the input and may be any number, so the image count is asked for
    // rather than assumed, and the index test below depends on it.
    const uint32_t images = GetFlareLayoutImageCount(flare.m_TextureLayout);
    for (const FlareElement& element : flare.m_Elements)
        if (element.m_ImageIndex < images)
        {
            Vector2f min, max;
            GetFlareElementUVRect(element.m_ImageIndex, Vector2f(0.5f, 0.5f), flare.m_TextureLayout, min, max);
        }
}

void WriteFlareSeed(const std::string& folder, const char* name, int layout, int elements, uint32_t image)
{
    Flare* flare = NewObject<Flare>();
    flare->Reset();
    flare->m_TextureLayout = layout;
    // Must come before the loop that indexes the elements. The count is cast to size_t, so a
    // negative one would turn into an enormous size.
    flare->m_Elements.resize(size_t(elements));
    for (int i = 0; i < elements; ++i)
        flare->m_Elements[size_t(i)].m_ImageIndex = image + uint32_t(i);
    WriteObjectFuzzSeeds(folder, name, *flare, sizeof(Flare));
    DeleteObjectLocked(flare);
}

// Unregistered components: read, awoken as after a load and written back into no manager.
void ExerciseHalo(Halo& halo)
{
    halo.AwakeFromLoad(kDidLoadFromDisk);
    // The position is fixed at 10 units along z; colour and size are the parts taken from the
    // loaded halo.
    const HaloEntry entry{Vector3f(0.0f, 0.0f, 10.0f), halo.GetColor(), halo.GetSize(), 1, 1};
    // Sized for exactly one halo. WriteHaloVertices is given no length, so this has to follow the
    // vertex count and stride it writes.
    uint8_t vertices[kHaloVertexCount * kHaloVertexStride];
    WriteHaloVertices(entry, -10.0f, Vector3f(0.0f, 0.0f, 0.0f), 0, false, vertices);
}

// For components whose default state is the whole seed. With reset false the object is written
// just as Produce made it. The test is an ordinary if, so T needs a callable Reset even when the
// flag is false.
template <typename T>
void WriteBehaviourSeed(const std::string& folder, const char* name, bool reset)
{
    T* component = NewObject<T>();
    if (reset)
        component->Reset();
    WriteObjectFuzzSeeds(folder, name, *component, sizeof(T));
    DeleteObjectLocked(component);
}
} // namespace

// Each class goes through the same cycle: make, read, exercise where there is something to ask,
// delete. One object is gone before the next is made. All of them read the same bytes, so a seed
// written for a light is also read as a camera, a projector and so on, which feeds each reader
// data shaped for another class.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Needed before the first NewObject, and called on every run, so it has to bear being
    // repeated.
    InitializeObjectModelForFuzzing();
    // Static, so it is built on the first input and kept for later ones; camera rectangles and
    // screen points are measured against its 64 by 48 pixels.
    static ScopedCameraTestScreen screen(64, 48);
    // data[0] below needs at least one byte. An input of exactly one byte goes on with an empty
    // payload, as data + 1 then equals data + size.
    if (size == 0)
        return 0;
    // Later rendering component classes join here, each reading the same input.
    Camera* camera = NewObject<Camera>();
    FuzzReadObject(*camera, data[0], data + 1, data + size);
    ExerciseCamera(*camera);
    DeleteObjectLocked(camera);
    Light* light = NewObject<Light>();
    FuzzReadObject(*light, data[0], data + 1, data + size);
    ExerciseLight(*light);
    DeleteObjectLocked(light);
    Projector* projector = NewObject<Projector>();
    FuzzReadObject(*projector, data[0], data + 1, data + size);
    ExerciseProjector(*projector);
    DeleteObjectLocked(projector);
    ReflectionProbe* reflectionProbe = NewObject<ReflectionProbe>();
    FuzzReadObject(*reflectionProbe, data[0], data + 1, data + size);
    ExerciseReflectionProbe(*reflectionProbe);
    DeleteObjectLocked(reflectionProbe);
    RenderSettings* renderSettings = NewObject<RenderSettings>();
    FuzzReadObject(*renderSettings, data[0], data + 1, data + size);
    ExerciseRenderSettings(*renderSettings);
    DeleteObjectLocked(renderSettings);
    GraphicsSettings* graphicsSettings = NewObject<GraphicsSettings>();
    FuzzReadObject(*graphicsSettings, data[0], data + 1, data + size);
    ExerciseGraphicsSettings(*graphicsSettings);
    DeleteObjectLocked(graphicsSettings);
    Skybox* skybox = NewObject<Skybox>();
    FuzzReadObject(*skybox, data[0], data + 1, data + size);
    ExerciseSkybox(*skybox);
    DeleteObjectLocked(skybox);
    Flare* flare = NewObject<Flare>();
    FuzzReadObject(*flare, data[0], data + 1, data + size);
    ExerciseFlare(*flare);
    DeleteObjectLocked(flare);
    LensFlare* lensFlare = NewObject<LensFlare>();
    FuzzReadObject(*lensFlare, data[0], data + 1, data + size);
    // The awakening is all that is run on a lens flare after reading, so it has no helper of its
    // own.
    lensFlare->AwakeFromLoad(kDidLoadFromDisk);
    DeleteObjectLocked(lensFlare);
    Halo* halo = NewObject<Halo>();
    FuzzReadObject(*halo, data[0], data + 1, data + size);
    ExerciseHalo(*halo);
    DeleteObjectLocked(halo);
    FlareLayer* flareLayer = NewObject<FlareLayer>();
    // The two layer classes are only read and deleted; they are not awoken, so the reader is the
    // part being run.
    FuzzReadObject(*flareLayer, data[0], data + 1, data + size);
    DeleteObjectLocked(flareLayer);
    HaloLayer* haloLayer = NewObject<HaloLayer>();
    FuzzReadObject(*haloLayer, data[0], data + 1, data + size);
    DeleteObjectLocked(haloLayer);
    // A proxy volume's stored bounds, density and grid size decide its texture's size.
    LightProbeProxyVolume* proxyVolume = NewObject<LightProbeProxyVolume>();
    FuzzReadObject(*proxyVolume, data[0], data + 1, data + size);
    // Bounds are updated before the resolution, which is worked out from them; the other way round
    // it would use bounds from before the load.
    proxyVolume->UpdateBounds();
    proxyVolume->UpdateResolution();
    (void)proxyVolume->GetSamplingBounds();
    DeleteObjectLocked(proxyVolume);
    LightProbeGroup* probeGroup = NewObject<LightProbeGroup>();
    FuzzReadObject(*probeGroup, data[0], data + 1, data + size);
    DeleteObjectLocked(probeGroup);
    return 0;
}

// Calls none of the Exercise helpers, so it needs the object model but no test screen. The names
// tell the seeds apart within the folder and should stay distinct.
void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    WriteCameraSeed(folder, "camera_perspective", false, 0.3f, 1000.0f, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0xFFFFFFFFu);
    // The near plane is negative, behind the camera, which an orthographic view allows. The
    // viewport is the right half of the screen, and mask 0x20 has only bit 5 set.
    WriteCameraSeed(folder, "camera_ortho_half", true, -5.0f, 5.0f, Rectf(0.5f, 0.0f, 0.5f, 1.0f), 0x20u);
    // Near and far are both zero, leaving no depth range. The viewport has no height and runs past
    // the right edge, 0.8 + 0.5 being 1.3.
    WriteCameraSeed(folder, "camera_zero_planes", false, 0.0f, 0.0f, Rectf(0.8f, 0.2f, 0.5f, 0.0f), 0u);
    // Seeds holding these values put NaN and infinity in front of the mending code from the start,
    // instead of waiting for changed bytes to form them.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    WriteCameraSeed(folder, "camera_nan_planes", false, nan, inf, Rectf(nan, -inf, inf, nan), 0x20u);
    WriteCameraSeed(folder, "camera_ortho_inf", true, -inf, nan, Rectf(0.0f, 0.0f, inf, 1.0f), 1u);
    WriteLightSeed(folder, "light_point", kLightPoint, 1.0f, 10.0f, 30.0f, 0, -1);
    WriteLightSeed(folder, "light_spot_shadowed", kLightSpot, 2.0f, 25.0f, 60.0f, 2, 0);
    WriteLightSeed(folder, "light_directional", kLightDirectional, 0.5f, 10.0f, 30.0f, 1, -1);
    // A range of 0 and a spot angle beyond 180 degrees, on a type that takes the else branch in
    // ExerciseLight if mending leaves it as it is.
    WriteLightSeed(folder, "light_area_dim", kLightArea, 0.001f, 0.0f, 200.0f, 0, 3);
    WriteLightSeed(folder, "light_spot_nan", kLightSpot, nan, inf, nan, 7, -2);
    WriteProjectorSeed(folder, "projector_perspective", false, 0.1f, 100.0f, 60.0f, 10.0f, 0u);
    // Near equals far, so far minus near is zero, a divisor in the usual projection formulas. Mask
    // 0x30 sets bits 4 and 5.
    WriteProjectorSeed(folder, "projector_ortho_ignoring", true, 5.0f, 5.0f, 30.0f, 2.0f, 0x30u);
    WriteProjectorSeed(folder, "projector_nan", false, nan, inf, nan, -inf, 0xFFFFFFFFu);
    WriteReflectionProbeSeed(folder, "reflection_probe_baked", 0, 128, 0.3f, 1000.0f, Vector3f(10.0f, 10.0f, 10.0f), 1);
    // The far plane lies in front of the near one, the box has a negative and a zero side, and the
    // importance is below zero.
    WriteReflectionProbeSeed(folder, "reflection_probe_realtime_clamped", 1, 4096, 0.3f, 0.2f,
                             Vector3f(-4.0f, 0.0f, 2.0f), -5);
    // 32767 is the largest importance that passes the 16-bit cast unchanged.
    WriteReflectionProbeSeed(folder, "reflection_probe_nan", 7, -1, nan, inf, Vector3f(nan, inf, -inf), 32767);
    WriteRenderSettingsSeed(folder, "render_settings_linear_fog", true, kFogLinear, 0.0f, 10.0f, 0.01f, kAmbientFlat, 1.0f);
    WriteRenderSettingsSeed(folder, "render_settings_exp_trilight", true, kFogExp, 0.0f, 300.0f, 0.5f, kAmbientTrilight,
                            0.5f);
    WriteRenderSettingsSeed(folder, "render_settings_nan", true, kFogExp2, nan, inf, nan, kAmbientCustom, nan);
    // With mode 1 the even and odd slots agree, and both lists are empty; the next seed covers
    // mixed modes and filled lists.
    WriteGraphicsSettingsSeed(folder, "graphics_settings_default", 1, 0, 0);
    WriteGraphicsSettingsSeed(folder, "graphics_settings_disabled_lists", 0, 3, 1);
    WriteSkyboxSeed(folder, "skybox_enabled", true);
    WriteSkyboxSeed(folder, "skybox_disabled", false);
    WriteFlareSeed(folder, "flare_reset", 0, 1, 0);
    // Six elements counting up from image 2 give indexes 2 to 7.
    WriteFlareSeed(folder, "flare_grid_out_of_range", 3, 6, 2);
    // Eleven elements from image 0 give indexes 0 to 10.
    WriteFlareSeed(folder, "flare_layout_one", 1, 11, 0);
    WriteBehaviourSeed<LensFlare>(folder, "lens_flare_reset", true);
    WriteBehaviourSeed<Halo>(folder, "halo_reset", true);
    WriteBehaviourSeed<FlareLayer>(folder, "flare_layer", false);
    WriteBehaviourSeed<HaloLayer>(folder, "halo_layer", false);
    WriteBehaviourSeed<LightProbeProxyVolume>(folder, "light_probe_proxy_volume_reset", true);
    WriteBehaviourSeed<LightProbeGroup>(folder, "light_probe_group", false);
}
