/*
 * Exercises how behaviours join, leave and run in the shared Update manager. A KeyedBehaviour adds
 * its own list node under a chosen key, and its Update hook logs its name in s_Calls, so a test
 * checks order by comparing the log of one RunPass with an expected list. Some tests change
 * enabled flags from inside a running hook, others replace the hook with a direct call that logs a
 * prefixed name. The fixture empties the log before each test and deletes the objects afterwards.
 * The last test follows the enabled flag through a write and a read of the serialized form.
 */
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Shared by the Update hook and RecordDirectCall, so both kinds of call appear in one sequence.
// RunPass empties it first, which keeps the names of separate passes apart.
std::vector<std::string> s_Calls;

// Joins the Update manager under its own key and records every hook and registration call.
class KeyedBehaviour : public Behaviour
{
public:
    // The node keeps the way back to its behaviour, which RecordDirectCall checks through
    // GetBehaviour.
    KeyedBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}

    void Update() override
    {
        // Logged before the callback runs, so a callback that disables this very behaviour still
        // leaves its name in the log.
        s_Calls.push_back(name);
        if (onUpdate)
            onUpdate();
    }
    void AddToManager() override
    {
        // Counts calls of the hook, not successful joins. A test that adds the node by hand goes
        // round this method and leaves the count at 0.
        ++adds;
        GetUpdateBehaviourManager().AddBehaviour(node, key);
    }
    void RemoveFromManager() override
    {
        ++removes;
        BehaviourManager::RemoveBehaviour(node);
    }

    BehaviourListNode node;
    // Read only while joining. Changing it on a registered behaviour has no effect until
    // AddToManager runs again.
    int32_t key = -1;
    std::string name;
    std::function<void()> onUpdate;
    int adds = 0;
    int removes = 0;
};

class BehaviourTest : public ::testing::Test, protected TestObjectOwner
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        s_Calls.clear();
    }
    void TearDown() override { DeleteTestObjects(); }

    // The name and key are set before the attach, because attaching to an active game object
    // registers the behaviour at once under the key it has then. With a null owner it stays
    // unregistered, and the test decides how it joins.
    KeyedBehaviour* MakeBehaviour(GameObject* owner, const char* name, int32_t key)
    {
        KeyedBehaviour* behaviour = Make<KeyedBehaviour>();
        behaviour->name = name;
        behaviour->key = key;
        if (owner != nullptr)
            owner->AttachComponent(*behaviour);
        return behaviour;
    }
    // Activated while still without test behaviours, so each one attached later registers during
    // its attach, in the order of creation.
    GameObject* MakeActiveGameObject()
    {
        GameObject* go = MakeNamedGameObject("Owner");
        go->Activate();
        return go;
    }
    // Returns a copy of the log, so a later pass can't change a result already taken.
    static std::vector<std::string> RunPass()
    {
        s_Calls.clear();
        GetUpdateBehaviourManager().Update();
        return s_Calls;
    }
};

TEST_F(BehaviourTest, RegistersOnlyWhenEnabledWithAnActiveGameObject)
{
    GameObject* inactive = MakeNamedGameObject("Inactive");
    KeyedBehaviour* behaviour = MakeBehaviour(inactive, "b", 0);
    // Off and on again gives two real changes of value, so the registration rule is evaluated
    // while the game object is still inactive, and it must refuse.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(behaviour->adds, 0);

    // The flag was already on, so activation supplies the missing half of the rule and causes the
    // first and only add.
    inactive->Activate();
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ(behaviour->adds, 1);
    EXPECT_EQ(RunPass(), std::vector<std::string>{"b"});

    inactive->Deactivate(0);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(behaviour->removes, 1);
    EXPECT_TRUE(RunPass().empty());

    // Without a game object there is nothing that could be active, so neither loading nor a change
    // of the flag may register it.
    KeyedBehaviour* detached = MakeBehaviour(nullptr, "d", 0);
    detached->AwakeFromLoad(kDidLoadFromCode);
    detached->SetEnabled(false);
    detached->SetEnabled(true);
    EXPECT_EQ(detached->adds, 0);
    EXPECT_FALSE(detached->IsAddedToManager());
}

