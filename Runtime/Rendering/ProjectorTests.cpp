// The projector component: the clamps of its camera-like values as loaded, its stored form with
// the former field names, the queue it is kept under, and the node it adds for a camera render.
#include "Runtime/Rendering/Projector.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The comma expression adds both registrars while globals are initialised, so they are in place
// before SetUp calls EnsureObjectModelInitialized. SetUp reads the flag, which is true once both
// calls have run.
const bool s_ProjectorClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// A projector as older files stored it, with the former names of the orthographic fields.
struct FormerProjectorLayout
{
    // These defaults double as expected values: the former-name test writes them unchanged and
    // looks for 2.0 and 3.5 in the projector it reads.
    uint8_t enabled = 1;
    float nearClip = 0.5f;
    float farClip = 40.0f;
    float fieldOfView = 30.0f;
    float aspect = 2.0f;
    bool orthographic = true;
    float orthographicSize = 3.5f;

    // Fields are matched by name on reading, so the spelling here is what the test is about. The
    // one-byte fields carry the align flag so that the float after each starts on an aligned
    // offset. No material or layer mask is written.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagAlignBytes);
        transfer.Transfer(nearClip, "m_NearClipPlane");
        transfer.Transfer(farClip, "m_FarClipPlane");
        transfer.Transfer(fieldOfView, "m_FieldOfView");
        transfer.Transfer(aspect, "m_AspectRatio");
        transfer.Transfer(orthographic, "m_IsOrthoGraphic", kMetaFlagAlignBytes);
        transfer.Transfer(orthographicSize, "m_OrthoGraphicSize");
    }
};

class ProjectorTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(s_ProjectorClassesAdded);
        EnsureObjectModelInitialized();
    }
    void TearDown() override
    {
        // The camera may be one of the objects destroyed next, so the manager has to let go of it
        // first.
        GetRenderManager().SetCurrentCamera(nullptr);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        // The render manager outlives each test, so a projector left in its list would turn up in
        // the next test's counts.
        EXPECT_TRUE(GetRenderManager().GetProjectors().empty());
    }

    // Disabled, so that the test enables it with its material set.
    Projector& MakeProjector(Material* material)
    {
        GameObject* object = CreateGameObject("Projector", true, 0, "Transform", "Projector", nullptr);
        m_Made.push_back(object);
        Projector& projector = *static_cast<Projector*>(object->QueryComponentByType(*TypeOf<Projector>()));
        // Enabling is what picks the queue key. A material set on an enabled projector would leave
        // it listed under its earlier queue.
        projector.SetEnabled(false);
        projector.SetMaterial(material);
        return projector;
    }
    Projector& Loose()
    {
        // Has no game object, so the projector itself goes into m_Made, where MakeProjector
        // records the owning object. Reset gives it defaults before a stored form is read over
        // them.
        auto* projector = static_cast<Projector*>(
            Object::Produce(TypeOf<Projector>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        projector->Reset();
        m_Made.push_back(projector);
        return *projector;
    }
    Material* MakeMaterial(int queue)
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        material->SetCustomRenderQueue(queue);
        m_Made.push_back(material);
        return material;
    }
    Camera& MakeCamera(uint32_t cullingMask)
    {
        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Made.push_back(object);
        Camera& camera = *static_cast<Camera*>(object->QueryComponentByType(*TypeOf<Camera>()));
        camera.SetCullingMask(cullingMask);
        return camera;
    }

    std::vector<Object*> m_Made;
};

TEST_F(ProjectorTest, LoadedValuesAreMadeUsable)
{
    struct Case
    {
        bool orthographic;
        float nearClip, farClip, fieldOfView;
        float expectNear, expectFar, expectFieldOfView;
    };
    // Near 0 in perspective rises to 0.01, and far is then measured from the raised near: 0.01 +
    // 0.01 = 0.02. The gap keeps a size of at least 0.01 in either direction, so 5 to 4.995 widens
    // to 5 to 4.99. The field of view keeps its sign as well: -0.5e-08 grows to -1e-08, while 0
    // becomes +1e-08.
    const Case cases[] = {
        {false, 0.0f, 0.0f, 60.0f, 0.01f, 0.02f, 60.0f},
        {true, 5.0f, 5.0f, 60.0f, 5.0f, 5.01f, 60.0f},
        {true, 5.0f, 4.995f, 60.0f, 5.0f, 4.99f, 60.0f}, // a reversed range keeps its direction
        {false, 1.0f, 50.0f, 0.0f, 1.0f, 50.0f, 1e-08f},
        {false, 1.0f, 50.0f, -0.5e-08f, 1.0f, 50.0f, -1e-08f},
    };
    for (const Case& c : cases)
    {
        FormerProjectorLayout layout;
        layout.orthographic = c.orthographic;
        layout.nearClip = c.nearClip;
        layout.farClip = c.farClip;
        layout.fieldOfView = c.fieldOfView;
        // Writing through the plain layout brings the unusable numbers in by way of loading,
        // without passing through the projector's setters.
        RenderingStoredForm form = WriteRenderingStoredForm(
            [&](auto& transfer) { TransferObjectRoot(transfer, layout, "Projector"); });
        Projector& projector = Loose();
        SafeReadRenderingStoredForm(form, projector);
        // The expected values are those after this call, so it has to come between the read and
        // the comparisons.
        projector.CheckConsistency();
        EXPECT_FLOAT_EQ(projector.GetNearClipPlane(), c.expectNear) << c.nearClip;
        EXPECT_FLOAT_EQ(projector.GetFarClipPlane(), c.expectFar) << c.farClip;
        // The comparison allows a few units in the last place, relative to the value. A fixed
        // tolerance such as 1e-6 could not tell 1e-08 from -1e-08 or from 0.
        EXPECT_FLOAT_EQ(projector.GetFieldOfView(), c.expectFieldOfView) << c.fieldOfView;
    }
}

