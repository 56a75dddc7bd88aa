// Generic avatars written by our builder into a data folder's "sharedassets0.assets" and loaded
// through the persistent manager as the player loads them: valid, not human, node ids and the
// path table the hashes of the paths below the root, a root-motion bone with the chain down to it,
// and the root search finding the hierarchy they were made from.
#include "Runtime/Animation/Blobs/AvatarRootSearch.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class AvatarRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-avatarroad-XXXXXX")); }
    void TearDown() override
    {
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }
    Avatar* Load(int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(
            (m_Folder + "/sharedassets0.assets").c_str(), localIdentifier);
        m_Loaded.push_back(id);
        return dynamic_cast<Avatar*>(manager.LoadObject(id));
    }
    std::vector<InstanceID> m_Loaded;
};

TEST_F(AvatarRoadTest, GenericAvatarsLoadValidNotHumanWithTheirPathsAndRootMotionBone)
{
    DataFolderDescription description;
    description.gameObjects = {R"({"name": "Hips"})", R"({"name": "Spine", "parent": "Hips"})",
                               R"({"name": "Tail", "parent": "Hips"})"};
    const std::vector<BuilderAvatarNode> nodes = BuilderAvatarNodesOf(description, 0);
    description.assets = {MakeBuilderAvatar("Rig", nodes), MakeBuilderAvatar("Mover", nodes, "Spine")};
    core::string error;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error;
    for (Object* object : description.assets)
        DeleteObjectImmediate(object);

    const std::vector<std::string> paths = {"", "Hips", "Hips/Spine", "Hips/Tail"};
    Avatar::PathTable expectedTable;
    for (const std::string& path : paths)
        expectedTable.emplace(ComputeCRC32OfString(path.c_str()), path.c_str());
    for (int64_t asset = 0; asset < 2; ++asset)
    {
        Avatar* avatar = Load(kFirstAssetLocalIdentifier + asset);
        ASSERT_NE(avatar, nullptr) << asset;
        EXPECT_TRUE(avatar->IsValid()) << asset;
        EXPECT_FALSE(avatar->IsHuman()) << asset;
        EXPECT_FALSE(avatar->HasCollider(0)) << asset;
        EXPECT_EQ(avatar->GetHumanScale(), 1.0f) << asset;
        EXPECT_EQ(avatar->GetHumanBoneIndex(0), -1) << asset;
        EXPECT_EQ(avatar->GetPathTable(), expectedTable) << asset;
        const AvatarConstant& constant = *avatar->GetConstant();
        const Skeleton& skeleton = *constant.m_AvatarSkeleton;
        ASSERT_EQ(skeleton.m_Count, paths.size()) << asset;
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            EXPECT_EQ(skeleton.m_ID[i], ComputeCRC32OfString(paths[i].c_str())) << asset << " " << i;
        EXPECT_EQ(constant.m_SkeletonNameIDArray[2], ComputeCRC32OfString("Spine")) << asset;

        EXPECT_EQ(avatar->HasRootMotion(), asset == 1);
        if (asset == 1)
        {
            EXPECT_EQ(constant.m_RootMotionBoneIndex, 2);
            // The chain root, Hips, Spine, each node under the one before.
            const Skeleton& chain = *constant.m_RootMotionSkeleton;
            ASSERT_EQ(chain.m_Count, 3u);
            for (uint32_t k = 0; k < 3; ++k)
            {
                EXPECT_EQ(chain.m_Node[k].m_ParentId, int32_t(k) - 1) << k;
                EXPECT_EQ(chain.m_ID[k], skeleton.m_ID[k]) << k;
                EXPECT_EQ(constant.m_RootMotionSkeletonIndexArray[k], int32_t(k)) << k;
            }
        }
        else
            EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
    }

    // The hierarchy the avatar was made from, below an Animator's game object, is found again.
    GameObject* animator = CreateGameObject("Animator", true, 0, "Transform", nullptr);
    const auto add = [](const char* name, Transform& parent)
    {
        Transform* transform = static_cast<Transform*>(CreateGameObject(name, true, 0, "Transform", nullptr)->FindTransform());
        transform->SetParent(&parent, 2);
        return transform;
    };
    Transform& top = *static_cast<Transform*>(animator->FindTransform());
    Transform* root = add("Root", top);
    Transform* hips = add("Hips", *root);
    add("Tail", *hips);
    add("Spine", *hips);
    const AvatarConstant& constant = *Load(kFirstAssetLocalIdentifier)->GetConstant();
    size_t scored = 0;
    EXPECT_EQ(SearchSkeletonRoot(*constant.m_AvatarSkeleton, constant.m_SkeletonNameIDArray, top, true, &scored), root);
    EXPECT_EQ(scored, 2u);
    DestroyObjectChecked(animator, true);
}

