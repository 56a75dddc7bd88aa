// The Animator on its own: its stored form (and the old "animate physics" form read from a file),
// what its class initialization registers, its update mode's stage and clock, the avatar binding
// without a controller, the clearing of bindings and what triggers it, and the avatar root kept
// in step with the transform.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/ObjectFileTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/SerializeUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives a single Animator by direct calls, without running frames of the player loop. gtest
// builds a new fixture for each test, so settings, bindings and listeners never carry over from
// one test to the next.
class AnimatorTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use m_Animator without
    // checking it for null. TearDown still runs in that case.
    void SetUp() override
    {
        m_Actor = CreateGameObject("Actor", true, 0, "Transform", "Animator", nullptr);
        m_Animator = static_cast<Animator*>(m_Actor->QueryComponentByType(Animator::s_TypeRecord));
        ASSERT_NE(m_Animator, nullptr);
    }
    void TearDown() override
    {
        // The actor goes first, and its Animator with it, so the Animator never outlives the
        // avatar it may be bound to. The arena that holds the avatar's constant is a member and is
        // freed only after TearDown.
        DestroyObjectChecked(m_Actor, true);
        if (m_Avatar != nullptr)
            DestroyObjectChecked(m_Avatar, true);
    }
    // Call it once per test: TearDown destroys only the avatar that m_Avatar points to. The
    // constant lives in m_Arena, so the avatar must not be used beyond the fixture.
    Avatar* MakeGenericAvatar()
    {
        m_Avatar = NewTestObject<Avatar>("Rig");
        m_Avatar->InstallConstant(*BuildTestGenericConstant(m_Arena), {});
        return m_Avatar;
    }
    // userData points to the test's int counter. Other event kinds reach this listener too and are
    // ignored, so the count means cleared bindings only.
    static void CountEvent(void* userData, Object*, int32_t kind)
    {
        if (kind == kAnimatorBindingsClearedEvent)
            ++*static_cast<int*>(userData);
    }

    // Declared first because members are constructed in order and before SetUp: the classes must
    // be known by the time SetUp creates "Animator" by name.
    AnimatorTestClasses m_Classes;
    BlobAllocator m_Arena;
    GameObject* m_Actor = nullptr;
    Animator* m_Animator = nullptr;
    Avatar* m_Avatar = nullptr;
};

