// The controller asset: its stored form, its loading through the persistent manager, its
// lifecycle (animation set built once, cleanup) and the clip messages passed to its users.
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/ObjectFileTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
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
// Uses a controller as an animator does and counts its change messages.
class AnimatorControllerTestUser : public NamedObject
{
public:
    // The link carries this object as the receiver, so a message sent through a controller's user
    // list reaches Count with this instance.
    AnimatorControllerTestUser(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Link(this) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static void InitializeClass()
    {
        // The callback is registered for this class's own type record, which is what makes the
        // downcast in Count valid.
        GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidModifyAnimatorController, &Count, nullptr);
    }
    // Joins the controller's user list. A test calls this before the change it wants counted,
    // because messages sent earlier are not seen.
    void Use(RuntimeAnimatorController& controller) { m_Link.AddLink(controller.GetUserList()); }
    int changes = 0;
    static inline TypeRecord s_TypeRecord{};

private:
    static void Count(Object* receiver, int, MessageData&) { ++static_cast<AnimatorControllerTestUser*>(receiver)->changes; }
    UserList m_Link;
};

void RegisterAnimatorControllerTestUser()
{
    RegisterClassOfType<AnimatorControllerTestUser>(&NamedObject::s_TypeRecord, "", 5293, false, 0,
                                                    "AnimatorControllerTestUser");
}
// The comma expression runs the call for its side effect while this constant is initialised and
// then yields true. That puts the class on the registrar list before a fixture asks for the test
// classes.
const bool s_AnimatorControllerTestUserAdded = (AddClassListRegistrar(&RegisterAnimatorControllerTestUser), true);

// Holds one controller and four clips for each test and destroys whatever the test made. Ownership
// is kept as instance IDs rather than pointers, so an object that a test destroys itself is
// noticed and not destroyed twice.
class AnimatorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)s_AnimatorControllerTestUserAdded;
        // Comes before the first object is made, since the controller and the clips belong to
        // classes that have to be registered.
        EnsureAnimationTestClasses();
        m_Controller = New<AnimatorController>("Locomotion");
        for (const char* name : {"idle", "walk", "run", "jump"})
        {
            // These clips are not made through New, so their IDs are recorded by hand for
            // TearDown. The tests address them by position: 0 is idle, 1 walk, 2 run and 3 jump.
            AnimationClip* clip = MakeRangeClip(name, 0.0f, 1.0f);
            m_Objects.push_back(clip->GetInstanceID());
            m_Clips.push_back(clip);
        }
    }
    void TearDown() override
    {
        // Goes backwards, so objects made inside a test go first, then the clips, and the
        // controller last. The ID lookup skips objects that are already gone, such as the clip or
        // the second controller that some tests destroy.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object::IDToPointer(*it) != nullptr)
                DestroyObjectChecked(Object::IDToPointer(*it), true);
    }
    // Makes a named object and records its ID before handing it out, so a test that stops at a
    // failed ASSERT still has the object destroyed by TearDown.
    template <typename T>
    T* New(const char* name)
    {
        T* object = NewTestObject<T>(name);
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // The test constant, its names, the four clips, one behaviour range, not multi-threaded.
    void Fill(AnimatorController& controller)
    {
        // The lambda builds the constant inside the arena it is given and returns its root, so the
        // constant lives in memory that belongs to the controller.
        controller.BuildConstant([](BlobAllocator& arena) { return BuildTestController(arena); });
        // Assigns the whole table, replacing earlier names. Id 8 is left out, and the load test
        // uses it to ask for an unknown name.
        controller.GetNameTable() = {{kTestSpeed, "Speed"}, {kTestJump, "Jump"}, {7, "Base Layer"}};
        dynamic_array<InstanceID> ids(kMemDynamicArray);
        for (AnimationClip* clip : m_Clips)
            ids.push_back(clip->GetInstanceID());
        // The clip list keeps the order of m_Clips, so a clip index in the constant's trees
        // selects the clip at the same position in the fixture.
        controller.SetAnimationClips(ids);
        StateMachineBehaviourTable& table = controller.GetMutableBehaviourTable();
        // The range {0, 2} means two entries of the index array starting at entry 0. Those entries
        // are 1 and 0, so the state is served by slot 1 first and then slot 0. These rows are
        // appended, not assigned, so a second Fill of the same controller would double them.
        table.m_StateMachineBehaviourRanges.push_back({StateKey{0x1234, 0}, StateRange{0, 2}});
        table.m_StateMachineBehaviourIndices.push_back(1);
        table.m_StateMachineBehaviourIndices.push_back(0);
        // The opposite of a fresh controller's value, so a load that failed to read the field
        // would show up as true.
        controller.SetMultiThreaded(false);
    }
    // Lists the direct children only, in tree order; deeper levels are reached by calling it on a
    // child node.
    static std::vector<std::string> ChildNames(TypeTreeIterator node)
    {
        std::vector<std::string> names;
        for (TypeTreeIterator child = node.Children(); child; child = child.Next())
            names.push_back(child.Name());
        return names;
    }

    AnimatorController* m_Controller = nullptr;
    std::vector<AnimationClip*> m_Clips;
    std::vector<InstanceID> m_Objects;
};

