// Shaders as the player meets them: a data folder written by the builder, holding a shader made
// by the shader writer in "globalgamemanagers.assets", the ScriptMapper in "globalgamemanagers"
// and the built-in error and clear shaders in the built-in resource file, all loaded through the
// persistent manager on the null device and on a device playing the OpenGL core renderer.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Mono/CGProgram.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/SplashLogoBuilder.h"

#include <gtest/gtest.h>

#include <string>

using namespace ShaderBuilder;

namespace
{
const char* const kRoadShaderName = "Test/Road";

// A GL shader whose two slices differ: platform 4's text first, then the OpenGL core text, so
// the code a pass holds tells which slice was read.
BuiltShader BuildRoadShader(const core::string& otherText, const core::string& glText)
{
    BuiltShader shader = BuildGLShader(kRoadShaderName, glText);
    shader.container = CompressProgramBlobs({{4, BuildProgramBlob(MakeGLPassEntries(otherText))},
                                             {kOpenGLCorePlatform, BuildProgramBlob(MakeGLPassEntries(glText))}});
    return shader;
}

// Keeps the size of every program text it is given, which the programs drop once made.
class ProgramSizeDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    GpuProgram* CreateGpuProgram(int programType, const GpuProgramSource& source,
                                 CreateGpuProgramOutput& output) override
    {
        sizes.push_back(source.size);
        return RecordingGfxDevice::CreateGpuProgram(programType, source, output);
    }
    std::vector<size_t> sizes;
};

class ShaderRoadTest : public LocalDiskTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SetUpLocalDisk(TemporaryPath("nimbo-shaderroad-XXXXXX"));
        // The files name one another relative to the data folder, the player's working folder.
        m_PreviousDirectory = GetCurrentDirectoryPath();
        SetCurrentDirectoryPath(m_Folder);
        // The OpenGL core device lists GLSL among its program kinds.
        GraphicsCaps caps;
        caps.gpuProgramKinds[0] = kGLSLProgramType;
        caps.gpuProgramKindCount = 1;
        m_Device = std::make_unique<ProgramSizeDevice>(static_cast<GfxDeviceRenderer>(GetParam()), caps);
        // The player's main device, whose renderer picks the slice a shader reads.
        SetMainGfxDevice(m_Device.get());
        CreateGlobalShaderState();
        m_PreviousBuiltins = SetBuiltinResourceManager(&m_Builtins);
    }
    void TearDown() override
    {
        // As the engine's clean-up: shaders holding the error form go before that form does.
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        m_Builtins.UnloadAll();
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_PreviousBuiltins);
        DestroyGlobalShaderState();
        SetMainGfxDevice(nullptr);
        m_Device.reset();
        SetCurrentDirectoryPath(m_PreviousDirectory);
        TearDownLocalDisk();
    }

    Object* Load(const char* file, int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id =
            manager.GetInstanceIDFromPathAndFileID((m_Folder + "/" + file).c_str(), localIdentifier);
        m_Loaded.push_back(id);
        return manager.LoadObject(id);
    }
    Shader* FindAndKeep(const char* name)
    {
        Shader* shader = FindShaderByName(name);
        if (shader != nullptr)
            m_Loaded.push_back(shader->GetInstanceID());
        return shader;
    }
    // What the player's graphics start does, then the managers it loads.
    void StartGraphics()
    {
        m_Builtins.RegisterBuiltinResources();
        InitShaderGlobals();
        Shader::GetErrorShader();
        auto* mapper = dynamic_cast<ScriptMapper*>(Load("globalgamemanagers", kScriptMapperLocalIdentifier));
        ASSERT_NE(mapper, nullptr);
        GetManagerContext().SetManager(kManagerScriptMapper, mapper);
    }

    core::string m_PreviousDirectory;
    std::unique_ptr<ProgramSizeDevice> m_Device;
    BuiltinResourceManager m_Builtins;
    BuiltinResourceManager* m_PreviousBuiltins = nullptr;
    std::vector<InstanceID> m_Loaded;
};

const core::string kOtherText = "// another platform's program\n";
} // namespace

