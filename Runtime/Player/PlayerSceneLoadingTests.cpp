// The player's scene-loading services.
#include "Runtime/Loading/PlayerSceneLoading.h"

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A plain function pointer is registered as the callback, so the count has to live outside the
// test; a test sets it to zero before it registers CountUnload.
int s_Unloaded = 0;
void CountUnload()
{
    ++s_Unloaded;
}

// Roots go with their children; a root marked don't-save stays with its own; the loaded scenes
// are reported unloaded.
TEST(PlayerSceneLoading, UnloadingSceneObjectsKeepsOnlyTheMarkedRoots)
{
    EnsurePlayerClassesInitialized();
    // The manager may already exist when this test starts, so it is created only when absent.
    if (GetSceneManager() == nullptr)
        CreateSceneManager();
    GetSceneManager()->CreateInitialScene();
    GameObject* root = CreateGameObject("Root", true, 0, "Transform", nullptr);
    GameObject* child = CreateGameObject("Child", true, 0, "Transform", nullptr);
    static_cast<Transform&>(child->GetComponentAtIndex(0))
        .SetParent(&static_cast<Transform&>(root->GetComponentAtIndex(0)), Transform::kLocalPositionStays);
    GameObject* kept = CreateGameObject("Kept", true, kHideFlagProtectedFromSceneUnload, "Transform", nullptr);
    GameObject* keptChild = CreateGameObject("KeptChild", true, 0, "Transform", nullptr);
    static_cast<Transform&>(keptChild->GetComponentAtIndex(0))
        .SetParent(&static_cast<Transform&>(kept->GetComponentAtIndex(0)), Transform::kLocalPositionStays);
    // The IDs are taken while all four objects are alive. After the unload the pointers to
    // destroyed objects dangle, whereas looking up an ID still tells a dead object from a living
    // one.
    const InstanceID ids[] = {root->GetInstanceID(), child->GetInstanceID(), kept->GetInstanceID(),
                              keptChild->GetInstanceID()};
    s_Unloaded = 0;
    // Registered only after the scene is set up, so the count covers the unload alone.
    GetEngineEventCallbacks().didUnloadScene.Register(&CountUnload);

    testing::internal::CaptureStdout();
    UnloadSceneObjects();
    const std::string console = testing::internal::GetCapturedStdout();
    GetEngineEventCallbacks().didUnloadScene.Unregister(&CountUnload);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[1]), nullptr);
    EXPECT_NE(Object::IDToPointer(ids[2]), nullptr);
    // The child of a kept root is not marked itself: it goes in the second pass.
    EXPECT_EQ(Object::IDToPointer(ids[3]), nullptr);
    EXPECT_EQ(GetSceneManager()->GetLoadedSceneCount(), 0);
    EXPECT_EQ(s_Unloaded, 1);
    // Searching backwards from position 0 can match only at the very start, so the output must
    // begin with this text.
    EXPECT_EQ(console.rfind("UnloadTime: ", 0), 0u) << console;
    EXPECT_NE(console.find(" ms\n"), std::string::npos);
    // The marked root survived the unload, so the test destroys it itself; otherwise it would stay
    // alive for later tests.
    DestroyObjectChecked(kept, true);
}
} // namespace