TEST_F(BehaviourTest, SetEnabledWithTheCurrentValueDoesNothing)
{
    // Registration and the rule disagree here on purpose: only a change of value reconciles.
    GameObject* go = MakeActiveGameObject();
    KeyedBehaviour* behaviour = MakeBehaviour(nullptr, "b", 0);
    // Links the active game object directly instead of attaching, so no registration follows
    // although both conditions now hold.
    behaviour->SetGameObjectInternal(go);
    // A new behaviour starts enabled, so this is no change and must not repair the missing
    // registration.
    behaviour->SetEnabled(true);
    EXPECT_EQ(behaviour->adds, 0);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    // This is a real change, but the behaviour is not in the manager, so there is nothing to
    // remove and both counts stay 0.
    behaviour->SetEnabled(false);
    EXPECT_EQ(behaviour->adds, 0);
    EXPECT_EQ(behaviour->removes, 0);
    // The link was made by hand, so it is undone by hand before the teardown deletes both objects.
    behaviour->SetGameObjectInternal(nullptr);
}

// Creation order is 100, 0a, -1, 0b. Sorting by key puts -1 first and 100 last, while the two
// behaviours with key 0 keep the order in which they joined. The second pass shows that running
// does not disturb the order.
TEST_F(BehaviourTest, PassRunsKeysInAscendingOrderAndAddsInOrder)
{
    GameObject* go = MakeActiveGameObject();
    MakeBehaviour(go, "100", 100);
    MakeBehaviour(go, "0a", 0);
    MakeBehaviour(go, "-1", -1);
    MakeBehaviour(go, "0b", 0);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"-1", "0a", "0b", "100"}));
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"-1", "0a", "0b", "100"}));
}

TEST_F(BehaviourTest, ChangesDuringAPassFollowTheSafeIterationRules)
{
    GameObject* go = MakeActiveGameObject();
    KeyedBehaviour* first = MakeBehaviour(go, "first", 0);
    KeyedBehaviour* middle = MakeBehaviour(go, "middle", 0);
    KeyedBehaviour* later = MakeBehaviour(go, "later", 100);
    KeyedBehaviour* revived = MakeBehaviour(go, "revived", 0);
    // Taken out before the pass, so enabling it from the middle hook is a fresh join during
    // iteration.
    revived->SetEnabled(false);

    middle->onUpdate = [&]
    {
        first->SetEnabled(false);  // already called: no effect on this pass
        later->SetEnabled(false);  // not yet called: skipped
        revived->SetEnabled(true); // pending until the next pass
    };
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"first", "middle"}));

    middle->onUpdate = nullptr;
    // These two join after revived did, so within key 0 the order becomes middle, revived, first.
    // The key 100 keeps later at the end whatever its time of joining.
    first->SetEnabled(true);
    later->SetEnabled(true);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"middle", "revived", "first", "later"}));
}

// The pass runs self at key 0, which removes itself and brings in key 50. Although 50 sorts after
// 0 and has not been reached, fresh must wait, so the first pass logs self alone and the second
// fresh alone.
TEST_F(BehaviourTest, SelfRemovalAndNewKeysDuringAPass)
{
    GameObject* go = MakeActiveGameObject();
    KeyedBehaviour* self = MakeBehaviour(go, "self", 0);
    KeyedBehaviour* fresh = MakeBehaviour(nullptr, "fresh", 50);
    self->onUpdate = [&]
    {
        self->SetEnabled(false);
        go->AttachComponent(*fresh); // a key first used during the pass runs from the next one
    };
    EXPECT_EQ(RunPass(), std::vector<std::string>{"self"});
    EXPECT_EQ(RunPass(), std::vector<std::string>{"fresh"});
}

