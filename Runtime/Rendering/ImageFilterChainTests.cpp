// A camera's image filters on the recording device: the lists kept in component order, the chain
// ping-ponging between its temporary targets (and switching to LDR where a filter asks), and the
// blits' errors, flip and grab.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression runs the three AddClassListRegistrar calls while the file's statics are
// initialised and yields true, so the texture, shader and rendering classes are listed without any
// test asking for it. SetUp asserts the flag.
const bool s_ChainClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterRenderingClasses), true);

// One callback run: which filter, what it read and wrote, and how many pooled textures were out.
struct ChainStep
{
    char filter;
    RenderTexture* source;
    RenderTexture* destination;
    // Read while the callback runs. Tests compare it between steps, not with a fixed number, so
    // other textures taken from the pool do not disturb the result.
    size_t taken;
};
// RecordChainStep is a free function and has no fixture to write to, so its records go into this
// file-wide list. SetUp empties it, and a test that runs a second chain must empty it again before
// reading indices from 0.
std::vector<ChainStep> s_ChainSteps;

// Each letter instantiates a separate function, so the filters differ both in callback address and
// in the recorded name. Nothing is drawn: the chain tests look at which targets are handed over,
// not at pixels.
template <char Name>
void RecordChainStep(Object*, RenderTexture* source, RenderTexture* destination)
{
    // The count has to be taken here, in the middle of the chain. Once DoRender returns, the
    // temporaries are back in the pool and the difference between the steps can no longer be seen.
    s_ChainSteps.push_back({Name, source, destination, GetTempBufferManager()->GetTakenCount()});
}

// Builds a filter that goes into the ordinary list, since the opaque flag is left at its default.
// The component may stay null where a test does not depend on component order.
ImageFilter ChainFilter(ImageFilterCallback callback, bool toLDR = false, Object* component = nullptr)
{
    ImageFilter filter;
    filter.component = component;
    filter.callback = callback;
    filter.transformsToLDR = toLDR;
    return filter;
}

// The capabilities ChainDevice starts with. Tests that need a weaker device lower single fields
// through GetGraphicsCaps() after SetUp.
GraphicsCaps ChainCaps()
{
    GraphicsCaps caps;
    caps.maxTexImageUnits = 16;
    caps.maxRenderTextureSize = 8192;
    // All formats are marked, so the half-float format of the HDR test and the RGBA8 of the others
    // both count as supported.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    // At 0 the filters are refused, as the test of the refusal errors shows, so the chain tests
    // need a level above that.
    caps.npotRenderTextureLevel = 1;
    caps.npotSupport = 2;
    return caps;
}

// The scale-and-offset vectors one draw of a blit was given ((-1, -1, -1, -1) when absent).
struct BlitScaleOffsetsSeen
{
    // Scale in x and y, offset in z and w, as in the _ST vectors of a texture property.
    Vector4f mainTex;
    Vector4f detail;
    Vector4f cameraDepth;
};

// HDR textures come out in their own format, so a test can tell the two apart. Keeps the
// single-pass stereo mode it is given, as a device with stereo does, and what each draw's
// local properties held.
class ChainDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    RenderTextureFormat GetDefaultHDRRTFormat() override { return kRTFormatRGBAHalf; }
    RenderTextureFormat GetDefaultRTFormat() override { return kRTFormatRGBA8; }
    void SetSinglePassStereo(int mode) override
    {
        // The base call keeps the mode change in the recorded list, and the assignment keeps the
        // mode itself, so that a blit can find the earlier mode and put it back.
        RecordingGfxDevice::SetSinglePassStereo(mode);
        m_SinglePassStereo = mode;
    }
    // Appends one entry per call, in draw order. The list is not emptied here, so a test that
    // wants its first draw at index 0 after earlier blits has to clear it.
    void ApplyShaderPrograms(const ShaderPropertySheet& properties) override
    {
        RecordingGfxDevice::ApplyShaderPrograms(properties);
        // Looks a vector up by name in the sheet of this draw. The -1 fallback matches no value
        // the tests expect, so a property that was not set fails the comparison instead of passing
        // as a zero offset.
        const auto vector = [&properties](const char* text)
        {
            FastPropertyName name;
            name.Init(text);
            const int index = properties.FindVector(name);
            return index >= 0 ? properties.GetVector(index) : Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
        };
        scaleOffsets.push_back({vector("_MainTex_ST"), vector("_Detail_ST"), vector("_CameraDepthTexture_ST")});
    }
    std::vector<BlitScaleOffsetsSeen> scaleOffsets;
};

