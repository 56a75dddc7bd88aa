#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/ComponentStubsTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDescription.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ObjectDescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        // Children first, so that no transform outlives its parent's links.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
        {
            GameObject* go = *it;
            while (go->GetComponentCount() > 0)
            {
                Component* component = &go->GetComponentAtIndex(go->GetComponentCount() - 1);
                if (Transform* transform = dynamic_cast<Transform*>(component))
                    transform->SetParent(nullptr, Transform::kLocalPositionStays);
                go->RemoveComponentAtIndex(go->GetComponentCount() - 1);
                DeleteObjectImmediate(component);
            }
            DeleteObjectImmediate(go);
        }
        for (Component* component : m_Detached)
            DeleteObjectImmediate(component);
    }

    GameObject* NewObject(const char* name, GameObject* parent = nullptr, const char* first = "Transform")
    {
        GameObject* go = CreateGameObjectWithComponents(name, first, nullptr);
        m_GameObjects.push_back(go);
        if (parent != nullptr)
            static_cast<Transform*>(go->FindTransform())
                ->SetParent(static_cast<Transform*>(parent->FindTransform()), Transform::kLocalPositionStays);
        return go;
    }

    FakeScriptingHost m_Host;
    LogCapture m_Log;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Component*> m_Detached;
};

TEST_F(ObjectDescriptionTest, PathNamesEveryLevelFromTheRootForGameObjectsAndComponents)
{
    GameObject* a = NewObject("A");
    GameObject* b = NewObject("B", a);
    GameObject* c = NewObject("C", b);
    Component* collider = AddComponentByName(*c, "BoxCollider", nullptr);
    ASSERT_NE(collider, nullptr);

    EXPECT_EQ(GetHierarchyPath(c), "A/B/C");
    EXPECT_EQ(GetHierarchyPath(collider), "A/B/C");
    EXPECT_EQ(GetHierarchyPath(c->FindTransform()), "A/B/C");
    EXPECT_EQ(GetSceneHierarchyPathText(collider), "Scene hierarchy path \"A/B/C\"");

    GameObject* root = NewObject("Root");
    EXPECT_EQ(GetHierarchyPath(root), "Root");
    EXPECT_EQ(GetSceneHierarchyPathText(root), "Scene hierarchy path \"Root\"");

    // An unnamed level adds no separator of its own while the path is still empty.
    GameObject* unnamed = NewObject("", root);
    EXPECT_EQ(GetHierarchyPath(unnamed), "Root");
    EXPECT_EQ(GetHierarchyPath(NewObject("Leaf", unnamed)), "Root//Leaf");
}

TEST_F(ObjectDescriptionTest, PathIsEmptyWithoutATransformToStartFrom)
{
    GameObject* bare = NewObject("Bare", nullptr, nullptr);
    ASSERT_EQ(bare->GetComponentCount(), 0);
    Component* detached = CreateComponentOfClass(GetStubComponentType(54)->persistentTypeID, nullptr);
    ASSERT_NE(detached, nullptr);
    m_Detached.push_back(detached);
    MonoScript* script =
        CreateScriptForClass(m_Host.MakeScriptClass("Loose", nullptr, false));
    ASSERT_NE(script, nullptr);

    for (Object* object : std::vector<Object*>{nullptr, bare, detached, script})
    {
        EXPECT_EQ(GetHierarchyPath(object), "");
        EXPECT_EQ(GetSceneHierarchyPathText(object), "");
    }
}

TEST_F(ObjectDescriptionTest, DescriptionNamesTheObjectAndItsEngineOrScriptClass)
{
    EXPECT_EQ(GetObjectDescription(nullptr), "null");

    GameObject* ball = NewObject("Ball");
    Component* rigidbody = AddComponentByName(*ball, "Rigidbody", nullptr);
    ASSERT_NE(rigidbody, nullptr);
    EXPECT_EQ(GetObjectDescription(rigidbody), "Ball (NimboEngine.Rigidbody)");
    EXPECT_EQ(GetObjectDescription(ball), "Ball (NimboEngine.GameObject)");

    // The script names the namespace of its class, as a loaded one does.
    ScriptingClass* player = m_Host.MakeScriptClass("Player", nullptr, false);
    player->classNamespace = "Game";
    CreateScriptForClass(player);
    ScriptingClass* plain = m_Host.MakeScriptClass("Mover");
    GameObject* hero = NewObject("Hero");
    Component* script = AddComponentWithChecks(*hero, 114, player, nullptr);
    Component* mover = AddComponentWithChecks(*hero, 114, plain, nullptr);
    ASSERT_NE(script, nullptr);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(GetObjectDescription(script), "Hero (Game.Player)");
    EXPECT_EQ(GetObjectDescription(mover), "Hero (Mover)");
    EXPECT_EQ(m_Log.Count(), 0u);
}
} // namespace