TEST_F(ProjectorTest, StoredFormReadsBackAndFormerNamesAreRead)
{
    Projector& written = Loose();
    written.SetFarClipPlane(25.0f);
    written.SetFieldOfView(45.0f);
    written.SetOrthographic(true);
    written.SetOrthographicSize(4.0f);
    // 0x30 sets bits 4 and 5, so layers 4 and 5 are ignored.
    written.SetIgnoreLayers(0x30u);
    Material* material = MakeMaterial(3000);
    written.SetMaterial(material);
    RenderingStoredForm form =
        WriteRenderingStoredForm([&](auto& transfer) { written.VirtualTransfer(transfer); });
    EXPECT_EQ(form.tree->Root().GetNode().m_Version, 2);
    Projector& read = Loose();
    SafeReadRenderingStoredForm(form, read);
    // Exact comparison is right here: the numbers are stored as floats and read back with no
    // arithmetic in between.
    EXPECT_EQ(read.GetFarClipPlane(), 25.0f);
    EXPECT_EQ(read.GetFieldOfView(), 45.0f);
    EXPECT_TRUE(read.GetOrthographic());
    EXPECT_EQ(read.GetOrthographicSize(), 4.0f);
    EXPECT_EQ(read.GetIgnoreLayers(), 0x30u);
    // The same pointer is expected because the stored reference resolves to the material that is
    // still alive in this process.
    EXPECT_EQ(read.GetMaterial(), material);

    FormerProjectorLayout former;
    RenderingStoredForm old =
        WriteRenderingStoredForm([&](auto& transfer) { TransferObjectRoot(transfer, former, "Projector"); });
    // A third projector is used so that values left from the first round trip, such as the size
    // 4.0, cannot stand in for a field that failed to load.
    Projector& oldRead = Loose();
    SafeReadRenderingStoredForm(old, oldRead);
    EXPECT_TRUE(oldRead.GetOrthographic());
    EXPECT_EQ(oldRead.GetOrthographicSize(), 3.5f);
    EXPECT_EQ(oldRead.GetAspectRatio(), 2.0f);
}

TEST_F(ProjectorTest, KeptUnderTheQueueTakenWhenEnabled)
{
    Material* opaque = MakeMaterial(2000);
    Material* transparent = MakeMaterial(3000);
    Projector& a = MakeProjector(opaque);
    Projector& b = MakeProjector(nullptr);
    Projector& c = MakeProjector(transparent);
    // The order of enabling matters: a and b share the key 2501, and the expected list has them in
    // the order they were added.
    a.SetEnabled(true);
    b.SetEnabled(true);
    c.SetEnabled(true);
    std::vector<std::pair<int, Projector*>> kept(GetRenderManager().GetProjectors().begin(),
                                                 GetRenderManager().GetProjectors().end());
    // Queue 2000 is raised to 2501 and a missing material also gives 2501, while 3000 is kept as
    // it is.
    const std::vector<std::pair<int, Projector*>> expected = {{2501, &a}, {2501, &b}, {3000, &c}};
    EXPECT_EQ(kept, expected);

    // A new material does not move it until it is enabled again.
    a.SetMaterial(transparent);
    EXPECT_EQ(GetRenderManager().GetProjectors().begin()->second, &a);
    // Switching off and on takes the key afresh, so a moves from 2501 to 3000 and joins c there,
    // leaving b alone under 2501.
    a.SetEnabled(false);
    a.SetEnabled(true);
    EXPECT_EQ(GetRenderManager().GetProjectors().count(2501), 1u);
    EXPECT_EQ(GetRenderManager().GetProjectors().count(3000), 2u);
    // The materials come first in m_Made and are destroyed before the projectors, so the
    // projectors leave the manager's list here.
    for (Projector* p : {&a, &b, &c})
        p->SetEnabled(false);
}