TEST_P(ShaderRoadTest, BuiltinAndMappedShadersLoadAndBuildOnce)
{
    DataFolderDescription description;
    description.shaders.push_back(BuildRoadShader(kOtherText, ErrorShaderGLSL()));
    core::string error;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error;
    LogCapture log;
    StartGraphics();

    Shader* errorShader = Shader::GetErrorShader();
    ASSERT_NE(errorShader, nullptr);
    EXPECT_EQ(errorShader->GetInstanceID(), m_Builtins.FindInstanceID(*TypeOf<Shader>(), "Internal-ErrorShader.shader"));
    EXPECT_EQ(errorShader->GetShaderName(), kErrorShaderName);
    EXPECT_EQ(errorShader->GetRuntimeShader(), Shader::GetErrorRuntimeShader());
    EXPECT_FALSE(errorShader->IsSupported()) << "the error shader counts as unsupported once cached";

    Shader* clear = Shader::GetClearShader();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->GetInstanceID(), m_Builtins.FindInstanceID(*TypeOf<Shader>(), "Internal-Clear.shader"));
    ASSERT_TRUE(clear->IsSupported());
    const SubShader& active = clear->GetRuntimeShader()->GetSubShader(clear->GetActiveSubShaderIndex());
    ASSERT_EQ(active.GetPassCount(), 8);
    for (int flags = 0; flags < 8; ++flags)
    {
        SCOPED_TRACE(flags);
        const ShaderPass& pass = *active.GetPass(flags);
        EXPECT_EQ(pass.ResolveBlendDesc(nullptr, nullptr).renderTargets[0].colorWriteMask, (flags & 1) ? 15 : 0);
        EXPECT_EQ(pass.ResolveDepthDesc(nullptr, nullptr).depthWrite, (flags & 2) ? 1 : 0);
        EXPECT_EQ(pass.ResolveDepthDesc(nullptr, nullptr).depthFunc, 8);
        EXPECT_EQ(pass.ResolveStencilDesc(nullptr, nullptr).stencilPassOpFront, (flags & 4) ? 2 : 0);
    }

    m_Device->sizes.clear();
    Shader* road = FindAndKeep(kRoadShaderName);
    ASSERT_NE(road, nullptr);
    EXPECT_TRUE(road->IsSupported());
    EXPECT_EQ(road->GetShaderName(), kRoadShaderName);
    EXPECT_EQ(road->GetParsedForm(), nullptr);
    EXPECT_TRUE(road->GetProgramBlob().empty());
    // The null device takes slice 0 without a search; the OpenGL core renderer finds its own.
    const size_t glSize = TextBytes(ErrorShaderGLSL()).size();
    ASSERT_FALSE(m_Device->sizes.empty());
    EXPECT_EQ(m_Device->sizes[0], GetParam() == kGfxRendererNull ? TextBytes(kOtherText).size() : glSize);
    RuntimeShader* built = road->GetRuntimeShader();
    road->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(road->GetRuntimeShader(), built);

    // The copy shader joins the mapped shaders with the built-ins and samples "_MainTex".
    Shader* copy = FindAndKeep(kBlitCopyShaderName);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsSupported());
    EXPECT_EQ(copy->GetRuntimeShader()->GetSubShader(copy->GetActiveSubShaderIndex()).GetPassCount(), 1);
    ShaderPropertySheet* defaults = copy->CopyDefaultProperties(kMemShader);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    EXPECT_NE(defaults->FindTexture(mainTex), -1);
    defaults->Release();
    // So do the cubemap filters' shaders and the immediate-mode GUI's three, found by name.
    for (const char* name : {kCubeBlendShaderName, kCubeBlurShaderName, kCubeCopyShaderName,
                             kGUITextureBlitShaderName, kGUITextureClipShaderName, kGUITextureClipTextShaderName})
    {
        Shader* cube = FindAndKeep(name);
        ASSERT_NE(cube, nullptr) << name;
        EXPECT_TRUE(cube->IsSupported()) << name;
    }
    for (const LogCapture::Entry& entry : log.Entries())
        ADD_FAILURE() << "logged: " << entry.text;
}

// What the start-up splash looks up: the engine logo's sprite by class and name from the
// built-in resource file, its texture through the sprite's reference, and the GUI texture shader
// by name, which blends its quads over the background by their alpha.
TEST_P(ShaderRoadTest, TheSplashFindsItsEngineLogoSpriteWithItsTextureAndItsShader)
{
    core::string error;
    ASSERT_TRUE(WriteDataFolder(m_Folder, DataFolderDescription(), &error)) << error;
    LogCapture log;
    StartGraphics();

    auto* sprite = dynamic_cast<Sprite*>(m_Builtins.GetResource(*TypeOf<Sprite>(), kSplashLogoName));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetInstanceID(), m_Builtins.FindInstanceID(*TypeOf<Sprite>(), kSplashLogoName));
    EXPECT_EQ(sprite->GetRect().width, float(kSplashLogoSize));
    EXPECT_EQ(sprite->GetRect().height, float(kSplashLogoSize));
    Texture2D* texture = sprite->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetInstanceID(), m_Builtins.FindInstanceID(*TypeOf<Texture2D>(), kSplashLogoName));
    EXPECT_EQ(sprite->GetRenderData().textureRect.width, float(kSplashLogoSize));
    ASSERT_EQ(texture->GetDataWidth(), kSplashLogoSize);
    ASSERT_EQ(texture->GetDataHeight(), kSplashLogoSize);
    std::vector<ColorRGBA32> pixels(size_t(kSplashLogoSize) * kSplashLogoSize);
    ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), int(pixels.size())));
    // The cube's three faces and the clear corners.
    const int c = kSplashLogoSize / 2;
    const struct
    {
        int x, y;
        ColorRGBA32 expected;
    } probes[] = {{c, c + c / 2, ColorRGBA32(255, 255, 255, 255)},
                  {c - c / 3, c - c / 3, ColorRGBA32(200, 200, 200, 255)},
                  {c + c / 3, c - c / 3, ColorRGBA32(150, 150, 150, 255)},
                  {1, 1, ColorRGBA32(255, 255, 255, 0)},
                  {kSplashLogoSize - 2, kSplashLogoSize - 2, ColorRGBA32(255, 255, 255, 0)}};
    for (const auto& probe : probes)
    {
        const ColorRGBA32& got = pixels[size_t(probe.y) * kSplashLogoSize + probe.x];
        EXPECT_EQ(got, probe.expected) << probe.x << ", " << probe.y;
        EXPECT_EQ(got, SplashLogoPixel(probe.x, probe.y)) << probe.x << ", " << probe.y;
    }

    Shader* gui = FindAndKeep(kGUITextureShaderName);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->IsSupported());
    const SubShader& active = gui->GetRuntimeShader()->GetSubShader(gui->GetActiveSubShaderIndex());
    ASSERT_EQ(active.GetPassCount(), 1);
    const BlendStateDesc blend = active.GetPass(0)->ResolveBlendDesc(nullptr, nullptr);
    EXPECT_EQ(blend.renderTargets[0].srcBlend, 5);  // source alpha
    EXPECT_EQ(blend.renderTargets[0].dstBlend, 10); // one minus source alpha
    EXPECT_EQ(active.GetPass(0)->ResolveDepthDesc(nullptr, nullptr).depthFunc, 8);
    for (const LogCapture::Entry& entry : log.Entries())
        ADD_FAILURE() << "logged: " << entry.text;
}

