// The animator's bindings over real transforms and the binding registry: skeleton nodes bound to
// transforms (both forms), the value layout merged from several clips' bindings, and the generic
// bindings that read the scene's defaults and write evaluated values back. Allocations go through
// a recording allocator, as the animator hands its own to every build.
#include "Runtime/Animation/AnimatorGenericBindings.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace
{
// Curves of this class must sort behind those of the animator's own class 95, because the layout
// test expects the gravity float at index 0 and the probe's float at index 1. Changing the number
// to one below 95 would turn that order around.
constexpr int32_t kSetProbeClassID = 358;

// A component with two animatable floats that counts the animation's change notifications.
class SetBindingProbe : public Component
{
public:
    SetBindingProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // The names passed here are the ones the tests hash into binding attributes, as in
    // Hash("m_A"). Renaming a field in only one of the two places leaves its curve without a field
    // to bind to.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_B, "m_B");
    }
    // Each overload forwards to the same template, so the object has one field layout whichever
    // transfer visits it.
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "SetBindingProbe"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "SetBindingProbe"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "SetBindingProbe"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "SetBindingProbe"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "SetBindingProbe"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "SetBindingProbe"); }
    // Counts just the animation's own wake-up. The kDidLoadFromCode pass that Awake() sends over
    // the hierarchy leaves the counter at 0, which lets the write test expect exactly one
    // notification afterwards.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        if (mode == kAnimationAwakeFromLoad)
            ++notifications;
    }
    // The two defaults differ from each other and from the controller's 2.5, so a default read
    // from the wrong curve or the wrong source shows up as a wrong number.
    float m_A = 0.5f;
    float m_B = 0.25f;
    int notifications = 0;
    static inline TypeRecord s_TypeRecord{};
};

void RegisterSetBindingProbe()
{
    RegisterClassOfType<SetBindingProbe>(&Component::s_TypeRecord, "", kSetProbeClassID, false, 0, "SetBindingProbe");
}
// The comma expression runs the registrar during static initialisation and yields true, which
// gives the call a variable to live in. SetUp mentions that variable so that it counts as used.
const bool s_SetProbeListed = (AddClassListRegistrar(&RegisterSetBindingProbe), true);

// The animator's allocator as a test sees it: every request and free recorded.
class RecordingAnimationAllocator final : public RuntimeAllocator
{
public:
    struct Request
    {
        size_t size;
        size_t alignment;
    };
    // Runs when the fixture is destroyed, after TearDown, so a test that forgets to destroy a set,
    // its bindings or a value record fails here rather than leaking unnoticed.
    ~RecordingAnimationAllocator() override { EXPECT_EQ(live, 0) << "every allocation is freed"; }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Recorded before the alignment is raised to 16, so a test sees what the caller asked for
        // and not what was served.
        requests.push_back({size, alignment});
        ++live;
        // From the "Animation" label, as the animator's own allocator serves: the records point at
        // each other with 32-bit offsets, which separate system-heap blocks can be out of reach of.
        return AllocateWithLabel(size, kMemAnimation, alignment < 16 ? 16 : alignment, __FILE__, __LINE__);
    }
    // Each call lowers the balance by one, even for a null block, so the destroy functions must
    // not pass null on if the count is to end at 0. The label has to match the one used in
    // Allocate.
    void Deallocate(void* block) override
    {
        --live;
        FreeWithLabel(block, kMemAnimation);
    }
    std::vector<Request> requests;
    int live = 0;
};

// Serves for transform paths, leaf names and property names alike; bindings, skeleton ids and mask
// entries can be matched because they are hashed the same way.
uint32_t Hash(const char* path)
{
    return ComputeCRC32OfString(path);
}

// Takes the path as text and hashes it, unlike FloatBinding, which expects a finished hash. The
// custom type matters for Euler curves, where it selects the rotation order.
GenericBinding TransformBinding(const char* path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = Hash(path);
    binding.attribute = attribute;
    binding.classID = kBindingTransformClassID;
    binding.customType = customType;
    return binding;
}

// The path is a hash because several callers pass 0 directly, to address the animator at the root.
// With pptr set, the binding is an object reference curve and lands in the set's pptr list instead
// of its float list.
GenericBinding FloatBinding(uint32_t path, uint16_t classID, uint32_t attribute, uint8_t customType = 0,
                            bool pptr = false)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    binding.customType = customType;
    binding.isPPtrCurve = pptr ? 1 : 0;
    return binding;
}

// The index within its type of the value with this id.
uint32_t ValueIndex(const AnimationSetBindings& set, uint32_t type, uint32_t id)
{
    // The result counts within one type and is not a position in m_ValueArray. It can be used
    // directly on that type's value or mask array, such as m_PositionMask.
    const ValueArrayConstant& constant = *set.animationSet->m_ValueConstant;
    for (uint32_t i = 0; i < constant.m_ValueArray.size(); ++i)
        if (constant.m_ValueArray[i].m_Type == type && constant.m_ValueArray[i].m_ID == id)
            return constant.m_ValueArray[i].m_Index;
    // A missing value marks the test as failed but still returns 0, so the caller carries on with
    // an index that may belong to another value; read this failure before those that follow it.
    ADD_FAILURE() << "no value " << id;
    return 0;
}

// The result also indexes floatCurves and m_FloatValues, which run parallel to floatBindings.
// Class and custom type are not compared, so within one set a path and attribute pair must be
// unique for the answer to be the intended one.
uint32_t FloatIndexAt(const AnimationSetBindings& set, uint32_t path, uint32_t attribute)
{
    for (uint32_t i = 0; i < set.floatCount; ++i)
        if (set.floatBindings[i].path == path && set.floatBindings[i].attribute == attribute)
            return i;
    ADD_FAILURE() << "no float " << attribute;
    return 0;
}

// A clip's curves: sampled (streamed plus dense) curves first, constants after.
struct ClipSpec
{
    // The order of this list assigns the curve numbers: each binding takes the next free ones,
    // three for a position, Euler rotation or scale, four for a quaternion, one for a float or
    // reference.
    std::vector<GenericBinding> bindings{};
    // Streamed plus dense gives the first constant curve number. With 3 sampled curves and two
    // positions, the first position has curves 0 to 2 and is sampled, while the second has curves
    // 3 to 5 and reads constants[0] to constants[2].
    uint32_t streamed = 0;
    uint32_t dense = 0;
    std::vector<float> constants{};
    // Each pair is a slot of the muscle clip's index array and the curve number stored there, so
    // {0, 5} puts curve 5 into slot 0.
    std::vector<std::pair<int, int32_t>> builtins{}; // muscle index array entries
};