class ImageFilterChainTest : public ::testing::Test
{
protected:
    // The device is made current before the shader globals are initialised, and the error shader
    // and the mapper are in place before the camera exists. TearDown takes these apart in nearly
    // the reverse order.
    void SetUp() override
    {
        ASSERT_TRUE(s_ChainClassesAdded);
        InitShaderTestGlobals();
        SetPlayerSettingsForTests(&m_Settings);
        m_Device = std::make_unique<ChainDevice>(kGfxRendererNull, ChainCaps());
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        InitShaderGlobals();
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader(ShaderBuilder::kErrorShaderName, 1);
        // The mapper starts without shaders. The copy test relies on this: BlitCopy must fail
        // until the test adds the copy shader.
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        m_Owned.push_back(m_Mapper);
        s_ChainSteps.clear();
        // The component order matters: Transform gets index 0 and Camera index 1, which the
        // ordering test uses as its early and late component.
        m_Object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Camera = FindCameraOfGameObject(m_Object);
        // The camera's target is 64 x 64. The chain's first temporary is expected to be 64 wide,
        // and the grab test works out its rectangle from this size.
        m_Destination = Target(64, 64);
        m_Camera->SetTargetTexture(m_Destination);
        // Neither Prepare nor the blits are handed a camera, so the current one has to be set
        // before a test calls them.
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    // The global references to the camera and the active texture are dropped first, then the
    // pooled temporaries, the game object, the materials and the remaining objects go while the
    // device still exists. The device and the shader state follow last.
    void TearDown() override
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        DestroyObjectChecked(m_Object, true);
        dynamic_array<Object*> materials(kMemTempAlloc);
        // Materials the tests create are not entered in m_Owned, so they are found by type. They
        // go before the loop over m_Owned, which deletes the shaders they use.
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* material : materials)
            DeleteObjectImmediate(material);
        for (Object* object : m_Owned)
            DeleteObjectImmediate(object);
        // The mapper itself went with m_Owned above; this clears the manager slot that still
        // refers to it.
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        // The scope was built from a reference to the device, so it has to end before the device
        // is destroyed.
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
        // m_Settings is a member of the fixture, so the global pointer to it must be cleared
        // before the fixture goes away.
        SetPlayerSettingsForTests(nullptr);
    }
    // Builds a loaded shader whose passes are named P0, P1 and so on, and hands its ownership to
    // m_Owned. With withMainTex it also declares the _MainTex property, which the blit tests ask
    // for.
    Shader* MakeShader(const char* name, int passCount, bool withMainTex = false)
    {
        std::vector<SerializedPass> passes;
        for (int i = 0; i < passCount; ++i)
            passes.push_back(ShaderBuilder::MakeTestPass(("P" + std::to_string(i)).c_str()));
        Shader* shader = MakeParsedShader(name, std::move(passes));
        if (withMainTex)
            shader->GetParsedForm()->m_PropInfo.m_Props.push_back(
                ShaderBuilder::MakeTextureProperty("_MainTex", "Texture", "white", 2));
        // The two load steps run after the parsed form is complete, with the property already
        // added.
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Owned.push_back(shader);
        return shader;
    }
    // Returns an RGBA8 texture that has been described but not created on the device. A test that
    // needs its surfaces calls Create itself, after any further setting such as the depth format.
    RenderTexture* Target(int width, int height)
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetName("target");
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(kRTFormatRGBA8);
        m_Owned.push_back(texture);
        return texture;
    }
    ShaderStateContext& Context() { return *GetGlobalShaderState(); }
    // An RGBA32 texture whose texels are not filled in, for tests that look at coordinates and not
    // at colours. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    Texture2D* Image(int width, int height)
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        m_Owned.push_back(texture);
        return texture;
    }

    CorePlayerSettings m_Settings;
    std::unique_ptr<ChainDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    // Deleted in TearDown in the order of insertion. A test that destroys one of these objects
    // itself must take it off the list first, or it would be deleted twice.
    std::vector<Object*> m_Owned;
    GameObject* m_Object = nullptr;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Destination = nullptr;
};
} // namespace

