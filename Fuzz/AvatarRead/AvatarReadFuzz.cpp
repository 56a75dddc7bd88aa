// An Avatar as serialized files store it ("m_AvatarSize", the avatar constant, the path table), or
// the Animator record that refers to one, read into a fresh object with the stream reader, the
// byte-swapping reader or the tolerant reader over a stored tree. The recorded size, every count
// and index of the constant, the table's count and string lengths, and the Animator's avatar
// reference come from the input. An avatar that kept its constant has passed the validation: its
// skeleton is walked (parents, ids looked up in the path table, the poses and name ids), every
// query is asked for every bone, the root search runs over a small live hierarchy, and the avatar
// is written back. An Animator's avatar (one of the live ones the seeds name, or nothing) is
// queried the same way.
//
// The first input byte picks the record and the reader: its top bit clear an Avatar, set an
// Animator; its other bits 0 native stream, 1 swapped stream, else a tree blob and then the data.
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Blobs/AvatarRootSearch.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/HumanRigTestSupport.h"
#include "Runtime/Animation/Human/HumanoidDescriptionTestSupport.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"

#include <string>
#include <vector>

namespace
{
constexpr uint8_t kAnimatorRecord = 0x80;
volatile float g_Sink;

Avatar* NewAvatar()
{
    return static_cast<Avatar*>(
        Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

std::vector<BuilderAvatarNode> RigNodes()
{
    std::vector<BuilderAvatarNode> nodes(4);
    nodes[0].name = "Root";
    nodes[1].name = "Hips";
    nodes[1].parent = 0;
    nodes[1].position = Vector3f(0.0f, 1.0f, 0.0f);
    nodes[2].name = "Spine";
    nodes[2].parent = 1;
    nodes[3].name = "Tail";
    nodes[3].parent = 1;
    nodes[3].scale = Vector3f(2.0f, 2.0f, 2.0f);
    return nodes;
}

// A humanoid avatar over the code-built rig (the builder writes only generic ones).
Avatar* MakeHumanoidAvatar()
{
    HumanRig rig;
    SkeletonPose* local = CreateSkeletonPose(*rig.skeleton, rig.arena);
    ComputeLocalPose(*rig.skeleton, *rig.referenceGlobal, *local);
    AvatarConstant* constant =
        CreateAvatarConstant(rig.skeleton, local, local, rig.human, nullptr, -1, xform(), rig.arena);
    Avatar* avatar = NewAvatar();
    avatar->SetName("Hero");
    avatar->InstallConstant(*constant, {});
    return avatar;
}

// A humanoid avatar the builder writes: the rig as a game maker's hierarchy and description.
Avatar* MakeBuiltHumanoidAvatar()
{
    const HumanoidRigDescription rig = MakeHumanoidRigDescription();
    std::vector<BuilderAvatarNode> nodes;
    for (const HumanoidRigNode& node : rig.nodes)
    {
        BuilderAvatarNode built;
        built.name = node.name;
        built.parent = node.parent;
        built.position = node.position;
        built.rotation = node.rotation;
        nodes.push_back(built);
    }
    return MakeBuilderHumanoidAvatar("Built", nodes, rig.description);
}

// The avatars the Animator seeds refer to, made in the same order (so with the same instance
// ids) in the seed writer and in the target.
std::vector<Avatar*>& LiveAvatars()
{
    static std::vector<Avatar*> avatars = [] {
        return std::vector<Avatar*>{MakeBuilderAvatar("Rig", RigNodes()), MakeBuilderAvatar("Mover", RigNodes(), "Hips"),
                                    MakeHumanoidAvatar(), MakeBuiltHumanoidAvatar()};
    }();
    return avatars;
}

// The hierarchy the root search walks: a group above a rig like the seeds' avatars.
Transform& SearchHierarchy()
{
    static Transform* root = [] {
        const auto make = [](const char* name, Transform* parent) {
            Transform* transform =
                static_cast<Transform*>(CreateGameObject(name, true, 0, "Transform", nullptr)->FindTransform());
            if (parent != nullptr)
                transform->SetParent(parent, 2);
            return transform;
        };
        Transform* group = make("Group", nullptr);
        Transform* rig = make("Rig", group);
        Transform* hips = make("Hips", rig);
        make("Tail", hips);
        make("Spine", hips);
        make("Spine", group);
        return group;
    }();
    return *root;
}

void Query(Avatar& avatar)
{
    float sum = avatar.IsHuman() ? 1.0f : 0.0f;
    sum += avatar.HasRootMotion() ? 1.0f : 0.0f;
    sum += avatar.GetHumanScale() + avatar.GetLeftFeetBottomHeight() + avatar.GetRightFeetBottomHeight();
    for (int bone = -1; bone <= kHumanBoneTotal; ++bone)
    {
        sum += float(avatar.GetHumanBoneIndex(bone)) + (avatar.HasCollider(bone) ? 1.0f : 0.0f);
        sum += avatar.GetAxisLength(bone) + avatar.GetPreRotation(bone).w + avatar.GetPostRotation(bone).x;
        sum += avatar.GetLimitSign(bone).y + avatar.GetZYRoll(bone, float3(0.5f, -0.25f, 1.5f)).z;
        sum += avatar.GetZYPostQ(bone, float4(0.0f, 0.6f, 0.0f, 0.8f), float4(0.6f, 0.0f, 0.0f, 0.8f)).w;
    }
    if (const AvatarConstant* constant = avatar.GetConstant())
        if (const Skeleton* skeleton = constant->m_AvatarSkeleton.Get())
            for (bool hierarchy : {true, false})
                if (Transform* found = SearchSkeletonRoot(*skeleton, constant->m_SkeletonNameIDArray,
                                                          SearchHierarchy(), hierarchy))
                    sum += float(found->GetChildrenCount());
    g_Sink = sum;
}

void Walk(Avatar& avatar)
{
    avatar.CheckConsistency();
    float sum = 0.0f;
    for (const auto& [hash, path] : avatar.GetPathTable())
        sum += float(hash & 0xFF) + float(path.size());
    if (const AvatarConstant* constant = avatar.GetConstant())
        if (const Skeleton* skeleton = constant->m_AvatarSkeleton.Get())
        {
            const SkeletonPose* pose = constant->m_AvatarSkeletonPose.Get();
            for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            {
                const int32_t parent = skeleton->m_Node[i].m_ParentId;
                if (parent >= 0)
                    sum += float(skeleton->m_ID[parent] & 0xFF);
                sum += float(avatar.GetPathTable().count(skeleton->m_ID[i]));
                if (pose != nullptr && i < pose->m_Count)
                    sum += pose->m_X[i].t.x;
            }
            for (uint32_t name : constant->m_SkeletonNameIDArray)
                sum += float(name & 0xFF);
        }
    g_Sink = sum;
    Query(avatar);
    // The setters write into the constant in place; the write-back below stores what they left.
    avatar.SetMuscleMinMax(36, -60.0f, 100.0f);
    avatar.SetParameter(3, 0.25f);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    avatar.VirtualTransfer(writer);
    writer.CompleteWriting();
    g_Sink = float(bytes.size());
}

void FuzzAnimatorRecord(uint8_t mode, const uint8_t* cursor, const uint8_t* end)
{
    GameObject* owner = CreateGameObject("Fuzzed", true, 0, "Transform", "Animator", nullptr);
    Animator* animator = static_cast<Animator*>(owner->QueryComponentByType(Animator::s_TypeRecord));
    FuzzReadObject(*animator, mode, cursor, end);
    if (Avatar* avatar = animator->GetAvatar())
        Query(*avatar);
    g_Sink = animator->GetHasTransformHierarchy() ? 1.0f : 0.0f;
    DestroyObjectChecked(owner, true);
}

// "<name>-stream" and "<name>-tree" of an Animator record, their mode bytes marked as one.
void WriteAnimatorSeeds(const std::string& folder, const std::string& name, Animator& animator)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    animator.VirtualTransfer(writer);
    writer.CompleteWriting();
    std::vector<uint8_t> stream{kAnimatorRecord};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-stream", stream);

    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &animator, static_cast<int>(sizeof(Animator)));
    animator.VirtualTransfer(generate);
    ByteBuilder safe;
    safe.U8(kAnimatorRecord | 2);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    InitializeObjectModelForFuzzing();
    LiveAvatars();
    const uint8_t mode = data[0] & uint8_t(~kAnimatorRecord);
    if (data[0] & kAnimatorRecord)
    {
        FuzzAnimatorRecord(mode, data + 1, data + size);
        return 0;
    }
    Avatar* avatar = NewAvatar();
    avatar->SetName("Fuzzed");
    FuzzReadObject(*avatar, mode, data + 1, data + size);
    Walk(*avatar);
    DestroyObjectChecked(avatar, true);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    const std::vector<Avatar*>& avatars = LiveAvatars();
    WriteObjectFuzzSeeds(folder, "rig", *avatars[0], sizeof(Avatar));
    WriteObjectFuzzSeeds(folder, "root-motion", *avatars[1], sizeof(Avatar));
    WriteObjectFuzzSeeds(folder, "humanoid", *avatars[2], sizeof(Avatar));
    WriteObjectFuzzSeeds(folder, "humanoid-built", *avatars[3], sizeof(Avatar));
    Avatar* empty = NewAvatar();
    WriteObjectFuzzSeeds(folder, "empty", *empty, sizeof(Avatar));
    DestroyObjectChecked(empty, true);

    GameObject* owner = CreateGameObject("Seed", true, 0, "Transform", "Animator", nullptr);
    Animator& animator = *static_cast<Animator*>(owner->QueryComponentByType(Animator::s_TypeRecord));
    const char* const names[] = {"animator-generic", "animator-root-motion", "animator-humanoid",
                                 "animator-humanoid-built"};
    for (size_t i = 0; i < avatars.size(); ++i)
    {
        animator.SetAvatar(avatars[i]);
        animator.SetHasTransformHierarchy(i != 1);
        WriteAnimatorSeeds(folder, names[i], animator);
    }
    animator.SetAvatar(nullptr);
    WriteAnimatorSeeds(folder, "animator-no-avatar", animator);
    DestroyObjectChecked(owner, true);
}
