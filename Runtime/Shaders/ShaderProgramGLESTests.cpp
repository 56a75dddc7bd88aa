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
#include "Runtime/Shaders/ShaderProgram.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
TEST(ShaderProgramGLES, AGlslEntryBecomesAUsableProgram)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    EnsureObjectModelInitialized();
    ExecutePendingRuntimeStaticInitializers();
    InitBuiltinShaderParamNames();
    const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ParseGfxDeviceOptions();
    ResetGfxDeviceFactories();
    InstallGfxDeviceGLES();
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    testing::internal::CaptureStdout();
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr);
    {
        ScopedCurrentGfxDevice scope(*device);
        const std::string text = "#version 330\n#ifdef VERTEX\nin vec4 _glesVertex;\nuniform vec4 _Color;\nout vec4 v;\n"
                                 "void main(){gl_Position=_glesVertex; v=_Color;}\n#endif\n"
                                 "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nin vec4 v;\nout vec4 o;\n"
                                 "void main(){o=v*texture(_MainTex,vec2(0.0));}\n#endif\n";
        ShaderBuilder::BlobEntry entry;
        entry.programType = 6;
        entry.code.assign(text.begin(), text.end());
        const std::vector<uint8_t> built = ShaderBuilder::BuildProgramBlob({ShaderBuilder::WriteBlobEntry(entry)});
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.assign(built.data(), built.data() + built.size());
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
    NIMBO_DELETE(device, kMemGfxDevice);
    ResetGfxDeviceFactories();
    GetGraphicsCaps() = savedCaps;
}
} // namespace
