// A command buffer replayed on the real OpenGL device (llvmpipe through EGL), as
// Graphics.ExecuteCommandBuffer runs it: a temporary target cleared red, a triangle over its centre
// in the colour a global vector of the same buffer gives, then the material-less copy into a
// render texture with the built-in copy shader, found by name as the data folder records it.
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Adds to the base fixture a script mapper that knows the copy shader, and a slot for the buffer a
// test records. Both pointers stay null without a device, and TearDown relies on that.
class CommandBufferGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        // Has to be registered before a buffer with a material-less Blit is executed, since that
        // copy looks its shader up by name.
        m_Mapper->AddShader(Load(ShaderBuilder::BuildBlitCopyShader(), ShaderBuilder::kBlitCopyShaderName),
                            ShaderBuilder::kBlitCopyShaderName);
    }
    void TearDown() override
    {
        // Released here and not in the test body, because a failed ASSERT returns from the body
        // early.
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        if (m_Mapper != nullptr)
        {
            // The context must let go of the mapper before it is deleted, or it would keep a
            // dangling pointer.
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_Mapper);
        }
        // The objects are collected first and deleted afterwards, so the search is not disturbed
        // by the deletions.
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* material : materials)
            DeleteObjectImmediate(material);
        ShaderGLESFixture::TearDown();
    }
    static int32_t Id(const char* text)
    {
        FastPropertyName name;
        name.Init(text);
        return name.index;
    }

    ScriptMapper* m_Mapper = nullptr;
    RenderingCommandBuffer* m_Buffer = nullptr;
};
} // namespace

TEST_F(CommandBufferGLESTest, ABufferDrawsIntoATemporaryAndCopiesItOut)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    // One triangle around the centre, away from the corners, in the global "_TestColor".
    Shader* centre = Load(ShaderBuilder::BuildGLShader(
                              "Custom/Centre",
                              "#version 330\n#ifdef VERTEX\nvoid main(){vec2 p[3]=vec2[3](vec2(-0.5,-0.5),vec2(0.5,-0.5),"
                              "vec2(0.0,0.5));gl_Position=vec4(p[gl_VertexID],0.0,1.0);}\n#endif\n"
                              "#ifdef FRAGMENT\nuniform vec4 _TestColor;\nout vec4 o;\nvoid main(){o=_TestColor;}\n"
                              "#endif\n"),
                          "Custom/Centre");
    Material* material = Material::CreateMaterial(centre, 0);
    RenderTexture* result = MakeRenderTexture(32, 32);
    // Made active before the run so that the test can tell whether execution puts the caller's
    // target back.
    RenderTexture* before = MakeRenderTexture(8, 8);
    ASSERT_TRUE(result->Create());
    ASSERT_TRUE(RenderTexture::SetActive(before));

    // Names the target by property index, so it must use the same name as GetTemporaryRT and
    // ReleaseTemporaryRT.
    const RenderTargetIdentifier temporary{0, Id("_Tmp"), 0};
    m_Buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    m_Buffer->GetTemporaryRT(Id("_Tmp"), 32, 32, 0, 1, 0, 0, 1);
    m_Buffer->SetRenderTarget(temporary, 0, -1, 0);
    m_Buffer->ClearRenderTarget(false, true, ColorRGBAf(1, 0, 0, 1), 1.0f);
    m_Buffer->SetGlobalVector(Id("_TestColor"), Vector4f(0, 1, 0, 1));
    Matrix4x4f identity;
    identity.SetIdentity();
    // No mesh is needed: the vertex shader picks its three positions by gl_VertexID.
    m_Buffer->DrawProcedural(identity, material->GetInstanceID(), -1, kPrimitiveTriangles, 3, 1, nullptr);
    // The copy must come before the release below, while the temporary still exists.
    m_Buffer->Blit(temporary, RenderTargetIdentifier::FromTexture(result->GetInstanceID()), 0, -1);
    m_Buffer->ReleaseTemporaryRT(Id("_Tmp"));

    RenderNodeQueue queue;
    ShaderStateContext& global = *GetGlobalShaderState();
    m_Buffer->Prepare(global, queue);
    m_Buffer->Execute(global, queue);
    m_Buffer->ReleaseExecutionResources();

    EXPECT_EQ(RenderTexture::GetActive(), before);
    FastPropertyName testColor;
    testColor.Init("_TestColor");
    // A global set by the buffer stays in the global state after execution; -1 would mean it was
    // not found.
    EXPECT_NE(global.properties.FindVector(testColor), -1);
    ASSERT_TRUE(RenderTexture::SetActive(result));
    const std::vector<uint8_t> pixels = ReadCurrent(32, 32);
    // Four bytes per pixel, row by row: at(31, 31) starts at (31 * 32 + 31) * 4 = 4092, the last
    // pixel of 4096 bytes.
    auto at = [&](int x, int y) { return std::vector<uint8_t>(pixels.begin() + (y * 32 + x) * 4, pixels.begin() + (y * 32 + x) * 4 + 4); };
    const std::vector<uint8_t> green = {0, 255, 0, 255};
    const std::vector<uint8_t> red = {255, 0, 0, 255};
    // Positions of -0.5 and 0.5 map to pixels 8 and 24 of 32, so the triangle covers the centre
    // while the corners keep the clear colour.
    EXPECT_EQ(at(16, 16), green);
    EXPECT_EQ(at(0, 0), red);
    EXPECT_EQ(at(31, 0), red);
    EXPECT_EQ(at(0, 31), red);
    EXPECT_EQ(at(31, 31), red);
    EXPECT_TRUE(CheckGLError("command buffer frame", "", 0));
}
