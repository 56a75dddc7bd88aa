// A realtime reflection probe on the real OpenGL device (llvmpipe through EGL): inside a room of
// six walls of six colours, one whole update (captured, filtered with the built-in cube shaders,
// copied into the probe's own texture) leaves each face of that texture showing the wall in the
// face's direction at its centre; a mirror sphere drawn by an ordinary camera at the probe's
// centre samples that texture through the renderer's probe data.
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Unlit, both sides: the material colour.
ShaderBuilder::BuiltShader BuildProbeWallShader()
{
    // Both stages share one source text, split by the VERTEX and FRAGMENT defines; the vertex
    // stage needs positions alone, which is why the quad mesh carries no other channel.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n"
        "#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/ProbeWall", glsl);
    // Declaring _Color as a property, white by default, lets each wall's material set its own
    // colour through SetColor.
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    // Culling has to be off: u x v points away from the origin for the +x, -y and +z walls and
    // towards it for the other three, so culling either side would drop half the room.
    built.parsedForm.m_SubShaders[0].m_Passes[0].m_State.culling = SerializedShaderFloatValue(0.0f);
    return built;
}

// A mirror: the probe cube the forward loop binds for the renderer, read along the reflected view
// ray at mip 0 (the capture itself, unfiltered).
ShaderBuilder::BuiltShader BuildProbeMirrorShader()
{
    // The normal is the world position minus the object's origin, read from the matrix's fourth
    // column. That holds only for a sphere centred on its own origin, as FillProbeTestSphere
    // builds it.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_ObjectToWorld;\n"
        "in vec4 in_POSITION0;\nout vec3 world;\nout vec3 centre;\n"
        "void main(){world=(nimbo_ObjectToWorld*in_POSITION0).xyz;centre=nimbo_ObjectToWorld[3].xyz;"
        "gl_Position=glstate_matrix_mvp*in_POSITION0;}\n"
        "#endif\n#ifdef FRAGMENT\nuniform vec3 _WorldSpaceCameraPos;\nuniform samplerCube nimbo_SpecCube0;\n"
        "in vec3 world;\nin vec3 centre;\nout vec4 o;\n"
        "void main(){vec3 r=reflect(normalize(world-_WorldSpaceCameraPos),normalize(world-centre));"
        "o=textureLod(nimbo_SpecCube0,r,0.0);}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/ProbeMirror", glsl);
    // A built pass tests no depth: without it the sphere's far side shows through its near side.
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.zTest = SerializedShaderFloatValue(4.0f);
    // Writing depth goes with the test above: near fragments must leave their depth behind for
    // later, farther triangles to be rejected.
    state.zWrite = SerializedShaderFloatValue(1.0f);
    return built;
}

// A unit sphere of latitude rings.
void FillProbeTestSphere(Mesh& mesh)
{
    // 17 rows of 33 vertices make 561, well inside the 16-bit indices used below.
    constexpr int kRings = 16, kSegments = 32;
    std::vector<Vector3f> positions;
    for (int ring = 0; ring <= kRings; ++ring)
        for (int segment = 0; segment <= kSegments; ++segment)
        {
            // Theta runs from the +y pole down to the -y pole, phi once around. Ring 8, segment 8
            // gives theta = phi = pi/2, the point (0, 0, 1). Segment 32 repeats the position of
            // segment 0, so the last quad of a ring closes the seam without wrapping its indices.
            const float theta = kPI * float(ring) / kRings, phi = 2.0f * kPI * float(segment) / kSegments;
            positions.emplace_back(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        }
    TestSubMesh triangles;
    for (int ring = 0; ring < kRings; ++ring)
        for (int segment = 0; segment < kSegments; ++segment)
        {
            // a is a vertex of this ring and b the one below it, a row of 33 further on: ring 1,
            // segment 2 gives a = 35 and b = 68, hence the triangles 35 36 68 and 36 69 68. At the
            // poles one triangle of each pair has no area, which draws nothing.
            const auto a = uint16_t(ring * (kSegments + 1) + segment), b = uint16_t(a + kSegments + 1);
            triangles.indices.insert(triangles.indices.end(),
                                     {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b});
        }
    FillTestMesh(mesh, uint32_t(positions.size()), 1u << kShaderChannelVertex, {triangles});
    mesh.SetVertices(positions.data(), int(positions.size()));
    // The bounds come from the positions, so this has to follow SetVertices; culling would
    // otherwise work from stale bounds.
    mesh.RecalculateBounds();
    mesh.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// One wall of the test room. The direction leads from the origin to the wall's centre; u and v are
// the unit axes of its plane. The colours use only 0 and 1 per channel and differ from each other,
// so a swapped or flipped face shows up as a wrong colour.
struct ProbeRoomWall
{
    Vector3f direction, u, v;
    ColorRGBAf colour;
};
// In cube face order: +x, -x, +y, -y, +z, -z.
const ProbeRoomWall kProbeRoomWalls[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0, 1}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0, 1}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1, 1}},
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 1, 1}},
};