class AnimatorBindingsTest : public ::testing::Test, protected TransformTestObjectOwner
{
protected:
    void SetUp() override
    {
        (void)s_SetProbeListed;
        // Has to come before the first clip or transform is made, since producing an object needs
        // its class to be registered.
        EnsureAnimationTestClasses();
        UseRealTransforms();
    }
    void TearDown() override
    {
        // Clips are produced directly and not through the object owner, so DeleteTestObjects does
        // not cover them and the fixture deletes them from its own list. Animation sets hold
        // pointers to these clips, so tests destroy their sets before this point.
        for (AnimationClip* clip : m_Clips)
            DeleteObjectImmediate(clip);
        DeleteTestObjects();
    }

    // Assembles a clip in memory from a spec: a muscle clip block with curve counts and constants,
    // then the bindings that give those curves their targets. The clip belongs to the fixture, so
    // callers must not delete it.
    AnimationClip* NewClip(const ClipSpec& spec)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        clip->SetLegacy(false);
        m_Clips.push_back(clip);
        ClipBlockAllocator& a = clip->GetClipAllocator();
        a.Reserve(4096);
        // Must be the first allocation from the clip's allocator, because SetMuscleClip below
        // receives this pointer together with the allocator's used size as one block. The pieces
        // after it are linked by offsets.
        auto* muscle = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
        Clip* data = new (a.Allocate(sizeof(Clip), 4)) Clip();
        a.SetOffset(muscle->m_Clip, data);
        data->m_StreamedClip.curveCount = spec.streamed;
        data->m_DenseClip.m_CurveCount = spec.dense;
        // Without constants the count and the offset stay as constructed, and no empty array is
        // allocated.
        if (!spec.constants.empty())
        {
            auto* values = static_cast<float*>(a.Allocate(sizeof(float) * spec.constants.size(), 4));
            std::copy(spec.constants.begin(), spec.constants.end(), values);
            data->m_ConstantClip.data.count = static_cast<uint32_t>(spec.constants.size());
            a.SetOffset(data->m_ConstantClip.data.data, values);
        }
        for (const auto& [index, curve] : spec.builtins)
            muscle->m_IndexArray[index] = curve;
        // Comes after the last allocation, since the used size is read here; anything allocated
        // later would lie outside the size handed over.
        clip->SetMuscleClip(muscle, static_cast<uint32_t>(a.GetUsedSize()));
        // Copied in spec order, which must be kept because it decides which curve numbers belong
        // to which binding.
        for (const GenericBinding& binding : spec.bindings)
            clip->m_ClipBindingConstant.genericBindings.push_back(binding);
        return clip;
    }

    // Clip i of the resulting set is specs[i], so tests can index m_ClipConstant by position in
    // the list. The caller destroys the set with m_Allocator; the clips stay with the fixture.
    AnimationSetBindings* BuildSet(const std::vector<ClipSpec>& specs)
    {
        std::vector<AnimationClip*> clips;
        for (const ClipSpec& spec : specs)
            clips.push_back(NewClip(spec));
        return CreateAnimationSetBindingsForClips(clips.data(), static_cast<uint32_t>(clips.size()), m_Allocator);
    }

    // root/Armature/Hips/{Spine,Tail}, root/Other.
    void BuildHumanHierarchy()
    {
        // Gives the transforms distinct local positions, so a value read from the wrong one is
        // recognisable. Other has no node in the avatar and serves for curves and components
        // outside the skeleton. The tests call Awake() themselves after this.
        m_Root = AddTransform(nullptr, "root");
        m_Armature = AddTransform(m_Root, "Armature", {0, 1, 0});
        m_Hips = AddTransform(m_Armature, "Hips", {0, 2, 0});
        m_Spine = AddTransform(m_Hips, "Spine", {0, 3, 0});
        m_Tail = AddTransform(m_Hips, "Tail", {0, 4, 0});
        m_Other = AddTransform(m_Root, "Other", {5, 0, 0});
    }
    // Kept apart from building the hierarchy so that a test can still add transforms or attach
    // components silently first. One call on the root is what the tests use for the whole tree.
    void Awake() { m_Root->AwakeFromLoad(kDidLoadFromCode); }

    // Nodes: 0 root, 1 Armature, 2 Armature/Hips, 3 Armature/Hips/Spine, 4 Armature/Hips/Tail;
    // a humanoid avatar's human skeleton holds the hips and the spine.
    AvatarConstant* BuildAvatar(bool humanoid)
    {
        const char* paths[] = {"", "Armature", "Armature/Hips", "Armature/Hips/Spine", "Armature/Hips/Tail"};
        Skeleton* skeleton = CreateSkeleton(5, 0, m_Arena);
        // Parents come before their children, and -1 marks the root. Spine and Tail are both
        // children of node 2, which gives a human and a non-human bone under the same parent.
        const int32_t parents[] = {-1, 0, 1, 2, 2};
        for (uint32_t i = 0; i < 5; ++i)
        {
            skeleton->m_Node[i].m_ParentId = parents[i];
            // Skeleton ids are hashes of the full path from the root; the leaf names are stored
            // separately further down.
            skeleton->m_ID[i] = Hash(paths[i]);
        }
        SkeletonPose* pose = CreateSkeletonPose(*skeleton, m_Arena);
        // Node i rests at (0, i, 0), so a pose value tells which node it came from: node 3 gives
        // (0, 3, 0).
        for (uint32_t i = 0; i < 5; ++i)
            pose->m_X[i].t = float3(0.0f, float(i), 0.0f);
        // A null human is what makes the avatar generic in these tests.
        Human* human = nullptr;
        if (humanoid)
        {
            human = NewInArena<Human>(m_Arena);
            Skeleton* humanSkeleton = CreateSkeleton(2, 0, m_Arena);
            humanSkeleton->m_Node[0].m_ParentId = -1;
            humanSkeleton->m_Node[1].m_ParentId = 0;
            humanSkeleton->m_ID[0] = Hash("Armature/Hips");
            humanSkeleton->m_ID[1] = Hash("Armature/Hips/Spine");
            human->m_Skeleton.Set(humanSkeleton);
            // The entries hold node numbers of the human skeleton, not of the avatar's: 0 for the
            // hips and 1 for the spine.
            human->m_HumanBoneIndex[0] = 0;
            human->m_HumanBoneIndex[7] = 1;
        }
        AvatarConstant* avatar = CreateAvatarConstant(skeleton, pose, nullptr, human, nullptr, -1, xform(), m_Arena);
        uint32_t* names = avatar->m_SkeletonNameIDArray.Resize(m_Arena, 5);
        // Hashes of the bare names let the optimized form match a transform by name alone. There
        // root/Hips is found as node 2, although that node's path is Armature/Hips.
        const char* leafNames[] = {"", "Armature", "Hips", "Spine", "Tail"};
        for (uint32_t i = 0; i < 5; ++i)
            names[i] = Hash(leafNames[i]);
        return avatar;
    }

    // Owns the avatars, controllers and poses of a test until the fixture is destroyed, so these
    // have no destroy calls. Records from m_Allocator are different and must be destroyed one by
    // one.
    BlobAllocator m_Arena;
    RecordingAnimationAllocator m_Allocator;
    std::vector<AnimationClip*> m_Clips;
    Transform* m_Root = nullptr;
    Transform* m_Armature = nullptr;
    Transform* m_Hips = nullptr;
    Transform* m_Spine = nullptr;
    Transform* m_Tail = nullptr;
    Transform* m_Other = nullptr;
};

