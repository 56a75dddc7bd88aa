// The avatar root search over real transforms: the best-matching candidate by paths or, without
// a transform hierarchy, by the names of direct children; ties, no match and the early end.
#include "Runtime/Animation/Blobs/AvatarRootSearch.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace
{
class AvatarRootSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAnimationTestClasses();
        m_Animator = NewTransform("Animator", nullptr);
    }
    void TearDown() override { DestroyObjectChecked(&m_Animator->GetGameObject(), true); }

    Transform* NewTransform(const char* name, Transform* parent)
    {
        GameObject* object = CreateGameObject(name, true, 0, "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(object->FindTransform());
        if (parent != nullptr)
            transform->SetParent(parent, 2);
        return transform;
    }
    // A chain of transforms below parent, one per name; the last one.
    Transform* NewChain(Transform* parent, const std::vector<const char*>& names)
    {
        for (const char* name : names)
            parent = NewTransform(name, parent);
        return parent;
    }

    // A skeleton of the given paths (the root's is ""), each node's parent the node of its path
    // without the last name, its id the path's hash and its name id the last name's.
    void BuildSkeleton(const std::vector<std::string>& paths)
    {
        m_Skeleton = CreateSkeleton(uint32_t(paths.size()), 0, m_Arena);
        // The array's offset pointer must live in the arena with its elements: a chunk can lie
        // further than 32 bits from the fixture.
        m_NameIds = new (m_Arena.Allocate(sizeof(BlobArray<uint32_t>), alignof(BlobArray<uint32_t>)))
            BlobArray<uint32_t>();
        uint32_t* names = m_NameIds->Resize(m_Arena, uint32_t(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i)
        {
            const std::string& path = paths[i];
            const size_t slash = path.rfind('/');
            const std::string parent = i == 0 ? "-" : slash == std::string::npos ? "" : path.substr(0, slash);
            int32_t parentIndex = -1;
            for (size_t j = 0; j < i; ++j)
                if (paths[j] == parent)
                    parentIndex = int32_t(j);
            m_Skeleton->m_Node[i].m_ParentId = parentIndex;
            m_Skeleton->m_ID[i] = ComputeCRC32OfString(path.c_str());
            names[i] = ComputeCRC32OfString(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
        }
    }
    Transform* Search(bool hierarchy, size_t* scored = nullptr)
    {
        return SearchSkeletonRoot(*m_Skeleton, *m_NameIds, *m_Animator, hierarchy, scored);
    }

    Transform* m_Animator = nullptr;
    BlobAllocator m_Arena;
    Skeleton* m_Skeleton = nullptr;
    BlobArray<uint32_t>* m_NameIds = nullptr;
};

TEST_F(AvatarRootSearchTest, PathHashesJoinNamesWithASlashAfterTheFirst)
{
    const uint32_t hips = AppendPathCrc(0xFFFFFFFFu, "Hips");
    EXPECT_EQ(~hips, ComputeCRC32OfString("Hips"));
    EXPECT_EQ(~AppendPathCrc(hips, "Spine"), ComputeCRC32OfString("Hips/Spine"));
}

TEST_F(AvatarRootSearchTest, TheRigBelowTheAnimatorWinsAndTheSearchEndsWhenNoLaterCandidateCanBeatIt)
{
    BuildSkeleton({"", "Hips", "Hips/Spine"});
    Transform* rig = NewTransform("Rig", m_Animator);
    NewChain(rig, {"Hips", "Spine"});
    size_t scored = 0;
    EXPECT_EQ(Search(true, &scored), rig);
    // The Animator scores 0, the rig 2 with two candidates left after it.
    EXPECT_EQ(scored, 2u);
}

TEST_F(AvatarRootSearchTest, OfTwoEqualCandidatesTheEarlierInPreOrderWins)
{
    BuildSkeleton({"", "Hips", "Hips/Spine"});
    Transform* first = NewTransform("A", m_Animator);
    NewChain(first, {"Hips", "Spine"});
    Transform* second = NewTransform("B", m_Animator);
    NewChain(second, {"Hips", "Spine"});
    size_t scored = 0;
    EXPECT_EQ(Search(true, &scored), first);
    EXPECT_EQ(scored, 5u);
}

TEST_F(AvatarRootSearchTest, NoMatchingCandidateGivesNull)
{
    BuildSkeleton({"", "Hips", "Hips/Spine"});
    NewChain(m_Animator, {"Body", "Chest"});
    NewTransform("Hip", m_Animator);
    for (bool hierarchy : {true, false})
    {
        size_t scored = 0;
        EXPECT_EQ(Search(hierarchy, &scored), nullptr) << hierarchy;
        EXPECT_EQ(scored, 4u) << hierarchy;
    }
}

TEST_F(AvatarRootSearchTest, ChildrenInAnotherOrderThanTheNodesStillMatch)
{
    BuildSkeleton({"", "Hips", "Hips/Spine", "Hips/LeftLeg", "Hips/RightLeg"});
    // An earlier candidate that finds two nodes; the rig must find more.
    NewChain(m_Animator, {"Partial", "Hips", "Spine"});
    Transform* rig = NewTransform("Rig", m_Animator);
    Transform* hips = NewTransform("Hips", rig);
    for (const char* name : {"RightLeg", "Spine", "LeftLeg"})
        NewTransform(name, hips);
    EXPECT_EQ(Search(true), rig);
}

TEST_F(AvatarRootSearchTest, WithoutAHierarchyDirectChildrenNamedLikeBonesScoreAtAnyDepth)
{
    BuildSkeleton({"", "Hips", "Hips/Spine", "Hips/Spine/Head"});
    // Two names found below the first group, three below the flat one.
    Transform* group = NewTransform("Group", m_Animator);
    for (const char* name : {"Hips", "Spine"})
        NewTransform(name, group);
    Transform* flat = NewTransform("Flat", m_Animator);
    for (const char* name : {"Head", "Spine", "Hips"})
        NewTransform(name, flat);
    EXPECT_EQ(Search(false), flat);
    // By paths neither holds more than the hips.
    EXPECT_EQ(Search(true), group);
}
} // namespace