TEST_F(AnimatorControllerTest, TypeTreeListsTheFieldsInStoredOrder)
{
    TypeTree tree;
    GenerateTypeTree(*m_Controller, tree, kReadWriteFromSerializedFile);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "AnimatorController");
    EXPECT_EQ(root.GetNode().m_Version, 5);
    // The comparison covers order as well as names. The order is that of the stored bytes, so
    // moving a field changes how existing data is read even when the set of fields stays the same.
    EXPECT_EQ(ChildNames(root),
              (std::vector<std::string>{"m_Name", "m_ControllerSize", "m_Controller", "m_TOS", "m_AnimationClips",
                                        "m_StateMachineBehaviourVectorDescription", "m_StateMachineBehaviours",
                                        "m_MultiThreadedStateMachine"}));
    EXPECT_STREQ(root.FindChildByPath("m_Controller").Type(), "ControllerConstant");
    EXPECT_STREQ(root.FindChildByPath("m_TOS").Type(), "map");
    // The path goes through the container's own nodes: the map holds an Array, its element is
    // called data, and second is the value half of the pair.
    EXPECT_STREQ(root.FindChildByPath("m_TOS.Array.data.second").Type(), "string");
    const TypeTreeIterator description = root.FindChildByPath("m_StateMachineBehaviourVectorDescription");
    EXPECT_EQ(ChildNames(description),
              (std::vector<std::string>{"m_StateMachineBehaviourRanges", "m_StateMachineBehaviourIndices"}));
    EXPECT_STREQ(description.FindChildByPath("m_StateMachineBehaviourRanges.Array.data.first").Type(), "StateKey");
    EXPECT_STREQ(description.FindChildByPath("m_StateMachineBehaviourRanges.Array.data.second").Type(), "StateRange");
    const uint32_t flags = root.FindChildByPath("m_MultiThreadedStateMachine").GetNode().m_MetaFlags;
    // Masking first and comparing with both bits requires both flags to be set, while other flags
    // on the field are ignored.
    EXPECT_EQ(flags & (kMetaFlagHideInEditor | kMetaFlagAlignBytes), kMetaFlagHideInEditor | kMetaFlagAlignBytes);
}

