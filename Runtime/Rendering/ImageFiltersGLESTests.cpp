// Image filters and blits on the real OpenGL device (llvmpipe through EGL), pixels read back: a
// camera's native filter inverting its picture into the camera's target, and the copy blit of a
// small pattern.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace
{
// Small is enough, because a single clear colour fills the target and three pixels are compared.
constexpr int kFilterTargetSize = 32;

// One minus the source colour, alpha kept; a pass that tests and writes no depth.
ShaderBuilder::BuiltShader BuildInvertShader()
{
    // Both stages share one source and are separated by VERTEX and FRAGMENT. The vertex stage
    // passes the quad's texture coordinates on unchanged, so each output pixel is the inverse of
    // the source at the same place.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\n"
        "out vec2 uv;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;uv=in_TEXCOORD0.xy;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 o;\n"
        "void main(){vec4 c=texture(_MainTex,uv);o=vec4(1.0-c.rgb,c.a);}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Test/Invert", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, (1u << 0) | (1u << 3));
    // The name must match the sampler in the GLSL above; it is the property through which the blit
    // supplies its source texture.
    built.parsedForm.m_PropInfo.m_Props = {ShaderBuilder::MakeTextureProperty("_MainTex", "Texture", "white", 2)};
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    return built;
}

// The callback receives no material, so it finds the one to use here. The test sets it before
// rendering, and TearDown clears it before the materials are deleted.
Material* s_InvertMaterial = nullptr;

// Called by the camera's chain with the picture to read and the target to fill. It has to write
// the destination itself, which it does with one blit.
void InvertFilter(Object*, RenderTexture* source, RenderTexture* destination)
{
    ImageFilters::BlitWithMaterial(*GetGlobalShaderState(), source, destination, *s_InvertMaterial, -1, true);
}

class ImageFiltersGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        ShaderGLESFixture::SetUp();
        // Without a device nothing further can be set up. The tests assert the device first thing,
        // so they fail there and do not go on without the mapper.
        if (m_Device == nullptr)
            return;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        // BlitCopy takes its shaders from the mapper, so both the colour copy and the depth copy
        // have to be added before a test blits.
        m_Mapper->AddShader(Load(ShaderBuilder::BuildBlitCopyShader(), ShaderBuilder::kBlitCopyShaderName),
                            ShaderBuilder::kBlitCopyShaderName);
        m_Mapper->AddShader(Load(ShaderBuilder::BuildBlitCopyDepthShader(), ShaderBuilder::kBlitCopyDepthShaderName),
                            ShaderBuilder::kBlitCopyDepthShaderName);
        m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
        // The render manager's hooks are global: the current ones are kept for TearDown, and the
        // tests run with default-constructed ones.
        m_SavedHooks = GetRenderManagerHooks();
        GetRenderManagerHooks() = RenderManagerHooks();
    }
    // Also runs after a SetUp that stopped early, so the camera object and the mapper are tested
    // for null. The camera goes first, then the materials, then the mapper.
    void TearDown() override
    {
        if (m_Object != nullptr)
            DestroyObjectChecked(m_Object, true);
        s_InvertMaterial = nullptr;
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* material : materials)
            DeleteObjectImmediate(material);
        // A mapper shows that SetUp got past the device check. Without one m_SavedHooks was never
        // filled, and copying it back would overwrite the real hooks with defaults.
        if (m_Mapper != nullptr)
        {
            GetRenderManagerHooks() = m_SavedHooks;
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_Mapper);
        }
        // Comes last, because the base fixture holds the device and the objects above are deleted
        // while it still exists.
        ShaderGLESFixture::TearDown();
    }
    // Makes the target active just for the reading and leaves no texture active. The result has
    // four bytes per pixel, so pixel n starts at 4 x n.
    std::vector<uint8_t> Read(RenderTexture* target, int size)
    {
        RenderTexture::SetActive(target);
        std::vector<uint8_t> pixels = ReadCurrent(size, size);
        RenderTexture::SetActive(nullptr);
        return pixels;
    }

    ScriptMapper* m_Mapper = nullptr;
    RenderManagerHooks m_SavedHooks;
    GameObject* m_Object = nullptr;
};
} // namespace

TEST_F(ImageFiltersGLESTest, ANativeFilterBlittingWithAnInvertMaterialWritesTheInvertedClearColour)
{
    ASSERT_NE(m_Device, nullptr);
    // Must be set before the cameras are rendered, since InvertFilter uses the pointer without
    // testing it.
    s_InvertMaterial = Material::CreateMaterial(Load(BuildInvertShader(), "Test/Invert"), 0);
    RenderTexture* target = MakeRenderTexture(kFilterTargetSize, kFilterTargetSize);
    // With sRGB conversion off, the stored bytes are simply the colour times 255, which the
    // expected values count on.
    target->SetSRGBReadWrite(false);
    ASSERT_TRUE(target->Create());
    m_Object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
    Camera& camera = *FindCameraOfGameObject(m_Object);
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    camera.SetTargetTexture(target);
    ImageFilter filter;
    filter.component = &camera;
    filter.callback = &InvertFilter;
    camera.AddImageFilter(filter);

    // The camera has a target texture and is therefore among the off-screen ones. It clears, and
    // its filter then writes the inverted picture into the target.
    GetRenderManager().RenderOffscreenCameras();
    const std::vector<uint8_t> pixels = Read(target, kFilterTargetSize);
    // The first pixel, pixel 519 (row 16, column 7) and the last one, 1023, so a quad that misses
    // a part of the target is likely to show.
    for (int at : {0, kFilterTargetSize * kFilterTargetSize / 2 + 7, kFilterTargetSize * kFilterTargetSize - 1})
    {
        // The red of 0.2 is 51 as a byte and becomes 204; green goes from 102 to 153 and blue from
        // 153 to 102. One step either way is left for rounding.
        EXPECT_NEAR(pixels[size_t(at) * 4 + 0], 255 - 51, 1) << at;
        EXPECT_NEAR(pixels[size_t(at) * 4 + 1], 255 - 102, 1) << at;
        EXPECT_NEAR(pixels[size_t(at) * 4 + 2], 255 - 153, 1) << at;
    }
    EXPECT_TRUE(CheckGLError("image filter", "", 0));
}