// The builder's generic avatars come from the engine's avatar builder over the nodes made live: node
// for node what the builder wrote before it (identifiers of the paths, parents, name identifiers,
// both poses, the path table), but the root's name identifier, the hash of its empty path.
TEST_F(AvatarRoadTest, BuilderAvatarsAreTheEngineBuildOfTheirNodes)
{
    std::vector<BuilderAvatarNode> nodes(5);
    const char* names[] = {"Root", "Hips", "Spine", "Head", "Tail"};
    const int32_t parents[] = {-1, 0, 1, 2, 1};
    const char* paths[] = {"", "Hips", "Hips/Spine", "Hips/Spine/Head", "Hips/Tail"};
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].name = names[i];
        nodes[i].parent = parents[i];
        nodes[i].position = Vector3f(0.1f * float(i), 1.0f, -0.5f);
        nodes[i].rotation = Quaternionf(0.0f, 0.6f, 0.0f, 0.8f);
        nodes[i].scale = Vector3f(1.0f, 1.0f + float(i), 1.0f);
    }
    Avatar* avatar = MakeBuilderAvatar("Rig", nodes, "Head");
    const AvatarConstant& constant = *avatar->GetConstant();
    const Skeleton& skeleton = *constant.m_AvatarSkeleton;
    ASSERT_EQ(skeleton.m_Count, nodes.size());
    ASSERT_EQ(avatar->GetPathTable().size(), nodes.size());
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(skeleton.m_Node[i].m_ParentId, parents[i]);
        EXPECT_EQ(skeleton.m_Node[i].m_AxesId, -1);
        EXPECT_EQ(skeleton.m_ID[i], ComputeCRC32OfString(paths[i]));
        EXPECT_EQ(avatar->GetPathTable().at(skeleton.m_ID[i]), paths[i]);
        EXPECT_EQ(constant.m_SkeletonNameIDArray[i], ComputeCRC32OfString(i == 0 ? "" : names[i]));
        for (const SkeletonPose* pose : {constant.m_AvatarSkeletonPose.Get(), constant.m_DefaultPose.Get()})
        {
            const xform& x = pose->m_X[i];
            EXPECT_NEAR(x.t.x, nodes[i].position.x, 1e-6f);
            EXPECT_EQ(x.t.y, nodes[i].position.y);
            EXPECT_NEAR(x.q.y, 0.6f, 1e-6f);
            EXPECT_NEAR(x.q.w, 0.8f, 1e-6f);
            EXPECT_NEAR(x.s.y, nodes[i].scale.y, 1e-6f);
        }
    }
    EXPECT_EQ(constant.m_RootMotionBoneIndex, 3);
    EXPECT_EQ(constant.m_RootMotionBoneX, xform());
    ASSERT_EQ(constant.m_RootMotionSkeleton->m_Count, 4u);
    // The live objects it was built over are gone again.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(GameObject::s_TypeRecord, objects);
    for (Object* object : objects)
        EXPECT_STRNE(object->GetName(), "Spine");
    DeleteObjectImmediate(avatar);
}
} // namespace
