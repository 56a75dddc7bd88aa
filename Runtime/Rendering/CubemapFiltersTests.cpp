/*
 * Drives the cubemap filters on a recording device, which logs where every quad went instead of
 * checking pixels. The fixture puts a ScriptMapper in the manager context, and each test adds the
 * shaders it needs under the names the filters look up, so the missing-shader answers can be
 * tested first. At the end of each quad the device calls back into the fixture, which turns the
 * bound target into a Draw record. The tests then compare the order, mip and face of these records
 * and read the values left on the filters' materials.
 */
#include "Runtime/Rendering/CubemapFilters.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RecordedShaderTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The comma expression adds both registrars during static initialization, before a fixture runs,
// and yields true. SetUp reads the flag.
const bool s_FilterClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses), true);

// One drawn face: where it went and the values of the material that drew it.
struct Draw
{
    RenderSurfaceBase* target;
    int mip;
    int face;
    // "_Level" at the time of the draw, or -1 when the test watches no material.
    float level;
};

// Remembers the bound target and, at every quad, what was drawn into it.
class CubeRecordingDevice : public MatrixRecordingDevice
{
public:
    CubeRecordingDevice(GfxDeviceRenderer renderer, const GraphicsCaps& caps) : MatrixRecordingDevice(renderer, caps) {}
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        // Kept before the call is passed on, so the next finished quad is attributed to this
        // target.
        m_Target = setup;
        MatrixRecordingDevice::SetRenderTargets(setup);
    }
    // Recording happens as the quad ends, while the material still has the values it was drawn
    // with. Read after the filter returned, "_Level" would show just the last mip for every draw.
    void ImmediateEnd() override
    {
        MatrixRecordingDevice::ImmediateEnd();
        // Without a callback the device behaves as its base and the list stays empty.
        if (onDraw)
            draws.push_back(onDraw(m_Target));
    }
    std::function<Draw(const RenderTargetSetup&)> onDraw;
    std::vector<Draw> draws;

private:
    RenderTargetSetup m_Target;
};

using DrawList = std::vector<Draw>;

// Starts from the recorded GL caps and turns on what a cube target with mips asks for: cube
// rendering, rendering into single mips and every render texture format. The 1024 limits are well
// above the largest cube used here, 64.
GraphicsCaps CubeCaps()
{
    GraphicsCaps caps = RecordedGLCaps();
    caps.maxRenderTextureSize = 1024;
    caps.maxCubeMapSize = 1024;
    caps.supportsRenderToCubemap = true;
    caps.supportsRenderTargetMips = true;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    return caps;
}