TEST_F(BehaviourTest, RemoveBehaviourTwiceIsHarmless)
{
    KeyedBehaviour* behaviour = MakeBehaviour(nullptr, "b", 0);
    // Registered straight through the manager, since a behaviour without a game object would not
    // join by itself.
    GetUpdateBehaviourManager().AddBehaviour(behaviour->node, 0);
    BehaviourManager::RemoveBehaviour(behaviour->node);
    BehaviourManager::RemoveBehaviour(behaviour->node);
    EXPECT_FALSE(behaviour->node.IsInList());
    EXPECT_TRUE(RunPass().empty());
}

TEST_F(BehaviourTest, AddingAgainMovesTheNodeToTheNewKey)
{
    KeyedBehaviour* a = MakeBehaviour(nullptr, "a", 0);
    KeyedBehaviour* b = MakeBehaviour(nullptr, "b", 0);
    BehaviourManager& manager = GetUpdateBehaviourManager();
    // Both nodes join key 5 by hand. Adding a registered node again needs no removal first: a goes
    // behind b, which turns a, b into b, a.
    manager.AddBehaviour(a->node, 5);
    manager.AddBehaviour(b->node, 5);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"a", "b"}));
    manager.AddBehaviour(a->node, 5); // from the main list to the end of the pending list
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"b", "a"}));
    // Now b leads because -7 sorts before 5, no longer because it joined key 5 earlier.
    manager.AddBehaviour(b->node, -7);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"b", "a"}));
    BehaviourManager::RemoveBehaviour(a->node);
    BehaviourManager::RemoveBehaviour(b->node);
}

// Stands for a host's direct call: records it under the behaviour's name, then runs its onUpdate.
void RecordDirectCall(void* target, void* data, BehaviourListNode& node)
{
    // Target and data come back as they were given to SetDirectCall: the behaviour and the prefix.
    // For b the log entry is "direct b", which tells this path from the plain "b" of the hook.
    auto* behaviour = static_cast<KeyedBehaviour*>(target);
    EXPECT_EQ(node.GetBehaviour(), behaviour);
    s_Calls.push_back(std::string(static_cast<const char*>(data)) + behaviour->name);
    if (behaviour->onUpdate)
        behaviour->onUpdate();
}
// A writable array, because the data argument is a plain void pointer. At namespace scope it
// outlives each registration that points to it.
char s_DirectPrefix[] = "direct ";