// Builds what a realtime probe needs on top of the shader fixture: fresh render manager hooks, the
// probe manager, and a script mapper holding the shaders that the cube render and its filters look
// up. TearDown undoes this in an order that deletes users before the things they use.
class ReflectionProbeGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        // The registrars are added before the base SetUp so that the mesh and rendering classes
        // are on the list by the time it runs.
        AddClassListRegistrar(&RegisterMeshClasses);
        AddClassListRegistrar(&RegisterRenderingClasses);
        ShaderGLESFixture::SetUp();
        // Without a device nothing below is created. TearDown tests the same pointer, and each
        // test asserts it first.
        if (m_Device == nullptr)
            return;
        GetRenderManager().SetCurrentCamera(nullptr);
        // The hooks are copied and reset before InitializeReflectionProbes installs the probes'
        // update into them; in the reverse order the reset would remove that update and no probe
        // would be captured.
        m_SavedHooks = GetRenderManagerHooks();
        GetRenderManagerHooks() = RenderManagerHooks();
        InitializeReflectionProbes();
        m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        // The face copy of a cube render and the three cube filters, found by name.
        for (auto build : {&ShaderBuilder::BuildBlitCopyShader, &ShaderBuilder::BuildCubeBlendShader,
                           &ShaderBuilder::BuildCubeBlurShader, &ShaderBuilder::BuildCubeCopyShader})
        {
            // The name registered is the one in the built shader's own parsed form, so the lookup
            // by name matches without a second list of names here.
            const ShaderBuilder::BuiltShader built = build();
            m_Mapper->AddShader(Load(built, built.parsedForm.m_Name.c_str()), built.parsedForm.m_Name.c_str());
        }
        // One quad from -1 to 1 in x and y serves all six walls; each wall's matrix places and
        // scales it.
        m_Quad = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        const Vector3f positions[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        FillTestMesh(*m_Quad, 4, 1u << kShaderChannelVertex, {{{0, 1, 2, 0, 2, 3}}});
        m_Quad->SetVertices(positions, 4);
        m_Quad->RecalculateBounds();
        m_Quad->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shader = Load(BuildProbeWallShader(), "Test/ProbeWall");
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The intermediate renderers were created with the meshes and materials deleted below,
            // so they go first.
            GetRendererScene().ClearIntermediateRenderers();
            RenderTexture::SetActive(nullptr);
            for (GameObject* object : m_Objects)
                DestroyObjectChecked(object, true);
            // Each free context owns two render textures; passing true destroys them too, while
            // the device is still up.
            GetReflectionProbes()->ReleaseFreeRenderContexts(true);
            // GetProbeCamera makes a camera when there is none, so this may create one just to
            // destroy it. The manager makes another the next time it is asked.
            if (Camera* camera = GetReflectionProbes()->GetProbeCamera())
                DestroyObjectChecked(camera->GetGameObjectPtr(), true);
            // The filters keep their materials; they go with the shaders.
            dynamic_array<Object*> materials(kMemTempAlloc);
            Object::FindObjectsOfType(*TypeOf<Material>(), materials);
            // The whole list was gathered beforehand, so deleting does not disturb the walk. It
            // covers the materials made by Wall and by the tests as well as those of the filters.
            for (Object* material : materials)
                DeleteObjectImmediate(material);
            if (m_Quad != nullptr)
                DestroyObjectChecked(m_Quad, true);
            for (Mesh* mesh : m_Meshes)
                DestroyObjectChecked(mesh, true);
            // The mapper is taken out of the manager context before its deletion, so the context
            // is not left pointing at a deleted object.
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_Mapper);
            ReleaseCameraCullingResults();
            GetRenderManagerHooks() = m_SavedHooks;
        }
        // The base runs its part with or without a device.
        ShaderGLESFixture::TearDown();
    }
    // A 6 x 6 wall facing the origin, 5 units away in the direction.
    void Wall(const Vector3f& direction, const Vector3f& u, const Vector3f& v, const ColorRGBAf& colour)
    {
        // Each wall gets its own material, as the colour is stored there and the shader is shared.
        Material* material = Material::CreateMaterial(m_Shader, 0);
        FastPropertyName name;
        name.Init("_Color");
        material->SetColor(name, colour);
        Matrix4x4f matrix;
        matrix.SetIdentity();
        // Fills the matrix by columns: u, v, direction, position. For the +y wall the quad corner
        // (1, 1, 0) lands on (3, 5, 3). Seen from the origin a wall reaches 3/5 of the way to the
        // edge of its cube face, about 10 of 16 texels across, so only the middle of a face is
        // sure to show it.
        for (int i = 0; i < 3; ++i)
        {
            matrix.m_Data[i] = 3.0f * u[i];
            matrix.m_Data[4 + i] = 3.0f * v[i];
            matrix.m_Data[8 + i] = direction[i];
            matrix.m_Data[12 + i] = 5.0f * direction[i];
        }
        CreateMeshIntermediateRenderer(matrix, m_Quad, material, 0, 0, false, 0, nullptr);
    }
    // The six walls and, at the origin, a 16-texel realtime probe rendered whole every frame.
    ReflectionProbe& MakeRoomProbe(uint32_t cullingMask)
    {
        for (const ProbeRoomWall& wall : kProbeRoomWalls)
            Wall(wall.direction, wall.u, wall.v, wall.colour);
        // The object starts inactive and is activated after the last setter, so the probe enters
        // the scene with its final settings.
        GameObject* object = CreateGameObject("Room Probe", false, 0, "Transform", "ReflectionProbe", nullptr);
        m_Objects.push_back(object);
        auto& probe = *static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::s_TypeRecord));
        probe.SetMode(kReflectionProbeRealtime);
        probe.SetRefreshMode(kReflectionProbeRefreshEveryFrame);
        probe.SetTimeSlicingMode(kReflectionProbeTimeSlicingNone);
        probe.SetHDR(false);
        probe.SetResolution(16);
        probe.SetClearFlags(2);
        probe.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        probe.SetCullingMask(cullingMask);
        object->Activate();
        return probe;
    }
    // Compares the texel at the middle of one face with a colour, within 2 of 255 per channel;
    // alpha is not checked.
    void ExpectFaceCentre(RenderTexture& texture, int face, const ColorRGBAf& colour)
    {
        const int size = texture.GetWidth();
        // A failed ASSERT leaves this helper alone, not the test, so the caller still goes on to
        // the next face.
        ASSERT_TRUE(RenderTexture::SetActive(&texture, 0, face));
        const std::vector<uint8_t> pixels = ReadCurrent(size, size);
        // Four bytes per pixel, row by row: at size 16 this is texel (8, 8), byte (8 * 16 + 8) * 4
        // = 544.
        const size_t at = (size_t(size / 2) * size + size / 2) * 4;
        const float expected[3] = {colour.r, colour.g, colour.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixels[at + c], expected[c] * 255.0f, 2.0f) << "face " << face << " channel " << c;
    }

    RenderManagerHooks m_SavedHooks;
    ScriptMapper* m_Mapper = nullptr;
    Mesh* m_Quad = nullptr;
    Shader* m_Shader = nullptr;
    // Objects and meshes that a test puts in these two lists are destroyed by TearDown.
    std::vector<GameObject*> m_Objects;
    std::vector<Mesh*> m_Meshes;
};
} // namespace

