// The 2D physics settings written by our builder into "globalgamemanagers", loaded through the
// persistent manager as the player loads its global managers, then driving the 2D world through
// real frames of the player loop.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/Physics2DSceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{
class Physics2DRoadTest : public Physics2DSceneTest
{
protected:
    Physics2DRoadTest() : Physics2DSceneTest(TemporaryPath("nimbo-physics2droad-XXXXXX")) {}
};

TEST_F(Physics2DRoadTest, BuilderWrittenSettingsLoadIntoTheWorldAndStepItEachFixedStep)
{
    DataFolderDescription description;
    description.physics2DGravityY = -20.0f;
    description.physics2DVelocityIterations = 4;
    description.physics2DLayerCollisionRows = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u};
    description.fixedDeltaTime = 0.02f;
    ASSERT_NO_FATAL_FAILURE(LoadGlobalManagers(description));
    const core::string managers = m_Folder + "/globalgamemanagers";
    Physics2DSettings* settings = GetPhysics2DSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(GetPersistentManager()->GetInstanceIDFromPathAndFileID(managers.c_str(), kPhysics2DSettingsLocalIdentifier),
              settings->GetInstanceID());
    EXPECT_FLOAT_EQ(settings->GetGravity().y, -20.0f);
    EXPECT_EQ(settings->GetVelocityIterations(), 4);
    EXPECT_EQ(settings->GetLayerCollisionMask(3), 0u);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_EQ(settings->GetLayerCollisionMask(4), 0xFFFFFFFFu);
    b2World* world = GetPhysics2DWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->GetGravity().x, 0.0f);
    EXPECT_FLOAT_EQ(world->GetGravity().y, -20.0f);
    EXPECT_FLOAT_EQ(b2_timeToSleep, settings->GetTimeToSleep());
    EXPECT_FLOAT_EQ(b2_maxRotation, 360.0f * 0.017453292f);

    // Real frames of 0.05 s with the loaded fixed delta of 0.02: the falling body's speed counts
    // the fixed steps the 2D hook made, two or three per frame.
    TimeManager* time = GetTimeManager();
    ASSERT_NE(time, nullptr);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.02f);
    ASSERT_NO_FATAL_FAILURE(ResetTime());
    RunFrames(2, 0.05);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.allowSleep = false;
    b2Body* body = world->CreateBody(def);
    int frame = 0;
    float before = body->GetLinearVelocity().y;
    RunFrames(4, 0.05, [&] {
        SCOPED_TRACE(frame++);
        const float steps = (before - body->GetLinearVelocity().y) / (20.0f * 0.02f);
        EXPECT_NEAR(steps, std::round(steps), 1e-3f);
        EXPECT_GE(std::lround(steps), 2);
        EXPECT_LE(std::lround(steps), 3);
        before = body->GetLinearVelocity().y;
    });
    EXPECT_NEAR(-body->GetLinearVelocity().y / (20.0f * 0.02f), 10.0f, 1.0f);
    world->DestroyBody(body);
}
} // namespace

namespace
{
constexpr int32_t kPhysics2DSettingsClassID = 19;

// Older data: version 1 stored the query switches under their former names, and a later
// version named the callbacks switch "m_DeleteStopsCallbacks".
TEST_F(Physics2DRoadTest, OlderFieldNamesReadIntoTheCurrentFields)
{
    Physics2DSettings* written = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    written->Reset();
    written->SetQueriesHitTriggers(false);
    written->SetQueriesStartInColliders(false);
    written->SetChangeStopsCallbacks(true);
    written->SetVelocityIterations(6);
    SerializedFileBuilder builder;
    builder.AddObject(2, *written);
    builder.SetTypeTreeEdit([](int32_t classID, TypeTree& tree) {
        if (classID != kPhysics2DSettingsClassID)
            return;
        tree.GetNode(tree.Root().GetIndex()).m_Version = 1;
        const std::pair<const char*, const char*> renames[] = {
            {"m_QueriesHitTriggers", "m_RaycastsHitTriggers"},
            {"m_QueriesStartInColliders", "m_RaycastsStartInColliders"},
            {"m_ChangeStopsCallbacks", "m_DeleteStopsCallbacks"}};
        for (const auto& [current, former] : renames)
        {
            const TypeTreeIterator field = tree.Root().FindChildByPath(current);
            ASSERT_FALSE(field.IsNull()) << current;
            tree.GetNode(field.GetIndex()).m_NameOffset = tree.FindOrAddString(former);
        }
    });
    const core::string path = m_Folder + "/old.assets";
    ASSERT_TRUE(builder.WriteToFile(path));
    DeleteObjectImmediate(written);

    PathTablePersistentManager& manager = *GetPersistentManager();
    Physics2DSettings* loaded =
        dynamic_cast<Physics2DSettings*>(manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->GetQueriesHitTriggers());
    EXPECT_FALSE(loaded->GetQueriesStartInColliders());
    EXPECT_TRUE(loaded->GetChangeStopsCallbacks());
    EXPECT_EQ(loaded->GetVelocityIterations(), 6);
    EXPECT_EQ(loaded->GetLayerCollisionMatrix().size(), 32u);
    DestroyObjectChecked(loaded, true);
}
} // namespace

