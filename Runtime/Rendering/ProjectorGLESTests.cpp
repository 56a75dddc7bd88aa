// A projector's node drawn with real shaders on the OpenGL device (llvmpipe through EGL): each
// receiver is redrawn once per material slot with the projector's pass after the three
// projector matrices are loaded for it; slots whose shader ignores projectors are skipped and a
// static batch range picks the sub-meshes.
#include "Runtime/Rendering/Projector.h"

#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The receiver lies in the world's z = 0 plane with world x and y taken as clip x and y, so the
// projected footprint can be read off in pixels.
ShaderBuilder::BuiltShader BuildProjectedColourShader(const char* ignoreProjector = nullptr)
{
    // Vertex ids 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one triangle that covers the viewport
    // without a vertex buffer. Fragments behind the projector (w not above 0) or outside 0..1 are
    // discarded.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 nimbo_Projector;\nout vec4 uv;\n"
        "void main(){vec2 p=vec2((gl_VertexID<<1)&2,gl_VertexID&2)*2.0-1.0;"
        "uv=nimbo_Projector*vec4(p,0.0,1.0);gl_Position=vec4(p,0.0,1.0);}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nin vec4 uv;\nout vec4 o;\n"
        "void main(){vec2 t=uv.xy/uv.w;if(uv.w<=0.0||t.x<0.0||t.x>1.0||t.y<0.0||t.y>1.0)discard;o=_Color;}\n"
        "#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/Projected", glsl);
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 0, 0, 1, 1)};
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    state.zTest = SerializedShaderFloatValue(8.0f);
    state.zWrite = SerializedShaderFloatValue(0.0f);
    state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(1.0f);
    state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(1.0f);
    // Null leaves the tag out altogether, which is a different case from the value "false"; the
    // test uses no tag, "false" and "true".
    if (ignoreProjector != nullptr)
        ShaderBuilder::AddTag(built.parsedForm.m_SubShaders[0].m_Tags, "IgnoreProjector", ignoreProjector);
    return built;
}

// What the device held at the moment one receiver was drawn. The matrices are copies, since the
// next receiver overwrites the device's values.
struct ReceiverDraw
{
    int node;
    int subMesh;
    Matrix4x4f projector, distance, clip, world;
};
// At file scope because a draw callback gets no user pointer; the test clears it just before
// drawing.
std::vector<ReceiverDraw> s_Draws;
// Takes the place of a receiver's draw callback and records the call instead of drawing geometry.
// Channels must not be null, as the projector's draw skips a pass whose ApplyPass returns none.
void CaptureDraw(RenderNodeQueue&, int nodeIndex, const uint32_t* channels, int subMesh)
{
    EXPECT_NE(channels, nullptr);
    GfxDevice& device = *GetCurrentGfxDevice();
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    s_Draws.push_back({nodeIndex, subMesh, values.GetMatrixParam(kShaderMatProjector),
                       values.GetMatrixParam(kShaderMatProjectorDistance), values.GetMatrixParam(kShaderMatProjectorClip),
                       device.GetWorldMatrix()});
}

// Compares element by element with an absolute tolerance of 1e-5.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int e = 0; e < 16; ++e)
        if (std::fabs(a[e] - b[e]) > 1e-5f)
            return false;
    return true;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

class ProjectorGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        // Added before the base SetUp runs, so the registrar is already in place for it.
        AddClassListRegistrar(&RegisterRenderingClasses);
        ShaderGLESFixture::SetUp();
    }
};
} // namespace