TEST_P(ShaderRoadTest, AShaderHoldingTheErrorFormIsRebuiltAfterPostLoad)
{
    // A parsed form without subshaders: nothing can run.
    BuiltShader unsupported = BuildRoadShader(kOtherText, ErrorShaderGLSL());
    unsupported.parsedForm.m_SubShaders.clear();
    DataFolderDescription description;
    description.shaders.push_back(unsupported);
    core::string error;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error;
    StartGraphics();

    testing::internal::CaptureStdout();
    Shader* road = FindAndKeep(kRoadShaderName);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unsupported: 'Test/Road' - Setting to default shader."),
              std::string::npos);
    ASSERT_NE(road, nullptr);
    EXPECT_FALSE(road->IsSupported());
    EXPECT_EQ(road->GetRuntimeShader(), Shader::GetErrorRuntimeShader());
    road->PostLoadThreaded();
    EXPECT_TRUE(road->NeedsRuntimeShaderRebuild());
    EXPECT_EQ(road->GetRuntimeShader(), nullptr);
    // Its parsed form is gone: the rebuild settles on the error form again.
    road->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(road->NeedsRuntimeShaderRebuild());
    EXPECT_EQ(road->GetRuntimeShader(), Shader::GetErrorRuntimeShader());
}

INSTANTIATE_TEST_SUITE_P(Renderers, ShaderRoadTest, ::testing::Values(kGfxRendererNull, kGfxRendererOpenGLCore),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return info.param == kGfxRendererNull ? std::string("Null") : std::string("OpenGLCore"); });

namespace
{
class CGProgramRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-cgprogram-XXXXXX")); }
    void TearDown() override { TearDownLocalDisk(); }
};

template <typename T>
T* MakeText(const char* name)
{
    T* text = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    text->SetName(name);
    text->SetScript("Shader \"Old\" { }\n", true);
    text->SetPathName("Assets/Old.cginc");
    return text;
}
} // namespace

TEST_F(CGProgramRoadTest, StoresATextAssetsBytesAndLoadsWithItsNameAndText)
{
    const TypeRecord* type = FindTypeByPersistentID(109);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->className, "CGProgram");
    EXPECT_EQ(type->baseType, TypeOf<TextAsset>());

    CGProgram* program = MakeText<CGProgram>("Old");
    TextAsset* text = MakeText<TextAsset>("Old");
    dynamic_array<uint8_t> programBytes(kMemSerialization);
    dynamic_array<uint8_t> textBytes(kMemSerialization);
    WriteObjectToBuffer(programBytes, *program, kReadWriteFromSerializedFile);
    WriteObjectToBuffer(textBytes, *text, kReadWriteFromSerializedFile);
    EXPECT_EQ(std::vector<uint8_t>(programBytes.begin(), programBytes.end()),
              std::vector<uint8_t>(textBytes.begin(), textBytes.end()));

    SerializedFileBuilder file;
    file.AddObject(3, *program);
    const core::string path = m_Folder + "/programs.assets";
    ASSERT_TRUE(file.WriteToFile(path));
    DestroyObjectChecked(program, true);
    DestroyObjectChecked(text, true);

    PathTablePersistentManager& manager = *GetPersistentManager();
    auto* loaded = dynamic_cast<CGProgram*>(manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), 3)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName(), "Old");
    EXPECT_EQ(loaded->GetScript(), "Shader \"Old\" { }\n");
    EXPECT_EQ(loaded->GetPathName(), "Assets/Old.cginc");
    EXPECT_EQ(loaded->GetScriptClassName(), "");
    DestroyObjectChecked(loaded, true);
}
