// A Shader record as a serialized file stores it, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree, on a device playing the OpenGL core
// renderer, so the platform-15 slice is decompressed; then every entry the blob's table lists
// is looked up and parsed, every pass is built (programs, variants, render state) and pruned as
// a subshader is, and the parsed form is written back (rebuilding its name tables).
// The first input byte picks the reader: 0 native stream, 1 swapped stream, else a stored tree
// blob followed by the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
void StartUp()
{
    static const bool s_Started = []
    {
        InitializeObjectModelForFuzzing();
        ExecutePendingRuntimeStaticInitializers();
        static RecordingGfxDevice s_Device(kGfxRendererOpenGLCore);
        SetMainGfxDevice(&s_Device);
        SetCurrentGfxDeviceForThread(&s_Device);
        CreateGlobalShaderState();
        return true;
    }();
    (void)s_Started;
}

void UseBlob(ShaderRecordHost& shader)
{
    uint32_t count = 0;
    if (shader.programBlob.size() >= 4)
        std::memcpy(&count, shader.programBlob.data(), 4);
    for (uint32_t i = 0; i < count && i < 64; ++i)
    {
        const uint8_t* data;
        uint32_t length;
        if (GetProgramBlobEntry(shader.programBlob, i, data, length))
            std::unique_ptr<SerializedSubProgram>(ParseSubProgramBlob(data, data + length));
    }
    const ShaderBuildSource source{shader.name, &shader.programBlob};
    for (const SerializedSubShader& serialized : shader.parsedForm.m_SubShaders)
    {
        SubShader subShader;
        for (const SerializedPass& pass : serialized.m_Passes)
        {
            ShaderPass* built = pass.m_Type == kSerializedPassGrab ? ShaderPass::CreateGrabPass(pass)
                                : pass.m_Type == kSerializedPassNormal ? ShaderPass::CreateFromSerialized(pass, source)
                                                                       : nullptr;
            subShader.AddPass(built);
        }
        subShader.RemoveUnsupportedPasses(shader.name.c_str());
    }
    WriteRecord(shader.parsedForm, "SerializedShader");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartUp();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ShaderRecordHost shader;
    if (mode == 0 || mode == 1)
    {
        const std::vector<uint8_t> bytes(data + 1, data + size);
        if (mode == 0)
            ReadRecord<StreamReadTransfer>(bytes, shader);
        else
            ReadRecord<SwappedStreamReadTransfer>(bytes, shader);
    }
    else
    {
        const uint8_t* cursor = data + 1;
        const uint8_t* end = data + size;
        TypeTree tree;
        if (!tree.ReadBlob(cursor, end, false) || tree.GetNodeCount() == 0)
            return 0;
        SafeReadRecord(tree, std::vector<uint8_t>(cursor, end), shader);
    }
    UseBlob(shader);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    StartUp();
    using namespace ShaderBuilder;
    const core::string glsl = MakeGLSLProgram("void main() { gl_Position = vec4(0.0); }", "out vec4 c;\nvoid main() { c = vec4(1.0); }");
    BuiltShader built = BuildGLShader("Fuzz/Seed", glsl, {4, kOpenGLCorePlatform});
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    SerializedSubProgram& vertex = pass.m_Programs[kShaderProgramSlotVertex].m_SubPrograms[0];
    vertex.AddVectorParam("_Color", 0, 0, 0, 4);
    vertex.AddConstantBuffer("PerDraw", 64);
    vertex.AddMatrixParam("_Matrix", 0, 0, 0, 4);
    vertex.AddTextureParam("_MainTex", 0, 0, 2);
    vertex.m_Channels.m_Channels = {{0, 0}, {3, 1}};
    vertex.m_KeywordSet.Enable(GetShaderKeywordMap()->Create("FOG_EXP"));
    AddTag(pass.m_State.m_Tags, "LightMode", "ForwardBase");
    built.parsedForm.m_PropInfo.m_Props.push_back(MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1));
    const std::vector<uint8_t> bytes = WriteShaderRecordBytes("Seed", built.parsedForm, built.container);

    std::vector<uint8_t> stream{0};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, "shader-stream", stream);

    ShaderRecordHost host;
    TypeTree tree;
    BuildRecordTypeTree(host, tree);
    ByteBuilder safe;
    safe.U8(2);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, "shader-tree", safe.bytes);
}
