// What the deferred path draws with, as the player meets it in a folder the builder writes: the
// light-volume meshes found by class and name through the built-in resource manager in the
// built-in resource file, with the shapes they were made from; the deferred shading and
// depth-normals shaders found by name there and the deferred one in the graphics settings' kind 0;
// and every pass and keyword variant of those, of the stencil-write shader and of the diffuse test
// shader compiled and linked by the OpenGL core device (llvmpipe through EGL).
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/LightVolumeMeshes.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class DeferredResourcesRoadTest : public ShaderGLESFixture, protected LocalDiskFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ShaderGLESFixture::SetUp();
        // Deferred passes are kept only on a device that can draw the G-buffer, which the
        // player's device start finds from the caps the OpenGL device filled (4 targets or more).
        m_SavedDeferredShading = GetGraphicsCaps().supportsDeferredShading;
        GetGraphicsCaps().supportsDeferredShading = m_Device != nullptr && GetGraphicsCaps().maxMRTs > 3;
        SetUpLocalDisk("/tmp/nimbo-deferredroad-XXXXXX");
        // The files name one another relative to the data folder, the player's working folder.
        m_PreviousDirectory = GetCurrentDirectoryPath();
        SetCurrentDirectoryPath(m_Folder);
        DataFolderDescription description;
        description.shaders.push_back(ShaderBuilder::BuildDiffuseTestShader());
        core::string error;
        ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error;
        m_Table.RegisterBuiltinResources();
    }
    void TearDown() override
    {
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        m_Table.UnloadAll();
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        TearDownLocalDisk();
        GetGraphicsCaps().supportsDeferredShading = m_SavedDeferredShading;
        ShaderGLESFixture::TearDown();
    }
    Object* LoadFromFolder(const char* file, int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        return manager.LoadObject(
            manager.GetInstanceIDFromPathAndFileID((m_Folder + "/" + file).c_str(), localIdentifier));
    }
    // The mapped shaders by name, as the player's graphics start installs them.
    void InstallScriptMapper()
    {
        auto* mapper = dynamic_cast<ScriptMapper*>(LoadFromFolder("globalgamemanagers", kScriptMapperLocalIdentifier));
        ASSERT_NE(mapper, nullptr);
        GetManagerContext().SetManager(kManagerScriptMapper, mapper);
    }
    InstanceID BuiltinFileID(int64_t localIdentifier) const
    {
        return GetPersistentManager()->SerializedObjectKeyToInstanceID("Library/nimbo default resources",
                                                                       localIdentifier);
    }

    BuiltinResourceManager m_Table;
    core::string m_PreviousDirectory;
    bool m_SavedDeferredShading = false;
};

std::vector<Vector3f> MeshPositions(const Mesh& mesh)
{
    std::vector<Vector3f> positions;
    const Mesh::Cursor cursor = mesh.GetPositionStream();
    for (uint32_t i = 0; cursor.pointer != nullptr && i < mesh.GetVertexCount(); ++i)
    {
        Vector3f p;
        std::memcpy(&p, cursor.pointer + size_t(cursor.stride) * i, sizeof(p));
        positions.push_back(p);
    }
    return positions;
}

// Every variant a pass holds, by the keywords it is chosen for.
struct DeferredPassVariants
{
    int pass;
    std::vector<const char*> keywords;
};
} // namespace