// The expected path is A from first to t1, B from t1 back to first, and C from first to the
// destination, so three filters need one temporary besides the first target.
TEST_F(ImageFilterChainTest, ThreeFiltersPingPongThroughOneTemporaryAndASingleFilterWritesTheDestination)
{
    ImageFilters filters;
    filters.AddImageFilter(ChainFilter(&RecordChainStep<'A'>));
    filters.AddImageFilter(ChainFilter(&RecordChainStep<'B'>));
    filters.AddImageFilter(ChainFilter(&RecordChainStep<'C'>));
    // Counted before Prepare, because the first target is already taken from the pool there and
    // has to be returned as well.
    const size_t takenBefore = GetTempBufferManager()->GetTakenCount();
    filters.Prepare(false, false, 1);
    RenderTexture* first = filters.GetFirstTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "ImageEffects Temp");
    EXPECT_EQ(first->GetWidth(), 64);
    // The first target carries a depth buffer, while the temporary that A writes to, checked
    // below, has none.
    EXPECT_NE(first->GetDepthFormat(), kDepthFormatNone);
    filters.DoRender(Context(), m_Destination, false, false, false, false);

    ASSERT_EQ(s_ChainSteps.size(), 3u);
    RenderTexture* t1 = s_ChainSteps[0].destination;
    EXPECT_EQ(s_ChainSteps[0].source, first);
    ASSERT_NE(t1, nullptr);
    // A filter must not read and write the same texture, and the destination must stay untouched
    // until the last filter.
    EXPECT_NE(t1, first);
    EXPECT_NE(t1, m_Destination);
    EXPECT_STREQ(t1->GetName(), "ImageEffects Temp");
    EXPECT_EQ(t1->GetDepthFormat(), kDepthFormatNone);
    EXPECT_EQ(s_ChainSteps[1].source, t1);
    EXPECT_EQ(s_ChainSteps[1].destination, first);
    EXPECT_EQ(s_ChainSteps[2].source, first);
    EXPECT_EQ(s_ChainSteps[2].destination, m_Destination);
    // Every temporary is back in the pool and the chain's output is the destination.
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), takenBefore);
    EXPECT_EQ(filters.GetFirstTarget(), nullptr);
    EXPECT_EQ(filters.GetLastTarget(), m_Destination);

    ImageFilters single;
    single.AddImageFilter(ChainFilter(&RecordChainStep<'S'>));
    single.Prepare(false, false, 1);
    // Drops the three steps of the first chain, so that index 0 below is the step of S.
    s_ChainSteps.clear();
    single.DoRender(Context(), m_Destination, false, false, false, false);
    ASSERT_EQ(s_ChainSteps.size(), 1u);
    EXPECT_NE(s_ChainSteps[0].source, nullptr);
    // The last filter writes to the destination, and with one filter the first is also the last,
    // so no texture lies between them.
    EXPECT_EQ(s_ChainSteps[0].destination, m_Destination);
}

TEST_F(ImageFilterChainTest, AnHDRChainSwitchesToLDRAtTheTransformingFilterAndReturnsItsHDRSourceAtOnce)
{
    ImageFilters filters;
    filters.AddImageFilter(ChainFilter(&RecordChainStep<'A'>));
    // B is the filter that turns the picture into LDR: it still reads the half-float format but
    // has to be given an RGBA8 target.
    filters.AddImageFilter(ChainFilter(&RecordChainStep<'B'>, true));
    filters.AddImageFilter(ChainFilter(&RecordChainStep<'C'>));
    filters.Prepare(false, true, 1);
    ASSERT_NE(filters.GetFirstTarget(), nullptr);
    // ChainDevice answers with different formats for HDR and LDR, so the colour format alone tells
    // which kind of target was taken.
    EXPECT_EQ(filters.GetFirstTarget()->GetColorFormat(), kRTFormatRGBAHalf);
    filters.DoRender(Context(), m_Destination, false, false, false, true);

    ASSERT_EQ(s_ChainSteps.size(), 3u);
    const ChainStep& a = s_ChainSteps[0];
    const ChainStep& b = s_ChainSteps[1];
    const ChainStep& c = s_ChainSteps[2];
    EXPECT_EQ(a.destination->GetColorFormat(), kRTFormatRGBAHalf);
    EXPECT_EQ(b.source, a.destination);
    ASSERT_NE(b.destination, nullptr);
    // In a chain without the switch B would write back into A's source, as the ping-pong test
    // shows. Here that texture has the HDR format and cannot be used again.
    EXPECT_NE(b.destination, a.source);
    EXPECT_EQ(b.destination->GetColorFormat(), kRTFormatRGBA8);
    EXPECT_EQ(c.source, b.destination);
    EXPECT_EQ(c.destination, m_Destination);
    // B swapped the spare HDR target for its LDR one; after B its HDR source went back before C ran.
    EXPECT_EQ(b.taken, a.taken);
    // Counting just the chain's own textures, A sees 2 (its source and its target), B sees 2 (A's
    // output and the new LDR target) and C sees 1 (B's output, as the destination is not from the
    // pool).
    EXPECT_EQ(c.taken, b.taken - 1);
}