// Three prepared nodes in front of a projector looking down +z: one inside its frustum, one
// beside it, one inside but on an ignored layer.
TEST_F(ProjectorTest, NodeReceivesOnlyVisibleRenderersInsideItsFrustum)
{
    Material* material = MakeMaterial(2000);
    Projector& projector = MakeProjector(material);
    projector.SetFieldOfView(30.0f);
    projector.SetIgnoreLayers(1u << 5);
    Camera& camera = MakeCamera(0xFFFFFFFFu);

    RenderNodeQueue queue;
    // At depth 10 a 30 degree opening reaches about 10 * tan(15°) = 2.7 from the axis. The second
    // box spans x from 39 to 41 and so lies well outside; the third is on the axis and is dropped
    // for its layer alone.
    const Vector3f centres[3] = {Vector3f(0, 0, 10), Vector3f(40, 0, 10), Vector3f(0, 0, 20)};
    const int layers[3] = {0, 0, 5};
    // Three slots for the prepared nodes and one, index 3, for the node the projector adds.
    queue.Grow(4);
    for (int i = 0; i < 3; ++i)
    {
        queue.GetNode(i).rendererData.worldAABB = AABB(centres[i], Vector3f(1, 1, 1));
        queue.GetNode(i).layer = layers[i];
    }
    queue.SetPreparedCount(3);

    EXPECT_FALSE(projector.AddRenderNode(2501, 3, queue, queue.GetMainAllocator())) << "no current camera";
    GetRenderManager().SetCurrentCamera(&camera);
    // Clears bit 0, the layer the projector's game object is on.
    camera.SetCullingMask(~1u);
    EXPECT_FALSE(projector.AddRenderNode(2501, 3, queue, queue.GetMainAllocator())) << "camera culls its layer";
    camera.SetCullingMask(0xFFFFFFFFu);

    // The call is made directly, on a projector that is still disabled, so the result does not
    // depend on the manager's list. It is an ASSERT because the lines below read node 3 and its
    // payload.
    ASSERT_TRUE(projector.AddRenderNode(2501, 3, queue, queue.GetMainAllocator()));
    const RenderNode& node = queue.GetNode(3);
    EXPECT_EQ(node.callbackNode, 1u);
    // For a projector node this field holds the queue passed in, not a game object layer.
    EXPECT_EQ(node.layer, 2501);
    EXPECT_EQ(node.drawCallback, &ProjectorNodeDraw);
    EXPECT_EQ(node.cleanupCallback, &ProjectorNodeCleanup);
    const auto& data = *static_cast<const ProjectorRenderData*>(node.payload);
    ASSERT_EQ(data.receiverCount, 1);
    // Receivers are kept as indices into the queue, here node 0.
    EXPECT_EQ(data.receivers[0], 0);
    EXPECT_EQ(data.material, material);
    EXPECT_NE(data.sharedMaterial, nullptr);

    // The texture matrix maps the frustum's axis to the centre of the projected image.
    Vector4f axisPoint;
    // Multiplies the matrix by the point (0, 0, 10, 1): column 2 times the depth plus column 3.
    // Dividing by w then gives texture coordinates, whose centre is 0.5.
    const Matrix4x4f& m = data.projectorMatrix;
    for (int row = 0; row < 4; ++row)
        axisPoint[row] = m.Get(row, 2) * 10.0f + m.Get(row, 3);
    EXPECT_NEAR(axisPoint.x / axisPoint.w, 0.5f, 1e-5f);
    EXPECT_NEAR(axisPoint.y / axisPoint.w, 0.5f, 1e-5f);
    // Distance and clip rows read the local depth over far and over the near..far range.
    EXPECT_NEAR(data.distanceMatrix.Get(0, 2) * 10.0f + data.distanceMatrix.Get(0, 3), 10.0f / 100.0f, 1e-6f);
    // With near 0.1 and far 100, depth 10 gives 10 / 100 = 0.1 for distance and 9.9 / 99.9, about
    // 0.0991, for the clip range.
    EXPECT_NEAR(data.clipMatrix.Get(0, 2) * 10.0f + data.clipMatrix.Get(0, 3), (10.0f - 0.1f) / (100.0f - 0.1f),
                1e-6f);
    projector.SetEnabled(false);
}

TEST_F(ProjectorTest, NoMaterialOrNoReceiverGivesNoNode)
{
    Projector& bare = MakeProjector(nullptr);
    Camera& camera = MakeCamera(0xFFFFFFFFu);
    // Without a current camera both calls would be refused for that reason, and the test would
    // show nothing about materials or receivers.
    GetRenderManager().SetCurrentCamera(&camera);
    RenderNodeQueue queue;
    queue.Grow(2);
    queue.GetNode(0).rendererData.worldAABB = AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)); // behind it
    queue.SetPreparedCount(1);
    EXPECT_FALSE(bare.AddRenderNode(2501, 1, queue, queue.GetMainAllocator()));
    // This one has a material, so the lack of a receiver is what refuses it.
    Projector& lit = MakeProjector(MakeMaterial(3000));
    EXPECT_FALSE(lit.AddRenderNode(3000, 1, queue, queue.GetMainAllocator()));
    // Slot 1 is where a node would have gone; the refused calls must leave it unmarked.
    EXPECT_EQ(queue.GetNode(1).callbackNode, 0u);
    bare.SetEnabled(false);
    lit.SetEnabled(false);
}
} // namespace
