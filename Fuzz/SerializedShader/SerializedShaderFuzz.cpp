// A Shader record as a serialized file stores it, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree, on a device playing the OpenGL core
// renderer, so the platform-15 slice is decompressed; then every entry the blob's table lists
// is looked up and parsed, every pass is built (programs, variants, render state) and pruned as
// a subshader is, and the parsed form is written back (rebuilding its name tables). Then the
// record is read again into a Shader asset on the null device and its runtime form is built, with
// the asset recorded in the ScriptMapper under every name its parsed form looks up, so fallbacks,
// dependencies and used passes resolve to it (and must end).
// The first input byte picks the reader: 0 native stream, 1 swapped stream, else a stored tree
// blob followed by the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/Shader.h"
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
        InitShaderGlobals();
        return true;
    }();
    (void)s_Started;
}

// Makes the device current for the scope, and the OpenGL core one again afterwards.
class ScopedDevice
{
public:
    explicit ScopedDevice(GfxDevice& device) : m_Previous(HasMainGfxDevice() ? &GetMainGfxDevice() : nullptr)
    {
        SetMainGfxDevice(&device);
    }
    ~ScopedDevice() { SetMainGfxDevice(m_Previous); }

private:
    GfxDevice* m_Previous;
};

// Every name the parsed form resolves: its fallback, its dependencies' targets and the shaders
// of its used passes ("shader/pass").
std::vector<core::string> NamesLookedUp(const SerializedShader& parsedForm)
{
    std::vector<core::string> names{parsedForm.m_Name, parsedForm.m_FallbackName};
    for (const auto& dependency : parsedForm.m_Dependencies)
        names.push_back(dependency.to);
    for (const SerializedSubShader& subShader : parsedForm.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
        {
            const char* slash = std::strrchr(pass.m_UseName.c_str(), '/');
            if (slash != nullptr)
                names.emplace_back(pass.m_UseName.c_str(), slash - pass.m_UseName.c_str());
        }
    return names;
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

// Each asset is read from the same record; the first is recorded under its own name, one more
// under each further name it looks up (at most kMaxAssets in all), so lookups reach shaders that
// still await their build and name one another.
constexpr size_t kMaxAssets = 4;

template <typename ReadInto>
void BuildAssets(ReadInto read)
{
    static RecordingGfxDevice s_NullDevice(kGfxRendererNull);
    ScopedDevice current(s_NullDevice);
    auto* mapper = static_cast<ScriptMapper*>(
        Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    std::vector<Shader*> assets;
    auto make = [&]
    {
        auto* shader = static_cast<Shader*>(
            Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        read(*shader);
        assets.push_back(shader);
        return shader;
    };
    Shader* first = make();
    const std::vector<core::string> names = NamesLookedUp(*first->GetParsedForm());
    mapper->AddShader(first, names[0].c_str());
    for (size_t i = 1; i < names.size() && assets.size() < kMaxAssets; ++i)
        if (!names[i].empty())
            mapper->AddShader(make(), names[i].c_str());
    GetManagerContext().SetManager(kManagerScriptMapper, mapper);
    for (Shader* shader : assets)
        shader->PostLoadThreaded();
    for (Shader* shader : assets)
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    first->GetDependency("BaseMapShader");
    GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
    DeleteObjectImmediate(mapper);
    for (Shader* shader : assets)
        DeleteObjectImmediate(shader);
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
        UseBlob(shader);
        BuildAssets([&](Shader& asset)
                   {
                       if (mode == 0)
                           ReadRecord<StreamReadTransfer>(bytes, asset);
                       else
                           ReadRecord<SwappedStreamReadTransfer>(bytes, asset);
                   });
    }
    else
    {
        const uint8_t* cursor = data + 1;
        const uint8_t* end = data + size;
        TypeTree tree;
        if (!tree.ReadBlob(cursor, end, false) || tree.GetNodeCount() == 0)
            return 0;
        const std::vector<uint8_t> bytes(cursor, end);
        SafeReadRecord(tree, bytes, shader);
        UseBlob(shader);
        BuildAssets([&](Shader& asset) { SafeReadRecord(tree, bytes, asset); });
    }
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

    // The deferred shading shader: keyword variants, several passes and state read from properties.
    const BuiltShader deferred = BuildDeferredShadingShader();
    const std::vector<uint8_t> deferredBytes =
        WriteShaderRecordBytes(kDeferredShadingShaderName, deferred.parsedForm, deferred.container);
    std::vector<uint8_t> deferredStream{0};
    deferredStream.insert(deferredStream.end(), deferredBytes.begin(), deferredBytes.end());
    WriteSeedFile(folder, "deferred-shader-stream", deferredStream);
    ByteBuilder deferredSafe;
    deferredSafe.U8(2);
    WriteTypeTreeBlob(deferredSafe, tree);
    deferredSafe.Raw(deferredBytes.data(), deferredBytes.size());
    WriteSeedFile(folder, "deferred-shader-tree", deferredSafe.bytes);
}