TEST_F(AnimatorControllerTest, FreshControllerWritesSizeZeroAnEmptyRootAndMultiThreaded)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, *m_Controller, kReadWriteFromSerializedFile);
    // "Locomotion": a count and ten characters, aligned; then only counts of zero up to the flag.
    const size_t afterName = 4 + 12;
    // Guards the arithmetic below: there must be bytes beyond the 16 of the name and the last 4,
    // so that size minus 4 cannot wrap around and the loop has something to check.
    ASSERT_GT(bytes.size(), afterName + 4);
    for (size_t i = afterName; i + 4 < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // The flag is one byte followed by three bytes of padding, so it sits four bytes before the
    // end. The loop above stops just short of it.
    EXPECT_EQ(bytes[bytes.size() - 4], 1);
    EXPECT_EQ(m_Controller->GetControllerSize(), 0u);
    // A controller that never had a constant built still hands out a root here, with empty arrays.
    // That differs from a controller after cleanup, which gives null in the cleanup test.
    const ControllerConstant* root = m_Controller->GetControllerConstant(false);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->m_LayerArray.empty());
    EXPECT_TRUE(root->m_StateMachineArray.empty());
}

TEST_F(AnimatorControllerTest, LoadsBackThroughThePersistentManagerInEveryForm)
{
    Fill(*m_Controller);
    dynamic_array<uint8_t> written(kMemSerialization);
    // These bytes are the reference that each loaded copy is compared with after it has been
    // written out again.
    WriteObjectToBuffer(written, *m_Controller, kReadWriteFromSerializedFile);
    LocalAssetFolder files;
    ASSERT_TRUE(files.Start(TemporaryPath("nimbo-animatorcontrollerXXXXXX")));
    int index = 0;
    // Four rounds: without and with type trees in the file, each in both byte orders. The running
    // index gives each round its own file name, so no round reads the file of another.
    for (bool typeTrees : {false, true})
        for (bool bigEndian : {false, true})
        {
            const std::string name = "controller" + std::to_string(index++) + ".asset";
            const std::string path = WriteSingleObjectFile(
                files, *m_Controller, AnimatorController::kClassID, name.c_str(), typeTrees, bigEndian,
                [&](dynamic_array<uint8_t>& bytes, const TypeTree& tree)
                {
                    // The object's bytes arrive unswapped. Swapping needs the width of each field,
                    // which the type tree supplies, so that four-byte numbers are reversed while
                    // the characters of a string stay in order.
                    if (bigEndian)
                        bytes = SwapByTypeTree(bytes, tree);
                });
            std::vector<Object*> loaded;
            // The load reports the objects it made in the vector. They are not in m_Objects, so
            // the end of the round has to destroy them.
            AnimatorController* read = LoadSingleObjectFile<AnimatorController>(files, path, loaded);
            ASSERT_NE(read, nullptr) << typeTrees << bigEndian;
            EXPECT_EQ(read->GetControllerSize(), m_Controller->GetControllerSize());
            EXPECT_EQ(read->LookupName(kTestSpeed), "Speed");
            EXPECT_EQ(read->LookupName(7), "Base Layer");
            // An id without an entry gives an empty name and is not an error.
            EXPECT_EQ(read->LookupName(8), "");
            EXPECT_FALSE(read->IsMultiThreaded());
            const StateMachineBehaviourTable& table = read->GetBehaviourTable();
            ASSERT_EQ(table.m_StateMachineBehaviourRanges.size(), 1u);
            EXPECT_EQ(table.m_StateMachineBehaviourRanges[0].first, (StateKey{0x1234, 0}));
            EXPECT_EQ(table.m_StateMachineBehaviourRanges[0].second, (StateRange{0, 2}));
            EXPECT_EQ(table.m_StateMachineBehaviourIndices.size(), 2u);
            // The clips lie outside the file; the slots stay, so the leaves' indices hold.
            EXPECT_EQ(read->GetAnimationClips().size(), 4u);
            const ControllerConstant* constant = read->GetControllerConstant(false);
            ASSERT_NE(constant, nullptr);
            EXPECT_EQ(constant->m_LayerArray.size(), 2u);
            // Written again, the loaded controller gives back the bytes it was read from (its
            // clip references, outside the file, were written as none in both).
            dynamic_array<uint8_t> again(kMemSerialization);
            WriteObjectToBuffer(again, *read, kReadWriteFromSerializedFile);
            EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(written.begin(), written.end()))
                << typeTrees << bigEndian;
            // Destroyed within the round, so the next file is loaded without the objects of this
            // one still alive.
            for (Object* object : loaded)
                DestroyObjectChecked(object, true);
        }
    files.Stop();
}

