// The player's way to a realtime reflection probe: the builder writes a room (a cube mesh whose
// six faces are sub-meshes of six colours, seen from inside) and a realtime probe at its centre
// refreshed every frame without time slicing; loaded through the persistent manager and stepped
// through the player loop on the OpenGL core device (llvmpipe through EGL), after the second
// frame each face of the probe's texture shows the wall in the face's direction at its centre.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Unlit, both sides: the material colour.
ShaderBuilder::BuiltShader BuildRoomWallShader()
{
    // Both stages share one source and are told apart by the VERTEX and FRAGMENT macros. The
    // fragment stage writes _Color untouched, so a pixel read back can be compared with the wall's
    // colour directly.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n"
        "#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/RoomWall", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    // The property bears the uniform's name, which lets a material's _Color reach the shader;
    // white is the value without one.
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    // Culling 0 is off. The cube's faces are turned outwards, and the probe inside would see none
    // of them with back faces culled.
    built.parsedForm.m_SubShaders[0].m_Passes[0].m_State.culling = SerializedShaderFloatValue(0.0f);
    return built;
}

// Wall colours in the cube-face order +x, -x, +y, -y, +z, -z.
const ColorRGBAf kRoomWalls[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                  {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
// The builder's cube deals its faces +z, -z, +x, -x, +y, -y to sub-meshes 0..5.
const int kRoomFaceOfSubMesh[6] = {4, 5, 0, 1, 2, 3};

// Joins the OpenGL fixture, which gives the device, shader loading and pixel reading, with a
// temporary folder for the written data. Without a device m_Device is null, and both SetUp and
// TearDown leave out the engine part.
class ReflectionProbeRoomRoadTest : public ShaderGLESFixture, protected LocalDiskFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ShaderGLESFixture::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-proberoomroad-XXXXXX"));
        // The folder is already set up at this point, so TearDown can remove it in either case.
        if (m_Device == nullptr)
            return;
        // The copy and cube-filter shaders, found by name as the player's script mapper finds
        // the ones the builder writes into the global assets.
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The manager table is shared by the whole process, so the former entry is kept for
        // TearDown to put back.
        m_SavedMapper = GetManagerContext().managers[kManagerScriptMapper];
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        // Walks pointers to the builder functions, so the four shaders are built, loaded and
        // registered in the same way, each under the name in its parsed form.
        for (auto build : {&ShaderBuilder::BuildBlitCopyShader, &ShaderBuilder::BuildCubeBlendShader,
                           &ShaderBuilder::BuildCubeBlurShader, &ShaderBuilder::BuildCubeCopyShader})
        {
            const ShaderBuilder::BuiltShader built = build();
            m_Mapper->AddShader(Load(built, built.parsedForm.m_Name.c_str()), built.parsedForm.m_Name.c_str());
        }
        // The clear shader is handed over through the built-ins and is not looked up by name.
        m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
    }
    void TearDown() override
    {
        // Leaves the data folder before it is removed below. An empty string means the directory
        // was never changed.
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        if (m_Device != nullptr)
        {
            // No render target may stay active while the textures behind it are being destroyed.
            RenderTexture::SetActive(nullptr);
            if (m_SceneLoaded)
                UnloadRoom();
            if (ReflectionProbes* probes = GetReflectionProbes())
            {
                probes->ReleaseFreeRenderContexts(true);
                // Destroying the camera's GameObject takes the camera with it.
                if (Camera* camera = probes->GetProbeCamera())
                    DestroyObjectChecked(camera->GetGameObjectPtr(), true);
            }
            // Clears the materials still alive, whoever made them, while the device exists. The
            // list is gathered first, so deleting does not disturb the search.
            dynamic_array<Object*> materials(kMemTempAlloc);
            Object::FindObjectsOfType(*TypeOf<Material>(), materials);
            for (Object* material : materials)
                DeleteObjectImmediate(material);
            // The former mapper returns to the table before ours is deleted, so the table never
            // points at a destroyed object.
            GetManagerContext().SetManager(kManagerScriptMapper, m_SavedMapper);
            DeleteObjectImmediate(m_Mapper);
        }
        // Runs with or without a device, as the folder is made in both cases.
        TearDownLocalDisk();
        ShaderGLESFixture::TearDown();
    }

    // Describes the scene: root 0 carries the room's mesh and renderer, root 1 the probe. The
    // description keeps a pointer to the cube, which must therefore live until the folder is
    // written.
    DataFolderDescription RoomDescription(Mesh& cube)
    {
        DataFolderDescription description;
        description.scenes = {"Assets/Room.nimbo"};
        description.rootCount = 2;
        description.assets = {&cube};
        description.shaders.push_back(BuildRoomWallShader());
        for (int subMesh = 0; subMesh < 6; ++subMesh)
        {
            // Goes from sub-mesh to cube face to colour: sub-mesh 0 is the +z wall, face 4, and so
            // {0, 1, 1}; sub-mesh 2 is +x, face 0, and so {1, 0, 0}.
            const ColorRGBAf& wall = kRoomWalls[kRoomFaceOfSubMesh[subMesh]];
            // Nine significant digits bring a float back unchanged. Material n is meant for
            // sub-mesh n, and the renderer's list below keeps that order.
            description.materials.push_back(
                Format(R"({"name": "Wall %d", "shader": "Test/RoomWall", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
                       subMesh, double(wall.r), double(wall.g), double(wall.b), double(wall.a)));
        }
        // The background is black and no wall is, so a wall that is not drawn shows in the pixels.
        // The modes are formatted from the enums, so the text follows their values.
        description.describedComponents = {
            {1, Format(R"({"class": "ReflectionProbe", "m_Mode": %d, "m_RefreshMode": %d, "m_TimeSlicingMode": %d,
                          "m_Resolution": 16, "m_HDR": false, "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})",
                       int(kReflectionProbeRealtime), int(kReflectionProbeRefreshEveryFrame),
                       int(kReflectionProbeTimeSlicingNone))},
            {0, Format(R"({"class": "MeshFilter", "m_Mesh": "%s"})", cube.GetName())},
            {0, R"({"class": "MeshRenderer",
                   "m_Materials": ["Wall 0", "Wall 1", "Wall 2", "Wall 3", "Wall 4", "Wall 5"]})"}};
        return description;
    }

    // Writes the room, loads it and runs the player loop twice, then returns the probe or null. It
    // returns a value, so it can only use EXPECT: a failing ASSERT returns from a void function.
    // The caller asserts on the result.
    ReflectionProbe* LoadRoomAndStepTwoFrames()
    {
        BuilderMeshOptions options;
        options.shape = BuilderMeshShape::kCube;
        // Six triangle lists split the cube into one sub-mesh for each face, so that each wall can
        // have its own material.
        options.subMeshTopologies = std::vector<GfxPrimitiveType>(6, kPrimitiveTriangles);
        Mesh* cube = MakeBuilderMesh("Room", options);
        const bool written = WriteDataFolder(m_Folder, RoomDescription(*cube));
        // Gone before the load, so the mesh drawn is the one read from the file.
        DestroyObjectChecked(cube, true);
        EXPECT_TRUE(written);
        CreateSceneManager();
        // Set before the load, so TearDown clears up even after a load that fails halfway.
        m_SceneLoaded = true;
        m_PreviousDirectory = GetCurrentDirectoryPath();
        // The scene's files are named by relative paths, so the data folder has to be the current
        // directory.
        SetCurrentDirectoryPath(m_Folder);
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Room.nimbo", "level0", "sharedassets0.assets",
                                                                   0, kLoadSceneFirstScene);
        EXPECT_NE(scene, nullptr);

        // The hooks and services are tables shared by the process. They are copied here and put
        // back after the frames, so other tests do not run with this one's hooks.
        const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
        const PlayerLoopServices savedServices = GetPlayerLoopServices();
        // Emptied before the registration below, which would otherwise be wiped with it.
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        RegisterPlayerLoopHooks();
        InstallRenderManagerPreRender();
        InitializeReflectionProbes();
        for (int frame = 0; frame < 2; ++frame)
            PlayerLoop();
        GetPlayerLoopServices() = savedServices;
        GetPlayerLoopHooks() = savedHooks;

        dynamic_array<Object*> probes(kMemTempAlloc);
        Object::FindObjectsOfType(ReflectionProbe::s_TypeRecord, probes);
        EXPECT_EQ(probes.size(), 1u);
        return probes.empty() ? nullptr : static_cast<ReflectionProbe*>(probes[0]);
    }

    // Stops the preloading first, then destroys the scene's objects, then the assets they use, and
    // leaves a new, empty scene manager behind.
    void UnloadRoom()
    {
        StopPreloadManager();
        DestroyPreloadManager();
        for (const TypeRecord* type : {&MeshFilter::s_TypeRecord, &ReflectionProbe::s_TypeRecord})
        {
            dynamic_array<Object*> components(kMemTempAlloc);
            Object::FindObjectsOfType(*type, components);
            // Destroying an owner also destroys its component, so this relies on the listed
            // components having separate owners. That holds here: there is one mesh filter on root
            // 0 and one probe on root 1, and each type is searched for afresh.
            for (Object* component : components)
                if (GameObject* owner = static_cast<Component*>(component)->GetGameObjectPtr())
                    DestroyGameObjectHierarchy(*owner);
        }
        // Materials go before the shaders they use. Objects that are not persistent, such as those
        // made in memory by SetUp, are left alone.
        for (const TypeRecord* type : {TypeOf<Material>(), TypeOf<Shader>(), TypeOf<Mesh>(), TypeOf<PreloadData>()})
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            Object::FindObjectsOfType(*type, objects);
            for (Object* object : objects)
                if (object->IsPersistent())
                    DeleteObjectLocked(object);
        }
        DestroySceneManager();
        CreateSceneManager();
    }

    ScriptMapper* m_Mapper = nullptr;
    // The entry m_Mapper replaced; it is put back only if there was a device, since SetUp reads it
    // only then.
    Object* m_SavedMapper = nullptr;
    core::string m_PreviousDirectory;
    bool m_SceneLoaded = false;
};
} // namespace

