#include "Runtime/Animation/Animator/AnimatorUtility.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/AvatarBuilder.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Root (the Animator) over the bones Hips / Spine / {Head, Hand}, each one step from its parent;
// after the avatar is built, a weapon with a mesh filter under the hand, a mesh filter on the
// hips, and a skinned body beside the hips whose mesh names Hips, Hips/Spine and a bone no
// skeleton has.
class AnimatorUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        root = Make("Root", nullptr, Vector3f(0, 0, 0));
        hips = Make("Hips", root, Vector3f(0, 1, 0));
        spine = Make("Spine", hips, Vector3f(0, 0.5f, 0));
        head = Make("Head", spine, Vector3f(0, 0.5f, 0));
        hand = Make("Hand", spine, Vector3f(0.5f, 0, 0));
        hand->SetLocalRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f));

        avatar = NewTestObject<Avatar>("Rig");
        const core::string error =
            AvatarBuilder::BuildAvatar(*avatar, root->GetGameObject(), HumanDescription(), kAvatarBuildGeneric, false);
        ASSERT_TRUE(error.empty()) << error.c_str();
        animator = AddTestAnimator(root->GetGameObject());
        ASSERT_NE(animator, nullptr);
        animator->SetAvatar(avatar);

        weapon = Make("Weapon", hand, Vector3f(0, 0.25f, 0));
        core::string added;
        ASSERT_NE(AddComponentByName(weapon->GetGameObject(), "MeshFilter", &added), nullptr) << added.c_str();
        ASSERT_NE(AddComponentByName(hips->GetGameObject(), "MeshFilter", &added), nullptr) << added.c_str();
        body = Make("Body", root, Vector3f(0, 0, 0));
        skin = static_cast<SkinnedMeshRenderer*>(AddComponentByName(body->GetGameObject(), "SkinnedMeshRenderer", &added));
        ASSERT_NE(skin, nullptr) << added.c_str();
        mesh = NewTestObject<Mesh>("Skin");
        for (const uint32_t hash : {ComputeCRC32OfString("Hips"), ComputeCRC32OfString("Hips/Spine"), 12345u})
            mesh->GetBoneNameHashes().push_back(hash);
        mesh->SetRootBoneNameHash(ComputeCRC32OfString("Hips"));
        skin->SetSharedMesh(mesh);
        skin->SetRootBone(hips);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(hips));
        bones.push_back(PPtr<Transform>(spine));
        skin->SetBones(bones);
    }
    void TearDown() override
    {
        DestroyObjectChecked(&root->GetGameObject(), true);
        for (Object* object : std::vector<Object*>{mesh, avatar})
            DestroyObjectChecked(object, true);
    }

    static Transform* Make(const char* name, Transform* parent, const Vector3f& position)
    {
        GameObject* object = CreateGameObject(name, true, 0, "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(object->FindTransform());
        if (parent != nullptr)
            transform->SetParent(parent, Transform::kLocalPositionStays);
        transform->SetLocalPosition(position);
        return transform;
    }
    static std::vector<std::string> ChildNames(const Transform& transform)
    {
        std::vector<std::string> names;
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            names.push_back(transform.GetChild(i).GetGameObject().GetName());
        return names;
    }
    static bool Alive(InstanceID id) { return Object::IDToPointer(id) != nullptr; }

    Transform *root = nullptr, *hips = nullptr, *spine = nullptr, *head = nullptr, *hand = nullptr;
    Transform *weapon = nullptr, *body = nullptr;
    Avatar* avatar = nullptr;
    Animator* animator = nullptr;
    SkinnedMeshRenderer* skin = nullptr;
    Mesh* mesh = nullptr;
};

