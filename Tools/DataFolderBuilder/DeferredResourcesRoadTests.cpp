// What the deferred path draws with, as the player meets it in a folder the builder writes: the
// light-volume meshes found by class and name through the built-in resource manager in the
// built-in resource file, with the shapes they were made from; the deferred shading and
// depth-normals shaders found by name there and the deferred one in the graphics settings' kind 0;
// and every pass and keyword variant of those, of the stencil-write shader and of the diffuse test
// shader compiled and linked by the OpenGL core device (llvmpipe through EGL).
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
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
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Each test gets its own freshly written data folder plus the OpenGL device of ShaderGLESFixture.
// SetUp changes process-wide state (the graphics caps and the working directory), and a test may
// also change the manager context, so TearDown undoes all three. The tests that draw or compile
// skip themselves when m_Device is null; the ones that just read the folder run without a device.
class DeferredResourcesRoadTest : public ShaderGLESFixture, protected LocalDiskFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // Has to come before the caps are read, because the next steps test m_Device and take
        // maxMRTs from what the device start filled in.
        ShaderGLESFixture::SetUp();
        // Deferred passes are kept only on a device that can draw the G-buffer, which the
        // player's device start finds from the caps the OpenGL device filled (4 targets or more).
        m_SavedDeferredShading = GetGraphicsCaps().supportsDeferredShading;
        // The null test comes first, so without a device the flag is plainly false. With one,
        // maxMRTs of 4 gives true and 3 gives false, matching the four colour targets that the
        // G-buffer test binds together. The flag is set before the folder is written and any
        // shader loaded, as it decides which passes are kept.
        GetGraphicsCaps().supportsDeferredShading = m_Device != nullptr && GetGraphicsCaps().maxMRTs > 3;
        SetUpLocalDisk(TemporaryPath("nimbo-deferredroad-XXXXXX"));
        // The files name one another relative to the data folder, the player's working folder.
        m_PreviousDirectory = GetCurrentDirectoryPath();
        // The old directory is saved just before this, since TearDown needs it. From here relative
        // names such as "Library/nimbo default resources" resolve inside m_Folder, so a test must
        // not change the working directory before it loads its objects.
        SetCurrentDirectoryPath(m_Folder);
        DataFolderDescription description;
        // The diffuse test shader is the one shader added by hand. The deferred shading,
        // depth-normals, reflections, motion-vector and legacy lighting shaders are expected in
        // the built-in file, which a description with default settings also writes.
        description.shaders.push_back(ShaderBuilder::BuildDiffuseTestShader());
        core::string error;
        // A failure here leaves SetUp at once, so the built-in resources stay unregistered.
        // GoogleTest then skips the test body but still runs TearDown, which therefore has to cope
        // with a half-finished setup.
        ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error;
        // Follows the write and the directory change, so that the built-in file is already in
        // place under its relative name when resources are looked up through the table.
        m_Table.RegisterBuiltinResources();
    }
    void TearDown() override
    {
        // Empties the slot that InstallScriptMapper fills, so the global context does not carry
        // this test's mapper into the next one. In a test that never installed a mapper this just
        // stores null again.
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        m_Table.UnloadAll();
        // An empty string means no earlier directory is known, so there is nothing to go back to.
        // The change is made before the folder is torn down, so the process is no longer working
        // inside the folder being removed.
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        TearDownLocalDisk();
        // The caps are global and outlive the fixture, so the saved value goes back for tests of
        // other fixtures in the same process.
        GetGraphicsCaps().supportsDeferredShading = m_SavedDeferredShading;
        ShaderGLESFixture::TearDown();
    }
    // Turns the full path and the local identifier into an instance ID, then loads the object with
    // that ID. The result is a plain Object, which callers pass through dynamic_cast and check for
    // null. That one check catches both an object that did not load and one of the wrong class,
    // since dynamic_cast of null gives null.
    Object* LoadFromFolder(const char* file, int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        return manager.LoadObject(
            manager.GetInstanceIDFromPathAndFileID((m_Folder + "/" + file).c_str(), localIdentifier));
    }
    // The mapped shaders by name, as the player's graphics start installs them.
    void InstallScriptMapper()
    {
        // FindShaderByName depends on this mapper, so tests call this helper before any lookup by
        // name. The assertion below returns from the helper alone, not from the test, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        auto* mapper = dynamic_cast<ScriptMapper*>(LoadFromFolder("globalgamemanagers", kScriptMapperLocalIdentifier));
        ASSERT_NE(mapper, nullptr);
        GetManagerContext().SetManager(kManagerScriptMapper, mapper);
    }
    // Gives the instance ID that belongs to an identifier in the built-in file, without going
    // through a name. When a shader found by name has the same ID, it is shown to come from that
    // file and not from another file with a shader of that name.
    InstanceID BuiltinFileID(int64_t localIdentifier) const
    {
        return GetPersistentManager()->SerializedObjectKeyToInstanceID("Library/nimbo default resources",
                                                                       localIdentifier);
    }

    BuiltinResourceManager m_Table;
    core::string m_PreviousDirectory;
    bool m_SavedDeferredShading = false;
};

// Copies the positions out of the mesh's vertex data, stepping by the stream's stride because
// other attributes may lie between them: with a stride of 24 bytes, vertex 2 starts at byte 48. A
// null stream gives an empty vector, so the comparison in the test fails cleanly instead of
// reading through null.
std::vector<Vector3f> LightVolumeMeshPositions(const Mesh& mesh)
{
    std::vector<Vector3f> positions;
    const Mesh::Cursor cursor = mesh.GetPositionStream();
    for (uint32_t i = 0; cursor.pointer != nullptr && i < mesh.GetVertexCount(); ++i)
    {
        Vector3f p;
        // A byte copy makes no assumption about the alignment or the type of the data behind the
        // byte pointer.
        std::memcpy(&p, cursor.pointer + size_t(cursor.stride) * i, sizeof(p));
        positions.push_back(p);
    }
    return positions;
}