// Builds two receivers and one projector node by hand, runs the node's draw callback and checks
// which sub-meshes were drawn, in which order and with which matrices.
TEST_F(ProjectorGLESTest, EachReceiverSlotIsRedrawnWithItsOwnProjectorMatrices)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    Material* projected = Material::CreateMaterial(Load(BuildProjectedColourShader(), "Test/Projected"), 0);
    Material* plain = Material::CreateMaterial(Load(BuildProjectedColourShader("false"), "Test/Plain"), 0);
    Material* ignoring = Material::CreateMaterial(Load(BuildProjectedColourShader("true"), "Test/Ignoring"), 0);

    GameObject* object = CreateGameObject("Projector", true, 0, "Transform", "Projector", nullptr);
    // With orthographic size 0.25 and aspect 1 the footprint spans x 0 to 0.5 and y -0.25 to 0.25.
    // The receivers' bounds around (0.25, 0, 0) are 5 units ahead, well inside the default 0.1 to
    // 100 depth range.
    static_cast<Transform*>(object->FindTransform())->SetPosition(Vector3f(0.25f, 0.0f, -5.0f));
    Projector& projector = *static_cast<Projector*>(object->QueryComponentByType(*TypeOf<Projector>()));
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(0.25f);
    projector.SetMaterial(projected);
    TestCamera camera;
    // AddRenderNode refuses to write a node without a current camera whose mask includes the
    // projector's layer.
    camera.SetCullingMask(0xFFFFFFFFu);
    GetRenderManager().SetCurrentCamera(&camera);

    {
        // The inner block ends the queue's life before the materials are destroyed below.
        RenderNodeQueue queue;
        queue.Grow(3);
        // Receiver 0: three slots on a two-sub-mesh static batch range from sub-mesh 4.
        // Receiver 1: moved by its world matrix, its second slot's shader ignores projectors.
        SharedMaterialData* shared[2] = {plain->AcquireSharedData(), ignoring->AcquireSharedData()};
        RenderNodeMaterial* slots0 = queue.GetMainAllocator().Allocate<RenderNodeMaterial>(3);
        RenderNodeMaterial* slots1 = queue.GetMainAllocator().Allocate<RenderNodeMaterial>(2);
        // Slots without shared data have no shader that could ignore projectors, so all three are
        // drawn.
        slots0[0] = slots0[1] = slots0[2] = {nullptr, -1};
        slots1[0] = {shared[0], -1};
        slots1[1] = {shared[1], -1};
        for (int i = 0; i < 2; ++i)
        {
            RenderNode& receiver = queue.GetNode(i);
            receiver.rendererData.worldMatrix.SetIdentity();
            receiver.rendererData.worldAABB = AABB(Vector3f(0.25f, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
            receiver.drawCallback = &CaptureDraw;
        }
        // First sub-mesh 4, count 2: the third slot lies past the range and has to fall back to
        // its last sub-mesh.
        queue.GetNode(0).rendererData.staticBatchInfo = {4, 2};
        queue.GetNode(0).materialCount = 3;
        queue.GetNode(0).materials = slots0;
        // Only the matrix moves. Culling reads worldAABB, so this receiver is still found, while
        // its matrices differ from those of receiver 0.
        queue.GetNode(1).rendererData.worldMatrix.SetTranslate(Vector3f(0.1f, 0.0f, 2.0f));
        queue.GetNode(1).materialCount = 2;
        queue.GetNode(1).materials = slots1;
        // Nodes 0 and 1 are candidates; node 2 is the slot the projector writes to.
        queue.SetPreparedCount(2);
        ASSERT_TRUE(projector.AddRenderNode(2501, 2, queue, queue.GetMainAllocator()));

        // View and world get values that no receiver uses, so a missing restore after the draw
        // would show.
        Matrix4x4f view;
        view.SetTranslate(Vector3f(0, 0, -3));
        m_Device->SetViewMatrix(view);
        Matrix4x4f world;
        world.SetTranslate(Vector3f(7, 0, 0));
        m_Device->SetWorldMatrix(world);
        s_Draws.clear();
        // Null channels and sub-mesh 0 will do, since the projector's draw ignores both arguments.
        queue.GetNode(2).drawCallback(queue, 2, nullptr, 0);

        const auto& data = *static_cast<const ProjectorRenderData*>(queue.GetNode(2).payload);
        EXPECT_EQ(data.passCount, 1);
        // Receiver 0 draws 4 + 0, 4 + 1 and, clamped, 4 + 1 again. Receiver 1 has no batch range,
        // so slot 0 draws sub-mesh 0, and its slot 1 is skipped because its shader ignores
        // projectors.
        const std::vector<std::pair<int, int>> expected = {{0, 4}, {0, 5}, {0, 5}, {1, 0}};
        std::vector<std::pair<int, int>> drawn;
        for (const ReceiverDraw& draw : s_Draws)
        {
            drawn.emplace_back(draw.node, draw.subMesh);
            // Each draw is checked against its own receiver's world matrix, so loading the
            // projector matrices once for all receivers would fail here.
            const Matrix4x4f& receiverWorld = queue.GetNode(draw.node).GetWorldMatrix();
            EXPECT_TRUE(SameMatrix(draw.projector, Product(data.projectorMatrix, receiverWorld))) << draw.node;
            EXPECT_TRUE(SameMatrix(draw.distance, Product(data.distanceMatrix, receiverWorld))) << draw.node;
            EXPECT_TRUE(SameMatrix(draw.clip, Product(data.clipMatrix, receiverWorld))) << draw.node;
            EXPECT_TRUE(SameMatrix(draw.world, receiverWorld)) << draw.node;
        }
        // Comparing whole vectors checks the order and the number of draws as well as the pairs.
        EXPECT_EQ(drawn, expected);
        // The device's matrices are put back.
        EXPECT_TRUE(SameMatrix(m_Device->GetViewMatrix(), view));
        EXPECT_TRUE(SameMatrix(m_Device->GetWorldMatrix(), world));
        // The queue releases the references its nodes' slots hold when it goes.
    }
    EXPECT_TRUE(CheckGLError("projector node draw", "", 0));

    // The camera is a local of this test, so the manager must drop its pointer before the test
    // returns.
    GetRenderManager().SetCurrentCamera(nullptr);
    DestroyObjectChecked(object, true);
    for (Material* material : {projected, plain, ignoring})
        DestroyObjectChecked(material, true);
}