TEST_F(AnimatorControllerTest, AwakeBuildsTheSetOnceAndCleanupEmptiesAllButTheSize)
{
    Fill(*m_Controller);
    AnimatorControllerTestUser* user = New<AnimatorControllerTestUser>("User");
    // Joins before the awake and the clip changes, so the counts below start from 0 and include
    // everything the controller passes on.
    user->Use(*m_Controller);
    m_Controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    const AnimationSetBindings* set = m_Controller->GetAnimationSetBindings();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(m_Controller->GetClipsUsed().size(), 4u);
    m_Controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The same pointer after a second awake shows that the set was kept and not rebuilt, since
    // pointers handed out earlier would otherwise go stale. The clip count staying at 4 rather
    // than 8 shows that the clips were not entered twice.
    EXPECT_EQ(m_Controller->GetAnimationSetBindings(), set);
    EXPECT_EQ(m_Controller->GetClipsUsed().size(), 4u);

    // A change or deletion of a used clip reaches the users.
    m_Clips[1]->SetName("stroll");
    EXPECT_EQ(user->changes, 1);
    // Destroying the clip sends one message as well. TearDown later finds that its ID leads to no
    // object and passes over it.
    DestroyObjectChecked(m_Clips[3], true);
    EXPECT_EQ(user->changes, 2);

    // Read before the cleanup because it is the one stored value that has to survive it.
    const uint32_t size = m_Controller->GetControllerSize();
    ASSERT_GT(size, 0u);
    m_Controller->CleanupOnMainThread();
    EXPECT_EQ(m_Controller->GetControllerConstant(true), nullptr);
    EXPECT_EQ(m_Controller->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(m_Controller->IsMultiThreaded());
    EXPECT_EQ(m_Controller->GetControllerSize(), size);
    EXPECT_EQ(m_Controller->LookupName(kTestSpeed), "");
    EXPECT_TRUE(m_Controller->GetAnimationClips().empty());
    EXPECT_TRUE(m_Controller->GetBehaviourTable().m_StateMachineBehaviourRanges.empty());
    // No chunks left means that the arena's memory has been given back, so pointers into the
    // constant taken before the cleanup must not be followed any more.
    EXPECT_EQ(m_Controller->GetArena().GetChunkCount(), 0u);
    // The count goes from 2 to 3, so the cleanup itself notifies the users. That has to happen
    // while they are still linked, because the list is empty afterwards.
    EXPECT_EQ(user->changes, 3);
    EXPECT_TRUE(m_Controller->GetUserList().empty());
    EXPECT_TRUE(m_Controller->GetClipsUsed().empty());
}
} // namespace

