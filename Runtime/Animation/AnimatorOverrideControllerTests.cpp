// The override controller over a plain controller: nesting, controller links and messages,
// clip pairs by name, destroyed overrides, the effective controller, and its serialized form.
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/ObjectFileTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// An object that uses a controller (as an animator does) and counts its change messages.
class ControllerUser : public NamedObject
{
public:
    ControllerUser(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Link(this) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static void InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidModifyAnimatorController, &Count,
                                                    nullptr);
    }
    // Joins the controller's user list, so change messages sent to that list reach Count. The link
    // stays until m_Link lets go of it.
    void Use(RuntimeAnimatorController& controller) { m_Link.AddLink(controller.GetUserList()); }
    int changes = 0;
    static inline TypeRecord s_TypeRecord{};

private:
    static void Count(Object* receiver, int, MessageData&)
    {
        ++static_cast<ControllerUser*>(receiver)->changes;
    }
    UserList m_Link;
};

void RegisterControllerUser()
{
    RegisterClassOfType<ControllerUser>(&NamedObject::s_TypeRecord, "", 5291, false, 0, "ControllerUser");
}
// The comma expression adds the registrar during static initialization, before any test runs, and
// yields true. The variable exists only to have an initializer.
const bool s_ControllerUserAdded = (AddClassListRegistrar(&RegisterControllerUser), true);

// Gives each test a plain controller with three clips, an override controller that has no
// controller yet, and a user counting the override's messages. Objects made through New and Clip
// are destroyed at the end.
class OverrideControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)s_ControllerUserAdded;
        m_Controller = New<AnimatorController>("Base");
        m_Walk = Clip("walk");
        m_Twin = Clip("walk"); // a second clip of the same name
        m_Run = Clip("run");
        // The order matters: "walk" finds m_Walk and not m_Twin, and m_Run sits at index 2.
        m_Controller->SetAnimationClips(Ids({m_Walk, m_Twin, m_Run}));
        m_Override = New<AnimatorOverrideController>("Override");
        m_User = New<ControllerUser>("User");
        m_User->Use(*m_Override);
    }
    void TearDown() override
    {
        // Newest first, so users go before the objects they were linked to. Ids are kept instead
        // of pointers because a test may destroy an object itself; such an id no longer finds
        // anything and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object::IDToPointer(*it) != nullptr)
                DestroyObjectChecked(Object::IDToPointer(*it), true);
    }
    template <typename T>
    T* New(const char* name)
    {
        T* object = NewTestObject<T>(name);
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    AnimationClip* Clip(const char* name)
    {
        AnimationClip* clip = MakeRangeClip(name, 0.0f, 1.0f);
        m_Objects.push_back(clip->GetInstanceID());
        return clip;
    }
    static dynamic_array<InstanceID> Ids(std::initializer_list<Object*> objects)
    {
        dynamic_array<InstanceID> ids(kMemDynamicArray);
        for (Object* object : objects)
            ids.push_back(object != nullptr ? object->GetInstanceID() : 0);
        return ids;
    }
    // Copies into a standard vector, which the test macros can compare and print.
    static std::vector<InstanceID> List(const dynamic_array<InstanceID>& ids)
    {
        return {ids.begin(), ids.end()};
    }

    LegacyAnimationSeams m_Seams;
    std::vector<InstanceID> m_Objects;
    AnimatorController* m_Controller = nullptr;
    AnimatorOverrideController* m_Override = nullptr;
    ControllerUser* m_User = nullptr;
    AnimationClip* m_Walk = nullptr;
    AnimationClip* m_Twin = nullptr;
    AnimationClip* m_Run = nullptr;
};