// Every variant a pass holds, by the keywords it is chosen for.
struct DeferredPassVariants
{
    // Index of the pass inside the active subshader. The same index appears several times in a
    // list when a pass has several variants to check.
    int pass;
    // An empty list asks for the variant without keywords. The first entry also serves as the
    // label in the failure trace.
    std::vector<const char*> keywords;
};
} // namespace

// Rebuilds each shape with BuildLightVolumeShape and compares it with the mesh loaded from the
// file, so writing, lookup by name and loading are checked in one go. The equality is exact,
// without a tolerance: positions must come back with the same float values, and indices in the
// same order.
TEST_F(DeferredResourcesRoadTest, TheLightVolumeMeshesAreFoundByNameWithTheShapesTheyWereMadeFrom)
{
    LogCapture log;
    for (LightVolumeMeshKind kind :
         {LightVolumeMeshKind::kIcosahedron, LightVolumeMeshKind::kIcosphere, LightVolumeMeshKind::kPyramid,
          LightVolumeMeshKind::kCube})
    {
        const char* name = GetLightVolumeMeshResourceName(kind);
        SCOPED_TRACE(name);
        auto* mesh = dynamic_cast<Mesh*>(m_Table.GetResource(*TypeOf<Mesh>(), name));
        ASSERT_NE(mesh, nullptr);
        // The two lookups must agree: the object handed out by GetResource has to carry the same
        // ID that FindInstanceID gives for that class and name.
        EXPECT_EQ(mesh->GetInstanceID(), m_Table.FindInstanceID(*TypeOf<Mesh>(), name));
        const LightVolumeShape shape = BuildLightVolumeShape(kind);
        EXPECT_EQ(LightVolumeMeshPositions(*mesh), shape.positions);
        ASSERT_EQ(mesh->GetSubMeshCount(), 1);
        std::vector<uint32_t> indices;
        mesh->GetIndices(indices, 0);
        EXPECT_EQ(indices, shape.indices);
        EXPECT_EQ(mesh->GetSubMesh(0).topology, kPrimitiveTriangles);
    }
    // The capture has been running since the start of the test, so even one message logged during
    // the four loads fails it, although the meshes themselves may be right.
    EXPECT_EQ(log.Count(), 0u);
}

// Checks the link from two sides. The shader found by name must have the ID of its entry in the
// built-in file, and the slot in the graphics settings must point to that same ID.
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
    // The pointer starts as null, so the check after the call shows that PrepareBuiltinFeature
    // really filled it in. The material then belongs to the test, which destroys it once its
    // shader has been compared.
    EXPECT_TRUE(settings->PrepareBuiltinFeature(kBuiltinShaderDeferredShading, &material));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), deferred);
    DestroyObjectChecked(material, true);

    // Kind 1 is the deferred reflections' shader of two passes (probes, composite), switched on.
    Shader* reflections = FindShaderByName(ShaderBuilder::kDeferredReflectionsShaderName);
    ASSERT_NE(reflections, nullptr);
    EXPECT_EQ(reflections->GetInstanceID(), BuiltinFileID(kDeferredReflectionsShaderLocalIdentifier));
    const BuiltinShaderSettings& reflectionSlot = settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    EXPECT_EQ(reflectionSlot.m_Shader.GetInstanceID(), reflections->GetInstanceID());
    EXPECT_NE(reflectionSlot.m_Mode, 0);
    Material* reflectionMaterial = nullptr;
    EXPECT_TRUE(settings->PrepareBuiltinFeature(kBuiltinShaderDeferredReflections, &reflectionMaterial));
    ASSERT_NE(reflectionMaterial, nullptr);
    // The composite is drawn as pass 1 and the probes as pass 0 in the drawing tests further down,
    // so both passes must survive loading.
    EXPECT_EQ(reflectionMaterial->GetPassCount(), 2);
    DestroyObjectChecked(reflectionMaterial, true);
}

// Reaches an empty kind 0 by two routes: a folder with no built-in file and slot value -1, and a
// folder that has the file but asks for kNoBuiltinShader. Both must store a reference with
// instance ID 0, that is, no object. No script mapper is needed, since the stored reference alone
// is read.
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
        // Each case has its own subfolder, so the "globalgamemanagers" path differs from the one
        // SetUp wrote. Objects are looked up by path, and a reused path could bring back settings
        // from the other folder.
        const core::string folder = m_Folder + c.folder;
        ASSERT_TRUE(WriteDataFolder(folder, description));
        PathTablePersistentManager& manager = *GetPersistentManager();
        auto* settings = dynamic_cast<GraphicsSettings*>(manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(
            (folder + "/globalgamemanagers").c_str(), kGraphicsSettingsLocalIdentifier)));
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader.GetInstanceID(), 0);
    }
}

