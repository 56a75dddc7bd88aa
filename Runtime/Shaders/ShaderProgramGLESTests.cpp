// A GLSL entry written by the shader builder becoming a usable program on the OpenGL device on
// Mesa's llvmpipe, the way a loaded shader makes its variants.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kColorShaderText = "#version 330\n#ifdef VERTEX\nin vec4 _glesVertex;\nuniform vec4 _Color;\nout vec4 v;\n"
                                     "void main(){gl_Position=_glesVertex; v=_Color;}\n#endif\n"
                                     "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nin vec4 v;\nout vec4 o;\n"
                                     "void main(){o=v*texture(_MainTex,vec2(0.0));}\n#endif\n";

// The OpenGL core device on llvmpipe, current while the test lives.
class ShaderProgramGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
        InitBuiltinShaderParamNames();
        static const char* const arguments[] = {"player"}; // the command line keeps the pointers
        SetupCommandLine(1, arguments);
        ParseGfxDeviceOptions();
        ResetGfxDeviceFactories();
        InstallGfxDeviceGLES();
        m_SavedCaps = GetGraphicsCaps();
        testing::internal::CaptureStdout();
        m_Device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Device, nullptr);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
    }
    void TearDown() override
    {
        m_Scope.reset();
        if (m_Device != nullptr)
            NIMBO_DELETE(m_Device, kMemGfxDevice);
        ResetGfxDeviceFactories();
        GetGraphicsCaps() = m_SavedCaps;
    }
    // The program blob of the given entries, as the shader builder writes it.
    static dynamic_array<uint8_t> Blob(const std::vector<std::string>& codes)
    {
        std::vector<std::vector<uint8_t>> entries;
        for (const std::string& code : codes)
        {
            ShaderBuilder::BlobEntry entry;
            entry.programType = 6;
            entry.code.assign(code.begin(), code.end());
            entries.push_back(ShaderBuilder::WriteBlobEntry(entry));
        }
        const std::vector<uint8_t> built = ShaderBuilder::BuildProgramBlob(entries);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.assign(built.data(), built.data() + built.size());
        return blob;
    }

    GfxDevice* m_Device = nullptr;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    GraphicsCaps m_SavedCaps;
};

TEST_F(ShaderProgramGLES, AGlslEntryBecomesAUsableProgram)
{
    {
        const dynamic_array<uint8_t> blob = Blob({kColorShaderText});
        ShaderBuildSource shader{"Custom/Glsl", &blob};
        SerializedSubProgram record;
        record.m_GpuProgramType = 6;
        record.m_BlobIndex = 0;
        ShaderPassPropertyIds passIds;
        SubProgram* sub = CreateSubProgramFromSerialized(record, &passIds, shader);
        ASSERT_NE(sub, nullptr);
        sub->EnsureGpuProgram();
        auto* program = dynamic_cast<GlslGpuProgram*>(sub->GetGpuProgram());
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_NE(program->GetGLProgram(), 0u);
        // The device's reflection is the variant's parameter description.
        EXPECT_EQ(sub->GetParams().GetValueParams().params.size(), 1u);
        EXPECT_EQ(sub->GetParams().GetTextureParams().size(), 1u);
        delete sub;
    }
}

// The real device is threadable: the pass writes the values on the calling thread and hands
// them over with the programs; SetShadersMainThread, which the device refuses, is never called.
TEST_F(ShaderProgramGLES, ApplyPassHandsTheMaterialsValuesToTheLinkedProgram)
{
    ASSERT_TRUE(m_Device->IsThreadable());
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    if (GetShaderKeywordMap() == nullptr)
        RegisterBuiltinKeywords();
    CreateGlobalShaderState();
    // The vertex entry carries the whole text; the fragment entry is empty (the device uses the
    // vertex entry only).
    const dynamic_array<uint8_t> blob = Blob({kColorShaderText, ""});
    ShaderBuildSource shader{"Custom/Glsl", &blob};
    SerializedPass serialized;
    serialized.m_State.m_Name = "Color";
    for (SerializedStencilOp* op :
         {&serialized.m_State.stencilOp, &serialized.m_State.stencilOpFront, &serialized.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    for (int stage = 0; stage < 2; ++stage)
    {
        SerializedSubProgram record;
        record.m_GpuProgramType = 6;
        record.m_BlobIndex = stage;
        ShaderBuilder::AddSubProgram(serialized, stage == 0 ? kShaderProgramSlotVertex : kShaderProgramSlotFragment,
                                     record);
    }
    ShaderPass* pass = ShaderPass::CreateFromSerialized(serialized, shader);
    ASSERT_NE(pass, nullptr);
    ShaderPropertySheet material(kMemShader);
    FastPropertyName color;
    color.Init("_Color");
    material.SetVector(color, Vector4f(1, 0, 0, 1));

    LogCapture log;
    SubProgram* chosen[6];
    EXPECT_NE(pass->ApplyPass(0, &material, *GetGlobalShaderState(), nullptr, nullptr, chosen), nullptr);
    EXPECT_EQ(log.Count(), 0u);
    auto* program = dynamic_cast<GlslGpuProgram*>(chosen[kShaderVertex]->GetGpuProgram());
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    // The program's value cache holds what was sent: the material's colour.
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    EXPECT_FALSE(program->UpdateCachedValues(0, red, 4));
    EXPECT_TRUE(program->UpdateCachedValues(0, green, 4));
    pass->Release();
    DestroyGlobalShaderState();
}
} // namespace