// Pins the stored layout. Renaming, reordering or retyping a setting fails here, as does a version
// change, which would alter how existing files are read.
TEST_F(AnimatorTest, TheTypeTreeIsVersionThreeWithTheEightSettingsInOrderAndTheirFlags)
{
    TypeTree tree;
    GenerateTypeTree(*m_Animator, tree, kReadWriteFromSerializedFile);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 3);
    // One expected field of the tree, compared by position as well as by name.
    struct Expected
    {
        const char* name;
        const char* type;
        uint32_t flags; // besides alignment
    };
    const Expected expected[] = {{"m_Avatar", "PPtr<Avatar>", 0},
                                 {"m_Controller", "PPtr<RuntimeAnimatorController>", 0},
                                 {"m_CullingMode", "int", 0},
                                 {"m_UpdateMode", "int", 0},
                                 {"m_ApplyRootMotion", "bool", 0x800000},
                                 {"m_LinearVelocityBlending", "bool", 0x800000},
                                 {"m_HasTransformHierarchy", "bool", 0x800000},
                                 {"m_AllowConstantClipSamplingOptimization", "bool", 0x800000}};
    std::vector<TypeTreeIterator> fields;
    for (TypeTreeIterator child = root.Children(); child; child = child.Next())
        fields.push_back(child);
    // The count is checked before the subtraction below, which is unsigned and would wrap around
    // with fewer than eight fields.
    ASSERT_GE(fields.size(), std::size(expected));
    // The Animator's own settings are the last eight children, after the fields of its base
    // classes. With 11 children, for example, first is 3 and m_Enabled is expected at index 2.
    const size_t first = fields.size() - std::size(expected);
    EXPECT_STREQ(fields[first - 1].Name(), "m_Enabled") << "the behaviour's field comes first";
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const TypeTreeIterator& field = fields[first + i];
        EXPECT_STREQ(field.Name(), expected[i].name);
        EXPECT_STREQ(field.Type(), expected[i].type) << expected[i].name;
        // The two alignment bits are masked out here because they depend on a field's place in the
        // layout; the checks after the loop cover them.
        EXPECT_EQ(field.GetNode().m_MetaFlags & ~uint32_t(kMetaFlagAlignBytes | kMetaFlagAnyChildAligns),
                  expected[i].flags)
            << expected[i].name;
    }
    // Aligned after the first pair of bools and after the second.
    EXPECT_NE(fields[first + 5].GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
    // The bools sit at offsets 4 to 7 from first. Offset 6 opens the second pair, so alignment
    // here would put padding between it and offset 7.
    EXPECT_EQ(fields[first + 6].GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
    EXPECT_NE(fields[first + 7].GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
}

// Covers two ways of loading: a file in the current layout gives back what was set, while a file
// marked version 2 has its update mode derived from a bool.
TEST_F(AnimatorTest, AStoredAnimatorReadsBackItsSettingsAndAnOldFileTakesItsUpdateModeFromAnimatePhysics)
{
    LocalAssetFolder files;
    ASSERT_TRUE(files.Start(TemporaryPath("nimbo-animator-XXXXXX")));
    m_Animator->SetUpdateMode(kAnimatorUpdateUnscaledTime);
    m_Animator->SetCullingMode(kAnimatorCullCompletely);
    m_Animator->SetLinearVelocityBlending(true);
    m_Animator->SetAllowConstantClipSamplingOptimization(false);
    // Gathers the objects of every load in this test; they belong to the test, not to the fixture,
    // and are destroyed at its end.
    std::vector<Object*> loaded;
    const std::string same = WriteSingleObjectFile(files, *m_Animator, Animator::kClassID, "same", true, false, {});
    Animator* read = LoadSingleObjectFile<Animator>(files, same, loaded);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetUpdateMode(), kAnimatorUpdateUnscaledTime);
    EXPECT_EQ(read->GetCullingMode(), kAnimatorCullCompletely);
    EXPECT_TRUE(read->GetLinearVelocityBlending());
    EXPECT_FALSE(read->GetAllowConstantClipSamplingOptimization());
    EXPECT_TRUE(read->GetHasTransformHierarchy());

    // A version 2 file: "m_AnimatePhysics" where the hierarchy flag now is; it overrides the
    // stored update mode either way.
    for (const bool animatePhysics : {true, false})
    {
        // The hierarchy bool is used as the carrier: its stored value is what the renamed field
        // will hold. The stored update mode is still unscaled time, so neither of the two expected
        // modes could come from it.
        m_Animator->SetHasTransformHierarchy(animatePhysics);
        const std::string old = WriteSingleObjectFile(
            files, *m_Animator, Animator::kClassID, animatePhysics ? "old-physics" : "old-normal", true, false,
            [](dynamic_array<uint8_t>&, const TypeTree& tree)
            {
                // Only the description of the data changes, not the data: the same stored bool is
                // now found under the old name. The cast is needed because the callback receives
                // the tree as const.
                TypeTree& edited = const_cast<TypeTree&>(tree);
                // Node 0 is the root, whose version is the version of the whole class.
                edited.GetNode(0).m_Version = 2;
                for (size_t i = 0; i < edited.GetNodeCount(); ++i)
                    if (std::strcmp(edited.GetString(edited.GetNode(i).m_NameOffset), "m_HasTransformHierarchy") == 0)
                        edited.GetNode(i).m_NameOffset = edited.FindOrAddString("m_AnimatePhysics");
            });
        Animator* upgraded = LoadSingleObjectFile<Animator>(files, old, loaded);
        ASSERT_NE(upgraded, nullptr);
        EXPECT_EQ(upgraded->GetUpdateMode(), animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal);
        // In the pass with animatePhysics false the bool was written as false, so reading true
        // shows that the old field is not mistaken for the hierarchy flag.
        EXPECT_TRUE(upgraded->GetHasTransformHierarchy()) << "not stored: the default";
    }
    for (Object* object : loaded)
        DestroyObjectChecked(object, true);
}

// Checks the results of registration that other code looks up by number or by name, where a
// mistake would not show up at compile time.
TEST_F(AnimatorTest, ClassInitializationRegistersTheClassesRenamesScriptMessagesAndHandlers)
{
    const TypeRecord* animator = FindTypeByPersistentID(95);
    ASSERT_NE(animator, nullptr);
    EXPECT_STREQ(animator->className, "Animator");
    EXPECT_EQ(animator->baseType, FindTypeByPersistentID(320));
    ASSERT_NE(FindTypeByPersistentID(90), nullptr);
    EXPECT_STREQ(FindTypeByPersistentID(90)->className, "Avatar");

    RenamedFieldRegistry& renames = *GetRenamedFieldRegistry();
    // The arguments are the class, the field name the code uses now and the former name.
    // AvatarConstant's m_AvatarSkeleton, for instance, may appear as m_Skeleton in older data.
    EXPECT_TRUE(renames.IsFormerName("ControllerConstant", "m_LayerArray", "m_HumanLayerArray"));
    EXPECT_TRUE(renames.IsFormerName("AvatarConstant", "m_AvatarSkeleton", "m_Skeleton"));
    EXPECT_TRUE(renames.IsFormerName("AvatarConstant", "m_AvatarSkeletonPose", "m_SkeletonPose"));
    EXPECT_TRUE(renames.IsFormerName("StateConstant", "m_PathID", "m_ID"));

    const char* messages[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove",
                              "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit"};
    // The messages take consecutive ids in exactly this order: OnStateEnter is 22 and
    // OnStateMachineExit is 28. A message inserted before or among them shifts the ids and fails
    // here.
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(GetScriptMessageName(22 + i), messages[i]);

    const MessageHandler& handler = GetMessageHandler();
    // Callbacks are looked up by the runtime type index, not by the persistent id 95 used above.
    // This proves only that a handler exists; what the handlers do is tested further down.
    for (const MessageIdentifier* message : {&kOnTransformChanged, &kOnDidModifyAnimatorController, &kOnDidModifyMotion,
                                             &kOnDidDeleteMotion, &kOnDidModifyAvatar, &kOnDidAddComponent})
        EXPECT_TRUE(handler.HasMessageCallback(message->messageID, animator->runtimeTypeIndex)) << message->name;
    EXPECT_NE(GetHumanMuscleNames(), nullptr) << "the name tables are built";
}

// Stage and clock vary independently: animate physics changes only the stage (0 instead of 3),
// unscaled time only the clock.
TEST_F(AnimatorTest, TheUpdateModeChoosesTheGraphStageAndClockAndTheSameModeDoesNothing)
{
    const struct
    {
        int32_t mode;
        int stage;
        int32_t clock;
    } cases[] = {{kAnimatorUpdateNormal, 3, kDirectorUpdateScaledTime},
                 {kAnimatorUpdateAnimatePhysics, 0, kDirectorUpdateScaledTime},
                 {kAnimatorUpdateUnscaledTime, 3, kDirectorUpdateUnscaledTime}};
    for (const auto& c : cases)
    {
        m_Animator->SetUpdateMode(c.mode);
        EXPECT_EQ(m_Animator->GetGraphStage(), c.stage) << c.mode;
        EXPECT_EQ(m_Animator->GetTimeUpdateMode(), c.clock) << c.mode;
    }
    // Disabled: the new mode is only stored.
    m_Animator->SetEnabled(false);
    // The loop ended on unscaled time, so this is a real change of mode and not the case where the
    // same mode is set again. It must not create a graph for a disabled Animator.
    m_Animator->SetUpdateMode(kAnimatorUpdateNormal);
    EXPECT_EQ(m_Animator->GetUpdateMode(), kAnimatorUpdateNormal);
    EXPECT_EQ(m_Animator->GetGraph(), nullptr);

    // Both flags are switched on first, so that the checks after Reset can tell a flag it clears
    // from one it leaves alone.
    m_Animator->SetLinearVelocityBlending(true);
    m_Animator->SetApplyRootMotion(true);
    m_Animator->Reset();
    EXPECT_TRUE(m_Animator->GetLinearVelocityBlending()) << "Reset leaves it";
    EXPECT_FALSE(m_Animator->GetApplyRootMotion());
    EXPECT_EQ(m_Animator->GetCullingMode(), kAnimatorCullAlwaysAnimate);
    EXPECT_FALSE(m_Animator->IsControlled(*static_cast<Transform*>(m_Actor->FindTransform())));
}

// Walks through three sources of the constant: a default one the set owns, none at all, and the
// avatar's own. Each step builds on the state the previous one left.
TEST_F(AnimatorTest, WithoutAvatarAHierarchyBindsADefaultConstantAndWithoutOneNothingBinds)
{
    m_Animator->Rebind(false);
    const AnimatorAvatarSet& set = m_Animator->GetAvatarSet();
    // The avatar set can be bound while IsInitialized is still false, as the checks below show.
    // Code such as MatchTarget tests IsInitialized, so the two must not be swapped.
    ASSERT_TRUE(set.initialized);
    EXPECT_TRUE(set.ownsConstant);
    ASSERT_NE(set.constant, nullptr);
    EXPECT_EQ(set.constant->m_RootMotionBoneIndex, -1);
    EXPECT_TRUE(set.constant->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(set.avatarRoot, m_Actor->FindTransform()) << "no skeleton: the Animator's own transform";
    EXPECT_FALSE(m_Animator->IsInitialized()) << "no controller, no graph: no generic bindings";
    EXPECT_EQ(m_Animator->GetHumanScale(), 1.0f);
    EXPECT_FALSE(m_Animator->IsHuman());
    EXPECT_FALSE(m_Animator->HasRootMotion());

    m_Animator->SetHasTransformHierarchy(false);
    m_Animator->Rebind(false);
    EXPECT_FALSE(m_Animator->IsAvatarSetInitialized());
    EXPECT_EQ(m_Animator->GetAvatarRoot(), nullptr);
    EXPECT_FALSE(m_Animator->IsOptimizable());
    EXPECT_EQ(m_Animator->GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(m_Animator->GetRightFeetBottomHeight(), 0.0f);

    // No Rebind follows: setting the avatar must bind by itself.
    m_Animator->SetAvatar(MakeGenericAvatar());
    EXPECT_TRUE(m_Animator->IsAvatarSetInitialized()) << "an avatar binds without a hierarchy";
    // The set refers to the avatar's constant instead of holding its own, so the pointers are
    // equal and ownsConstant must be false.
    EXPECT_FALSE(m_Animator->GetAvatarSet().ownsConstant);
    EXPECT_EQ(m_Animator->GetAvatarSet().constant, m_Avatar->GetConstant());
    EXPECT_TRUE(m_Animator->IsOptimizable());
    EXPECT_EQ(m_Animator->GetHumanScale(), 1.0f) << "a generic avatar";
}

// Each change message must drop the bindings and raise one event, and the Animator must stay
// unbound until PrepareForEvaluation. Binding again in every pass gives the next message something
// to clear.
TEST_F(AnimatorTest, ClearingRaisesEventThreeAndTheChangeMessagesClearUntilTheNextPrepareBinds)
{
    m_Animator->SetAvatar(MakeGenericAvatar());
    ASSERT_TRUE(m_Animator->IsAvatarSetInitialized());
    int cleared = 0;
    m_Animator->AddEvent(&CountEvent, &cleared);
    for (const MessageIdentifier* message :
         {&kOnDidModifyAvatar, &kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion})
    {
        // Taken anew in each pass, so the check demands exactly one event for this message,
        // whatever the earlier passes added.
        const int before = cleared;
        MessageData data;
        // Goes straight through the class table with the Animator as receiver, so each handler is
        // tested without depending on who sends the message.
        MessageHandler::HandleMessage(GetMessageHandler().GetClassTable(m_Animator->GetRuntimeTypeIndex()), m_Animator,
                                      message->messageID, data);
        EXPECT_FALSE(m_Animator->IsAvatarSetInitialized()) << message->name;
        EXPECT_EQ(cleared, before + 1) << message->name;
        m_Animator->PrepareForEvaluation();
        EXPECT_TRUE(m_Animator->IsAvatarSetInitialized()) << message->name;
    }
    // The avatar tells its users: the Animator is one of them.
    const int before = cleared;
    // Unlike the loop above, this names no receiver: it reaches the Animator only if SetAvatar
    // entered it in the avatar's user list.
    m_Avatar->GetUserList().SendMessage(kOnDidModifyAvatar);
    EXPECT_EQ(cleared, before + 1);
    EXPECT_FALSE(m_Animator->IsAvatarSetInitialized());

    // Nothing is cleared while the final write runs.
    m_Animator->PrepareForEvaluation();
    m_Animator->SetWriting(true);
    m_Animator->ClearBindings();
    EXPECT_TRUE(m_Animator->IsAvatarSetInitialized());
    // Switched off again so that TearDown does not destroy an Animator that still counts as
    // writing.
    m_Animator->SetWriting(false);
    // The counter is a local of this test, while the Animator lives until TearDown. A listener
    // left behind could write through a dangling pointer when the bindings are cleared during
    // destruction.
    m_Animator->RemoveEvent(&CountEvent, &cleared);
}

// UpdateTargetMatching starts from this stored root when it works out the position and rotation
// error, so a stale root would bend the motion toward the wrong place.
TEST_F(AnimatorTest, TransformChangesStoreTheWorldPlacementIntoTheAvatarRoot)
{
    // The root is kept in the avatar set's memory, so the set has to be bound before the transform
    // changes.
    m_Animator->Rebind(false);
    ASSERT_TRUE(m_Animator->IsAvatarSetInitialized());
    Transform& own = *static_cast<Transform*>(m_Actor->FindTransform());
    own.SetPosition(Vector3f(1, 2, 3));
    own.SetRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    own.SetLocalScale(Vector3f(2, 2, 2));
    // A reference into the live memory, so the checks below see each later store. Rebinding within
    // this test could leave it dangling.
    const xform& root = m_Animator->GetAvatarSet().memory->m_AvatarX;
    // Changes dispatched by the transform reach the handler with their mask.
    EXPECT_EQ(root.t, float3(1, 2, 3));
    EXPECT_NEAR(root.q.y, 0.70710678f, 1e-6f);
    EXPECT_NEAR(root.s.x, 2.0f, 1e-5f) << "the lossy scale";
    EXPECT_NEAR(root.s.y, 2.0f, 1e-5f);
    EXPECT_NEAR(root.s.z, 2.0f, 1e-5f);

    // One bit at a time.
    const struct
    {
        int mask;
        bool position, rotation, scale;
    } cases[] = {{kPositionChanged, true, false, false},
                 {kRotationChanged, false, true, false},
                 {kPositionChanged | kRotationChanged, true, true, false},
                 {kScaleChanged, false, false, true}};
    for (const auto& c : cases)
    {
        m_Animator->OnTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
        xform& stored = const_cast<xform&>(root);
        // The wiped value has none of the actor's numbers. After the masked call, a part that
        // matches again was therefore written by that call: for kPositionChanged, t is (1, 2, 3)
        // while q.y stays 0.
        stored = xform();
        m_Animator->OnTransformChanged(c.mask);
        EXPECT_EQ(stored.t == float3(1, 2, 3), c.position) << c.mask;
        EXPECT_EQ(stored.q.y != 0.0f, c.rotation) << c.mask;
        // The scale is compared with a tolerance because a lossy scale is computed and need not be
        // exactly 2; the position is expected back exactly as set.
        EXPECT_EQ(std::fabs(stored.s.y - 2.0f) < 1e-5f, c.scale) << c.mask;
    }
}

// Follows the listeners the Animator places on renderers: they exist in the culling modes that
// depend on visibility and are gone when everything animates.
TEST_F(AnimatorTest, VisibilityFollowsTheRenderersBelowUnlessEverythingAnimates)
{
    GameObject* child = CreateGameObject("Body", true, 0, "Transform", "MeshRenderer", nullptr);
    Transform& childTransform = *static_cast<Transform*>(child->FindTransform());
    // The child is attached before the culling mode changes, so its renderer is already below the
    // Animator when that change looks for renderers to listen to.
    childTransform.SetParent(static_cast<Transform*>(m_Actor->FindTransform()), 0);
    Object& renderer = *child->QueryComponentByType(*TypeOf<Renderer>());
    EXPECT_TRUE(m_Animator->IsVisible()) << "always animate";

    m_Animator->SetCullingMode(kAnimatorCullUpdateTransforms);
    EXPECT_FALSE(m_Animator->IsVisible()) << "its renderer is in no scene yet";
    // The renderer's events are raised by hand in place of a scene: after event 0 the Animator
    // counts as visible, after event 1 it no longer does.
    renderer.InvokeEvent(0);
    EXPECT_TRUE(m_Animator->IsVisible());
    renderer.InvokeEvent(1);
    EXPECT_FALSE(m_Animator->IsVisible());
    m_Animator->SetCullingMode(kAnimatorCullAlwaysAnimate);
    EXPECT_TRUE(m_Animator->IsVisible());
    // A listener is identified by the function together with its user data, here this Animator.
    EXPECT_FALSE(renderer.HasEvent(&Animator::OnRendererEvent, m_Animator)) << "no listener left";

    m_Animator->SetCullingMode(kAnimatorCullCompletely);
    EXPECT_TRUE(renderer.HasEvent(&Animator::OnRendererEvent, m_Animator));
    // From here on the renderer reference is dangling, so only the Animator may be asked. It has
    // to cope with a renderer that is destroyed while it listens.
    DestroyObjectChecked(child, true);
    EXPECT_FALSE(m_Animator->IsVisible()) << "the destroyed renderer no longer counts";
}
} // namespace