namespace
{
TEST_F(AnimatorControllerTest, ControllerPlayableBindsTheConstantOrWarnsWithoutOne)
{
    {
        // This block has its own playable and log capture, so the warning expected here is not
        // counted in the second half of the test, which expects none.
        AnimatorControllerPlayable playable;
        LogCapture log;
        // The controller has not been filled yet. The playable refuses it, stays without a mixer
        // and logs one warning that carries the controller's name.
        playable.SetAnimatorController(m_Controller);
        EXPECT_FALSE(playable.IsInitialized());
        EXPECT_EQ(playable.GetLayerMixer(), nullptr);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text,
                  "The Animator Controller (Locomotion) you have used is not valid. Animations will not play");
        EXPECT_EQ(playable.GetLayerName(0), "");
    }
    Fill(*m_Controller);
    m_Controller->GetNameTable()[0xBA5E] = "Base Layer";
    AnimatorControllerPlayable playable;
    LogCapture log;
    playable.SetAnimatorController(m_Controller);
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_TRUE(playable.IsInitialized());
    EXPECT_EQ(playable.GetAnimatorController(), m_Controller);
    EXPECT_EQ(playable.GetLayerCount(), 2);
    EXPECT_EQ(playable.GetLayerName(0), "Base Layer");
    // There are two layers, so 2 is the first index out of range. It gives an empty name, as an
    // unbound playable does for layer 0.
    EXPECT_EQ(playable.GetLayerName(2), "");
    EXPECT_EQ(playable.ResolveHash(kTestSpeed), "Speed");
    const std::vector<AnimatorControllerParameter> parameters = playable.GetParameters();
    // The list follows the order of the values in the constant, and names are looked up in the
    // controller's table. The fifth parameter has no entry there, so it is still listed but with
    // an empty name.
    ASSERT_EQ(parameters.size(), 6u);
    EXPECT_EQ(parameters[0].m_Name, "Speed");
    EXPECT_EQ(parameters[0].m_Type, int32_t(kValueTypeFloat));
    EXPECT_EQ(parameters[0].m_DefaultFloat, 1.5f);
    EXPECT_EQ(parameters[1].m_Name, "Jump");
    EXPECT_FALSE(parameters[1].m_DefaultBool) << "a trigger's defaults stay 0";
    EXPECT_TRUE(parameters[2].m_DefaultBool);
    EXPECT_EQ(parameters[3].m_DefaultInt, 2);
    EXPECT_EQ(parameters[4].m_Name, "");
    // A cross-fade is a go-to-state with a duration.
    const uint32_t state = m_Controller->GetControllerConstant(false)->m_StateMachineArray[0]->m_StateConstantArray[1]->m_NameID;
    // Layer -1 leaves the choice of layer to the playable. The state belongs to the first machine,
    // and the request turns up on layer 0.
    EXPECT_TRUE(playable.CrossFade(state, 0.3f, -1, 0.2f));
    EXPECT_EQ(playable.GetGotoStateRequest(0)->m_TransitionDuration, 0.3f);
    EXPECT_EQ(playable.GetGotoStateRequest(0)->m_NormalizedTime, 0.2f);
    // Replaces the pending cross-fade on the same layer. The duration has to go back to 0, since a
    // leftover 0.3 would turn this immediate change into a fade.
    EXPECT_TRUE(playable.PlayInFixedTime(state, 0, 1.25f));
    EXPECT_EQ(playable.GetGotoStateRequest(0)->m_FixedTimeOffset, 1.25f);
    EXPECT_EQ(playable.GetGotoStateRequest(0)->m_TransitionDuration, 0.0f);
    // The controller's threading answers the playables' script-free test.
    EXPECT_FALSE(playable.IsScriptFree());
    // Changed after the binding and without binding again, so the playable must ask the controller
    // at each call and not keep a copy of the flag.
    m_Controller->SetMultiThreaded(true);
    EXPECT_TRUE(playable.IsScriptFree());
    playable.SetAnimatorController(nullptr);
    EXPECT_FALSE(playable.IsInitialized());
}
} // namespace