TEST_F(DeferredResourcesRoadTest, TheLightVolumeMeshesAreFoundByNameWithTheShapesTheyWereMadeFrom)
{
    LogCapture log;
    for (LightVolumeMeshKind kind :
         {LightVolumeMeshKind::kIcosahedron, LightVolumeMeshKind::kIcosphere, LightVolumeMeshKind::kPyramid})
    {
        const char* name = GetLightVolumeMeshResourceName(kind);
        SCOPED_TRACE(name);
        auto* mesh = dynamic_cast<Mesh*>(m_Table.GetResource(*TypeOf<Mesh>(), name));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetInstanceID(), m_Table.FindInstanceID(*TypeOf<Mesh>(), name));
        const LightVolumeShape shape = BuildLightVolumeShape(kind);
        EXPECT_EQ(MeshPositions(*mesh), shape.positions);
        ASSERT_EQ(mesh->GetSubMeshCount(), 1);
        std::vector<uint32_t> indices;
        mesh->GetIndices(indices, 0);
        EXPECT_EQ(indices, shape.indices);
        EXPECT_EQ(mesh->GetSubMesh(0).topology, kPrimitiveTriangles);
    }
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(DeferredResourcesRoadTest, TheDeferredShadersAreInTheBuiltinFileAndKindZeroIsTheDeferredShadingShader)
{
    ASSERT_NO_FATAL_FAILURE(InstallScriptMapper());
    Shader* deferred = FindShaderByName(ShaderBuilder::kDeferredShadingShaderName);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->GetInstanceID(), BuiltinFileID(kDeferredShadingShaderLocalIdentifier));
    Shader* combine = FindShaderByName(ShaderBuilder::kCombineDepthNormalsShaderName);
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(combine->GetInstanceID(), BuiltinFileID(kCombineDepthNormalsShaderLocalIdentifier));

    auto* settings =
        dynamic_cast<GraphicsSettings*>(LoadFromFolder("globalgamemanagers", kGraphicsSettingsLocalIdentifier));
    ASSERT_NE(settings, nullptr);
    const BuiltinShaderSettings& slot = settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading);
    EXPECT_EQ(slot.m_Shader.GetInstanceID(), deferred->GetInstanceID());
    EXPECT_EQ(slot.m_Mode, 1);
    // Enough passes for the loop: its material is made.
    Material* material = nullptr;
    EXPECT_TRUE(settings->PrepareBuiltinFeature(kBuiltinShaderDeferredShading, &material));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), deferred);
    DestroyObjectChecked(material, true);
}

TEST_F(DeferredResourcesRoadTest, WithoutTheBuiltinFileOrWithKindZeroLeftEmptyNoDeferredShaderIsNamed)
{
    const struct
    {
        const char* folder;
        bool builtinFile;
        int32_t slot;
    } cases[] = {{"/Bare_Data", false, -1}, {"/Empty_Data", true, DataFolderDescription::kNoBuiltinShader}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        DataFolderDescription description;
        description.builtinShaders = c.builtinFile;
        description.builtinShaderSlots[kBuiltinShaderDeferredShading].shader = c.slot;
        const core::string folder = m_Folder + c.folder;
        ASSERT_TRUE(WriteDataFolder(folder, description));
        PathTablePersistentManager& manager = *GetPersistentManager();
        auto* settings = dynamic_cast<GraphicsSettings*>(manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(
            (folder + "/globalgamemanagers").c_str(), kGraphicsSettingsLocalIdentifier)));
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader.GetInstanceID(), 0);
    }
}

TEST_F(DeferredResourcesRoadTest, EveryPassAndVariantCompilesAndLinksOnTheOpenGLDevice)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ASSERT_NO_FATAL_FAILURE(InstallScriptMapper());
    const struct
    {
        const char* shader;
        std::vector<DeferredPassVariants> variants;
    } shaders[] = {
        {ShaderBuilder::kDeferredShadingShaderName,
         {{0, {}}, {0, {"POINT"}}, {0, {"POINT_COOKIE"}}, {0, {"SPOT"}}, {0, {"DIRECTIONAL"}},
          {0, {"DIRECTIONAL_COOKIE"}}, {1, {}}}},
        {ShaderBuilder::kCombineDepthNormalsShaderName, {{0, {}}}},
        {ShaderBuilder::kStencilWriteShaderName, {{0, {}}}},
        {ShaderBuilder::kDiffuseTestShaderName, {{0, {}}, {1, {}}, {2, {}}, {2, {"NIMBO_HDR_ON"}}}},
    };
    LogCapture log;
    for (const auto& described : shaders)
    {
        SCOPED_TRACE(described.shader);
        Shader* shader = FindShaderByName(described.shader);
        ASSERT_NE(shader, nullptr);
        ASSERT_TRUE(shader->IsSupported());
        const SubShader& sub = shader->GetRuntimeShader()->GetSubShader(shader->GetActiveSubShaderIndex());
        for (const DeferredPassVariants& variant : described.variants)
        {
            SCOPED_TRACE(testing::Message() << "pass " << variant.pass << ", "
                                            << (variant.keywords.empty() ? "no keyword" : variant.keywords[0]));
            ASSERT_LT(variant.pass, sub.GetPassCount());
            ShaderStateContext context = *GetGlobalShaderState();
            context.keywords.Reset();
            ShaderKeywordSet wanted;
            for (const char* keyword : variant.keywords)
            {
                context.keywords.Enable(GetShaderKeywordMap()->Create(keyword));
                wanted.Enable(GetShaderKeywordMap()->Create(keyword));
            }
            SubProgram* chosen[6] = {};
            ASSERT_NE(sub.GetPass(variant.pass)->ApplyPass(0, nullptr, context, nullptr, nullptr, chosen), nullptr);
            ASSERT_NE(chosen[kShaderVertex], nullptr);
            EXPECT_TRUE(chosen[kShaderVertex]->GetKeywords() == wanted) << "the variant of its own keywords";
            auto* program = dynamic_cast<GlslGpuProgram*>(chosen[kShaderVertex]->GetGpuProgram());
            ASSERT_NE(program, nullptr);
            EXPECT_TRUE(program->IsSupported());
            EXPECT_NE(program->GetGLProgram(), 0u);
        }
    }
    for (const LogCapture::Entry& entry : log.Entries())
        ADD_FAILURE() << "logged: " << entry.text;
}