// Goes through a table of shader, pass and keywords, applies each entry as a draw would, and asks
// the resulting GPU program whether it linked. A new pass or keyword variant in one of these
// shaders is covered only once it has a row here.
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
        {ShaderBuilder::kMotionVectorsShaderName, {{0, {}}, {1, {}}, {2, {}}}},
        {ShaderBuilder::kDeferredReflectionsShaderName, {{0, {}}, {1, {}}}},
        {ShaderBuilder::kStencilWriteShaderName, {{0, {}}}},
        {ShaderBuilder::kDiffuseTestShaderName, {{0, {}}, {1, {}}, {2, {}}, {2, {"NIMBO_HDR_ON"}}}},
    };
    // Started after the mapper is installed, so it records what finding, compiling and linking the
    // shaders logs, not what installing the mapper may log.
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
            // The bound is checked before GetPass uses the index, so a shader that lost a pass on
            // loading gives a readable failure.
            ASSERT_LT(variant.pass, sub.GetPassCount());
            // Works on a copy of the global state and clears its keywords, so a keyword enabled
            // for one variant can neither reach the next row nor stay on in the global state.
            ShaderStateContext context = *GetGlobalShaderState();
            context.keywords.Reset();
            ShaderKeywordSet wanted;
            for (const char* keyword : variant.keywords)
            {
                context.keywords.Enable(GetShaderKeywordMap()->Create(keyword));
                wanted.Enable(GetShaderKeywordMap()->Create(keyword));
            }
            // Zero-filled, so a stage that ApplyPass leaves alone reads as null. The entries are
            // indexed by shader stage, such as kShaderVertex.
            SubProgram* chosen[6] = {};
            ASSERT_NE(sub.GetPass(variant.pass)->ApplyPass(0, nullptr, context, nullptr, nullptr, chosen), nullptr);
            ASSERT_NE(chosen[kShaderVertex], nullptr);
            // Guards against a silent fallback. If the "SPOT" variant were missing and the
            // keyword-free one were picked in its place, that one would still compile and link,
            // and the checks below would pass. Comparing the variant's own keywords with the
            // requested ones exposes it.
            EXPECT_TRUE(chosen[kShaderVertex]->GetKeywords() == wanted) << "the variant of its own keywords";
            auto* program = dynamic_cast<GlslGpuProgram*>(chosen[kShaderVertex]->GetGpuProgram());
            ASSERT_NE(program, nullptr);
            EXPECT_TRUE(program->IsSupported());
            // OpenGL uses 0 as the name of no program, so a non-zero name shows that a program
            // object exists. IsSupported above covers the rest of the result.
            EXPECT_NE(program->GetGLProgram(), 0u);
        }
    }
    // Adds one non-fatal failure for each captured entry instead of comparing a count, so the
    // compiler and linker messages appear in full in the test output.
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
    // 128 is a mask of a single bit, bit 7. The final pass must turn it into its read mask, so
    // that the "equal" test looks at that bit and ignores the other stencil bits, while the write
    // mask of 0 leaves the stencil unchanged.
    values.SetFloat(nonBackground, 128.0f);
    // The blend factors are stored as floats in the sheet but must come out as the integer factors
    // 2 and 0. This reads the state description only; nothing is drawn in this test.
    const BlendStateDesc blend = lighting.GetPass(0)->ResolveBlendDesc(&values, nullptr);
    EXPECT_EQ(blend.renderTargets[0].srcBlend, 2);
    EXPECT_EQ(blend.renderTargets[0].dstBlend, 0);
    EXPECT_EQ(lighting.GetPass(0)->ResolveDepthDesc(&values, nullptr).depthWrite, 0);
    // The sheet is the second argument here, whereas the blend and depth calls above take it
    // first.
    const StencilStateDesc finalStencil = lighting.GetPass(1)->ResolveStencilDesc(nullptr, &values);
    EXPECT_EQ(finalStencil.readMask, 128);
    EXPECT_EQ(finalStencil.stencilFuncFront, 3); // equal
    EXPECT_EQ(finalStencil.writeMask, 0);

    Shader* stencil = FindShaderByName(ShaderBuilder::kStencilWriteShaderName);
    ASSERT_NE(stencil, nullptr);
    const SubShader& marking = stencil->GetRuntimeShader()->GetSubShader(stencil->GetActiveSubShaderIndex());
    // Resolved with no property sheets, so the zero colour mask must be fixed in the shader's own
    // state and cannot come from a value someone sets.
    EXPECT_EQ(marking.GetPass(0)->ResolveBlendDesc(nullptr, nullptr).renderTargets[0].colorWriteMask, 0);

    Shader* diffuse = FindShaderByName(ShaderBuilder::kDiffuseTestShaderName);
    ASSERT_NE(diffuse, nullptr);
    const SubShader& lit = diffuse->GetRuntimeShader()->GetSubShader(diffuse->GetActiveSubShaderIndex());
    // The order matters beyond this test. The variant table and the G-buffer test both address the
    // deferred pass by index 2, so inserting a pass before it would make them draw with the wrong
    // one.
    ASSERT_EQ(lit.GetPassCount(), 5);
    EXPECT_EQ(lit.GetPass(0)->GetLightMode(), 4);  // FORWARDBASE
    EXPECT_EQ(lit.GetPass(1)->GetLightMode(), 5);  // FORWARDADD
    EXPECT_EQ(lit.GetPass(2)->GetLightMode(), 10); // DEFERRED
    EXPECT_EQ(lit.GetPass(2)->ResolveDepthDesc(nullptr, nullptr).depthWrite, 1);
    EXPECT_EQ(lit.GetPass(3)->GetLightMode(), 6); // PREPASSBASE
    EXPECT_EQ(lit.GetPass(4)->GetLightMode(), 7); // PREPASSFINAL
    EXPECT_EQ(lit.GetPass(4)->ResolveDepthDesc(nullptr, nullptr).depthWrite, 1);

    // The legacy lighting (kind 2): pass 0 multiplies into the light buffer, pass 1 adds.
    Shader* prePass = FindShaderByName(ShaderBuilder::kPrePassLightingShaderName);
    ASSERT_NE(prePass, nullptr);
    EXPECT_EQ(prePass->GetInstanceID(), BuiltinFileID(kPrePassLightingShaderLocalIdentifier));
    auto* settings = dynamic_cast<GraphicsSettings*>(LoadFromFolder("globalgamemanagers", kGraphicsSettingsLocalIdentifier));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader.GetInstanceID(),
              prePass->GetInstanceID());
    const SubShader& prePassLights = prePass->GetRuntimeShader()->GetSubShader(prePass->GetActiveSubShaderIndex());
    ASSERT_EQ(prePassLights.GetPassCount(), 2);
    for (int p = 0; p < 2; ++p)
    {
        const BlendStateDesc blendState = prePassLights.GetPass(p)->ResolveBlendDesc(nullptr, nullptr);
        // The factors are constants of the shader, as both sheets are null. Pass 0 must give 2 / 0
        // and pass 1 must give 1 / 1, the same pairs that the reflections composite test sets
        // through "_SrcBlend" and "_DstBlend".
        EXPECT_EQ(blendState.renderTargets[0].srcBlend, p == 0 ? 2 : 1) << p;
        EXPECT_EQ(blendState.renderTargets[0].dstBlend, p == 0 ? 0 : 1) << p;
        EXPECT_EQ(prePassLights.GetPass(p)->ResolveDepthDesc(nullptr, nullptr).depthWrite, 0) << p;
    }
}