TEST_F(ReflectionProbeRoomRoadTest, AfterTwoFramesTheProbeTextureShowsTheRoomsWalls)
{
    // SetUp stopped early in this case, so there are no shaders or mapper to render with.
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ReflectionProbe* probe = LoadRoomAndStepTwoFrames();
    ASSERT_NE(probe, nullptr);
    RenderTexture* texture = probe->GetRealtimeTexture();
    ASSERT_NE(texture, nullptr);
    // The texture can exist before its faces are finished, so the probe's own word on the result
    // is checked as well.
    EXPECT_TRUE(probe->IsRealtimeResultValid());
    const int size = texture->GetWidth();
    ASSERT_EQ(size, 16);
    for (int face = 0; face < 6; ++face)
    {
        // Makes one cube face the target that ReadCurrent reads. The index runs in cube-face
        // order, so kRoomWalls is used without the sub-mesh table.
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, face));
        const std::vector<uint8_t> pixels = ReadCurrent(size, size);
        // The texel beside the centre, which looks almost straight along the face's axis and far
        // from the room's edges. With four bytes a pixel and a size of 16 it starts at (8 * 16 +
        // 8) * 4 = 544.
        const size_t at = (size_t(size / 2) * size + size / 2) * 4;
        const float expected[3] = {kRoomWalls[face].r, kRoomWalls[face].g, kRoomWalls[face].b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixels[at + c], expected[c] * 255.0f, 2.0f) << "face " << face << " channel " << c;
    }
    // Catches an OpenGL error that the frames or the reads raised without spoiling the pixels.
    EXPECT_TRUE(CheckGLError("probe room", "", 0));
}