// The states the loop relies on: the light pass blends by the material's "_SrcBlend" and
// "_DstBlend" without writing depth, the final pass draws where the stencil holds
// "_StencilNonBackground", the stencil-write pass writes no colour, and the diffuse shader's third
// pass is its deferred one.
TEST_F(DeferredResourcesRoadTest, ThePassStatesReadTheValuesTheDeferredLoopSets)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ASSERT_NO_FATAL_FAILURE(InstallScriptMapper());
    Shader* deferred = FindShaderByName(ShaderBuilder::kDeferredShadingShaderName);
    ASSERT_NE(deferred, nullptr);
    const SubShader& lighting = deferred->GetRuntimeShader()->GetSubShader(deferred->GetActiveSubShaderIndex());
    ASSERT_EQ(lighting.GetPassCount(), 2);
    ShaderPropertySheet values(kMemShader);
    FastPropertyName srcBlend, dstBlend, nonBackground;
    srcBlend.Init("_SrcBlend");
    dstBlend.Init("_DstBlend");
    nonBackground.Init("_StencilNonBackground");
    values.SetFloat(srcBlend, 2.0f);
    values.SetFloat(dstBlend, 0.0f);
    values.SetFloat(nonBackground, 128.0f);
    const BlendStateDesc blend = lighting.GetPass(0)->ResolveBlendDesc(&values, nullptr);
    EXPECT_EQ(blend.renderTargets[0].srcBlend, 2);
    EXPECT_EQ(blend.renderTargets[0].dstBlend, 0);
    EXPECT_EQ(lighting.GetPass(0)->ResolveDepthDesc(&values, nullptr).depthWrite, 0);
    const StencilStateDesc finalStencil = lighting.GetPass(1)->ResolveStencilDesc(nullptr, &values);
    EXPECT_EQ(finalStencil.readMask, 128);
    EXPECT_EQ(finalStencil.stencilFuncFront, 3); // equal
    EXPECT_EQ(finalStencil.writeMask, 0);

    Shader* stencil = FindShaderByName(ShaderBuilder::kStencilWriteShaderName);
    ASSERT_NE(stencil, nullptr);
    const SubShader& marking = stencil->GetRuntimeShader()->GetSubShader(stencil->GetActiveSubShaderIndex());
    EXPECT_EQ(marking.GetPass(0)->ResolveBlendDesc(nullptr, nullptr).renderTargets[0].colorWriteMask, 0);

    Shader* diffuse = FindShaderByName(ShaderBuilder::kDiffuseTestShaderName);
    ASSERT_NE(diffuse, nullptr);
    const SubShader& lit = diffuse->GetRuntimeShader()->GetSubShader(diffuse->GetActiveSubShaderIndex());
    ASSERT_EQ(lit.GetPassCount(), 3);
    EXPECT_EQ(lit.GetPass(0)->GetLightMode(), 4);  // FORWARDBASE
    EXPECT_EQ(lit.GetPass(1)->GetLightMode(), 5);  // FORWARDADD
    EXPECT_EQ(lit.GetPass(2)->GetLightMode(), 10); // DEFERRED
    EXPECT_EQ(lit.GetPass(2)->ResolveDepthDesc(nullptr, nullptr).depthWrite, 1);
}