namespace
{
constexpr int kDeferredTargetSize = 32;

// One colour over the whole target through the fixture's full-target triangle.
void FillDeferredInput(GfxDevice& device, ShaderPass& fill, RenderTexture& target, const ColorRGBAf& color)
{
    // The target stays active when the function returns, so a caller that wants to draw elsewhere
    // must set its own target afterwards. The assertions return from this function only, hence the
    // ASSERT_NO_FATAL_FAILURE around the calls.
    ASSERT_TRUE(RenderTexture::SetActive(&target));
    ShaderPropertySheet sheet(kMemShader);
    FastPropertyName name;
    name.Init("_Color");
    sheet.SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    ShaderStateContext context = *GetGlobalShaderState();
    SubProgram* chosen[6] = {};
    ASSERT_NE(fill.ApplyPass(0, &sheet, context, nullptr, nullptr, chosen), nullptr);
    // Three vertices without any vertex buffer are enough, since the fixture's vertex shader makes
    // the covering triangle by itself.
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
}
} // namespace

// The light pass of a point light drawn as a quad over a G-buffer of one surface (albedo, a
// normal facing the camera, one depth) computes the forward add pass's diffuse term at the
// surface's position (albedo x colour x N.L x the attenuation lookup's alpha); in LDR it leaves
// exp2(-light) in a light buffer of 1, and the final pass gives the light back.
TEST_F(DeferredResourcesRoadTest, ThePointLightPassAndTheFinalPassGiveTheForwardDiffuseTerm)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ASSERT_NO_FATAL_FAILURE(InstallScriptMapper());
    Shader* deferred = FindShaderByName(ShaderBuilder::kDeferredShadingShaderName);
    ASSERT_NE(deferred, nullptr);
    ShaderPass* fill = Pass({{FullTargetGLSL("out vec4 o;\nvoid main(){o=v;}"), nullptr}});
    ASSERT_NE(fill, nullptr);

    // 8-bit values that are exact: window depth 0.8, albedo (0.8, 0.4, 0.2), attenuation 0.6;
    // the normal (0, 0, -1) stored as (128, 128, 0).
    const int n = kDeferredTargetSize;
    RenderTexture* depth = MakeRenderTexture(n, n);
    RenderTexture* albedo = MakeRenderTexture(n, n);
    RenderTexture* normal = MakeRenderTexture(n, n);
    RenderTexture* attenuation = MakeRenderTexture(n, n);
    RenderTexture* lightBuffer = MakeRenderTexture(n, n);
    RenderTexture* result = MakeRenderTexture(n, n);
    for (RenderTexture* texture : {depth, albedo, normal, attenuation, lightBuffer, result})
        ASSERT_TRUE(texture->Create());
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *depth, ColorRGBAf(0.8f, 0, 0, 1)));
    // Times 255 these are 204, 102 and 51, whole numbers, so storing them in 8 bits loses nothing
    // and the expected values can use the decimals directly.
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *albedo, ColorRGBAf(0.8f, 0.4f, 0.2f, 1)));
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *normal, ColorRGBAf(128.0f / 255.0f, 128.0f / 255.0f, 0, 1)));
    // Every texel holds the same alpha, so the result does not depend on where the shader samples
    // the lookup. The colour channels hold 1 instead of 0.6, so reading one of them instead of the
    // alpha would make the light clearly too strong.
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *attenuation, ColorRGBAf(1, 1, 1, 0.6f)));
    // In the LDR encoding 1 stands for no light, since exp2(-0) is 1. The light pass multiplies
    // into the buffer, so starting from 0 would leave it black whatever the pass computed.
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *lightBuffer, ColorRGBAf(1, 1, 1, 1)));

    // A camera at the origin looking down +z with near 1 and far 10; its camera space is the
    // world's. A white point light of range 3 at (0, 0, 2.5).
    const float nearPlane = 1.0f, farPlane = 10.0f, range = 3.0f;
    const Vector3f lightPosition(0.0f, 0.0f, 2.5f);
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    // With near 1 and far 10 the four values are -9, 10, -0.9 and 1. The expected value further
    // down uses the first two to turn the stored depth 0.8 back into a distance.
    builtins.SetVectorParam(kShaderVecZBufferParams,
                            Vector4f(1 - farPlane / nearPlane, farPlane / nearPlane, (1 - farPlane / nearPlane) / farPlane,
                                     1 / nearPlane));
    builtins.SetVectorParam(kShaderVecProjectionParams, Vector4f(1, nearPlane, farPlane, 1 / farPlane));
    Matrix4x4f identity;
    identity.SetIdentity();
    builtins.SetMatrixParam(kShaderMatCameraToWorld, identity);
    // Textures, vectors and keywords go into this copy, so they end with the test. The built-in
    // parameters above are different: they are written straight into the device and stay there.
    ShaderStateContext context = *GetGlobalShaderState();
    const auto setTexture = [&](const char* name, Texture* texture)
    {
        FastPropertyName property;
        property.Init(name);
        SetTexture(context.properties, property, texture);
    };
    setTexture("_CameraDepthTexture", depth);
    setTexture("_CameraGBufferTexture0", albedo);
    setTexture("_CameraGBufferTexture2", normal);
    setTexture("_LightBuffer", lightBuffer);
    const auto setVector = [&](const char* name, const Vector4f& value)
    {
        FastPropertyName property;
        property.Init(name);
        context.properties.SetVector(property, value);
    };
    // The fourth component carries the range as 1 / range squared, here 1 / 9. The surface lies
    // about 1.08 from the light, well inside the range of 3.
    setVector("_LightPos", Vector4f(lightPosition.x, lightPosition.y, lightPosition.z, 1 / (range * range)));
    setVector("_LightColor", Vector4f(1, 1, 1, 1));
    setVector("_LightDir", Vector4f(0, 0, 1, 0));
    FastPropertyName asQuad;
    asQuad.Init("_LightAsQuad");
    context.properties.SetFloat(asQuad, 1.0f);
    context.keywords.Enable(GetShaderKeywordMap()->Create("POINT"));
    // The loop's deferred-shading material, whose values pick the pass's blend state.
    Material* material = Material::CreateMaterial(deferred, 61);
    FastPropertyName srcBlend, dstBlend, lightTexture;
    srcBlend.Init("_SrcBlend");
    dstBlend.Init("_DstBlend");
    lightTexture.Init("_LightTextureB0");
    material->SetFloat(srcBlend, 2.0f); // LDR: the buffer times the result
    material->SetFloat(dstBlend, 0.0f);
    material->SetTexture(lightTexture, attenuation);

    // The quad over the whole target, its normals the camera-space rays of a 90 degree frustum.
    ASSERT_TRUE(RenderTexture::SetActive(lightBuffer));
    m_Device->SetWorldMatrix(identity);
    LoadFullScreenOrtho(*m_Device, 0.0f, farPlane);
    const uint32_t* channels = material->SetPass(0, context, deferred->GetActiveSubShaderIndex(), false);
    ASSERT_NE(channels, nullptr);
    // These states are set after SetPass so that they, and not the states the pass brings along,
    // are in force for the draw. A SetPass placed after them could put the pass's own states back.
    m_Device->SetRasterState(m_Device->CreateRasterState(RasterStateDesc{0, 0, 0.0f}));
    m_Device->SetDepthState(m_Device->CreateDepthState(DepthStateDesc{0, 8}));
    m_Device->ImmediateBegin(kPrimitiveQuads, channels);
    // The corners go round the edge of the quad. Swapping two neighbours would cross its sides and
    // leave part of the target undrawn.
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& corner : corners)
    {
        // The normal is given before its vertex because an immediate-mode vertex takes the
        // attributes current at that moment. Corner (0, 1) gets the ray (-1, 1, 1). Interpolated
        // over the quad and scaled by the depth, the rays give each pixel's surface position, so
        // this formula must match rayX and rayY below.
        m_Device->ImmediateNormal(corner[0] * 2 - 1, corner[1] * 2 - 1, 1.0f);
        m_Device->ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    m_Device->ImmediateEnd();
    // Reads the target that is active now, so it must come before the result texture is made
    // active for the final pass.
    const std::vector<uint8_t> lit = ReadCurrent(n, n);

    // What the forward add pass gives at the pixel (16, 16): its ray, the surface at the linear
    // depth 1 / (zx d + zy) of the far plane, N.L with the stored normal, the attenuation.
    const float rayX = (16.5f / float(n)) * 2 - 1, rayY = rayX;
    // 1 / (-9 x 0.8 + 10) = 1 / 2.8, about 0.357 of the far plane, so the surface lies at z of
    // about 3.57. The light at z 2.5 is therefore between camera and surface, on the side the
    // normal faces, and N.L is positive.
    const float depth01 = 1.0f / ((1 - farPlane / nearPlane) * 0.8f + farPlane / nearPlane);
    const Vector3f surface = Vector3f(rayX, rayY, 1.0f) * (farPlane * depth01);
    const Vector3f toLight = lightPosition - surface;
    // 128 / 255 decodes to 1 / 255, about 0.004, and not to exactly 0. The expected normal repeats
    // this small tilt instead of assuming (0, 0, -1).
    const float stored = (128.0f / 255.0f) * 2 - 1;
    const Vector3f storedNormal(stored, stored, -1.0f);
    const float nDotL = Dot(storedNormal / Magnitude(storedNormal), toLight / Magnitude(toLight));
    const float kAlbedoValues[3] = {0.8f, 0.4f, 0.2f};
    // Four bytes per pixel, row by row: (16 x 32 + 16) x 4 = byte 2112.
    const size_t at = size_t(16 * n + 16) * 4;
    for (int c = 0; c < 3; ++c)
    {
        // N.L comes to about 0.989, so red is 0.8 x 0.989 x 0.6, about 0.474. The light buffer
        // should then hold 255 x exp2(-0.474), about 184, and the final pass should give back 255
        // x 0.474, about 121.
        const float light = kAlbedoValues[c] * nDotL * 0.6f;
        EXPECT_NEAR(lit[at + size_t(c)], 255.0f * std::exp2(-light), 2.0f) << "light buffer, channel " << c;
    }

    // The final pass, its stencil mask 0 so every pixel passes: -log2 of the buffer.
    FastPropertyName nonBackground;
    nonBackground.Init("_StencilNonBackground");
    context.properties.SetFloat(nonBackground, 0.0f);
    // The light buffer now becomes an input of the final pass, so the target has to change first:
    // OpenGL leaves the result undefined when a texture is sampled while it is being drawn to.
    ASSERT_TRUE(RenderTexture::SetActive(result));
    LoadFullScreenOrtho(*m_Device, -1.0f, 100.0f);
    const uint32_t* finalChannels = material->SetPass(1, context, deferred->GetActiveSubShaderIndex(), false);
    ASSERT_NE(finalChannels, nullptr);
    DrawTexturedQuad(*m_Device, finalChannels, false, Rectf(0, 0, 1, 1));
    const std::vector<uint8_t> shown = ReadCurrent(n, n);
    // The tolerance is wider than for the light buffer because the logarithm magnifies its 8-bit
    // rounding: near the red value of 184, one step in the buffer moves the decoded light by about
    // two steps.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(shown[at + size_t(c)], 255.0f * kAlbedoValues[c] * nDotL * 0.6f, 3.0f) << "final, channel " << c;
    EXPECT_TRUE(CheckGLError("deferred light pass", "", 0));
    DestroyObjectChecked(material, true);
}