TEST_F(ImageFilterChainTest, FiltersFollowComponentOrderAndReEnablingNeitherDuplicatesNorMoves)
{
    Component* transform = &m_Object->GetComponentAtIndex(0);
    Component* camera = &m_Object->GetComponentAtIndex(1);
    ImageFilters filters;
    const ImageFilter late = ChainFilter(&RecordChainStep<'L'>, false, camera);
    const ImageFilter early = ChainFilter(&RecordChainStep<'E'>, false, transform);
    // Shares its component with late but has another callback, so it counts as a filter of its own
    // and does not displace late.
    ImageFilter opaque = ChainFilter(&RecordChainStep<'O'>, false, camera);
    opaque.opaque = true;
    // Added in the opposite of component order, so a list that merely appended would read LE.
    filters.AddImageFilter(late);
    filters.AddImageFilter(early);
    filters.AddImageFilter(opaque);
    // Spells the ordinary list as letters, E for the transform's filter and L for one on another
    // component. The opaque list is not part of it and is checked by its size.
    const auto order = [&] {
        std::string names;
        for (const ImageFilter& f : filters.GetFilters())
            names += f.component == transform ? 'E' : 'L';
        return names;
    };
    EXPECT_EQ(order(), "EL");
    ASSERT_EQ(filters.GetOpaqueFilters().size(), 1u);
    // Disabled and enabled again, and added twice: one entry each, still in component order.
    filters.RemoveImageFilter(early);
    EXPECT_EQ(order(), "L");
    filters.AddImageFilter(early);
    filters.AddImageFilter(early);
    filters.AddImageFilter(late);
    // Three additions, but two entries: early was added twice, and late was still in the list from
    // before.
    EXPECT_EQ(order(), "EL");
    // An entry re-flagged as opaque moves lists rather than living in both.
    ImageFilter nowOpaque = early;
    nowOpaque.opaque = true;
    filters.AddImageFilter(nowOpaque);
    EXPECT_EQ(order(), "L");
    // The opaque list now holds O and the moved E. E was added later but comes first, as the
    // transform precedes the camera.
    EXPECT_EQ(filters.GetOpaqueFilters().size(), 2u);
    EXPECT_EQ(filters.GetOpaqueFilters()[0].component, transform);
}