class CubemapFiltersTest : public RecordedShaderFixture<CubeRecordingDevice>
{
protected:
    // The device comes before the callback, which is installed on it, and the mapper must be in
    // the manager context before a filter is called, as the filters find their shaders by name.
    void SetUp() override
    {
        ASSERT_TRUE(s_FilterClassesAdded);
        RecordedShaderFixture::SetUp();
        MakeDevice(CubeCaps());
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        m_Names.level.Init("_Level");
        m_Names.texel.Init("_Texel");
        m_Names.scale.Init("_Scale");
        m_Names.radius.Init("_Radius");
        m_Names.mainTex.Init("_MainTex");
        m_Names.texA.Init("_TexA");
        m_Names.texB.Init("_TexB");
        m_Names.value.Init("_value");
        m_Device->onDraw = [this](const RenderTargetSetup& setup) { return Describe(setup); };
    }
    // The active target is released first because it may be one of the cubes deleted next. The
    // mapper leaves the manager context before it is deleted, so the context never points to a
    // dead object.
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        for (RenderTexture* texture : m_Textures)
            DeleteObjectImmediate(texture);
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        DeleteObjectImmediate(m_Mapper);
        RecordedShaderFixture::TearDown();
    }

    // Loads a shader under the given name and makes it findable through the mapper. Its program is
    // the error shader's whatever the name, so these tests can check targets and property values
    // but not colours. The declared properties matter: they are the ones the tests read back from
    // the material.
    Shader* AddFilterShader(const char* name, std::initializer_list<const char*> floats,
                            std::initializer_list<const char*> textures)
    {
        ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(name, ShaderBuilder::ErrorShaderGLSL());
        for (const char* property : floats)
            built.parsedForm.m_PropInfo.m_Props.push_back(
                ShaderBuilder::MakeProperty(property, property, kSerializedPropertyFloat, 0.0f));
        for (const char* property : textures)
            built.parsedForm.m_PropInfo.m_Props.push_back(
                ShaderBuilder::MakeTextureProperty(property, property, "white", kTexDimCube));
        Shader* shader = Load(built, name);
        m_Mapper->AddShader(shader, name);
        return shader;
    }
    // The cube is remembered in m_Textures, which TearDown deletes, so tests must not delete it
    // themselves.
    RenderTexture* MakeCube(int size, bool mips)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(kTexDimCube);
        texture->SetMipMap(mips);
        m_Textures.push_back(texture);
        return texture;
    }
    // The material of the kept filter whose shader has this name.
    static Material* FilterMaterial(const Shader* shader)
    {
        // The filters do not hand out their materials, so this searches all live Material objects
        // and takes the first one using the shader. Null means the filter has made none for it.
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* object : materials)
            if (static_cast<Material*>(object)->GetShader() == shader)
                return static_cast<Material*>(object);
        return nullptr;
    }
    // Where the quad went, and the "_Level" of the test's own material when one is watched.
    Draw Describe(const RenderTargetSetup& setup) const
    {
        // A cube is drawn one face at a time into a single colour target, so slot 0 identifies the
        // texture.
        return Draw{setup.color[0], setup.mipLevel, setup.cubemapFace,
                    m_Watched != nullptr ? m_Watched->GetFloat(m_Names.level) : -1.0f};
    }
    // Draws record surfaces, not textures; comparing this pointer tells which cube a quad went
    // into.
    static RenderSurfaceBase* Surface(const RenderTexture* texture) { return texture->GetColorSurface().object; }

    struct Names
    {
        FastPropertyName level, texel, scale, radius, mainTex, texA, texB, value;
    } m_Names;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<RenderTexture*> m_Textures;
    // Set by a test that draws with its own material; left null where the filter's kept material
    // is used.
    Material* m_Watched = nullptr;
};

TEST_F(CubemapFiltersTest, RenderCubemapFacesDrawsTheMaskedFacesOfEveryMip)
{
    Shader* shader = AddFilterShader("Test/Faces", {"_Level"}, {});
    Material* material = MakeMaterial(shader);
    m_Watched = material;
    RenderTexture* cube = MakeCube(64, true);
    Matrix4x4f projection;
    // A perspective matrix is easy to tell from whatever the filter loads for its quads, so
    // element 0 shows whether it was restored.
    projection.SetPerspective(50.0f, 1.0f, 1.0f, 10.0f);
    m_Device->SetProjectionMatrix(projection);

    // An empty mask draws nothing, yet the matrices are still loaded and put back, which the count
    // of three calls below confirms.
    RenderCubemapFaces(*material, 0, *cube);
    EXPECT_TRUE(m_Device->draws.empty());
    EXPECT_EQ(m_Device->GetProjectionMatrix()[0], projection[0]) << "the matrices come back";
    EXPECT_EQ(m_Device->CountOf("SetProjectionMatrix"), 3u) << "set here, loaded, restored";

    RenderCubemapFaces(*material, 0x3F, *cube);
    ASSERT_EQ(m_Device->draws.size(), 7u * 6u) << "64 down to 1: seven mips";
    for (size_t i = 0; i < m_Device->draws.size(); ++i)
    {
        const Draw& draw = m_Device->draws[i];
        EXPECT_EQ(draw.target, Surface(cube)) << i;
        // The mip is the outer loop and the face the inner one: draw 13 is mip 13 / 6 = 2, face 13
        // % 6 = 1.
        EXPECT_EQ(draw.mip, static_cast<int>(i / 6)) << i;
        EXPECT_EQ(draw.face, static_cast<int>(i % 6)) << i;
        EXPECT_EQ(draw.level, static_cast<float>(i / 6)) << i;
    }
    EXPECT_EQ(m_Device->GetProjectionMatrix()[0], projection[0]);
    EXPECT_EQ(m_Device->GetActiveCubemapFace(), -1) << "the back buffer is the target again";

    m_Device->draws.clear();
    // 0x21 has bits 0 and 5 set, so the first and the last face are drawn and the four between are
    // skipped.
    RenderCubemapFaces(*material, 0x21, *MakeCube(16, false));
    ASSERT_EQ(m_Device->draws.size(), 2u) << "one mip without mips";
    EXPECT_EQ(m_Device->draws[0].face, 0);
    EXPECT_EQ(m_Device->draws[1].face, 5);
}