namespace
{
// A scene of the builder: a Rigidbody2D (mass 2.5, gravity scale 0.5, angular drag 0.2) with a
// circle of radius 0.5 at y = 3 above a static 10 x 1 box at the origin. Loaded as the player's
// first scene, its awake makes the body and the two fixtures where they were stored; real frames
// of the player loop then drop the circle onto the box, where it rests at y = 1.
TEST_F(Physics2DRoadTest, ABuilderWrittenBodyLoadsWithItsFieldsAndFallsOntoTheBoxThroughPlayerFrames)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Main.nimbo"};
    description.fixedDeltaTime = 0.02f;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    description.describedComponents = {
        {0, R"({"class": "Rigidbody2D", "m_Mass": 2.5, "m_GravityScale": 0.5, "m_AngularDrag": 0.2})"},
        {0, R"({"class": "CircleCollider2D", "m_Radius": 0.5})"},
        {1, R"({"class": "BoxCollider2D", "m_Size": [10, 1]})"}};
    ASSERT_NO_FATAL_FAILURE(LoadFirstScene(description));
    // The world as it stands after the load (an empty one may have been made anew meanwhile).
    b2World* world = GetPhysics2DWorld();
    ASSERT_NE(world, nullptr);

    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Rigidbody2D>(), found);
    ASSERT_EQ(found.size(), 1u);
    Rigidbody2D& rigidbody = *static_cast<Rigidbody2D*>(found[0]);
    EXPECT_FLOAT_EQ(rigidbody.GetMassSetting(), 2.5f);
    EXPECT_FLOAT_EQ(rigidbody.GetGravityScale(), 0.5f);
    EXPECT_FLOAT_EQ(rigidbody.GetAngularDrag(), 0.2f);
    EXPECT_EQ(rigidbody.GetBodyType(), Rigidbody2D::kDynamic);
    b2Body* body = rigidbody.GetBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetWorld(), world);
    // The ground body and the rigidbody's.
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 3.0f);
    EXPECT_FLOAT_EQ(body->GetMass(), 2.5f);
    EXPECT_FLOAT_EQ(body->GetGravityScale(), 0.5f);

    found.clear();
    Object::FindObjectsOfType(*TypeOf<CircleCollider2D>(), found);
    ASSERT_EQ(found.size(), 1u);
    CircleCollider2D& circle = *static_cast<CircleCollider2D*>(found[0]);
    EXPECT_FLOAT_EQ(circle.GetRadius(), 0.5f);
    ASSERT_EQ(circle.GetShapeCount(), 1);
    EXPECT_EQ(circle.GetFixtures()[0]->GetBody(), body);
    found.clear();
    Object::FindObjectsOfType(*TypeOf<BoxCollider2D>(), found);
    ASSERT_EQ(found.size(), 1u);
    BoxCollider2D& box = *static_cast<BoxCollider2D*>(found[0]);
    EXPECT_FLOAT_EQ(box.GetSize().x, 10.0f);
    ASSERT_EQ(box.GetShapeCount(), 1);
    // No rigidbody on its game object or above: the ground body carries it.
    EXPECT_EQ(box.GetFixtures()[0]->GetBody()->GetType(), b2_staticBody);
    EXPECT_NE(box.GetFixtures()[0]->GetBody(), body);

    // 3 s of real 0.02 s frames, one fixed step each: the fall of 2 m at half gravity takes about
    // 0.9 s, the rest settles it.
    ASSERT_NO_FATAL_FAILURE(ResetTime());
    Transform& transform = *static_cast<Transform*>(rigidbody.GetGameObject().FindTransform());
    float previous = transform.GetPosition().y;
    int fallingFrames = 0;
    RunFrames(150, 0.02, [&] {
        const float y = transform.GetPosition().y;
        if (y < previous - 1e-4f)
            ++fallingFrames;
        previous = y;
    });
    EXPECT_GE(fallingFrames, 30);
    EXPECT_NEAR(transform.GetPosition().y, 1.0f, 0.02f);
    EXPECT_NEAR(transform.GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(body->GetPosition().y, transform.GetPosition().y, 1e-4f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 0.0f, 0.05f);

    UnloadScene({&rigidbody.GetGameObject(), &box.GetGameObject()});
}
} // namespace