// The diffuse test shader's deferred pass over four targets at once: albedo into target 0, no
// specular into 1, the world normal x 0.5 + 0.5 into 2 and the ambient albedo x "nimbo_AmbientSky"
// into 3, as exp2(-ambient) in LDR and as it is with "NIMBO_HDR_ON".
TEST_F(DeferredResourcesRoadTest, TheDiffuseDeferredPassWritesTheGBufferTargets)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ASSERT_NO_FATAL_FAILURE(InstallScriptMapper());
    Shader* diffuse = FindShaderByName(ShaderBuilder::kDiffuseTestShaderName);
    ASSERT_NE(diffuse, nullptr);
    Material* material = Material::CreateMaterial(diffuse, 61);
    FastPropertyName color;
    color.Init("_Color");
    const float albedo[3] = {0.8f, 0.4f, 0.2f};
    material->SetColor(color, ColorRGBAf(albedo[0], albedo[1], albedo[2], 1.0f));
    const float ambient = 0.5f;
    m_Device->GetBuiltinParamValues().SetVectorParam(kShaderVecAmbientSky, Vector4f(ambient, ambient, ambient, 1));

    const int n = kDeferredTargetSize;
    for (const bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        RenderTexture* targets[4];
        RenderBuffer colors[4];
        for (int i = 0; i < 4; ++i)
        {
            targets[i] = MakeRenderTexture(n, n);
            ASSERT_TRUE(targets[i]->Create());
            colors[i] = RenderBuffer{targets[i]->GetInstanceID(), targets[i]->GetColorSurface().object};
        }
        // The four colour targets share one depth buffer, borrowed from target 0.
        const RenderBuffer depth{targets[0]->GetInstanceID(), targets[0]->GetDepthSurface().object};
        // Null means that the set of buffers is accepted, so it is checked before the set is
        // bound.
        ASSERT_EQ(CheckRenderTargetBuffers(4, colors, depth), nullptr);
        SetRenderTargetFromBuffers(4, colors, depth, 0, -1, 0);
        // Depth 1 is the farthest value, so the quad drawn at clip depth 0 lies in front of it.
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

        // A quad over the target facing the camera, its normal -z; identity matrices.
        ShaderStateContext context = *GetGlobalShaderState();
        // The context is copied anew in each round, so the keyword does not remain on outside the
        // HDR round.
        if (hdr)
            context.keywords.Enable(GetShaderKeywordMap()->Create("NIMBO_HDR_ON"));
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetWorldMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        const uint32_t* channels = material->SetPass(2, context, diffuse->GetActiveSubShaderIndex(), false);
        ASSERT_NE(channels, nullptr);
        m_Device->SetRasterState(m_Device->CreateRasterState(RasterStateDesc{0, 0, 0.0f}));
        m_Device->ImmediateBegin(kPrimitiveQuads, channels);
        // With identity matrices these are clip-space positions, so the corners run from -1 to 1.
        // The other tests draw through LoadFullScreenOrtho and use 0 to 1.
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& corner : corners)
        {
            m_Device->ImmediateNormal(0.0f, 0.0f, -1.0f);
            m_Device->ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        m_Device->ImmediateEnd();

        const size_t at = size_t(16 * n + 16) * 4;
        std::vector<std::vector<uint8_t>> read;
        for (RenderTexture* target : targets)
        {
            // ReadCurrent reads the one active target, so each texture is made active in turn.
            // This replaces the four-target binding, which is why all the drawing must be finished
            // by now.
            ASSERT_TRUE(RenderTexture::SetActive(target));
            read.push_back(ReadCurrent(n, n));
        }
        for (int c = 0; c < 3; ++c)
        {
            SCOPED_TRACE(c);
            EXPECT_NEAR(read[0][at + size_t(c)], 255.0f * albedo[c], 1.0f) << "albedo";
            EXPECT_EQ(read[1][at + size_t(c)], 0) << "specular";
            // The normal (0, 0, -1) x 0.5 + 0.5 is (0.5, 0.5, 0). Half of 255 is 127.5, and the
            // tolerance of 1 accepts either rounding, 127 or 128.
            EXPECT_NEAR(read[2][at + size_t(c)], c == 2 ? 0.0f : 127.5f, 1.0f) << "normal";
            const float lit = albedo[c] * ambient;
            // For red the ambient light is 0.8 x 0.5 = 0.4, which is stored as 255 x exp2(-0.4),
            // about 193, in LDR and as 102 in HDR.
            EXPECT_NEAR(read[3][at + size_t(c)], 255.0f * (hdr ? lit : std::exp2(-lit)), 1.0f) << "ambient";
        }
    }
    EXPECT_TRUE(CheckGLError("deferred G-buffer pass", "", 0));
    DestroyObjectChecked(material, true);
}

