// A camera's cube render on the real OpenGL device (llvmpipe through EGL): six quads of six
// colours around the camera, one in each axis direction, and each face of the readable cubemap
// shows at its centre the quad in that face's direction.
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Each face looks through 90 degrees, so at distance 5 it covers -5 to 5 on both axes. A quad
// reaching from -3 to 3 there covers 3/5 of the face, about texels 3.2 to 12.8 of 16, and texel 8
// lies well inside it.
constexpr int kCubeFaceSize = 16;

// Unlit, both sides: the material colour.
ShaderBuilder::BuiltShader BuildCubeQuadShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n"
        "#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/CubeQuad", glsl);
    // The property has to be declared for DrawQuadToward's SetColor to have a _Color to set. The
    // white default would fail the test if a quad's own colour did not arrive.
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    // Zero turns culling off. Opposite faces share u and v, so seen from the origin one of the two
    // quads winds clockwise and the other counter-clockwise; drawing both sides keeps the test
    // independent of winding.
    built.parsedForm.m_SubShaders[0].m_Passes[0].m_State.culling = SerializedShaderFloatValue(0.0f);
    return built;
}

class CameraCubemapGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        AddClassListRegistrar(&RegisterMeshClasses);
        AddClassListRegistrar(&RegisterRenderingClasses);
        ShaderGLESFixture::SetUp();
        // Without a device nothing below is created and the hooks are not saved. TearDown tests
        // the same pointer, so it does not write the empty m_SavedHooks over the global ones.
        if (m_Device == nullptr)
            return;
        GetRenderManager().SetCurrentCamera(nullptr);
        m_SavedHooks = GetRenderManagerHooks();
        // The hooks are global, so default ones are put in for this test and TearDown puts the
        // saved ones back.
        GetRenderManagerHooks() = RenderManagerHooks();
        m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
        m_Quad = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The corners lie at -1 and 1 in the z = 0 plane, so the length of a matrix column becomes
        // the half size of the drawn quad.
        const Vector3f positions[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        FillTestMesh(*m_Quad, 4, 1u << kShaderChannelVertex, {{{0, 1, 2, 0, 2, 3}}});
        m_Quad->SetVertices(positions, 4);
        // The bounds are computed from the positions, so this has to follow SetVertices.
        m_Quad->RecalculateBounds();
        m_Quad->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shader = Load(BuildCubeQuadShader(), "Test/CubeQuad");
    }
    // Takes down users before what they use: first the intermediate renderers, which refer to the
    // quad and the materials, then the objects, and the shared mesh last of these. The culling
    // results live in a static and would otherwise outlast the test.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            GetRendererScene().ClearIntermediateRenderers();
            for (GameObject* object : m_Objects)
                DestroyObjectChecked(object, true);
            for (Object* object : m_Owned)
                DestroyObjectChecked(object, true);
            if (m_Quad != nullptr)
                DestroyObjectChecked(m_Quad, true);
            ReleaseCameraCullingResults();
            GetRenderManagerHooks() = m_SavedHooks;
        }
        ShaderGLESFixture::TearDown();
    }
    // A 6 x 6 quad facing the origin, 5 units away in the direction.
    void DrawQuadToward(const Vector3f& direction, const Vector3f& u, const Vector3f& v, const ColorRGBAf& colour)
    {
        Material* material = Material::CreateMaterial(m_Shader, 0);
        FastPropertyName name;
        name.Init("_Color");
        material->SetColor(name, colour);
        // The fixture owns the material from here on; the renderer created below needs it alive
        // until the camera has rendered.
        m_Owned.push_back(material);
        Matrix4x4f matrix;
        matrix.SetIdentity();
        for (int i = 0; i < 3; ++i)
        {
            // The matrix is stored by columns: u, v, the direction, then the translation. For +x
            // they are (0,3,0), (0,0,3), (1,0,0) and (5,0,0), so the corner (1,1,0) lands at
            // (5,3,3).
            matrix.m_Data[i] = 3.0f * u[i];
            matrix.m_Data[4 + i] = 3.0f * v[i];
            matrix.m_Data[8 + i] = direction[i];
            matrix.m_Data[12 + i] = 5.0f * direction[i];
        }
        CreateMeshIntermediateRenderer(matrix, m_Quad, material, 0, 0, false, 0, nullptr);
    }

    RenderManagerHooks m_SavedHooks;
    Mesh* m_Quad = nullptr;
    Shader* m_Shader = nullptr;
    std::vector<GameObject*> m_Objects;
    // Materials and the cubemap, destroyed in TearDown after the game objects.
    std::vector<Object*> m_Owned;
};
} // namespace

// No quad reaches into a neighbour's face: the +x quad has x = 5 but y and z of at most 3, so it
// stays inside the 45 degree edges of its own face.
TEST_F(CameraCubemapGLESTest, EachFaceShowsTheQuadInItsDirection)
{
    ASSERT_NE(m_Device, nullptr);
    struct FaceQuad
    {
        Vector3f direction, u, v;
        ColorRGBAf colour;
    };
    // Faces in order: +x, -x, +y, -y, +z, -z.
    const FaceQuad quads[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0, 1}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1, 1}},
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 1, 1}},
    };
    for (const FaceQuad& quad : quads)
        DrawQuadToward(quad.direction, quad.u, quad.v, quad.colour);

    GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
    m_Objects.push_back(object);
    Camera& camera = *FindCameraOfGameObject(object);
    camera.SetClearFlags(Camera::kSolidColor);
    // Every quad colour has at least one channel at 1, so a face left at this black background
    // fails its check.
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetNear(0.3f);
    camera.SetFar(100.0f);

    auto* cubemap = static_cast<Cubemap*>(
        Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Handed to the fixture before the assertions below, so a failed one still gets the cubemap
    // destroyed.
    m_Owned.push_back(cubemap);
    ASSERT_TRUE(cubemap->InitTexture(kCubeFaceSize, kCubeFaceSize, kTexFormatRGBA32, 0, 6, 1, 0));
    cubemap->SetIsReadable(true);
    // 63 is binary 111111, one bit for each of the six faces.
    ASSERT_TRUE(camera.RenderToCubemap(cubemap, 63));
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf seen = cubemap->GetPixel(face, kCubeFaceSize / 2, kCubeFaceSize / 2);
        // The tolerance is one step of an 8-bit channel.
        EXPECT_NEAR(seen.r, quads[face].colour.r, 1.0f / 255.0f) << "face " << face;
        EXPECT_NEAR(seen.g, quads[face].colour.g, 1.0f / 255.0f) << "face " << face;
        EXPECT_NEAR(seen.b, quads[face].colour.b, 1.0f / 255.0f) << "face " << face;
    }
    EXPECT_TRUE(CheckGLError("cube faces", "", 0));
}