namespace
{
// Adds up the clip weights of layer 0 for the current or the next state. A state without clips
// gives 0, so the sums of the two sides can be added without a special case.
float ClipInfoWeightSum(const AnimatorControllerPlayable& playable, bool current)
{
    std::vector<AnimatorClipInfo> infos;
    playable.GetAnimatorClipInfo(0, current, infos);
    float sum = 0.0f;
    for (const AnimatorClipInfo& info : infos)
        sum += info.m_Weight;
    return sum;
}

// The controller's state machines run over the playable's own graph with the awoken
// controller's clips: the default state's tree picks its clip, a condition starts a transition
// whose two states share the layer, a go-to-state request is consumed, a trigger is spent.
TEST_F(AnimatorControllerTest, ControllerPlayableEvaluatesItsStateMachinesOverItsGraph)
{
    Fill(*m_Controller);
    // The playable's graph takes its clips from the awoken controller, so this comes before the
    // evaluation.
    m_Controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    AnimatorControllerPlayable playable;
    playable.SetAnimatorController(m_Controller);
    ASSERT_TRUE(playable.IsInitialized());
    const StateMachineConstant& machine = *m_Controller->GetControllerConstant(false)->m_StateMachineArray[0];
    // Both references point into data that belongs to the binding: the controller's constant and
    // the playable's memory. The test must not rebuild or bind again while it uses them.
    StateMachineMemory& memory = *playable.GetMemory()->m_StateMachineMemory[0];

    // Sets the parameter to 0 because its default is 1.5, which would place the tree away from its
    // first threshold and could give more than one clip.
    ASSERT_EQ(playable.SetFloat(kTestSpeed, 0.0f), kParameterDone);
    playable.EvaluateStateMachines(0.1f);
    EXPECT_EQ(memory.m_CurrentStateIndex, 0);
    EXPECT_FALSE(playable.IsInTransition(0));
    std::vector<AnimatorClipInfo> infos;
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, true, infos));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].m_ClipInstanceID, m_Clips[0]->GetInstanceID()) << "the 1D tree at its first threshold";
    EXPECT_FLOAT_EQ(infos[0].m_Weight, 1.0f);

    // The trigger takes the any-state transition (no duration) to the one-clip state and is spent.
    playable.SetTrigger(kTestJump);
    playable.EvaluateStateMachines(0.1f);
    EXPECT_EQ(memory.m_CurrentStateIndex, 2);
    // Starts as true, so the check below also fails if GetBool leaves the variable unwritten.
    bool jump = true;
    playable.GetBool(kTestJump, jump);
    EXPECT_FALSE(jump);
    playable.EvaluateStateMachines(0.05f); // the mixers swap
    infos.clear();
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, true, infos));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].m_ClipInstanceID, m_Clips[2]->GetInstanceID());

    // A cross-fade runs as a go-to-state transition, which has no transition record; the two
    // states share the layer.
    ASSERT_TRUE(playable.CrossFade(machine.m_StateConstantArray[0]->m_NameID, 0.5f, 0, 0.0f));
    EXPECT_TRUE(memory.m_ActiveGotoState);
    // Starts the fade and clears the request in the same step. A request that stayed active would
    // start the transition again at the next evaluation.
    playable.EvaluateStateMachines(0.05f);
    EXPECT_FALSE(memory.m_ActiveGotoState) << "the request is consumed";
    ASSERT_TRUE(playable.IsInTransition(0));
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(playable.GetAnimatorTransitionInfo(0, transition));
    // With no transition record to describe, the name, path and type read as 0, while the
    // any-state flag is set.
    EXPECT_EQ(transition.m_Name, 0);
    EXPECT_EQ(transition.m_FullPath, 0);
    EXPECT_TRUE(transition.m_AnyState);
    EXPECT_EQ(transition.m_TransitionType, 0);
    AnimatorStateInfo next;
    // Index 1 asks for the state being entered, which during the fade is the target of the
    // CrossFade call.
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(next.m_Name, int32_t(machine.m_StateConstantArray[0]->m_NameID));
    // Takes the fade one step further, so that the next state has some weight but not all of it.
    // The weights of both states together must still make 1, within rounding.
    playable.EvaluateStateMachines(0.05f);
    infos.clear();
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, false, infos));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].m_ClipInstanceID, m_Clips[0]->GetInstanceID());
    EXPECT_GT(infos[0].m_Weight, 0.0f);
    EXPECT_LT(infos[0].m_Weight, 1.0f);
    EXPECT_NEAR(ClipInfoWeightSum(playable, true) + infos[0].m_Weight, 1.0f, 1e-5f);

    // Played without a duration the state is current at once.
    ASSERT_TRUE(playable.Play(machine.m_StateConstantArray[2]->m_NameID, 0, 0.0f));
    playable.EvaluateStateMachines(0.05f);
    EXPECT_EQ(memory.m_CurrentStateIndex, 2);
    EXPECT_FALSE(playable.IsInTransition(0));
}