TEST_F(CubemapFiltersTest, BlendCubemapSetsItsInputsAndClampsTheBlend)
{
    RenderTexture* a = MakeCube(16, false);
    RenderTexture* b = MakeCube(16, false);
    RenderTexture* target = MakeCube(16, false);
    // The shader is added only after this failed call, so the loop below also shows that a failed
    // lookup is not remembered.
    EXPECT_FALSE(BlendCubemap(a, b, 0.5f, target)) << "no Hidden/CubeBlend yet";
    EXPECT_TRUE(m_Device->draws.empty());

    Shader* shader = AddFilterShader("Hidden/CubeBlend", {"_value", "_Level"}, {"_TexA", "_TexB"});
    // One value above the range, one below and one inside: 1.5 must arrive as 1, -2 as 0, and 0.25
    // unchanged.
    for (const float blend : {1.5f, -2.0f, 0.25f})
    {
        m_Device->draws.clear();
        ASSERT_TRUE(BlendCubemap(a, b, blend, target));
        Material* material = FilterMaterial(shader);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetTexture(m_Names.texA), a);
        EXPECT_EQ(material->GetTexture(m_Names.texB), b);
        EXPECT_EQ(material->GetFloat(m_Names.value), blend > 1.0f ? 1.0f : (blend < 0.0f ? 0.0f : blend));
        ASSERT_EQ(m_Device->draws.size(), 6u);
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(m_Device->draws[face].target, Surface(target));
    }
}

TEST_F(CubemapFiltersTest, ConvolveOneMipBlursOnlyThatMipOfTheSelectedFaces)
{
    RenderTexture* texture = MakeCube(64, true);
    RenderTexture* second = MakeCube(64, true);
    // The three failing calls each lack one thing more than the next: both shaders, then the copy
    // shader, then just the second cube.
    EXPECT_EQ(ConvolveCubemapMips(texture, second, false, 0x3F, 1, 1, false), -1) << "no shaders";
    Shader* blurShader = AddFilterShader("Hidden/CubeBlur", {"_Texel", "_Level", "_Scale", "_Radius"}, {"_MainTex"});
    EXPECT_EQ(ConvolveCubemapMips(texture, second, false, 0x3F, 1, 1, false), -1) << "no copy shader";
    AddFilterShader("Hidden/CubeCopy", {"_Level"}, {"_MainTex"});
    EXPECT_EQ(ConvolveCubemapMips(texture, nullptr, false, 0x3F, 1, 1, false), -1) << "no second texture";
    // Drops whatever was recorded so far, so the counts below belong to the next call alone.
    m_Device->draws.clear();

    // 0x0C selects faces 2 and 3. The answer is 0 although the mip asked for is done on both,
    // because completion is tied to face 5.
    EXPECT_EQ(ConvolveCubemapMips(texture, second, false, 0x0C, 1, 1, false), 0) << "face 5 not among the faces";
    Material* blur = FilterMaterial(blurShader);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->GetTexture(m_Names.mainTex), texture) << "mip 0 is read from the first texture";
    EXPECT_EQ(blur->GetFloat(m_Names.level), 0.0f);
    EXPECT_EQ(blur->GetFloat(m_Names.radius), 3.0f);
    EXPECT_EQ(blur->GetFloat(m_Names.scale), 1.0f);
    // The texel is that of the mip being written: mip 1 of a 64-pixel cube is 32 wide, giving
    // 1/32.
    EXPECT_FLOAT_EQ(blur->GetFloat(m_Names.texel), 1.0f / 32.0f);
    // Faces 2 and 3 blurred into mip 1 of the second texture, then copied back into the first.
    const DrawList& draws = m_Device->draws;
    // Two faces, each drawn once for the blur and once for the copy back. All blurs come before
    // the first copy.
    ASSERT_EQ(draws.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(draws[i].target, Surface(i < 2 ? second : texture)) << i;
        EXPECT_EQ(draws[i].mip, 1) << i;
        EXPECT_EQ(draws[i].face, 2 + i % 2) << i;
    }
    EXPECT_FALSE(m_Device->IsInsideFrame()) << "the frame it began is ended";

    m_Device->draws.clear();
    // 0x20 is face 5 alone, so this call finishes the slice that the previous one left open. The
    // reference draws still names the device's list, now holding one blur and one copy.
    EXPECT_EQ(ConvolveCubemapMips(texture, second, false, 0x20, 1, 1, false), 1) << "the last face is done";
    EXPECT_EQ(draws.size(), 2u);
}