// The user's count tells the steps apart: 1 after the first controller, still 1 after the same one
// again and after the refused nesting, 2 after the second controller, and 3 once that controller
// sends a change of its own.
TEST_F(OverrideControllerTest, SetControllerRefusesNestingAndMovesTheLinkWithOneMessage)
{
    m_Override->SetController(m_Controller->GetInstanceID());
    EXPECT_EQ(m_User->changes, 1);
    EXPECT_EQ(m_Controller->GetUserList().size(), 1u);
    m_Override->SetController(m_Controller->GetInstanceID());
    EXPECT_EQ(m_User->changes, 1) << "the same controller again sends nothing";

    AnimatorOverrideController* other = New<AnimatorOverrideController>("Other");
    LogCapture log;
    m_Override->SetController(other->GetInstanceID());
    // The refused controller is named first, the one that refuses it second.
    EXPECT_EQ(log.CountContaining("Cannot nest AnimatorOverrideController 'Other' with 'Override'."), 1u);
    EXPECT_EQ(m_Override->GetControllerID(), m_Controller->GetInstanceID());
    EXPECT_EQ(m_User->changes, 1);

    AnimatorController* second = New<AnimatorController>("Second");
    m_Override->SetController(second->GetInstanceID());
    // The old controller's list is empty again, so its later changes no longer reach this
    // override.
    EXPECT_EQ(m_Controller->GetUserList().size(), 0u);
    EXPECT_EQ(second->GetUserList().size(), 1u);
    EXPECT_EQ(m_User->changes, 2);

    // The overridden controller's own change reaches the override's users.
    second->GetUserList().SendMessage(kOnDidModifyAnimatorController);
    EXPECT_EQ(m_User->changes, 3);
}

// The controller's clips are walk, walk and run. Overriding "walk" with sprint and run with jog
// gives {sprint, walk, jog}, and destroying jog turns the last entry back into run while the pair
// keeps jog's id.
TEST_F(OverrideControllerTest, PairsGoByNameToTheFirstClipAndDestroyedOverridesFallBack)
{
    m_Override->SetController(m_Controller->GetInstanceID());
    AnimationClip* sprint = Clip("sprint");
    AnimationClip* jog = Clip("jog");
    m_Override->SetClipByName("walk", sprint->GetInstanceID(), true);
    m_Override->SetClip(m_Run->GetInstanceID(), jog->GetInstanceID(), true);
    // No clip has this name, so no pair is added and the count stays at 2.
    m_Override->SetClipByName("nothing", jog->GetInstanceID(), true);
    ASSERT_EQ(m_Override->GetClipOverrides().size(), 2u);
    // Only the first "walk" is overridden.
    EXPECT_EQ(List(m_Override->GetAnimationClips()), List(Ids({sprint, m_Twin, jog})));
    EXPECT_EQ(m_Override->GetClipByName("walk", true), sprint->GetInstanceID());
    EXPECT_EQ(m_Override->GetClip(m_Twin->GetInstanceID(), true), sprint->GetInstanceID())
        << "found by its name";
    EXPECT_EQ(m_Override->GetClipByName("nothing", true), 0);

    // Taken before the clip is destroyed, since the pointer cannot be used afterwards.
    const InstanceID jogID = jog->GetInstanceID();
    DestroyObjectChecked(jog, true);
    EXPECT_EQ(List(m_Override->GetAnimationClips()), List(Ids({sprint, m_Twin, m_Run})));
    EXPECT_EQ(m_Override->GetClipByName("run", true), m_Run->GetInstanceID());
    EXPECT_EQ(m_Override->GetClipByName("run", false), jogID) << "the stored override, gone";
    dynamic_array<InstanceID> collected(kMemTempAlloc);
    m_Override->CollectAnimationClips(collected);
    // Index 2 is the place of run, whose stored override is reported although it no longer
    // resolves.
    EXPECT_EQ(collected[2], jogID);
    EXPECT_EQ(static_cast<AnimationClip*>(PPtr<AnimationClip>::FromInstanceID(collected[2])), nullptr);
}

TEST_F(OverrideControllerTest, ClipChangesAndDirtyTellTheUsers)
{
    m_Override->SetController(m_Controller->GetInstanceID());
    AnimationClip* sprint = Clip("sprint");
    m_Override->SetClipByName("run", sprint->GetInstanceID(), true);
    // Called directly because nothing here builds the set after the pair is made, and
    // BuildAnimationSet is what otherwise makes this call.
    m_Override->RegisterClipUsers();
    // Setting the controller and the pair has already sent messages, so the checks count from
    // here.
    const int before = m_User->changes;
    sprint->GetUserList().SendMessage(kOnDidModifyMotion);
    EXPECT_EQ(m_User->changes, before + 1);
    m_Override->SetDirty();
    EXPECT_EQ(m_User->changes, before + 2);
}