// A same-size copy samples every texel at its centre, where bilinear filtering gives the texel
// itself: any half-texel slip of the quad or its texture coordinates blends neighbours, which a
// one-texel checker shows at every texel. The wide pattern catches a size taken from the wrong axis.
TEST_F(ImageFiltersGLESTest, SameSizeBlitCopyIsExactWithPointAndBilinearFiltering)
{
    ASSERT_NE(m_Device, nullptr);
    struct Pattern
    {
        int width, height;
        std::vector<uint8_t> texels;
    };
    // Four different texels, so a flip or a swap of the axes shows. The last has an alpha of 40,
    // which checks that alpha is copied and not set to opaque.
    Pattern corners{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40}};
    Pattern checker{8, 4, {}};
    for (int y = 0; y < checker.height; ++y)
        for (int x = 0; x < checker.width; ++x)
        {
            // Red and green change at each step of x or y, and blue holds the column as x x 30, at
            // most 210, so a shifted column can be recognised.
            const uint8_t on = (x + y) % 2 == 0 ? 255 : 0;
            checker.texels.insert(checker.texels.end(), {on, uint8_t(255 - on), uint8_t(x * 30), 255});
        }
    for (const Pattern* pattern : {&corners, &checker})
        for (int filterMode : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << pattern->width << "x" << pattern->height << " filter " << filterMode);
            auto* source = MakeObject<Texture2D>("pattern");
            source->Reset();
            ASSERT_TRUE(source->InitTexture(pattern->width, pattern->height, kTexFormatRGBA32, 0, 1, -1, 0));
            // The pattern has width x height x 4 bytes, 16 or 128 here, as RGBA32 without further
            // mip levels needs.
            std::copy(pattern->texels.begin(), pattern->texels.end(), source->GetTextureData()->GetData());
            source->SetFilterMode(filterMode);
            // Sends the texels just written to the device; the blit reads the device's copy.
            source->Apply(false, false);
            RenderTexture* target = MakeRenderTexture(pattern->width, pattern->height);
            // A conversion to sRGB on writing would change the bytes, and the comparison below
            // allows no difference at all.
            target->SetSRGBReadWrite(false);
            ASSERT_TRUE(target->Create());

            ImageFilters::BlitCopy(*GetGlobalShaderState(), source, target);
            RenderTexture::SetActive(target);
            const std::vector<uint8_t> pixels = ReadCurrent(pattern->width, pattern->height);
            RenderTexture::SetActive(nullptr);
            ASSERT_EQ(pixels.size(), pattern->texels.size());
            for (size_t i = 0; i < pixels.size(); ++i)
                EXPECT_EQ(pixels[i], pattern->texels[i]) << "texel " << i / 4 << " channel " << i % 4;
        }
    EXPECT_TRUE(CheckGLError("same-size blit", "", 0));
}

// A blit from a depth texture takes the depth copy: the source's cleared depth arrives in the
// colour target's channels (0.25 x 255), where the colour copy would have read nothing useful.
TEST_F(ImageFiltersGLESTest, ABlitFromADepthTextureCopiesItsDepthThroughTheDepthCopyShader)
{
    ASSERT_NE(m_Device, nullptr);
    RenderTexture* depth = MakeRenderTexture(8, 8);
    depth->SetColorFormat(kRTFormatDepth);
    depth->SetDepthFormat(kDepthFormat24);
    ASSERT_TRUE(depth->Create());
    // Checks the premise: the blit has to see a depth texture in order to choose the depth copy.
    ASSERT_TRUE(depth->IsDepthTexture());
    RenderTexture::SetActive(depth);
    // Puts the known depth of 0.25 into the whole texture while it is active.
    m_Device->Clear(2, ColorRGBAf(0, 0, 0, 0), 0.25f, 0);
    RenderTexture* target = MakeRenderTexture(8, 8);
    target->SetSRGBReadWrite(false);
    ASSERT_TRUE(target->Create());

    ImageFilters::BlitCopy(*GetGlobalShaderState(), depth, target);
    const std::vector<uint8_t> pixels = Read(target, 8);
    // 0.25 x 255 = 63.75, so 64 with one step for rounding. Pixels 0, 27 (row 3, column 3) and 63
    // are compared in their red channel.
    for (size_t at : {size_t(0), size_t(27), size_t(63)})
        EXPECT_NEAR(pixels[at * 4], 64, 1) << at;
    EXPECT_TRUE(CheckGLError("depth blit", "", 0));
}