TEST_F(CubemapFiltersTest, ConvolveFinalPassFillsTheWholeChain)
{
    AddFilterShader("Hidden/CubeBlur", {"_Texel", "_Level", "_Scale", "_Radius"}, {"_MainTex"});
    AddFilterShader("Hidden/CubeCopy", {"_Level"}, {"_MainTex"});
    // Size 8 gives mips of 8, 4, 2 and 1 pixels, so a last mip of -1 resolves to 3.
    RenderTexture* texture = MakeCube(8, true);
    RenderTexture* second = MakeCube(8, true);
    EXPECT_EQ(ConvolveCubemapMips(texture, second, true, 0x20, 1, -1, true), 1) << "-1: down to the 1x1 mip";
    // Blur mips 1-3 (3 draws), fill mips 0 and 2 of the second (2), resample mips 1-3 (3).
    const DrawList& draws = m_Device->draws;
    ASSERT_EQ(draws.size(), 8u);
    // The blur alternates its target: mip 1 into the second cube, mip 2 into the first, mip 3 into
    // the second. The second cube then lacks mips 0 and 2, which are filled before it can serve as
    // the source for resampling mips 1 to 3 of the first.
    const RenderSurfaceBase* expected[8] = {Surface(second),  Surface(texture), Surface(second), Surface(second),
                                            Surface(second),  Surface(texture), Surface(texture), Surface(texture)};
    const int mips[8] = {1, 2, 3, 0, 2, 1, 2, 3};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(draws[i].target, expected[i]) << i;
        EXPECT_EQ(draws[i].mip, mips[i]) << i;
        EXPECT_EQ(draws[i].face, 5) << i;
    }
}
} // namespace

// A filter's shader destroyed and another loaded under its name: the filter draws with the new
// one rather than keeping a material that falls back to the error shader.
TEST_F(CubemapFiltersTest, AFilterMaterialIsMadeAgainWhenItsShaderIsDestroyed)
{
    RenderTexture* a = MakeCube(16, false);
    RenderTexture* b = MakeCube(16, false);
    RenderTexture* target = MakeCube(16, false);
    Shader* first = AddFilterShader("Hidden/CubeBlend", {"_value", "_Level"}, {"_TexA", "_TexB"});
    ASSERT_TRUE(BlendCubemap(a, b, 0.5f, target));
    ASSERT_NE(FilterMaterial(first), nullptr);
    // Taken off the fixture's list before the deletion, so that list keeps no pointer to the dead
    // shader.
    m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), first));
    DeleteObjectImmediate(first);

    Shader* second = AddFilterShader("Hidden/CubeBlend", {"_value", "_Level"}, {"_TexA", "_TexB"});
    m_Device->draws.clear();
    ASSERT_TRUE(BlendCubemap(a, b, 0.5f, target));
    // Finding a material by the second shader is the proof that a new one was made. Its "_TexA"
    // shows that the inputs were set on that one too.
    Material* material = FilterMaterial(second);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetTexture(m_Names.texA), a);
    EXPECT_EQ(m_Device->draws.size(), 6u);
}