// ---- Skeleton transforms

TEST_F(AnimatorBindingsTest, HierarchyFormBindsTheHipsItsAncestorsAndTheHumanBonesOnly)
{
    BuildHumanHierarchy();
    // Added after the first Armature and given another position, so a lookup that kept the last
    // match would bind the wrong transform.
    Transform* twin = AddTransform(m_Root, "Armature", {9, 9, 9}); // same path, later in pre-order
    Awake();
    AvatarConstant* humanoid = BuildAvatar(true);
    AvatarTransformBindings* bindings = CreateAvatarTransformBindings(*m_Root, *humanoid, m_Allocator);
    ASSERT_EQ(bindings->skeletonCount, 5u);
    EXPECT_EQ(bindings->boundFlags, kAvatarTransformsBound);
    EXPECT_EQ(bindings->rootGameObjectID, m_Root->GetGameObject().GetInstanceID());
    // Tail stays null although a transform exists at its path: it is neither a human bone nor an
    // ancestor of the hips.
    const Transform* expected[] = {m_Root, m_Armature, m_Hips, m_Spine, nullptr};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bindings->skeletonTransforms[i], expected[i]) << "node " << i;
    EXPECT_NE(bindings->skeletonTransforms[1], twin);
    ASSERT_NE(bindings->defaultPose, nullptr);
    EXPECT_EQ(bindings->defaultPose->m_X[2].t, float3(0.0f, 2.0f, 0.0f)) << "the hips' local position";
    EXPECT_EQ(bindings->defaultPose->m_X[2].q, float4(0.0f, 0.0f, 0.0f, 1.0f));
    // Node 4 has no transform, yet its default pose entry still carries unit scale, including the
    // fourth lane. A consumer may therefore read the pose of unbound nodes.
    EXPECT_EQ(bindings->defaultPose->m_X[4].s, float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(bindings->defaultPose->m_X[4].s.lane3, 1.0f);

    // Writing skips node 0 and never writes scale; a destroyed transform is forgotten.
    SkeletonPose* pose = CreateSkeletonPose(*humanoid->m_AvatarSkeleton, m_Arena);
    for (uint32_t i = 0; i < 5; ++i)
    {
        pose->m_X[i].t = float3(10.0f + float(i), 0.0f, 0.0f);
        pose->m_X[i].s = float3(3.0f, 3.0f, 3.0f);
    }
    // Sends the destruction event without destroying the object, so the test can keep reading the
    // transform and check that nothing writes to it.
    m_Spine->InvokeEvent(kEventWillDestroy);
    EXPECT_EQ(bindings->skeletonTransforms[3], nullptr);
    // A marker value. If the binding were still in place, the next write would replace it with
    // (13, 0, 0), the pose position of node 3.
    m_Spine->SetLocalPosition(Vector3f(7, 7, 7));
    WriteSkeletonPoseToTransforms(*bindings, *pose, true);
    EXPECT_EQ(m_Root->GetLocalPosition(), Vector3f(0, 0, 0)) << "root node skipped";
    // Pose positions are 10 plus the node number, and the hips are node 2, hence 12.
    EXPECT_EQ(m_Hips->GetLocalPosition(), Vector3f(12, 0, 0));
    EXPECT_EQ(m_Hips->GetLocalScale(), Vector3f(1, 1, 1)) << "scale never written";
    EXPECT_EQ(m_Spine->GetLocalPosition(), Vector3f(7, 7, 7)) << "forgotten after destruction";
    // The last argument decides about node 0: true leaves the root alone, false writes it like the
    // others, giving x = 10.
    WriteSkeletonPoseToTransforms(*bindings, *pose, false);
    EXPECT_EQ(m_Root->GetLocalPosition(), Vector3f(10, 0, 0));
    DestroyAvatarTransformBindings(bindings, m_Allocator);
    // Destroying the bindings has to take their destruction callback off the transforms; one left
    // behind would later be called with freed memory.
    EXPECT_FALSE(m_Hips->HasEvent(nullptr, nullptr));

    // A generic avatar binds nothing in this form.
    AvatarTransformBindings* generic = CreateAvatarTransformBindings(*m_Root, *BuildAvatar(false), m_Allocator);
    // The count still follows the avatar's skeleton, so the arrays keep one slot per node even
    // though each slot is null and the bound flag is unset.
    EXPECT_EQ(generic->skeletonCount, 5u);
    EXPECT_EQ(generic->boundFlags, 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(generic->skeletonTransforms[i], nullptr);
    DestroyAvatarTransformBindings(generic, m_Allocator);
    // Null bindings are accepted and ignored, and the allocator's balance must not change.
    DestroyAvatarTransformBindings(nullptr, m_Allocator);
}

// Here the result is a list of exposed transforms instead of one slot per node. Of the three
// transforms under the root just one qualifies, because both conditions must hold: being a direct
// child and having a node's leaf name.
TEST_F(AnimatorBindingsTest, OptimizedFormExposesOnlyDirectChildrenNamedAfterSkeletonNodes)
{
    // An optimized hierarchy: root/Hips (a node's name), root/Hips/Spine (a node's name, but a
    // grandchild), root/Mesh (no node).
    m_Root = AddTransform(nullptr, "root");
    Transform* hips = AddTransform(m_Root, "Hips");
    AddTransform(hips, "Spine");
    AddTransform(m_Root, "Mesh");
    Awake();
    AvatarTransformBindings* bindings = CreateOptimizedAvatarTransformBindings(*m_Root, *BuildAvatar(true), m_Allocator);
    EXPECT_EQ(bindings->skeletonCount, 0u);
    EXPECT_EQ(bindings->defaultPose, nullptr);
    EXPECT_EQ(bindings->boundFlags, 0u);
    ASSERT_EQ(bindings->exposedCount, 1u);
    EXPECT_EQ(bindings->exposedTransforms[0].transform, hips);
    EXPECT_EQ(bindings->exposedTransforms[0].skeletonIndex, 2);
    EXPECT_EQ(bindings->exposedTransforms[0].skinRootIndex, 2);
    // Clears the pointer but keeps the entry, so positions in the exposed list stay valid for
    // anything that runs parallel to it, such as the exposed scale flags.
    hips->InvokeEvent(kEventWillDestroy);
    EXPECT_EQ(bindings->exposedTransforms[0].transform, nullptr);
    EXPECT_EQ(bindings->exposedTransforms[0].skeletonIndex, 2) << "indices stay";
    DestroyAvatarTransformBindings(bindings, m_Allocator);
}

// ---- Animation set

struct ConstancyCase
{
    const char* name;
    ClipSpec first;
    ClipSpec second;
    // How many transform bindings of the merged set vary; the rest are constants and follow them
    // in the array.
    uint32_t animatedTransforms;
    // The expected constant values, empty when no transform has the same constant in the clips
    // that animate it.
    std::vector<float> constants;
};

TEST_F(AnimatorBindingsTest, ConstancyOfTransformValuesAcrossClips)
{
    const GenericBinding a = TransformBinding("A", kBindTransformPosition);
    const GenericBinding b = TransformBinding("B", kBindTransformPosition);
    // In the first case clip one lists B before A with 3 sampled curves: B takes curves 0 to 2 and
    // varies, A takes 3 to 5 and reads {1, 2, 3}. Clip two holds A alone with the same constants,
    // so A stays constant and one transform is animated. In the last case one differing component,
    // 3 against 4, is enough to make the whole position vary.
    const std::vector<ConstancyCase> cases = {
        {"equal constants in both clips",
         {{b, a}, 3, 0, {1, 2, 3}},
         {{a}, 0, 0, {1, 2, 3}},
         1,
         {1, 2, 3}},
        {"constant in one, streamed in the other", {{a}, 0, 0, {1, 2, 3}}, {{a}, 3, 0, {}}, 1, {}},
        {"constant in one, dense in the other", {{a}, 0, 3, {}}, {{a}, 0, 0, {1, 2, 3}}, 1, {}},
        {"different constants", {{a}, 0, 0, {1, 2, 3}}, {{a}, 0, 0, {1, 2, 4}}, 1, {}},
    };
    for (const ConstancyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationSetBindings* set = BuildSet({c.first, c.second});
        EXPECT_EQ(set->animatedTransformCount, c.animatedTransforms);
        EXPECT_EQ(std::vector<float>(set->constantValues, set->constantValues + set->constantValueCount), c.constants);
        if (!c.constants.empty())
        {
            // Checks the order that lets consumers treat the first animatedTransformCount bindings
            // as varying and the tail as constant: A is last, behind the varying B.
            EXPECT_EQ(set->transformBindings[set->transformCount - 1].path, a.path) << "constants after varying";
        }
        DestroyAnimationSetBindings(set, m_Allocator);
    }
}

TEST_F(AnimatorBindingsTest, SetLayoutKindsIndicesAndClipRecords)
{
    const GenericBinding position = TransformBinding("A", kBindTransformPosition);
    const GenericBinding quaternion = TransformBinding("A", kBindTransformRotation);
    const GenericBinding euler = TransformBinding("A", kBindTransformEuler, 14);
    const GenericBinding scale = TransformBinding("B", kBindTransformScale);
    const GenericBinding builtin = FloatBinding(0, kBindingAnimatorClassID, 3, kAnimatorBuiltinCurveCustomType);
    const GenericBinding gravity = FloatBinding(0, kBindingAnimatorClassID, Hash("GravityWeight"));
    const GenericBinding probe = FloatBinding(Hash("A"), kSetProbeClassID, Hash("m_A"));
    const GenericBinding reference = FloatBinding(Hash("A"), 212, Hash("m_Sprite"), 23, true);
    // Clip 1 samples everything; clip 2 animates only the Euler rotation and the probe; clip 3
    // holds constant transforms only.
    ClipSpec first{{position, quaternion, scale, builtin, gravity, probe, reference}, 16, 0, {}};
    ClipSpec second{{euler, probe}, 4, 0, {}};
    // With no sampled curves, numbering starts in the constants, so C's position is curve 0 and
    // has the value (4, 5, 6).
    ClipSpec third{{TransformBinding("C", kBindTransformPosition)}, 0, 0, {4, 5, 6}};
    AnimationSetBindings* set = BuildSet({first, second, third});
    AnimationSet& animationSet = *set->animationSet;

    // One rotation value from the quaternion and the Euler curves; the built-in curve has no float.
    ASSERT_EQ(set->transformCount, 4u);
    // A's position, A's rotation and B's scale vary, while C's position is constant, so three of
    // the four are animated.
    EXPECT_EQ(set->animatedTransformCount, 3u);
    ASSERT_EQ(set->floatCount, 2u);
    EXPECT_EQ(set->floatBindings[0].attribute, gravity.attribute) << "class 95 before the probe's class";
    EXPECT_EQ(set->floatBindings[1].attribute, probe.attribute);
    ASSERT_EQ(set->pptrCount, 1u);
    // The position of the animator's GravityWeight curve among the floats. A set without such a
    // curve has -1, as the last part of this test checks.
    EXPECT_EQ(animationSet.m_GravityWeightIndex, 0);

    // Floats, then object references, then transforms with running indices per type.
    const ValueArrayConstant& constant = *animationSet.m_ValueConstant;
    ASSERT_EQ(constant.m_ValueArray.size(), 7u);
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected = {
        {gravity.attribute, 1, 0}, {probe.attribute, 1, 1}, {reference.attribute, 3, 0}, {Hash("A"), 6, 0},
        {Hash("C"), 6, 1},         {Hash("A"), 7, 0},       {Hash("B"), 8, 0}};
    // The transforms' order: varying first (A position, A rotation, B scale), then C.
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> actual;
    for (uint32_t i = 0; i < constant.m_ValueArray.size(); ++i)
        actual.emplace_back(constant.m_ValueArray[i].m_ID, constant.m_ValueArray[i].m_Type,
                            constant.m_ValueArray[i].m_Index);
    // The full list is compared after sorting, since the order of the transform values is not what
    // this comparison pins down. The unsorted checks on entries 0 and 2 cover the order of the
    // types: the two floats first, then the reference.
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> sortedActual(actual), sortedExpected(expected);
    EXPECT_EQ(std::get<1>(actual[0]), 1u);
    EXPECT_EQ(std::get<1>(actual[2]), 3u);
    std::sort(sortedActual.begin(), sortedActual.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedActual, sortedExpected);

    // Clip records: curve indices per value, 0xFFFF where a clip does not animate it.
    const AnimationSet::Clip& one = animationSet.m_ClipConstant[0];
    // The records hold the first curve of each value. Clip one numbers them in binding order:
    // position 0 to 2, quaternion 3 to 6, scale 7 to 9, the built-in curve 10, gravity 11, probe
    // 12 and reference 13. The built-in curve takes a number although it yields no float.
    EXPECT_EQ(one.m_PositionIndex[0], 0);
    EXPECT_EQ(one.m_PositionIndex[1], kAnimationSetNoCurve) << "C is not in clip 1";
    EXPECT_EQ(one.m_RotationIndex[0], 3);
    // Quaternion and Euler curves share one rotation value, and a clip fills one of the two index
    // arrays for it. Clip one has the quaternion and clip two the Euler form.
    EXPECT_EQ(one.m_EulerIndex[0], kAnimationSetNoCurve);
    EXPECT_EQ(one.m_ScaleIndex[0], 7);
    EXPECT_EQ(one.m_FloatIndex[0], 11);
    EXPECT_EQ(one.m_FloatIndex[1], 12);
    EXPECT_EQ(one.m_IntIndex[0], 13);
    // One more than the last curve in use, number 13. The clip declares 16 streamed curves, but
    // the two that no binding uses do not count.
    EXPECT_EQ(one.m_CurveCountToEvaluate, 14u);
    const AnimationSet::Clip& two = animationSet.m_ClipConstant[1];
    EXPECT_EQ(two.m_RotationIndex[0], kAnimationSetNoCurve);
    EXPECT_EQ(two.m_EulerIndex[0], 0);
    EXPECT_EQ(two.m_EulerRotationOrder[0], 4) << "custom type 14";
    // The Euler rotation takes curves 0 to 2 of clip two, so the probe follows at 3, while in clip
    // one the same float is curve 12.
    EXPECT_EQ(two.m_FloatIndex[1], 3);
    EXPECT_EQ(two.m_FloatIndex[0], kAnimationSetNoCurve);
    // The constants of transforms are already stored in the set, so this clip needs no curve
    // evaluated. Its position index is still recorded, as the next check shows.
    EXPECT_EQ(animationSet.m_ClipConstant[2].m_CurveCountToEvaluate, 0u) << "only constant transforms";
    EXPECT_EQ(animationSet.m_ClipConstant[2].m_PositionIndex[1], 0);
    EXPECT_FALSE(animationSet.m_HasRootMotion);
    DestroyAnimationSetBindings(set, m_Allocator);

    // Built-in animator curves keep a clip's curves evaluated, and root motion entries flag the set.
    ClipSpec motion{{TransformBinding("C", kBindTransformPosition)}, 0, 0, {4, 5, 6}, {{0, 5}, {20, 2}}};
    AnimationSetBindings* withMotion = BuildSet({motion});
    // The highest built-in entry is curve 5, so curves 0 to 5 are evaluated, even though C's
    // position alone would need none.
    EXPECT_EQ(withMotion->animationSet->m_ClipConstant[0].m_CurveCountToEvaluate, 6u);
    EXPECT_TRUE(withMotion->animationSet->m_HasRootMotion);
    EXPECT_EQ(withMotion->animationSet->m_GravityWeightIndex, -1);
    DestroyAnimationSetBindings(withMotion, m_Allocator);
}

// Compares the set's order with a plain reference comparison written out below. Each round has 9
// transforms, 36 floats and 36 object references, the last two from 3 paths, 3 classes, 2
// attributes and 2 custom types.
TEST_F(AnimatorBindingsTest, SortFollowsTheBindingOrderOnShuffledInput)
{
    std::vector<GenericBinding> bindings;
    // The path 0x80000000 and the attribute 0x90000000 below have their top bit set, so a sort
    // that compared them as signed numbers would place them first and fail.
    for (uint32_t path : {0u, 7u, 0x80000000u})
    {
        for (uint32_t attribute : {1u, 2u, 3u})
            bindings.push_back(FloatBinding(path, kBindingTransformClassID, attribute));
        for (uint16_t classID : {23, 114, 212})
            for (uint32_t attribute : {5u, 0x90000000u})
                for (bool pptr : {false, true})
                    for (uint8_t customType : {0, 22})
                    {
                        GenericBinding binding = FloatBinding(path, classID, attribute, customType, pptr);
                        if (classID == 114)
                            binding.script = PPtr<Object>::FromInstanceID(path == 7u ? -4 : 6);
                        bindings.push_back(binding);
                    }
    }
    // For a transform, attribute 4 compares as 2, so two bindings of one path that differ in just
    // those two attributes tie.
    const auto normalized = [](const GenericBinding& b) {
        return b.classID == 4 && b.attribute == 4 ? 2u : b.attribute;
    };
    // Transforms come before everything else and sort by attribute, then path. The others sort by
    // class, reference flag, custom type, path, script and attribute, in that order. Note that
    // path comes second for transforms but after three other keys here.
    const auto reference = [&](const GenericBinding& a, const GenericBinding& b) {
        const bool ta = a.classID == 4, tb = b.classID == 4;
        if (ta && tb)
            return std::make_tuple(normalized(a), a.path) < std::make_tuple(normalized(b), b.path);
        if (ta != tb)
            return ta;
        return std::make_tuple(int32_t(a.classID), a.isPPtrCurve, a.customType, a.path, a.script.GetInstanceID(),
                               normalized(a)) < std::make_tuple(int32_t(b.classID), b.isPPtrCurve, b.customType, b.path,
                                                                b.script.GetInstanceID(), normalized(b));
    };
    std::vector<GenericBinding> expected = bindings;
    std::sort(expected.begin(), expected.end(), reference);
    // A fixed seed makes a failing shuffle repeatable.
    std::mt19937 random(176);
    for (int round = 0; round < 3; ++round)
    {
        std::shuffle(bindings.begin(), bindings.end(), random);
        // Declares as many streamed curves as the bindings use, so none counts as constant.
        // Otherwise the split into varying and constant transforms would disturb the order being
        // tested.
        uint32_t curves = 0;
        for (const GenericBinding& binding : bindings)
            curves += GenericBindingCurveCount(binding);
        AnimationSetBindings* set = BuildSet({ClipSpec{bindings, curves, 0, {}}});
        std::vector<GenericBinding> floats, pptrs, expectedFloats, expectedPPtrs;
        std::vector<std::pair<uint32_t, uint32_t>> transforms, expectedTransforms;
        // The reference order holds floats and references mixed within a class, while the set
        // keeps two lists. Distributing the sorted bindings keeps their relative order, so each
        // list can be compared directly.
        for (const GenericBinding& binding : expected)
        {
            if (binding.classID == 4)
                expectedTransforms.emplace_back(binding.path, binding.attribute);
            else
                (binding.isPPtrCurve ? expectedPPtrs : expectedFloats).push_back(binding);
        }
        for (uint32_t i = 0; i < set->transformCount; ++i)
            transforms.emplace_back(set->transformBindings[i].path, set->transformBindings[i].attribute);
        EXPECT_EQ(transforms, expectedTransforms);
        ASSERT_EQ(set->floatCount, expectedFloats.size());
        ASSERT_EQ(set->pptrCount, expectedPPtrs.size());
        // Two bindings count as equal when neither sorts before the other, which compares exactly
        // the sort keys.
        for (uint32_t i = 0; i < set->floatCount; ++i)
            EXPECT_FALSE(reference(set->floatBindings[i], expectedFloats[i]) ||
                         reference(expectedFloats[i], set->floatBindings[i]))
                << "float " << i;
        for (uint32_t i = 0; i < set->pptrCount; ++i)
            EXPECT_FALSE(reference(set->pptrBindings[i], expectedPPtrs[i]) ||
                         reference(expectedPPtrs[i], set->pptrBindings[i]))
                << "pptr " << i;
        DestroyAnimationSetBindings(set, m_Allocator);
    }
}

// A controller with two parameters and two layers; layer 1 masks everything but path "A" and
// drops the root (path 0) with weight 0.
ControllerConstant* BuildController(BlobAllocator& arena, uint32_t speedHash)
{
    ControllerConstant* controller = NewInArena<ControllerConstant>(arena);
    ValueArrayConstant* values = NewInArena<ValueArrayConstant>(arena);
    // Each entry is a hash, a type and an index within that type. Both have index 0, one for the
    // bool default and one for the float, so a lookup by index alone would confuse them.
    FillBlobArray<ValueConstant>(arena, values->m_ValueArray, {{Hash("Other"), 4, 0}, {speedHash, 1, 0}});
    controller->m_Values.Set(values);
    ValueArray* defaults = NewInArena<ValueArray>(arena);
    FillBlobArray<float>(arena, defaults->m_FloatValues, {2.5f});
    FillBlobArray<bool>(arena, defaults->m_BoolValues, {true});
    controller->m_DefaultValues.Set(defaults);
    LayerConstant* open = NewInArena<LayerConstant>(arena);
    LayerConstant* masked = NewInArena<LayerConstant>(arena);
    SkeletonMask* mask = NewInArena<SkeletonMask>(arena);
    // Each element pairs a path with a weight. A path that is absent is masked out just like one
    // with weight 0, which the test shows with B.
    FillBlobArray<SkeletonMaskElement>(arena, mask->m_Data, {{0, 0.0f}, {Hash("A"), 1.0f}});
    masked->m_SkeletonMask.Set(mask);
    // The first layer gets no mask and therefore keeps all values; the second shows the effect of
    // one.
    OffsetPtr<LayerConstant>* layers = controller->m_LayerArray.Resize(arena, 2);
    layers[0].Set(open);
    layers[1].Set(masked);
    return controller;
}

TEST_F(AnimatorBindingsTest, ControllerValuesLayerMasksAndClipLists)
{
    const uint32_t speed = Hash("Speed");
    ControllerConstant* controller = BuildController(m_Arena, speed);
    ClipSpec spec{{TransformBinding("A", kBindTransformPosition), TransformBinding("B", kBindTransformPosition),
                   FloatBinding(0, kBindingAnimatorClassID, speed), FloatBinding(Hash("B"), kSetProbeClassID, Hash("m_A"))},
                  8, 0, {}};
    AnimationClip* clip = NewClip(spec);
    // The 0 stands for an empty slot. It keeps its place in the set, so clip numbers continue to
    // match positions in the list, and the real clip is number 1.
    const InstanceID ids[] = {0, clip->GetInstanceID()};
    AnimationSetBindings* set = CreateAnimationSetBindingsFromClipList(controller, ids, 2, m_Allocator);
    AnimationSet& animationSet = *set->animationSet;
    EXPECT_EQ(animationSet.m_ClipConstant[0].m_Clip, nullptr) << "id 0";
    EXPECT_EQ(animationSet.m_ClipConstant[0].m_PositionIndex, nullptr);
    EXPECT_EQ(animationSet.m_ClipConstant[1].m_Clip, clip);
    ASSERT_EQ(animationSet.m_ControllerValueCount, 2u);
    // Other is not a float, so it has no float to drive and maps to -1. Speed matches the animator
    // float with the same hash and maps to float 0.
    EXPECT_EQ(animationSet.m_ControllerValueToFloat[0], -1);
    EXPECT_EQ(animationSet.m_ControllerValueToFloat[1], 0) << "the animator float drives Speed";
    ASSERT_EQ(animationSet.m_LayerCount, 2u);
    const ValueArrayMask& open = *animationSet.m_LayerMasks[0];
    const ValueArrayMask& masked = *animationSet.m_LayerMasks[1];
    // Looked up rather than written as 0 and 1, because the order of A and B depends on their path
    // hashes.
    const uint32_t a = ValueIndex(*set, kValueTypePosition, Hash("A"));
    const uint32_t b = ValueIndex(*set, kValueTypePosition, Hash("B"));
    EXPECT_TRUE(open.m_PositionMask[a] && open.m_PositionMask[b]);
    EXPECT_TRUE(masked.m_PositionMask[a]) << "A has weight 1";
    EXPECT_FALSE(masked.m_PositionMask[b]) << "B is not in the mask";
    EXPECT_TRUE(masked.m_FloatMask[0] && masked.m_FloatMask[1]) << "floats stay";
    DestroyAnimationSetBindings(set, m_Allocator);
    // No controller means no set: the result is null, and there is nothing to destroy.
    EXPECT_EQ(CreateAnimationSetBindingsForController(nullptr, nullptr, 0, m_Allocator), nullptr);
}

// ---- Generic bindings

TEST_F(AnimatorBindingsTest, ConstantsMatchingTheSceneAreNeitherWrittenNorInTheValueArray)
{
    BuildHumanHierarchy();
    Awake();
    // Other's position (5,0,0) is constant in the clip; Tail's position varies.
    const GenericBinding other = TransformBinding("Other", kBindTransformPosition);
    const GenericBinding tail = TransformBinding("Armature/Hips/Tail", kBindTransformPosition);
    // Tail is sampled by curves 0 to 2 and Other reads the constants. 5.000001 is a different
    // float from the scene's 5, so the match relies on a tolerance and not on equality.
    AnimationSetBindings* set = BuildSet({ClipSpec{{tail, other}, 3, 0, {5.000001f, 0, 0}}});
    ASSERT_EQ(set->transformCount, 2u);

    AnimatorGenericBindings* skipped = CreateAnimatorGenericBindings(*set, *m_Root, nullptr, nullptr, true, m_Allocator);
    EXPECT_EQ(skipped->transformCount, 1u);
    EXPECT_TRUE(skipped->allConstantsSkipped);
    // The value array is built anew without the skipped constant, so value indices in these
    // bindings may differ from those in the set.
    EXPECT_EQ(skipped->controllerBindings->valueConstant->m_ValueArray.size(), 1u);
    DestroyAnimatorGenericBindings(skipped, m_Allocator);

    // With skipping turned off, the constant is kept even though it matches the scene.
    AnimatorGenericBindings* all = CreateAnimatorGenericBindings(*set, *m_Root, nullptr, nullptr, false, m_Allocator);
    EXPECT_EQ(all->transformCount, 2u);
    EXPECT_FALSE(all->allConstantsSkipped);
    DestroyAnimatorGenericBindings(all, m_Allocator);

    // A distance of 0.1 lies outside the tolerance, so the same set now needs both transforms
    // written.
    m_Other->SetLocalPosition(Vector3f(5.1f, 0, 0));
    AnimatorGenericBindings* moved = CreateAnimatorGenericBindings(*set, *m_Root, nullptr, nullptr, true, m_Allocator);
    EXPECT_EQ(moved->transformCount, 2u) << "the scene no longer holds the constant";
    EXPECT_FALSE(moved->allConstantsSkipped);
    // Just positions are animated here, so the change flags are the ones without scale.
    EXPECT_EQ(moved->changeFlags, kAnimatedTransformChanges);
    DestroyAnimatorGenericBindings(moved, m_Allocator);
    DestroyAnimationSetBindings(set, m_Allocator);
}

TEST_F(AnimatorBindingsTest, BlockDefaultsAndWritesOfAHierarchy)
{
    BuildHumanHierarchy();
    SetBindingProbe* probe = Make<SetBindingProbe>();
    m_Other->GetGameObject().AttachComponentSilently(*probe);
    Awake();
    // Differs from the unit scale, so the default checked below can only have come from the
    // scene's transform.
    m_Tail->SetLocalScale(Vector3f(2, 2, 2));
    const uint32_t speed = Hash("Speed");
    // Three transform bindings with 3 curves each and four floats make the 13 sampled curves, so
    // nothing is constant and nothing can be skipped.
    ClipSpec spec{{TransformBinding("", kBindTransformPosition), TransformBinding("Armature/Hips", kBindTransformPosition),
                   TransformBinding("Armature/Hips/Tail", kBindTransformScale),
                   FloatBinding(Hash("Other"), kSetProbeClassID, Hash("m_A")),
                   FloatBinding(Hash("Other"), kSetProbeClassID, Hash("m_B")),
                   FloatBinding(Hash("Missing"), kSetProbeClassID, Hash("m_B")), FloatBinding(0, kBindingAnimatorClassID, speed)},
                  13, 0, {}};
    AnimationClip* clip = NewClip(spec);
    ControllerConstant* controller = BuildController(m_Arena, speed);
    AnimationSetBindings* set = CreateAnimationSetBindingsForController(controller, &clip, 1, m_Allocator);
    AvatarConstant* humanoid = BuildAvatar(true);

    // Drops the requests made for the set, so requests[0] below is the first one made for the
    // generic bindings.
    m_Allocator.requests.clear();
    AnimatorGenericBindings* bindings =
        CreateAnimatorGenericBindings(*set, *m_Root, humanoid, controller, true, m_Allocator);
    ASSERT_FALSE(m_Allocator.requests.empty());
    EXPECT_EQ(m_Allocator.requests[0].alignment, 64u);
    // Three transforms and four floats, counted with the unbound ones: the hips and the curve at
    // the missing path still take their entries.
    EXPECT_EQ(m_Allocator.requests[0].size, AnimatorGenericBindingsBlockSize(3, 4, 0, 0));
    EXPECT_EQ(bindings->blockSize, m_Allocator.requests[0].size);
    EXPECT_GE(AnimatorGenericBindingsBlockSize(3, 4, 0, 0),
              sizeof(AnimatorGenericBindings) + 3 * sizeof(TransformBindingEntry) + 4 * sizeof(BoundCurve));

    // The hips are a human bone: no transform, still an index. Scale animates: flags 11.
    ASSERT_EQ(bindings->transformCount, 3u);
    EXPECT_EQ(bindings->changeFlags, kAnimatedTransformChangesWithScale);
    EXPECT_EQ(bindings->rootPositionIndex, 0);
    EXPECT_EQ(bindings->rootRotationIndex, -1);
    EXPECT_EQ(bindings->rootScaleIndex, -1);
    EXPECT_TRUE(HasRootTransformBindings(*bindings, false));
    EXPECT_FALSE(HasRootTransformBindings(*bindings, true));
    int hipsEntries = 0;
    for (uint32_t i = 0; i < bindings->transformCount; ++i)
        hipsEntries += bindings->transformEntries[i].transform == m_Hips;
    // The hips keep their entry and value index but have no transform there, since the humanoid
    // pose drives them. Removing the entry instead would shift the values of the positions behind
    // it.
    EXPECT_EQ(hipsEntries, 0);
    const uint32_t a = FloatIndexAt(*set, Hash("Other"), Hash("m_A"));
    const uint32_t b = FloatIndexAt(*set, Hash("Other"), Hash("m_B"));
    EXPECT_EQ(bindings->floatCurves[FloatIndexAt(*set, Hash("Missing"), Hash("m_B"))].bindType, kUnbound)
        << "no transform at its path";

    // Defaults: the scene's values, the bound floats and the controller's mapped parameter.
    const ControllerBindingMemory& memory = *bindings->controllerBindings;
    const ValueArray& defaults = *memory.defaultValues;
    ASSERT_EQ(defaults.m_FloatValues.size(), 4u);
    // Speed is on class 95 and sorts before the probe's class, which is why the next check may use
    // index 0 directly.
    EXPECT_EQ(set->floatBindings[0].attribute, speed);
    EXPECT_EQ(defaults.m_FloatValues[0], 2.5f) << "the controller's default";
    EXPECT_EQ(defaults.m_FloatValues[a], 0.5f);
    EXPECT_EQ(defaults.m_FloatValues[b], 0.25f);
    EXPECT_EQ(defaults.m_ScaleValues[0], float3(2.0f, 2.0f, 2.0f));
    // This table leads from an avatar node to its entry in the value arrays, with -1 for a part
    // the skeleton does not take from there. Node 4, the tail, has just a scale, at index 0.
    EXPECT_EQ(memory.skeletonValueIndices[0].position, 0) << "the root node's position value";
    EXPECT_EQ(memory.skeletonValueIndices[2].position, -1) << "the hips follow the humanoid pose";
    EXPECT_EQ(memory.skeletonValueIndices[4].scale, 0);
    ASSERT_EQ(memory.layerCount, 2u);
    EXPECT_EQ(memory.layerRootMotion[0], 1);
    EXPECT_EQ(memory.layerRootMotion[1], 0) << "the root's mask entry has weight 0";

    // Writes: one notification for two changed floats on one component, none when unchanged.
    ValueArray* values = CreateValueArray(*memory.valueConstant, m_Allocator);
    // Starting from the defaults leaves the remaining values equal to the scene, so just the two
    // floats changed below can cause a notification.
    ValueArrayCopy(defaults, *values);
    values->m_FloatValues[a] = 1.0f;
    values->m_FloatValues[b] = 2.0f;
    WriteFloatBindings(*bindings, *values);
    EXPECT_EQ(probe->m_A, 1.0f);
    EXPECT_EQ(probe->m_B, 2.0f);
    EXPECT_EQ(probe->notifications, 1);
    // Writing the same values again finds the component already up to date, so the counter stays
    // at 1.
    WriteFloatBindings(*bindings, *values);
    EXPECT_EQ(probe->notifications, 1);

    // Position 0 belongs to the root and position 1 to the hips. Neither may reach a transform in
    // the next call, one because it is passed as the transform to skip and the other because it is
    // a human bone.
    values->m_PositionValues[0] = float3(1, 2, 3);
    values->m_PositionValues[1] = float3(4, 5, 6);
    values->m_ScaleValues[0] = float3(3, 3, 3);
    WriteTransformBindings(*bindings, *values, m_Root);
    EXPECT_EQ(m_Root->GetLocalPosition(), Vector3f(0, 0, 0)) << "the transform to skip";
    EXPECT_EQ(m_Hips->GetLocalPosition(), Vector3f(0, 2, 0)) << "a human bone is not written";
    EXPECT_EQ(m_Tail->GetLocalScale(), Vector3f(3, 3, 3)) << "indices advanced past the skipped root";
    // The root is written separately from the other transforms, which lets a caller leave it out
    // of the general pass and handle it on its own.
    WriteRootTransformBindings(*bindings, *values, *m_Root, false);
    EXPECT_EQ(m_Root->GetLocalPosition(), Vector3f(1, 2, 3));
    DispatchAnimatedTransformChanges(*m_Root);

    // A destroyed component's curves are cleared and skipped.
    probe->InvokeEvent(kEventWillDestroy);
    EXPECT_EQ(bindings->floatCurves[a].bindType, kUnbound);
    EXPECT_EQ(bindings->floatCurves[b].bindType, kUnbound);
    // Would appear in m_A if the curve were still bound. The probe itself is still alive, since
    // just its destruction event was sent.
    values->m_FloatValues[a] = 9.0f;
    WriteFloatBindings(*bindings, *values);
    EXPECT_EQ(probe->m_A, 1.0f);
    EXPECT_EQ(probe->notifications, 1);

    DestroyValueRecord(values, m_Allocator);
    DestroyAnimatorGenericBindings(bindings, m_Allocator);
    EXPECT_FALSE(m_Tail->HasEvent(nullptr, nullptr));
    DestroyAnimationSetBindings(set, m_Allocator);
}

// In this form values go to the avatar's skeleton and not to transforms, while float curves still
// bind to components on exposed transforms. Hips and Mesh each carry a probe so that both outcomes
// are seen.
TEST_F(AnimatorBindingsTest, OptimizedGenericBindingsWorkOnTheSkeleton)
{
    // root/Hips (exposed), root/Hips/Spine under it; the probe sits on Hips.
    m_Root = AddTransform(nullptr, "root");
    Transform* hips = AddTransform(m_Root, "Hips");
    SetBindingProbe* probe = Make<SetBindingProbe>();
    hips->GetGameObject().AttachComponentSilently(*probe);
    Transform* mesh = AddTransform(m_Root, "Mesh");
    SetBindingProbe* meshProbe = Make<SetBindingProbe>();
    mesh->GetGameObject().AttachComponentSilently(*meshProbe);
    Awake();
    AvatarConstant* generic = BuildAvatar(false);
    AvatarTransformBindings* exposed = CreateOptimizedAvatarTransformBindings(*m_Root, *generic, m_Allocator);
    ASSERT_EQ(exposed->exposedCount, 1u);

    // Scale on Armature marks every node below it; the pose's position of node 3 is (0,3,0).
    ClipSpec spec{{TransformBinding("Armature", kBindTransformScale),
                   TransformBinding("Armature/Hips/Spine", kBindTransformPosition),
                   FloatBinding(Hash("Armature/Hips"), kSetProbeClassID, Hash("m_A")),
                   FloatBinding(Hash("Mesh"), kSetProbeClassID, Hash("m_A"))},
                  5, 0, {0, 3, 0}};
    AnimationSetBindings* set = BuildSet({spec});
    AnimatorGenericBindings* bindings =
        CreateOptimizedAnimatorGenericBindings(*set, *m_Root, *generic, nullptr, *exposed, true, m_Allocator);
    // Even animated transform curves create no entries here.
    EXPECT_EQ(bindings->transformCount, 0u);
    EXPECT_TRUE(bindings->allConstantsSkipped) << "compared with the avatar's pose";
    ASSERT_NE(bindings->exposedScaleFlags, nullptr);
    // Armature is the parent of Hips in the skeleton, so a scale curve on node 1 affects the
    // exposed node 2 and sets its flag, although Armature has no transform of its own.
    EXPECT_EQ(bindings->exposedScaleFlags[0], 1);
    const BoundCurve& onHips = bindings->floatCurves[FloatIndexAt(*set, Hash("Armature/Hips"), Hash("m_A"))];
    EXPECT_NE(onHips.bindType, kUnbound) << "Armature/Hips is a skeleton node";
    EXPECT_EQ(onHips.targetObject, probe);
    EXPECT_EQ(bindings->floatCurves[FloatIndexAt(*set, Hash("Mesh"), Hash("m_A"))].bindType, kUnbound)
        << "Mesh is not";
    EXPECT_EQ(bindings->controllerBindings->skeletonValueIndices[1].scale, 0);
    DestroyAnimatorGenericBindings(bindings, m_Allocator);

    // Across a human bone the flag does not pass.
    AvatarConstant* humanoid = BuildAvatar(true);
    AvatarTransformBindings* humanExposed = CreateOptimizedAvatarTransformBindings(*m_Root, *humanoid, m_Allocator);
    // The same set serves a second avatar: it depends on the clips alone, and the avatar enters
    // when the generic bindings are created.
    AnimatorGenericBindings* human =
        CreateOptimizedAnimatorGenericBindings(*set, *m_Root, *humanoid, nullptr, *humanExposed, true, m_Allocator);
    // Hips is a human bone in this avatar, so the scale mark from Armature stops before it and the
    // flag stays 0.
    EXPECT_EQ(human->exposedScaleFlags[0], 0);
    DestroyAnimatorGenericBindings(human, m_Allocator);
    DestroyAvatarTransformBindings(humanExposed, m_Allocator);
    DestroyAnimationSetBindings(set, m_Allocator);
    // Released last, after the generic bindings that were created from it.
    DestroyAvatarTransformBindings(exposed, m_Allocator);
}
} // namespace