void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(AnimatorUtilityTest, OptimizingKeepsExposedAndComponentBonesFlatAndWhatHangsUnderBonesThenRestoringRebuildsThem)
{
    const InstanceID hipsId = hips->GetInstanceID(), headId = head->GetInstanceID(), handId = hand->GetInstanceID();
    const InstanceID spineId = spine->GetInstanceID();
    const Vector3f handWorld = hand->GetPosition(), weaponWorld = weapon->GetPosition(), hipsWorld = hips->GetPosition();

    OptimizeTransformHierarchy(root->GetGameObject(), {"Hips/Spine/Head"});

    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    // The hips carry a mesh filter, the head is exposed by its last name, the hand holds the
    // weapon (kept under it whole), the body carries the skin; the spine had nothing.
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"Hips", "Body", "Head", "Hand"}));
    EXPECT_FALSE(Alive(spineId));
    EXPECT_EQ(weapon->GetParent(), hand);
    ExpectNear(hand->GetPosition(), handWorld);
    ExpectNear(weapon->GetPosition(), weaponWorld);
    // The skin now sits where its root bone was and skins from the skeleton.
    ExpectNear(body->GetPosition(), hipsWorld);
    EXPECT_EQ(skin->GetRootBone(), nullptr);
    EXPECT_TRUE(skin->GetBones().empty());

    // Done twice: the Animator is in the optimized form, nothing happens.
    OptimizeTransformHierarchy(root->GetGameObject(), {});
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"Hips", "Body", "Head", "Hand"}));

    DeoptimizeTransformHierarchy(root->GetGameObject());

    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    ASSERT_TRUE(Alive(hipsId) && Alive(headId) && Alive(handId));
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"Hips", "Body"}));
    Transform* restored = static_cast<Transform*>(Transform::Find(root, "Hips/Spine", false));
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored->GetInstanceID(), spineId) << "made anew";
    EXPECT_EQ(Transform::Find(root, "Hips/Spine/Head", false), head);
    EXPECT_EQ(Transform::Find(root, "Hips/Spine/Hand", false), hand);
    EXPECT_EQ(weapon->GetParent(), hand);
    // Every bone at the avatar's default pose, the pose the hierarchy had when it was built.
    ExpectNear(restored->GetLocalPosition(), Vector3f(0, 0.5f, 0));
    ExpectNear(head->GetLocalPosition(), Vector3f(0, 0.5f, 0));
    ExpectNear(hand->GetLocalPosition(), Vector3f(0.5f, 0, 0));
    EXPECT_NEAR(hand->GetLocalRotation().z, 0.38268343f, 1e-5f);
    ExpectNear(hand->GetPosition(), handWorld);
    // The skin's bones by its mesh's names; the one no skeleton has gets no transform.
    EXPECT_EQ(skin->GetRootBone(), hips);
    ASSERT_EQ(skin->GetBones().size(), 3u);
    EXPECT_EQ(skin->GetBones()[0].GetInstanceID(), hipsId);
    EXPECT_EQ(skin->GetBones()[1].GetInstanceID(), restored->GetInstanceID());
    EXPECT_EQ(skin->GetBones()[2].GetInstanceID(), InstanceID(0));
}

TEST_F(AnimatorUtilityTest, WithoutExposedNamesOnlyBonesCarryingComponentsOrHoldingKeptObjectsStay)
{
    const InstanceID headId = head->GetInstanceID();
    OptimizeTransformHierarchy(root->GetGameObject(), {});
    EXPECT_FALSE(Alive(headId));
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"Hips", "Body", "Hand"}));
}

TEST_F(AnimatorUtilityTest, AnAnimatorWithoutAValidAvatarOrInTheOtherFormIsLeftAlone)
{
    DeoptimizeTransformHierarchy(root->GetGameObject()); // already a hierarchy
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    animator->SetAvatar(nullptr);
    OptimizeTransformHierarchy(root->GetGameObject(), {});
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"Hips", "Body"}));
    OptimizeTransformHierarchy(hips->GetGameObject(), {}); // no Animator there
    EXPECT_EQ(spine->GetParent(), hips);
}
} // namespace
