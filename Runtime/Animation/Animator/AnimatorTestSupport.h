#pragma once
// Pieces of the Animator's frame tests: the class lists they need, the four range clips and the
// locomotion test controller over them, the scene chain an Animator animates, and the humanoid
// double whose avatar skeleton names that chain. Main thread.
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fixture member that makes the engine's lists (the director's among them) and the animation
// test classes known, whichever test of the executable runs first.
struct AnimatorTestClasses
{
    AnimatorTestClasses()
    {
        AddEngineClassLists();
        EnsureAnimationTestClasses();
    }
};

// The clips "idle", "walk", "run" and "jump" (non-legacy, over 0..1, moving "Child"), kept in
// objects for the fixture to destroy, their ids appended to clipIds in that order.
inline void AddTestControllerClips(std::vector<Object*>& objects, dynamic_array<InstanceID>& clipIds)
{
    for (const char* name : {"idle", "walk", "run", "jump"})
    {
        AnimationClip* clip = MakeRangeClip(name, 0.0f, 1.0f, {}, false);
        objects.push_back(clip);
        clipIds.push_back(clip->GetInstanceID());
    }
}

// The controller "Locomotion" over the given clips, its constant as build makes it (the test
// controller by default), its parameters named "Speed" and "Jump"; awake.
template <typename Build>
AnimatorController* NewTestLocomotionController(const dynamic_array<InstanceID>& clipIds, Build&& build)
{
    AnimatorController* controller = NewTestObject<AnimatorController>("Locomotion");
    controller->BuildConstant(build);
    controller->GetNameTable() = {{kTestSpeed, "Speed"}, {kTestJump, "Jump"}};
    controller->SetAnimationClips(clipIds);
    controller->AwakeFromLoad(kDidLoadFromCode);
    return controller;
}
inline AnimatorController* NewTestLocomotionController(const dynamic_array<InstanceID>& clipIds)
{
    return NewTestLocomotionController(clipIds,
                                       [](BlobAllocator& arena) { return BuildTestController(arena); });
}

// Below root: the chain N1..N5 that the humanoid double's skeleton names, or for a generic
// Animator one child "Child" (the clips' path); node i stands 0.25 * i along x from its parent.
inline std::vector<Transform*> AddTestAnimatorChain(GameObject& root, bool humanoid)
{
    std::vector<Transform*> chain;
    Transform* parent = static_cast<Transform*>(root.FindTransform());
    const int depth = humanoid ? 5 : 1;
    for (int i = 1; i <= depth; ++i)
    {
        const std::string name = humanoid ? "N" + std::to_string(i) : "Child";
        GameObject* node = CreateGameObject(name.c_str(), true, 0, "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(node->FindTransform());
        transform->SetParent(parent, Transform::kLocalPositionStays);
        transform->SetLocalPosition(Vector3f(0.25f * float(i), 0.0f, 0.0f));
        chain.push_back(transform);
        parent = transform;
    }
    return chain;
}

// An Animator added to root; null, with the test's failure and the reason, when it could not be.
inline Animator* AddTestAnimator(GameObject& root)
{
    core::string error;
    Animator* animator = static_cast<Animator*>(AddComponentByName(root, "Animator", &error));
    EXPECT_NE(animator, nullptr) << error.c_str();
    return animator;
}

// An avatar of the humanoid double over the chain N1..N5, its constant in arena.
inline Avatar* NewTestHumanoidChainAvatar(BlobAllocator& arena, const char* name)
{
    AvatarConstant* constant = BuildTestHumanoidChainConstant(arena);
    Avatar* avatar = NewTestObject<Avatar>(name);
    avatar->InstallConstant(*constant, {});
    return avatar;
}

// The fixture of the Animator tests through real frames of the player loop: the objects a test
// makes are destroyed after it, the last made first; the humanoid double's avatar over the chain
// N1..N5 is made on first use.
class AnimatorFrameTest : public DirectorFrameTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        DirectorFrameTest::TearDown();
    }

    Avatar* HumanoidAvatar()
    {
        if (m_Avatar != nullptr)
            return m_Avatar;
        m_Avatar = NewTestHumanoidChainAvatar(m_Arena, "HumanRig");
        m_Objects.push_back(m_Avatar);
        return m_Avatar;
    }
    // The four clips and the locomotion controller over them, as m_Controller.
    void AddLocomotionController()
    {
        AddTestControllerClips(m_Objects, m_ClipIds);
        m_Controller = NewTestLocomotionController(m_ClipIds);
        m_Objects.push_back(m_Controller);
    }

    AnimatorTestClasses m_Classes;
    BlobAllocator m_Arena;
    Avatar* m_Avatar = nullptr;
    dynamic_array<InstanceID> m_ClipIds{kMemDynamicArray};
    std::vector<Object*> m_Objects;
    AnimatorController* m_Controller = nullptr;
};