TEST_F(BehaviourTest, ADirectCallStandsInForTheHookUntilTheNodeLeavesOrIsCleared)
{
    GameObject* go = MakeActiveGameObject();
    KeyedBehaviour* a = MakeBehaviour(go, "a", 0);
    KeyedBehaviour* b = MakeBehaviour(go, "b", 0);
    KeyedBehaviour* c = MakeBehaviour(go, "c", 0);
    // Only b is switched over. It keeps its place between a and c, and its Update hook is not run
    // as well.
    BehaviourManager::SetDirectCall(b->node, &RecordDirectCall, b, s_DirectPrefix);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"a", "direct b", "c"}));

    // Leaving and joining again starts over from the hook, at the end.
    b->SetEnabled(false);
    BehaviourManager::SetDirectCall(b->node, &RecordDirectCall, b, s_DirectPrefix); // not registered
    // The direct call set while b was out of the manager was not kept, so b returns through its
    // hook, behind c.
    b->SetEnabled(true);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"a", "c", "b"}));

    BehaviourManager::SetDirectCall(a->node, &RecordDirectCall, a, s_DirectPrefix);
    // Adding a registered node again counts as leaving and joining: a loses its direct call and
    // moves behind b.
    GetUpdateBehaviourManager().AddBehaviour(a->node, 0);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"c", "b", "a"}));
    // Set and cleared without a pass between, so c is back on its hook and has not moved from the
    // front.
    BehaviourManager::SetDirectCall(c->node, &RecordDirectCall, c, s_DirectPrefix);
    BehaviourManager::ClearDirectCall(c->node);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"c", "b", "a"}));

    // A node that goes away while registered leaves its manager with it.
    {
        // A second node for the same behaviour. Were it still registered after the block, c would
        // be logged twice in the next pass.
        BehaviourListNode temporary(c);
        GetUpdateBehaviourManager().AddBehaviour(temporary, 0);
        EXPECT_TRUE(temporary.IsInList());
    }
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(BehaviourTest, DirectCallsFollowTheSafeIterationRulesAcrossManyChanges)
{
    GameObject* go = MakeActiveGameObject();
    std::vector<KeyedBehaviour*> all;
    for (int i = 0; i < 12; ++i)
        all.push_back(MakeBehaviour(go, std::to_string(i).c_str(), 0));
    // A quarter of the key leaves: its place is squeezed out before the next pass.
    for (int i : {1, 4, 7})
        all[i]->SetEnabled(false);
    // Three of twelve left, so nine remain, still in their order of joining.
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"0", "2", "3", "5", "6", "8", "9", "10", "11"}));

    // The survivors were renumbered: each still leaves and calls from its own place.
    for (int i : {3, 6, 9})
        BehaviourManager::SetDirectCall(all[i]->node, &RecordDirectCall, all[i], s_DirectPrefix);
    std::vector<KeyedBehaviour*> added;
    all[3]->onUpdate = [&]
    {
        all[2]->SetEnabled(false); // already called
        all[8]->SetEnabled(false); // not yet: skipped
        // Enough joiners to move the key's slots while the pass walks them.
        for (int i = 0; i < 40; ++i)
            added.push_back(MakeBehaviour(go, ("new" + std::to_string(i)).c_str(), 0));
    };
    // Recorded before it removes itself, so 6 appears in this pass and is gone from the next.
    all[6]->onUpdate = [&] { all[6]->SetEnabled(false); };
    // 2 had already run and stays in the log, 8 is skipped, and the 40 joiners wait for the next
    // pass.
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"0", "2", "direct 3", "5", "direct 6", "direct 9", "10", "11"}));

    // Without this the next pass would add another 40 behaviours.
    all[3]->onUpdate = nullptr;
    // Of the twelve, 1, 4 and 7 left before the first pass and 2, 6 and 8 during the second. 3 and
    // 9 must still use their direct calls after the joiners were merged.
    std::vector<std::string> expected{"0", "direct 3", "5", "direct 9", "10", "11"};
    for (int i = 0; i < 40; ++i)
        expected.push_back("new" + std::to_string(i));
    EXPECT_EQ(RunPass(), expected);
    for (KeyedBehaviour* behaviour : added)
        behaviour->SetEnabled(false);
    all[5]->SetEnabled(false);
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"0", "direct 3", "direct 9", "10", "11"}));
}

TEST_F(BehaviourTest, EnabledIsOneAlignedByte)
{
    KeyedBehaviour* source = MakeBehaviour(nullptr, "source", 0);
    // False differs from the value a new behaviour starts with, so the target can only end up
    // disabled by reading it.
    source->SetEnabled(false);
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    // Owner references are left out, so the stream holds the flag alone: one byte and three bytes
    // of padding, 4 in total.
    StreamWriteTransfer writer(kSkipOwnerReferences);
    writer.SetupWrite(sink);
    source->VirtualTransfer(writer);
    writer.CompleteWriting();
    ASSERT_EQ(memory.size(), 4u);
    EXPECT_EQ(memory[0], 0);

    KeyedBehaviour* target = MakeBehaviour(nullptr, "target", 0);
    MemoryCacheReader reader(memory);
    StreamReadTransfer transfer(kSkipOwnerReferences);
    transfer.SetupRead(reader, 0, memory.size());
    target->VirtualTransfer(transfer);
    // The reader must step over the padding too, so it ends at 4 and not at 1.
    EXPECT_EQ(transfer.EndRead(), 4u);
    EXPECT_FALSE(target->GetEnabled());
}
} // namespace