TEST_F(ImageFilterChainTest, BlitRejectsABadPassFlipsANegativeSourceAndGrabsWithoutASource)
{
    // The passes are numbered 0 and 1, so 5 lies outside the range and -1 stands for drawing them
    // all.
    Material* material = Material::CreateMaterial(MakeShader("Test/TwoPass", 2, true), 0);
    material->SetName("Two");
    RenderTexture* source = Target(16, 16);
    ASSERT_TRUE(source->Create());
    {
        LogCapture log;
        m_Device->ClearCalls();
        ImageFilters::BlitWithMaterial(Context(), source, m_Destination, *material, 5, true);
        EXPECT_TRUE(log.Contains("Invalid pass number (5) for Graphics.Blit (Material \"Two\" with 2 passes)"));
        // The bad pass is refused before any quad is begun, not after a partial draw.
        EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 0u);
    }
    // The recorded arguments of the first corner's texture coordinate, or an empty string when
    // nothing was drawn, so a missing draw shows as a failed comparison and not as an access past
    // the end.
    const auto firstV = [&] {
        const std::vector<RecordingGfxDevice::Call> coords = m_Device->CallsOf("ImmediateTexCoordAll");
        return coords.empty() ? std::string() : coords[0].arguments;
    };
    m_Device->ClearCalls();
    ImageFilters::BlitWithMaterial(Context(), source, m_Destination, *material, -1, true);
    // One quad for each of the two passes.
    EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 2u);
    EXPECT_EQ(firstV(), "0, 0, 0");
    // Makes the source's vertical texel size negative, which the assertion below confirms before
    // the flip is tested.
    source->CorrectVerticalTexelSize(false);
    ASSERT_LT(source->GetTexelSize().y, 0.0f);
    m_Device->ClearCalls();
    ImageFilters::BlitWithMaterial(Context(), source, m_Destination, *material, 0, true);
    EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 1u);
    // The same corner had v = 0 before; with the negative texel size it gets v = 1, so the picture
    // is turned over. Pass 0 alone draws one quad.
    EXPECT_EQ(firstV(), "0, 1, 0");

    // No source: the camera's pixel rectangle of the current target is grabbed.
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 0.5f));
    m_Device->ClearCalls();
    // The 16 x 16 texture that was the source so far is the destination here, and the null source
    // asks for the grab.
    ImageFilters::BlitCopy(Context(), nullptr, source);
    const std::vector<RecordingGfxDevice::Call> grabs = m_Device->CallsOf("GrabIntoRenderTexture");
    ASSERT_EQ(grabs.size(), 1u);
    // In the 64 x 64 target the viewport starts at x = 0.5 x 64 = 32, y = 0 and is 32 x 32 large.
    // The grab starts at that corner but covers 16 x 16, the size of the receiving texture.
    EXPECT_NE(grabs[0].arguments.find("32, 0, 16, 16"), std::string::npos) << grabs[0].arguments;
}

TEST_F(ImageFilterChainTest, CopiesWithoutTheCopyShaderAndFiltersWithoutRenderTexturesAreRefusedWithTheirErrors)
{
    RenderTexture* source = Target(16, 16);
    {
        LogCapture log;
        m_Device->ClearCalls();
        // The mapper has no shaders yet, so the copy finds no shader to draw with: it logs the
        // error and draws nothing.
        ImageFilters::BlitCopy(Context(), source, m_Destination);
        EXPECT_TRUE(log.Contains("Unable to use Blit. Shader is not yet initialized!"));
        EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 0u);
    }
    // Added under the name BlitCopy looks for. The same call then draws its one quad, which shows
    // that the missing shader was the sole obstacle.
    m_Mapper->AddShader(MakeShader(ShaderBuilder::kBlitCopyShaderName, 1, true), ShaderBuilder::kBlitCopyShaderName);
    m_Device->ClearCalls();
    ImageFilters::BlitCopy(Context(), source, m_Destination);
    EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 1u);

    GetGraphicsCaps().npotRenderTextureLevel = 0;
    ImageFilters filters;
    filters.AddImageFilter(ChainFilter(&RecordChainStep<'A'>));
    LogCapture log;
    // Prepared twice on purpose: the error is expected once, so a camera that prepares its filters
    // again does not fill the log.
    filters.Prepare(false, false, 1);
    filters.Prepare(false, false, 1);
    EXPECT_EQ(log.CountContaining("can't use image filters (npot-RT are not supported or RT are disabled completely)"),
              1u);
    EXPECT_EQ(filters.GetFirstTarget(), nullptr);
    // Rendering after a refused Prepare must be harmless: there is no first target, and the
    // callback is not run.
    filters.DoRender(Context(), m_Destination, false, false, false, false);
    EXPECT_TRUE(s_ChainSteps.empty());
}

