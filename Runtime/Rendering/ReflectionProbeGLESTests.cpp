// A realtime reflection probe on the real OpenGL device (llvmpipe through EGL): inside a room of
// six walls of six colours, one whole update (captured, filtered with the built-in cube shaders,
// copied into the probe's own texture) leaves each face of that texture showing the wall in the
// face's direction at its centre.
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

#include <vector>

namespace
{
// Unlit, both sides: the material colour.
ShaderBuilder::BuiltShader BuildProbeWallShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n"
        "#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/ProbeWall", glsl);
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    built.parsedForm.m_SubShaders[0].m_Passes[0].m_State.culling = SerializedShaderFloatValue(0.0f);
    return built;
}

class ReflectionProbeGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        AddClassListRegistrar(&RegisterMeshClasses);
        AddClassListRegistrar(&RegisterRenderingClasses);
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        GetRenderManager().SetCurrentCamera(nullptr);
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
            const ShaderBuilder::BuiltShader built = build();
            m_Mapper->AddShader(Load(built, built.parsedForm.m_Name.c_str()), built.parsedForm.m_Name.c_str());
        }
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
            GetRendererScene().ClearIntermediateRenderers();
            RenderTexture::SetActive(nullptr);
            for (GameObject* object : m_Objects)
                DestroyObjectChecked(object, true);
            GetReflectionProbes()->ReleaseFreeRenderContexts(true);
            if (Camera* camera = GetReflectionProbes()->GetProbeCamera())
                DestroyObjectChecked(camera->GetGameObjectPtr(), true);
            // The filters keep their materials; they go with the shaders.
            dynamic_array<Object*> materials(kMemTempAlloc);
            Object::FindObjectsOfType(*TypeOf<Material>(), materials);
            for (Object* material : materials)
                DeleteObjectImmediate(material);
            if (m_Quad != nullptr)
                DestroyObjectChecked(m_Quad, true);
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_Mapper);
            ReleaseCameraCullingResults();
            GetRenderManagerHooks() = m_SavedHooks;
        }
        ShaderGLESFixture::TearDown();
    }
    // A 6 x 6 wall facing the origin, 5 units away in the direction.
    void Wall(const Vector3f& direction, const Vector3f& u, const Vector3f& v, const ColorRGBAf& colour)
    {
        Material* material = Material::CreateMaterial(m_Shader, 0);
        FastPropertyName name;
        name.Init("_Color");
        material->SetColor(name, colour);
        Matrix4x4f matrix;
        matrix.SetIdentity();
        for (int i = 0; i < 3; ++i)
        {
            matrix.m_Data[i] = 3.0f * u[i];
            matrix.m_Data[4 + i] = 3.0f * v[i];
            matrix.m_Data[8 + i] = direction[i];
            matrix.m_Data[12 + i] = 5.0f * direction[i];
        }
        CreateMeshIntermediateRenderer(matrix, m_Quad, material, 0, 0, false, 0, nullptr);
    }
    void ExpectFaceCentre(RenderTexture& texture, int face, const ColorRGBAf& colour)
    {
        const int size = texture.GetWidth();
        ASSERT_TRUE(RenderTexture::SetActive(&texture, 0, face));
        const std::vector<uint8_t> pixels = ReadCurrent(size, size);
        const size_t at = (size_t(size / 2) * size + size / 2) * 4;
        const float expected[3] = {colour.r, colour.g, colour.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixels[at + c], expected[c] * 255.0f, 2.0f) << "face " << face << " channel " << c;
    }

    RenderManagerHooks m_SavedHooks;
    ScriptMapper* m_Mapper = nullptr;
    Mesh* m_Quad = nullptr;
    Shader* m_Shader = nullptr;
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(ReflectionProbeGLESTest, TheProbeTextureShowsTheWallInEachFaceDirection)
{
    ASSERT_NE(m_Device, nullptr);
    struct FaceWall
    {
        Vector3f direction, u, v;
        ColorRGBAf colour;
    };
    // Faces in order: +x, -x, +y, -y, +z, -z.
    const FaceWall walls[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0, 1}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1, 1}},
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 1, 1}},
    };
    for (const FaceWall& wall : walls)
        Wall(wall.direction, wall.u, wall.v, wall.colour);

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
    object->Activate();

    GetRenderManager().RenderOffscreenCameras();
    RenderTexture* texture = probe.GetRealtimeTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(probe.IsRealtimeResultValid());
    EXPECT_EQ(texture->GetWidth(), 16);
    for (int face = 0; face < 6; ++face)
        ExpectFaceCentre(*texture, face, walls[face].colour);
    EXPECT_TRUE(CheckGLError("probe faces", "", 0));
}