// Uses two folders to tell "the shader is in the file" apart from "the settings point to it".
// SetUp's folder has the shader but an empty kind 5, and a second folder written with
// kBuiltinFileShader in that slot must refer to it.
TEST_F(DeferredResourcesRoadTest, TheMotionVectorsShaderIsInTheBuiltinFileAndInKindFiveWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(InstallScriptMapper());
    Shader* motion = FindShaderByName(ShaderBuilder::kMotionVectorsShaderName);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->GetInstanceID(), BuiltinFileID(kMotionVectorsShaderLocalIdentifier));
    // Three passes, the first the objects' motion-vector pass.
    const SubShader& sub = motion->GetRuntimeShader()->GetSubShader(motion->GetActiveSubShaderIndex());
    ASSERT_EQ(sub.GetPassCount(), 3);
    EXPECT_EQ(sub.GetPass(0)->GetLightMode(), kPassMotionVectors);
    // The folder above leaves kind 5 empty; one that asks gets the built-in shader.
    auto* plain = dynamic_cast<GraphicsSettings*>(LoadFromFolder("globalgamemanagers", kGraphicsSettingsLocalIdentifier));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader.GetInstanceID(), 0);
    DataFolderDescription description;
    description.builtinShaderSlots[kBuiltinShaderMotionVectors].shader = DataFolderDescription::kBuiltinFileShader;
    const core::string folder = m_Folder + "/Motion_Data";
    ASSERT_TRUE(WriteDataFolder(folder, description));
    PathTablePersistentManager& manager = *GetPersistentManager();
    auto* settings = dynamic_cast<GraphicsSettings*>(manager.LoadObject(
        manager.GetInstanceIDFromPathAndFileID((folder + "/globalgamemanagers").c_str(), kGraphicsSettingsLocalIdentifier)));
    ASSERT_NE(settings, nullptr);
    const BuiltinShaderSettings& slot = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    // The ID is compared with the one for the built-in file's relative name. Settings in the
    // subfolder name the file the same way, so both lead to the same key although the settings
    // were read from another folder.
    EXPECT_EQ(slot.m_Shader.GetInstanceID(), BuiltinFileID(kMotionVectorsShaderLocalIdentifier));
    Material* material = nullptr;
    EXPECT_TRUE(settings->PrepareBuiltinFeature(kBuiltinShaderMotionVectors, &material));
    ASSERT_NE(material, nullptr);
    DestroyObjectChecked(material, true);
}