// A controller whose constant was rebuilt is bound again at the next frame; destroying a playable
// that releases on destroy drops its controller.
TEST_F(AnimatorControllerTest, ControllerPlayableRebindsAChangedConstantAndReleasesOnDestroy)
{
    Fill(*m_Controller);
    AnimatorControllerPlayable playable;
    playable.SetAnimatorController(m_Controller);
    ASSERT_TRUE(playable.IsInitialized());
    // Differs from the layer's default of 0.5, so a later reading of 0.5 can only mean that the
    // memory was made anew.
    playable.SetLayerWeight(1, 0.25f);
    const ControllerConstant* before = m_Controller->GetControllerConstant(false);
    m_Controller->BuildConstant([](BlobAllocator& arena) { return BuildTestController(arena); });
    // Compares the two addresses without reading through the old one. A changed address is how the
    // test knows that the playable still holds an outdated constant.
    ASSERT_NE(m_Controller->GetControllerConstant(false), before);

    FrameData frame;
    frame.time = 0.1;
    // Preparing a frame notices the new constant and binds it, so values set on the old memory,
    // such as the 0.25, are lost.
    playable.PrepareFrame(frame, nullptr);
    ASSERT_TRUE(playable.IsInitialized());
    EXPECT_EQ(playable.GetLayerWeight(1), 0.5f) << "fresh memory from the layer's default weight";
    EXPECT_NE(playable.GetLayerMixer(), nullptr);
    playable.SetLayerWeight(1, 0.25f);
    m_Controller->BuildConstant([](BlobAllocator& arena) { return BuildTestController(arena); });
    // The explicit check does the same work without a frame.
    playable.CheckControllerChanged();
    EXPECT_EQ(playable.GetLayerWeight(1), 0.5f);

    playable.SetReleaseOnDestroy(true);
    // Calls the hook directly, so the playable object itself is still alive and can be asked for
    // what it dropped.
    playable.OnDestroy();
    EXPECT_FALSE(playable.IsInitialized());
    EXPECT_EQ(playable.GetAnimatorController(), nullptr);
    EXPECT_EQ(playable.GetLayerMixer(), nullptr);
}
} // namespace

namespace
{
// The parameter calls keep the resolved controller between calls; a swap or a destroyed
// controller is seen by the very next call, and a destroyed one leaves the playable unbound.
TEST_F(AnimatorControllerTest, ControllerPlayableSeesASwappedOrDestroyedControllerAtTheNextCall)
{
    Fill(*m_Controller);
    AnimatorController* other = New<AnimatorController>("Other");
    Fill(*other);
    // Gives the same parameter id a different name in each controller, so the result of
    // ResolveHash tells which one the playable is using.
    other->GetNameTable()[kTestSpeed] = "Pace";
    AnimatorControllerPlayable playable;
    playable.SetAnimatorController(m_Controller);
    // This first call resolves the controller. The later calls must notice that the resolved one
    // has been swapped or destroyed.
    ASSERT_EQ(playable.SetFloat(kTestSpeed, 2.0f), kParameterDone);
    EXPECT_EQ(playable.ResolveHash(kTestSpeed), "Speed");

    playable.SetAnimatorController(other);
    ASSERT_EQ(playable.SetFloat(kTestSpeed, 3.0f), kParameterDone);
    EXPECT_EQ(playable.GetAnimatorController(), other);
    EXPECT_EQ(playable.ResolveHash(kTestSpeed), "Pace");

    DestroyObjectChecked(other, true);
    LogCapture log;
    // The kept controller is a dangling pointer by now, so the call has to find out that the
    // object is gone before it touches it.
    EXPECT_EQ(playable.SetFloat(kTestSpeed, 4.0f, true), kParameterNotInitialized);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Animator has not been initialized.");
    EXPECT_EQ(playable.GetAnimatorController(), nullptr);
    EXPECT_EQ(playable.ResolveHash(kTestSpeed), "");
    EXPECT_EQ(playable.IsParameterControlledByCurve(kTestSpeed), kParameterNotInitialized);

    // A controller cleaned up in place loses its constant the same way.
    playable.SetAnimatorController(m_Controller);
    ASSERT_EQ(playable.SetFloat(kTestSpeed, 5.0f), kParameterDone);
    // The object lives on but its constant is gone, so a check of the object alone would not be
    // enough to notice the change.
    m_Controller->CleanupOnMainThread();
    LogCapture cleaned;
    EXPECT_EQ(playable.SetFloat(kTestSpeed, 6.0f), kParameterNotInitialized);
    ASSERT_EQ(cleaned.Count(), 1u);
    EXPECT_EQ(cleaned.Entries()[0].text,
              "The Animator Controller (Locomotion) you have used is not valid. Animations will not play");
    // Unlike the destroyed controller, which reads back as null, the cleaned one is still
    // reported, because the object itself exists.
    EXPECT_EQ(playable.GetAnimatorController(), m_Controller);
}
} // namespace