namespace
{
// A builder-written level: a static PolygonCollider2D frame (a 6 x 6 square path with a 2 x 2
// square hole path) on the ground body, a circle of radius 0.5 dropped inside the hole and one
// above the frame. Loaded as the player's first scene and stepped through real frames of the
// player loop, the first falls through the hole's open middle onto the hole's floor and the second
// lands on the frame's top; neither falls through the frame.
TEST_F(Physics2DRoadTest, ABuilderWrittenPolygonFrameLetsACircleFallIntoItsHoleButNotThroughTheFrame)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Main.nimbo"};
    description.fixedDeltaTime = 0.02f;
    description.rootCount = 3;
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, 0.4f, 0), Vector3f(2, 5, 0)};
    // The frame's outer square and its hole, as two paths.
    description.describedComponents = {{0, R"({"class": "PolygonCollider2D", "m_Points": {"m_Paths": [
        [[-3, -3], [3, -3], [3, 3], [-3, 3]], [[-1, -1], [1, -1], [1, 1], [-1, 1]]]}})"}};
    for (int root : {1, 2})
    {
        description.describedComponents.push_back({root, R"({"class": "Rigidbody2D"})"});
        description.describedComponents.push_back({root, R"({"class": "CircleCollider2D", "m_Radius": 0.5})"});
    }
    ASSERT_NO_FATAL_FAILURE(LoadFirstScene(description));

    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<PolygonCollider2D>(), found);
    ASSERT_EQ(found.size(), 1u);
    PolygonCollider2D& frame = *static_cast<PolygonCollider2D*>(found[0]);
    ASSERT_EQ(frame.GetPolygon().GetPathCount(), 2u);
    EXPECT_EQ(frame.GetErrorState(), Collider2D::kNoError);
    EXPECT_GE(frame.GetShapeCount(), 4);
    EXPECT_EQ(frame.GetShapeBody(), GetPhysics2DGroundBody());
    EXPECT_FALSE(frame.OverlapPoint(Vector2f(0, 0)));
    EXPECT_TRUE(frame.OverlapPoint(Vector2f(2, 0)));

    found.clear();
    Object::FindObjectsOfType(*TypeOf<Rigidbody2D>(), found);
    ASSERT_EQ(found.size(), 2u);
    Transform* inHole = nullptr;
    Transform* above = nullptr;
    for (Object* object : found)
    {
        Transform* transform = static_cast<Transform*>(static_cast<Rigidbody2D*>(object)->GetGameObject().FindTransform());
        (transform->GetPosition().y < 1.0f ? inHole : above) = transform;
    }
    ASSERT_NE(inHole, nullptr);
    ASSERT_NE(above, nullptr);

    ASSERT_NO_FATAL_FAILURE(ResetTime());
    float lowestInHole = inHole->GetPosition().y;
    RunFrames(150, 0.02, [&] { lowestInHole = std::fmin(lowestInHole, inHole->GetPosition().y); });
    // On the hole's floor at y = -1, and on the frame's top at y = 3.
    EXPECT_NEAR(inHole->GetPosition().y, -0.5f, 0.02f);
    EXPECT_GT(lowestInHole, -0.6f);
    EXPECT_NEAR(inHole->GetPosition().x, 0.0f, 0.05f);
    EXPECT_NEAR(above->GetPosition().y, 3.5f, 0.02f);

    UnloadScene({inHole->GetGameObjectPtr(), above->GetGameObjectPtr(), &frame.GetGameObject()});
}
} // namespace