// The deferred reflections' composite on the OpenGL device: the reflection buffer multiplied into
// an LDR light buffer as exp2(-reflection) (blend 2 / 0), added into an HDR one (blend 1 / 1).
TEST_F(DeferredResourcesRoadTest, TheReflectionsCompositeMultipliesInLDRAndAddsInHDR)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ASSERT_NO_FATAL_FAILURE(InstallScriptMapper());
    Shader* reflections = FindShaderByName(ShaderBuilder::kDeferredReflectionsShaderName);
    ASSERT_NE(reflections, nullptr);
    ShaderPass* fill = Pass({{FullTargetGLSL("out vec4 o;\nvoid main(){o=v;}"), nullptr}});
    ASSERT_NE(fill, nullptr);
    const int n = kDeferredTargetSize;
    RenderTexture* buffer = MakeRenderTexture(n, n);
    RenderTexture* lightBuffer = MakeRenderTexture(n, n);
    for (RenderTexture* texture : {buffer, lightBuffer})
        ASSERT_TRUE(texture->Create());
    // Blue is 0 so that one channel shows the case without reflection, where the light buffer must
    // come out unchanged in both modes.
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *buffer, ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f)));

    ShaderStateContext context = *GetGlobalShaderState();
    FastPropertyName reflectionsName, srcBlend, dstBlend;
    reflectionsName.Init("_CameraReflectionsTexture");
    srcBlend.Init("_SrcBlend");
    dstBlend.Init("_DstBlend");
    SetTexture(context.properties, reflectionsName, buffer);
    Material* material = Material::CreateMaterial(reflections, 61);
    Matrix4x4f identity;
    identity.SetIdentity();
    const struct
    {
        // LDR starts from a light buffer of 1 and expects about 180, 214 and 255. HDR starts from
        // 0.25 and expects 0.75, 0.5 and 0.25, that is about 191, 128 and 64; the sums stay below
        // 1, so an 8-bit target does not clip them.
        float src, dst;
        ColorRGBAf light;
        float expected[3];
    } cases[] = {
        {2.0f, 0.0f, ColorRGBAf(1, 1, 1, 1), {255.0f * std::exp2(-0.5f), 255.0f * std::exp2(-0.25f), 255.0f}},
        {1.0f, 1.0f, ColorRGBAf(0.25f, 0.25f, 0.25f, 1), {255.0f * 0.75f, 255.0f * 0.5f, 255.0f * 0.25f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dst);
        // Refilled for each case, because the draw before it blended into this same texture and
        // its result would otherwise become the next starting value.
        ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *lightBuffer, c.light));
        // No keyword changes between the cases. Apart from the light buffer's start colour these
        // two floats are the only difference, so they must be what makes the pass write
        // exp2(-reflection) in one case and the plain reflection in the other.
        material->SetFloat(srcBlend, c.src);
        material->SetFloat(dstBlend, c.dst);
        ASSERT_TRUE(RenderTexture::SetActive(lightBuffer));
        m_Device->SetWorldMatrix(identity);
        LoadFullScreenOrtho(*m_Device, 0.0f, 10.0f);
        const uint32_t* channels = material->SetPass(1, context, reflections->GetActiveSubShaderIndex(), false);
        ASSERT_NE(channels, nullptr);
        m_Device->SetRasterState(m_Device->CreateRasterState(RasterStateDesc{0, 0, 0.0f}));
        m_Device->ImmediateBegin(kPrimitiveQuads, channels);
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& corner : corners)
        {
            m_Device->ImmediateNormal(corner[0] * 2 - 1, corner[1] * 2 - 1, 1.0f);
            m_Device->ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        m_Device->ImmediateEnd();
        const std::vector<uint8_t> composed = ReadCurrent(n, n);
        const size_t at = size_t(16 * n + 16) * 4;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(composed[at + size_t(channel)], c.expected[channel], 2.0f) << "channel " << channel;
    }
    EXPECT_TRUE(CheckGLError("deferred reflections composite", "", 0));
    DestroyObjectChecked(material, true);
}