TEST_F(ImageFilterChainTest, TargetBuffersOfDifferentSizesAreRefusedAndAForwardMultisampledCameraWarnsAboutHDR)
{
    RenderTexture* color = Target(512, 512);
    RenderTexture* depth = Target(256, 256);
    // The depth format is set before Create, so that the texture has a depth surface to offer.
    depth->SetDepthFormat(kDepthFormat24);
    ASSERT_TRUE(color->Create());
    ASSERT_TRUE(depth->Create());
    // Takes the camera off the fixture's target, so the buffers remembered next are those it has
    // without a target texture.
    m_Camera->SetTargetTexture(nullptr);
    const int countBefore = m_Camera->GetTargetColorBufferCount();
    const RenderSurfaceHandle colorBefore = m_Camera->GetTargetColorBuffer(0);
    {
        LogCapture log;
        const RenderSurfaceHandle colors[1] = {color->GetColorSurface()};
        RenderTexture* const owners[1] = {color};
        m_Camera->SetTargetBuffers(colors, owners, 1, depth->GetDepthSurface(), depth);
        EXPECT_TRUE(log.Contains("Camera.SetTargetBuffers can only accept RenderBuffers with same size."));
        // A refused call must leave the earlier buffers as they were, both the count and the
        // surface.
        EXPECT_EQ(m_Camera->GetTargetColorBufferCount(), countBefore);
        EXPECT_EQ(m_Camera->GetTargetColorBuffer(0).object, colorBefore.object);
        // Same size: taken.
        m_Camera->SetTargetBuffers(colors, owners, 1, color->GetDepthSurface(), color);
        EXPECT_EQ(m_Camera->GetTargetColorBuffer(0).object, color->GetColorSurface().object);
        // Still the one message of the refused call; the accepted one adds none.
        EXPECT_EQ(log.CountContaining("same size"), 1u);
    }

    // The hooks are global. They are copied, changed for one query and restored before the
    // assertions, because a failing ASSERT leaves the test at once and would otherwise leave the
    // changed hook to later tests.
    const CameraEnvironmentHooks saved = GetCameraEnvironmentHooks();
    // Reports 4 samples, which together with the forward path set below gives the combination that
    // is warned about.
    GetCameraEnvironmentHooks().qualityAntiAliasing = [] { return 4; };
    m_Camera->SetRenderingPath(Camera::kRenderPathForward);
    const std::vector<core::string> warnings = m_Camera->GetHDRWarnings();
    GetCameraEnvironmentHooks() = saved;
    ASSERT_FALSE(warnings.empty());
    EXPECT_STREQ(warnings[0].c_str(),
                 "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render "
                 "without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.");
}

TEST_F(ImageFilterChainTest, ReleasedTargetBuffersAndADestroyedTargetTextureSendTheCameraToTheScreen)
{
    RenderTexture* color = Target(128, 128);
    color->SetDepthFormat(kDepthFormat24);
    ASSERT_TRUE(color->Create());
    // Starts the camera without a target texture, so that the buffers set below are its sole link
    // to this texture.
    m_Camera->SetTargetTexture(nullptr);
    {
        LogCapture log;
        const RenderSurfaceHandle colors[1] = {color->GetColorSurface()};
        RenderTexture* const owners[1] = {color};
        m_Camera->SetTargetBuffers(colors, owners, 1, color->GetDepthSurface(), color);
        ASSERT_EQ(m_Camera->GetTargetColorBuffer(0).object, color->GetColorSurface().object);
        // Released while the camera still holds its surfaces. Besides the error, the camera must
        // let go of them: one colour buffer remains, with null as its object, and the depth buffer
        // is null too.
        color->Release();
        EXPECT_EQ(log.CountContaining("Releasing render texture whose render buffer is set as Camera's target buffer "
                                      "with Camera.SetTargetBuffers!"),
                  1u);
        EXPECT_EQ(m_Camera->GetTargetColorBufferCount(), 1);
        EXPECT_EQ(m_Camera->GetTargetColorBuffer(0).object, nullptr);
        EXPECT_EQ(m_Camera->GetTargetDepthBuffer().object, nullptr);
    }
    {
        // Released while it is the target texture: the buffers go back to the screen's, quietly.
        LogCapture log;
        m_Camera->SetTargetTexture(m_Destination);
        ASSERT_TRUE(m_Destination->Create());
        m_Destination->Release();
        // The camera refers to the texture here and not to its buffers, so a release is no error
        // and the texture stays set as the target.
        EXPECT_EQ(log.CountContaining("Releasing render texture"), 0u);
        EXPECT_EQ(m_Camera->GetTargetTexture(), m_Destination);
    }
    {
        LogCapture log;
        RenderTexture* doomed = Target(32, 32);
        ASSERT_TRUE(doomed->Create());
        // Target has just put the texture at the end of m_Owned, so pop_back removes exactly this
        // one. The test destroys it below, and TearDown must not delete it again.
        m_Owned.pop_back();
        m_Camera->SetTargetTexture(doomed);
        const std::vector<Camera*>& offscreen = GetRenderManager().GetOffscreenCameras();
        // Checks the starting point: a camera with a target texture is listed as off-screen, so
        // its later place in the on-screen list is a real move.
        ASSERT_NE(std::find(offscreen.begin(), offscreen.end(), m_Camera), offscreen.end());
        DestroyObjectChecked(doomed, true);
        EXPECT_EQ(log.CountContaining("Releasing render texture that is set as Camera.targetTexture!"), 1u);
        // The camera must not keep the ID of the destroyed texture; 0 means that no target is set.
        EXPECT_EQ(m_Camera->GetTargetTextureInstanceID(), 0);
        const std::vector<Camera*>& onscreen = GetRenderManager().GetOnscreenCameras();
        EXPECT_NE(std::find(onscreen.begin(), onscreen.end(), m_Camera), onscreen.end());
    }
}