// Walks outer over m_Override over m_Controller and expects the plain controller at the end. A
// plain controller is its own answer, and a chain that ends in an empty reference gives null.
TEST_F(OverrideControllerTest, EffectiveControllerFollowsTheChainToAPlainOne)
{
    AnimatorOverrideController* outer = New<AnimatorOverrideController>("Outer");
    m_Override->SetController(m_Controller->GetInstanceID());
    // A file may hold a chain that SetController would refuse.
    outer->SetStoredController(m_Override->GetInstanceID());
    EXPECT_EQ(AnimatorOverrideController::GetEffectiveController(outer), m_Controller);
    EXPECT_EQ(AnimatorOverrideController::GetEffectiveController(m_Controller), m_Controller);
    EXPECT_EQ(AnimatorOverrideController::GetEffectiveController(nullptr), nullptr);
    AnimatorOverrideController* empty = New<AnimatorOverrideController>("Empty");
    outer->SetStoredController(empty->GetInstanceID());
    EXPECT_EQ(AnimatorOverrideController::GetEffectiveController(outer), nullptr);
    // A loop ends in nothing.
    empty->SetStoredController(outer->GetInstanceID());
    // The walk alternates between outer and empty until the step count passes the bound, then
    // gives up with null.
    EXPECT_EQ(AnimatorOverrideController::GetEffectiveController(outer), nullptr);
}

// The controller is taken away after the pair is made. The build then finds no constant and
// returns before creating a set, but m_Clips is untouched, so the pair is there for a later build.
TEST_F(OverrideControllerTest, WithoutAResolvedControllerTheSetIsNotBuiltAndThePairsStay)
{
    m_Override->SetController(m_Controller->GetInstanceID());
    m_Override->SetClipByName("walk", m_Run->GetInstanceID(), true);
    m_Override->SetStoredController(0);
    m_Override->BuildAnimationSet();
    EXPECT_FALSE(m_Override->HasAnimationSet());
    EXPECT_EQ(m_Override->GetClipOverrides().size(), 1u);
    // The list follows the overridden controller's clips, so a pair alone adds nothing to it.
    EXPECT_TRUE(m_Override->GetAnimationClips().empty());
}
// Writes the same override controller four times, with and without type trees and in both byte
// orders, and loads each file back. The pairs are appended directly, so their clips are not looked
// up by name.
TEST_F(OverrideControllerTest, StoredFormLoadsBackThroughThePersistentManagerInEveryForm)
{
    m_Override->SetStoredController(m_Controller->GetInstanceID());
    m_Override->AppendPair(m_Walk->GetInstanceID(), m_Run->GetInstanceID());
    // A pair with an empty override has to survive the round trip as well.
    m_Override->AppendPair(m_Run->GetInstanceID(), 0);
    LocalAssetFolder files;
    ASSERT_TRUE(files.Start(TemporaryPath("nimbo-overridecontrollerXXXXXX")));
    int index = 0;
    for (bool typeTrees : {false, true})
        for (bool bigEndian : {false, true})
        {
            const std::string name = "override" + std::to_string(index++) + ".asset";
            const std::string path = WriteSingleObjectFile(
                files, *m_Override, AnimatorOverrideController::kClassID, name.c_str(), typeTrees, bigEndian,
                [&](dynamic_array<uint8_t>& bytes, const TypeTree& tree)
                {
                    // Bytes can only be swapped value by value, and the type tree tells how wide
                    // each value is.
                    if (bigEndian)
                        bytes = SwapByTypeTree(bytes, tree);
                });
            std::vector<Object*> loaded;
            AnimatorOverrideController* read =
                LoadSingleObjectFile<AnimatorOverrideController>(files, path, loaded);
            ASSERT_NE(read, nullptr) << typeTrees << bigEndian;
            EXPECT_STREQ(read->GetName(), "Override");
            // The references lead outside the file (nothing there), the pairs stay all the same.
            EXPECT_EQ(read->GetClipOverrides().size(), 2u);
            // The controller reference resolves to nothing, so a build has no constant to work
            // from and leaves the set null.
            EXPECT_FALSE(read->HasAnimationSet());
            // Loaded objects are not in m_Objects, so TearDown would not destroy them.
            for (Object* object : loaded)
                DestroyObjectChecked(object, true);
        }
    files.Stop();
}
} // namespace