// The deferred reflections' probe pass drawing the default reflection on the OpenGL device: the
// cube's colour times the G-buffer's specular colour, at full weight under the unbounded box.
TEST_F(DeferredResourcesRoadTest, TheReflectionPassWritesTheCubeTimesTheSpecularColour)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ASSERT_NO_FATAL_FAILURE(InstallScriptMapper());
    Shader* reflections = FindShaderByName(ShaderBuilder::kDeferredReflectionsShaderName);
    ASSERT_NE(reflections, nullptr);
    ShaderPass* fill = Pass({{FullTargetGLSL("out vec4 o;\nvoid main(){o=v;}"), nullptr}});
    ASSERT_NE(fill, nullptr);
    Cubemap* cube = MakeObject<Cubemap>("probe cube");
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, -1, 0));
    SharedTextureData& cubeData = *cube->GetTextureData();
    const uint8_t rgba[4] = {200, 100, 40, 255};
    // Fills the whole data block, all six faces, with one colour; a texel has four bytes, so i % 4
    // picks the channel. As the cube is the same in every direction, the expected value does not
    // depend on the reflected ray.
    for (size_t i = 0; i < cubeData.GetDataSize(); ++i)
        cubeData.GetData()[i] = rgba[i % 4];
    // Sends the bytes to the device, so it must follow the fill and come before the cube's texture
    // ID is used for drawing.
    cube->UploadTexture();

    const int n = kDeferredTargetSize;
    RenderTexture* depth = MakeRenderTexture(n, n);
    RenderTexture* specular = MakeRenderTexture(n, n);
    RenderTexture* normal = MakeRenderTexture(n, n);
    RenderTexture* buffer = MakeRenderTexture(n, n);
    for (RenderTexture* texture : {depth, specular, normal, buffer})
        ASSERT_TRUE(texture->Create());
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *depth, ColorRGBAf(0.8f, 0, 0, 1)));
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *specular, ColorRGBAf(1.0f, 0.5f, 0.0f, 1)));
    ASSERT_NO_FATAL_FAILURE(
        FillDeferredInput(*m_Device, *fill, *normal, ColorRGBAf(128.0f / 255.0f, 128.0f / 255.0f, 0, 1)));
    ASSERT_NO_FATAL_FAILURE(FillDeferredInput(*m_Device, *fill, *buffer, ColorRGBAf(0, 0, 0, 0)));

    const float nearPlane = 1.0f, farPlane = 10.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    builtins.SetVectorParam(kShaderVecZBufferParams,
                            Vector4f(1 - farPlane / nearPlane, farPlane / nearPlane,
                                     (1 - farPlane / nearPlane) / farPlane, 1 / nearPlane));
    builtins.SetVectorParam(kShaderVecProjectionParams, Vector4f(1, nearPlane, farPlane, 1 / farPlane));
    Matrix4x4f identity;
    identity.SetIdentity();
    builtins.SetMatrixParam(kShaderMatCameraToWorld, identity);
    BuiltinShaderTextureValue& cubeParam = builtins.GetWritableTextureParam(kShaderTexSpecCube0);
    // The cube is bound through the device's built-in parameters and not through the context's
    // properties like the G-buffer textures. The dimension is set along with the ID, because the
    // slot has to describe a cube and not a 2D texture.
    cubeParam.textureID = cube->GetTextureID().m_ID;
    cubeParam.dimension = kTexDimCube;
    builtins.SetVectorParam(kShaderVecSpecCube0HDR, Vector4f(1, 1, 0, 0));
    builtins.SetVectorParam(kShaderVecSpecCube0BoxMin, Vector4f(-infinity, -infinity, -infinity, 1));
    builtins.SetVectorParam(kShaderVecSpecCube0BoxMax, Vector4f(infinity, infinity, infinity, 1));
    builtins.SetVectorParam(kShaderVecSpecCube1ProbePosition, Vector4f(0, 0, 0, 1));
    ShaderStateContext context = *GetGlobalShaderState();
    const auto setTexture = [&](const char* name, Texture* texture)
    {
        FastPropertyName property;
        property.Init(name);
        SetTexture(context.properties, property, texture);
    };
    setTexture("_CameraDepthTexture", depth);
    setTexture("_CameraGBufferTexture1", specular);
    setTexture("_CameraGBufferTexture2", normal);
    FastPropertyName asQuad, srcBlend, dstBlend;
    asQuad.Init("_LightAsQuad");
    srcBlend.Init("_SrcBlend");
    dstBlend.Init("_DstBlend");
    context.properties.SetFloat(asQuad, 1.0f);
    Material* material = Material::CreateMaterial(reflections, 61);
    // Factors 1 and 0 make the pass's output replace the buffer, so the values read back, alpha
    // included, come from the pass and not from the zeros filled in before.
    material->SetFloat(srcBlend, 1.0f);
    material->SetFloat(dstBlend, 0.0f);

    ASSERT_TRUE(RenderTexture::SetActive(buffer));
    m_Device->SetWorldMatrix(identity);
    LoadFullScreenOrtho(*m_Device, 0.0f, farPlane);
    const uint32_t* channels = material->SetPass(0, context, reflections->GetActiveSubShaderIndex(), false);
    ASSERT_NE(channels, nullptr);
    m_Device->SetRasterState(m_Device->CreateRasterState(RasterStateDesc{0, 0, 0.0f}));
    m_Device->SetDepthState(m_Device->CreateDepthState(DepthStateDesc{0, 8}));
    m_Device->ImmediateBegin(kPrimitiveQuads, channels);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& corner : corners)
    {
        m_Device->ImmediateNormal(corner[0] * 2 - 1, corner[1] * 2 - 1, 1.0f);
        m_Device->ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    m_Device->ImmediateEnd();
    const std::vector<uint8_t> drawn = ReadCurrent(n, n);
    const size_t at = size_t(16 * n + 16) * 4;
    // The cube's colour times the specular colour: 200 x 1, 100 x 0.5 and 40 x 0 give 200, 50 and
    // 0. The alpha of 255 is the full weight.
    const float expected[4] = {200.0f, 50.0f, 0.0f, 255.0f};
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(drawn[at + size_t(channel)], expected[channel], 2.0f) << "channel " << channel;
    EXPECT_TRUE(CheckGLError("deferred reflection pass", "", 0));
    DestroyObjectChecked(material, true);
}