// Checks the capture path by itself: one call has to schedule the probe, render six faces, filter
// the mips and copy the result. The faces are read back directly, with no sampling shader in
// between.
TEST_F(ReflectionProbeGLESTest, TheProbeTextureShowsTheWallInEachFaceDirection)
{
    ASSERT_NE(m_Device, nullptr);
    // All 32 layers are in the mask, so the capture takes in the walls, which are on layer 0.
    ReflectionProbe& probe = MakeRoomProbe(0xFFFFFFFFu);
    GetRenderManager().RenderOffscreenCameras();
    RenderTexture* texture = probe.GetRealtimeTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(probe.IsRealtimeResultValid());
    EXPECT_EQ(texture->GetWidth(), 16);
    for (int face = 0; face < 6; ++face)
        ExpectFaceCentre(*texture, face, kProbeRoomWalls[face].colour);
    EXPECT_TRUE(CheckGLError("probe faces", "", 0));
}

// Checks the sampling path: the forward loop must bind the probe's texture for a renderer inside
// the probe's box. The reflected direction then decides which wall a pixel shows.
TEST_F(ReflectionProbeGLESTest, AMirrorSphereSeenFromPlusZShowsThePlusZWallAtItsCentre)
{
    ASSERT_NE(m_Device, nullptr);
    // The probe leaves the sphere out of its capture; the camera sees only the sphere.
    constexpr int kSphereLayer = 8;
    // The mask is every bit but bit 8, 0xFFFFFEFF. A sphere left in the capture would surround the
    // probe's camera at the origin.
    MakeRoomProbe(~(1u << kSphereLayer));
    Mesh* sphere = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_Meshes.push_back(sphere);
    FillProbeTestSphere(*sphere);
    Material* mirror = Material::CreateMaterial(Load(BuildProbeMirrorShader(), "Test/ProbeMirror"), 0);
    Matrix4x4f at;
    at.SetIdentity();
    CreateMeshIntermediateRenderer(at, sphere, mirror, kSphereLayer, 0, false, 0, nullptr);

    constexpr int kSize = 64;
    RenderTexture* target = MakeRenderTexture(kSize, kSize);
    // With sRGB conversion off, the bytes read back are the values the shader wrote.
    target->SetSRGBReadWrite(false);
    ASSERT_TRUE(target->Create());
    GameObject* cameraObject = CreateGameObject("Mirror Camera", true, 0, "Transform", "Camera", nullptr);
    m_Objects.push_back(cameraObject);
    Transform& cameraTransform = *static_cast<Transform*>(cameraObject->FindTransform());
    cameraTransform.SetPosition(Vector3f(0, 0, 4));
    // Half a turn about y, in radians, points the camera from z = 4 back at the origin.
    cameraTransform.SetRotation(EulerToQuaternion(Vector3f(0, kPI, 0)));
    Camera& camera = *FindCameraOfGameObject(cameraObject);
    camera.SetCullingMask(1u << kSphereLayer);
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetTargetTexture(target);

    // The first frame captures the probe after the camera has drawn; the second samples it.
    GetRenderManager().RenderOffscreenCameras();
    GetRenderManager().RenderOffscreenCameras();
    ASSERT_TRUE(RenderTexture::SetActive(target));
    const std::vector<uint8_t> pixels = ReadCurrent(kSize, kSize);
    RenderTexture::SetActive(nullptr);
    // Rows count upwards, so a larger y is higher in the picture; the two checks off the centre
    // depend on this.
    const auto expectPixel = [&](int x, int y, const ColorRGBAf& colour, const char* what)
    {
        const size_t offset = (size_t(y) * kSize + size_t(x)) * 4;
        const float expected[3] = {colour.r, colour.g, colour.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixels[offset + c], expected[c] * 255.0f, 2.0f) << what << " channel " << c;
    };
    // The view ray comes straight back off the middle of the sphere.
    for (int y = kSize / 2 - 2; y <= kSize / 2 + 2; ++y)
        for (int x = kSize / 2 - 2; x <= kSize / 2 + 2; ++x)
            expectPixel(x, y, kProbeRoomWalls[4].colour, "centre: the +z wall");
    // A normal 45 degrees up (about 12 pixels above the centre) reflects the view ray upwards.
    expectPixel(kSize / 2, kSize / 2 + 12, kProbeRoomWalls[2].colour, "above: the +y wall");
    // Perspective tilts the ray that hits the sphere here, so it reflects along about (0, -0.98,
    // -0.21) and not straight down. The ratio 0.21 / 0.98 is well under the 3/5 that a wall
    // covers, so the -y wall is still hit.
    expectPixel(kSize / 2, kSize / 2 - 12, kProbeRoomWalls[3].colour, "below: the -y wall");
    // No wall is black, so this value cannot be a reflected wall.
    expectPixel(2, 2, ColorRGBAf(0, 0, 0, 1), "off the sphere: the background");
    EXPECT_TRUE(CheckGLError("mirror sphere", "", 0));
}