TEST_F(ImageFilterChainTest, APaddedSourceIsSampledOnlyWhereItsImageLies)
{
    // Without non-power-of-two textures a 6 x 6 image goes into an 8 x 8 device texture: padded
    // (usage mode 6) it keeps its size in the corner, else it is scaled up to fill it.
    GetGraphicsCaps().npotSupport = 0;
    Material* material = Material::CreateMaterial(MakeShader("Test/OnePass", 1, true), 0);
    struct PaddedCase
    {
        int usageMode;
        const char* farCorner;
    };
    for (const PaddedCase& c : {PaddedCase{0, "1, 1, 0"}, PaddedCase{6, "0.75, 0.75, 0"}})
    {
        SCOPED_TRACE(c.usageMode);
        Texture2D* image = Image(6, 6);
        // The usage mode is set before the upload, which is where the device texture gets its size
        // and the image its place in it.
        image->SetLightmapFormat(c.usageMode);
        image->UploadTexture();
        // Both cases end in an 8 wide device texture, so the difference in the coordinates comes
        // from the padding alone.
        ASSERT_EQ(image->GetGLWidth(), 8);
        m_Device->ClearCalls();
        ImageFilters::BlitWithMaterial(Context(), image, m_Destination, *material, -1, true);
        const std::vector<RecordingGfxDevice::Call> coords = m_Device->CallsOf("ImmediateTexCoordAll");
        ASSERT_EQ(coords.size(), 4u);
        EXPECT_EQ(coords[0].arguments, "0, 0, 0");
        // Corner 2 lies opposite corner 0. The padded image covers 6 of 8 texels, so sampling ends
        // at 6 / 8 = 0.75; the scaled one fills the texture and ends at 1.
        EXPECT_EQ(coords[2].arguments, c.farCorner);
    }
}