namespace
{
// Without scripts to call: a slot whose behaviour is missing or has no script class is listed as
// it is, and messages pass over it; a controller without behaviours lists none.
TEST_F(AnimatorControllerTest, BehaviourSlotsWithoutScriptsAreListedAsTheyAreAndSkipped)
{
    Fill(*m_Controller);
    AnimatorControllerPlayable empty;
    empty.SetAnimatorController(m_Controller);
    EXPECT_FALSE(empty.InstantiateBehaviours(nullptr)) << "no behaviour here or below";
    EXPECT_FALSE(empty.HasStateMachineBehaviours());

    MonoBehaviour* classless = New<MonoBehaviour>("Classless");
    // An ID that belongs to no object, standing for a behaviour that cannot be loaded.
    const InstanceID missing = 0x7FFFFFF0;
    m_Controller->GetBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(classless->GetInstanceID()));
    m_Controller->GetBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(missing));
    AnimatorControllerPlayable playable;
    playable.SetAnimatorController(m_Controller);
    // Returns true although no script can be called, because the result depends on there being
    // slots and not on usable scripts.
    ASSERT_TRUE(playable.InstantiateBehaviours(nullptr));
    // The IDs keep the order of the slots, including the one that leads to no object. Leaving it
    // out would shift the later slots and break the indices in the behaviour table.
    EXPECT_EQ(playable.GetBehaviourInstanceIDs(), (std::vector<InstanceID>{classless->GetInstanceID(), missing}));
    EXPECT_TRUE(playable.HasStateMachineBehaviours());

    // The filled table sends state 0x1234 of layer 0 to slots 1 and 0.
    LogCapture log;
    AnimatorStateInfo state;
    state.m_FullPath = 0x1234;
    // Both slots of this state are visited and passed over, so nobody receives the message and the
    // result is false, without anything being logged.
    EXPECT_FALSE(playable.SendStateMessage(state, 0, 0x01));
    EXPECT_FALSE(playable.SendStateMessage(state, 0, 0x100)) << "no behaviour to warn about";
    EXPECT_FALSE(playable.SendStateMachineMessage(0x1234u, 0, 0x20));
    EXPECT_EQ(log.Count(), 0u);
    // Clears the playable's list only. The classless behaviour was not created by the playable, so
    // it has to stay alive.
    playable.DestroyBehaviours();
    EXPECT_TRUE(playable.GetBehaviourInstanceIDs().empty());
    EXPECT_EQ(Object::IDToPointer(classless->GetInstanceID()), classless) << "an asset is not destroyed";
}
} // namespace