TEST_F(ImageFilterChainTest, ABlitIntoBothEyesDrawsEachEyeInSinglePassStereoAndPutsTheModeBack)
{
    // Put together by hand because MakeShader declares _MainTex at most, and this test also needs
    // _Detail to see how a second texture of the material is treated.
    std::vector<SerializedPass> passes = {ShaderBuilder::MakeTestPass("P0"), ShaderBuilder::MakeTestPass("P1")};
    Shader* shader = MakeParsedShader("Test/Stereo", std::move(passes));
    shader->GetParsedForm()->m_PropInfo.m_Props.push_back(
        ShaderBuilder::MakeTextureProperty("_MainTex", "Texture", "white", 2));
    shader->GetParsedForm()->m_PropInfo.m_Props.push_back(
        ShaderBuilder::MakeTextureProperty("_Detail", "Texture", "white", 2));
    shader->PostLoadThreaded();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Owned.push_back(shader);
    Material* material = Material::CreateMaterial(shader, 0);
    RenderTexture* source = Target(16, 16);
    RenderTexture* bothEyes = Target(64, 32);
    // Marks the 64 x 32 texture as holding both eyes, which leaves each a 32 x 32 half.
    bothEyes->SetVRUsage(2);
    ASSERT_TRUE(source->Create());
    GetGraphicsCaps().singlePassStereo = 1;
    const int keyword = GetShaderKeywordMap()->Create("NIMBO_SINGLE_PASS_STEREO");

    m_Device->ClearCalls();
    ImageFilters::BlitWithMaterial(Context(), source, bothEyes, *material, -1, true, -1, Vector2f(0.5f, 1.0f),
                                   Vector2f(0.25f, 0.0f));
    // Keeps the calls that change stereo or constant-buffer state, with their arguments, so that
    // their order can be compared as one list.
    std::vector<std::string> stereoCalls;
    for (const RecordingGfxDevice::Call& call : m_Device->Calls())
        if (call.name == "SetSinglePassStereo" || call.name == "SetStereoTargetEyeMask" ||
            call.name == "SaveConstantBufferState" || call.name == "RestoreConstantBufferState")
            stereoCalls.push_back(call.name + "(" + call.arguments + ")");
    // The constants are saved before the first eye and restored after the second. The masks 1 and
    // 2 select one eye at a time, and 3 = 1 + 2 selects both again before the mode is switched
    // off.
    EXPECT_EQ(stereoCalls, (std::vector<std::string>{"SetSinglePassStereo(1)", "SaveConstantBufferState()",
                                                     "SetStereoTargetEyeMask(1)", "SetStereoTargetEyeMask(2)",
                                                     "RestoreConstantBufferState()", "SetStereoTargetEyeMask(3)",
                                                     "SetSinglePassStereo(0)"}));
    // Two passes for two eyes make four quads.
    EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 4u);
    EXPECT_EQ(m_Device->CountOf("SetStereoMatrix"), 4u);
    EXPECT_EQ(m_Device->GetSinglePassStereo(), 0);
    EXPECT_FALSE(Context().keywords.IsEnabled(keyword));
    // Side by side, each eye samples its half: the blit's own rectangle of the source, the
    // material's other textures and the camera's depth whole.
    ASSERT_EQ(m_Device->scaleOffsets.size(), 4u);
    const auto expectVector = [](const Vector4f& seen, const Vector4f& expected)
    {
        EXPECT_FLOAT_EQ(seen.x, expected.x);
        EXPECT_FLOAT_EQ(seen.y, expected.y);
        EXPECT_FLOAT_EQ(seen.z, expected.z);
        EXPECT_FLOAT_EQ(seen.w, expected.w);
    };
    for (int draw = 0; draw < 4; ++draw)
    {
        SCOPED_TRACE(draw);
        // The passes of one eye are drawn together: draws 0 and 1 belong to the first eye, 2 and 3
        // to the second, whose half starts at 0.5.
        const float eye = draw < 2 ? 0.0f : 0.5f;
        // The blit's scale of 0.5 is halved to 0.25 and its offset of 0.25 is kept, so the first
        // eye reads u from 0.25 to 0.5 and the second from 0.75 to 1.
        expectVector(m_Device->scaleOffsets[draw].mainTex, Vector4f(0.25f, 1.0f, 0.25f + eye, 0.0f));
        expectVector(m_Device->scaleOffsets[draw].detail, Vector4f(0.5f, 1.0f, eye, 0.0f));
        expectVector(m_Device->scaleOffsets[draw].cameraDepth, Vector4f(0.5f, 1.0f, eye, 0.0f));
    }

    // The multi-tap blit draws each eye the same way.
    m_Device->ClearCalls();
    const Vector2f taps[2] = {Vector2f(1.0f, 0.0f), Vector2f(-1.0f, 0.0f)};
    ImageFilters::BlitMultiTap(Context(), source, bothEyes, *material, 2, taps);
    // The taps add no quads: it is again two passes for two eyes.
    EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 4u);
    EXPECT_EQ(m_Device->CountOf("SetStereoTargetEyeMask"), 3u);
    EXPECT_EQ(m_Device->CountOf("RestoreConstantBufferState"), 1u);
    EXPECT_EQ(m_Device->GetSinglePassStereo(), 0);

    // A plain destination while the device renders both eyes: one eye with the mode off, and the
    // mode and its keyword back afterwards.
    m_Device->SetSinglePassStereo(1);
    // Cleared after the mode was set, so the two mode changes counted below are the blit's own:
    // off before drawing, on after it.
    m_Device->ClearCalls();
    // The multi-tap blit has left its draws in this list, and index 0 must be the first draw of
    // the next blit.
    m_Device->scaleOffsets.clear();
    ImageFilters::BlitWithMaterial(Context(), source, m_Destination, *material, -1, true);
    EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 2u);
    EXPECT_EQ(m_Device->CountOf("SetStereoTargetEyeMask"), 0u);
    const std::vector<RecordingGfxDevice::Call> modes = m_Device->CallsOf("SetSinglePassStereo");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].arguments, "0");
    EXPECT_EQ(modes[1].arguments, "1");
    // The whole source, without the halving of the stereo case.
    expectVector(m_Device->scaleOffsets[0].mainTex, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Context().keywords.IsEnabled(keyword));
    // The blit has put the mode and the keyword back on, so the test switches both off itself.
    m_Device->SetSinglePassStereo(0);
    Context().keywords.Disable(keyword);
}
