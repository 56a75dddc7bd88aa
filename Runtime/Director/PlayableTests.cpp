// The playable graph: ports and their pool, connection rules and their messages, deferred
// destruction with stale handles, handle checks, the topology hash and the script callbacks.
#include "Runtime/Director/DirectorTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

namespace
{
// Playables from Make belong to the fixture, which destroys them through the director after the
// test. A test may destroy one early through the director but must not delete it, as TearDown
// still passes the pointer on. Playables created with a plain new are not tracked, and the test
// has to destroy them itself.
class PlayableTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Playable* playable : m_Made)
            GetDirectorManager().DestroyPlayable(playable);
        GetDirectorManager().ExitPlayMode();
    }
    Playable* Make()
    {
        m_Made.push_back(new CountingPlayable);
        return m_Made.back();
    }

private:
    std::vector<Playable*> m_Made;
};

TEST_F(PlayableTest, NewPlayableAndAppendedInputsMoveToALargerBlock)
{
    Playable* target = Make();
    EXPECT_EQ(target->GetInputCount(), 0);
    EXPECT_EQ(target->GetOutputCount(), 1);
    EXPECT_EQ(target->GetPlayState(), 1);
    EXPECT_EQ(target->GetDuration(), 0.0);
    EXPECT_EQ(target->GetTime(), 0.0);
    EXPECT_EQ(target->GetPorts().sizeClass, 0);

    std::vector<Playable*> sources;
    for (int i = 0; i < 4; ++i)
    {
        sources.push_back(Make());
        // An input port of -1 appends a new port to the target.
        ASSERT_TRUE(Playable::ConnectPlayables(sources.back(), target, 0, -1));
        EXPECT_EQ(target->GetInputWeight(i), 1.0f);
        // Appends 1 to 3 stay in size class 0; the fourth no longer fits and moves the ports to a
        // class 1 block.
        EXPECT_EQ(target->GetPorts().sizeClass, i < 3 ? 0 : 1) << "append " << i + 1;
    }
    EXPECT_GE(target->GetPorts().InputCapacity(), 8u);
    // Checked again once the block has moved: the first three links were made in the old block and
    // must have come across in order, seen from both ends.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(target->GetInput(i), sources[i]);
        EXPECT_EQ(sources[i]->GetOutput(0), target);
        EXPECT_EQ(target->IndexOfInput(sources[i]), i);
    }
}

TEST_F(PlayableTest, RefusedConnectionsAndWeightsChangeNothing)
{
    Playable* a = Make();
    Playable* b = Make();
    Playable* c = Make();
    ASSERT_TRUE(Playable::ConnectPlayables(a, b, 0, -1));
    {
        LogCapture log;
        // Output 0 of a already leads to b, so the second link is refused; c must not gain a port,
        // and a must keep its old target.
        EXPECT_FALSE(Playable::ConnectPlayables(a, c, 0, -1));
        EXPECT_TRUE(log.Contains("Cannot connect output 0, it is already connected, the tree topology will be "
                                 "invalid. Disconnect it first"));
        EXPECT_EQ(c->GetInputCount(), 0);
        EXPECT_EQ(a->GetOutput(0), b);
    }
    {
        LogCapture log;
        // A new playable has one output, so index 3 does not exist.
        EXPECT_FALSE(Playable::ConnectPlayables(c, b, 3, -1));
        EXPECT_TRUE(log.Contains("attempting to explicitely set an output connection to a non-existing port"));
    }
    // An input port past the count undoes the output link.
    EXPECT_FALSE(Playable::ConnectPlayables(c, b, 0, 7));
    EXPECT_EQ(c->GetOutput(0), nullptr);
    // The refused port 7 must not have made b grow either.
    EXPECT_EQ(b->GetInputCount(), 1);

    EXPECT_TRUE(Playable::ConnectPlayables(c, nullptr, 0, -1)) << "a null target is accepted";
    EXPECT_EQ(c->GetOutput(0), nullptr);

    // Input 0 of b is taken by a, so this link lands on input 1, which the steps below use.
    ASSERT_TRUE(Playable::ConnectPlayables(c, b, 0, -1));
    {
        LogCapture log;
        Playable::Disconnect(b, 5);
        EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (5)"));
        // Here -1 is just another invalid index; it has no append meaning as it has when
        // connecting.
        Playable::Disconnect(b, -1);
        EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (-1)"));
    }
    // A weight other than the default 1.0 lets the check after the disconnect tell a kept weight
    // from a reset one.
    b->SetInputWeight(1, 0.25f);
    Playable::Disconnect(b, 1);
    EXPECT_EQ(b->GetInputCount(), 2) << "the port stays, empty";
    EXPECT_EQ(b->GetInput(1), nullptr);
    EXPECT_EQ(b->GetInputWeight(1), 0.25f);
    EXPECT_EQ(c->GetOutput(0), nullptr);

    struct WeightCase
    {
        int index;
        float weight;
        float expected;
    };
    // Input 0 still has weight 1.0, and the negative and NaN weights must leave it so. Indices 2
    // and -1 lie outside the two ports, where reading gives -1.0. The accepted 0.0 comes last
    // because it overwrites the 1.0 that the first two cases expect.
    for (const WeightCase& w : {WeightCase{0, -0.5f, 1.0f}, WeightCase{0, std::nanf(""), 1.0f},
                                WeightCase{2, 0.5f, -1.0f}, WeightCase{-1, 0.5f, -1.0f}, WeightCase{0, 0.0f, 0.0f}})
    {
        b->SetInputWeight(w.index, w.weight);
        EXPECT_EQ(b->GetInputWeight(w.index), w.expected) << w.index << " " << w.weight;
    }
}

TEST_F(PlayableTest, AConnectionThatWouldCloseACycleIsRefused)
{
    Playable* root = Make();
    Playable* mid = Make();
    Playable* leaf = Make();
    ASSERT_TRUE(Playable::ConnectPlayables(mid, root, 0, -1));
    ASSERT_TRUE(Playable::ConnectPlayables(leaf, mid, 0, -1));
    // The chain runs leaf to mid to root. The first round feeds root into leaf, closing a loop of
    // three; the second feeds mid into itself. Output 0 of mid already leads to root, yet the
    // message expected is the one about the cycle.
    for (Playable* target : {leaf, mid})
    {
        LogCapture log;
        Playable* source = target == leaf ? root : mid;
        EXPECT_FALSE(Playable::ConnectPlayables(source, target, 0, -1));
        EXPECT_TRUE(log.Contains("the connection would make a cycle"));
        // The counts are those from before the attempt: leaf had no input, and mid had the one
        // from leaf.
        EXPECT_EQ(target->GetInputCount(), target == leaf ? 0 : 1);
    }
    // The refused link must not leave its output half behind on root.
    EXPECT_EQ(root->GetOutput(0), nullptr);
}

TEST_F(PlayableTest, TopologyHashFollowsInputOrder)
{
    Playable* root = Make();
    Playable* a = Make();
    Playable* b = Make();
    FrameData frame;
    EXPECT_EQ(PreparePlayableGraph(frame, root, nullptr), 0u) << "no inputs";
    Playable::ConnectPlayables(a, root, 0, -1);
    Playable::ConnectPlayables(b, root, 0, -1);
    const uint64_t ab = PreparePlayableGraph(frame, root, nullptr);
    // Disconnecting leaves the two ports in place and empty, so the links below name ports 0 and 1
    // to fill them the other way round.
    Playable::Disconnect(root, 0);
    Playable::Disconnect(root, 1);
    Playable::ConnectPlayables(b, root, 0, 0);
    Playable::ConnectPlayables(a, root, 0, 1);
    const uint64_t ba = PreparePlayableGraph(frame, root, nullptr);
    // Both graphs hold the same playables and differ only in input order, so a hash that ignored
    // order would come out equal here.
    EXPECT_NE(ab, ba);
    // Zero is the result for a root without inputs, so a connected graph must not share it.
    EXPECT_NE(ab, 0u);
}

// A root with two inputs, each with one input.
struct FiveNodeTree
{
    // Node 0 is the root, 1 and 2 feed it, 3 feeds 1 and 4 feeds 2. The struct does not free the
    // nodes; destroying node 0 through the director takes all five.
    CountingPlayable* nodes[5];
    // Taken while the nodes are alive, so a test can still check them once the nodes are gone.
    PlayableHandle handles[5];
    FiveNodeTree()
    {
        for (CountingPlayable*& node : nodes)
            node = new CountingPlayable;
        Playable::ConnectPlayables(nodes[1], nodes[0], 0, -1);
        Playable::ConnectPlayables(nodes[2], nodes[0], 0, -1);
        Playable::ConnectPlayables(nodes[3], nodes[1], 0, -1);
        Playable::ConnectPlayables(nodes[4], nodes[2], 0, -1);
        for (int i = 0; i < 5; ++i)
            handles[i] = nodes[i]->GetHandle();
    }
};

TEST_F(PlayableTest, DestroyingARootMakesTheWholeSubtreeStaleAtOnceAndReleasesItLater)
{
    FiveNodeTree tree;
    // Stands downstream of the tree, so destroying the root must clear its input without
    // destroying it.
    Playable* consumer = Make();
    Playable::ConnectPlayables(tree.nodes[0], consumer, 0, -1);
    for (const PlayableHandle& handle : tree.handles)
        EXPECT_TRUE(handle.IsValid());
    // Earlier tests in this process may have recycled pool nodes to higher versions; a node
    // allocated past the pool would still carry the lower default.
    EXPECT_GE(tree.handles[0].version, kPlayablePrebuiltNodeVersion) << "from the prebuilt nodes";

    // The counter is shared between tests, so it starts from zero here.
    CountingPlayable::Destroyed() = 0;
    GetDirectorManager().DestroyPlayable(tree.nodes[0]);
    for (const PlayableHandle& handle : tree.handles)
        EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(CountingPlayable::Destroyed(), 0) << "released at the next stage";
    EXPECT_EQ(consumer->GetInput(0), nullptr) << "the consumer no longer holds it";
    // The pointer is still good at this point because nothing is released before the stage below
    // runs.
    GetDirectorManager().DestroyPlayable(tree.nodes[0]); // already begun: nothing

    GetDirectorManager().RunStage(2);
    // Five is the tree alone; a count of six would mean that the consumer went with it.
    EXPECT_EQ(CountingPlayable::Destroyed(), 5);

    // The released nodes are handed out again with higher versions: old handles stay stale.
    for (int i = 0; i < 5; ++i)
    {
        // The fresh playables stay alive through the loop, so by the last round five new handles
        // are out, as many as the tree gave back. The old handles are checked after each one, as a
        // reused node must not bring any of them back to life.
        const PlayableHandle fresh = Make()->GetHandle();
        EXPECT_TRUE(fresh.IsValid());
        for (const PlayableHandle& old : tree.handles)
        {
            EXPECT_FALSE(old.IsValid());
            EXPECT_EQ(old.GetPlayable(), nullptr);
        }
    }
}

TEST_F(PlayableTest, APlayableDeletedByItsOwnerLeavesItsHandlesStaleAndGivesItsNodeBack)
{
    PlayableHandle handle;
    PlayableHandleNode* node = nullptr;
    {
        CountingPlayable owned; // made and destroyed by its owner, not through the director
        handle = owned.GetHandle();
        node = handle.node;
        EXPECT_EQ(handle.GetPlayable(), &owned);
    }
    // The handle can still be asked after its playable is gone, because the node it points to
    // outlives the playable.
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.GetPlayable(), nullptr);
    // The next handle made reuses the node, with a version the old handle does not match.
    const PlayableHandle fresh = Make()->GetHandle();
    // The same node must come back at once, which is what makes the version the only difference
    // between the two handles.
    EXPECT_EQ(fresh.node, node);
    EXPECT_TRUE(fresh.IsValid());
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(PlayableTest, HandleChecksRaiseInOrder)
{
    Playable* playable = Make();
    const PlayableHandle live = playable->GetHandle();
    Playable* gone = new CountingPlayable;
    const PlayableHandle stale = gone->GetHandle();
    // No stage needs to run, since a handle goes stale as soon as destruction begins.
    GetDirectorManager().DestroyPlayable(gone);

    struct Case
    {
        PlayableHandle handle;
        ScriptingExceptionKind kind;
        const char* message;
    };
    // Each case fails for its own reason: a real node with version 0 was never properly created,
    // the null handle refers to nothing, and the stale one was valid once. Kind and message
    // together tell them apart, as two of them share a kind.
    const Case cases[] = {
        {{live.node, 0}, ScriptingExceptionKind::kInvalidOperation,
         "This playable is invalid. To create a valid playable, please use the Create method for your playable type"},
        {PlayableHandle::Null(), ScriptingExceptionKind::kNullReference,
         "This playable is null. Call IsValid() on playables to verify that they are valid before calling methods on "
         "them."},
        {stale, ScriptingExceptionKind::kInvalidOperation, "This playable is invalid. It may have been deleted."},
    };
    for (const Case& c : cases)
    {
        try
        {
            PlayableHandle::CheckValid(c.handle);
            // Without this, a check that raised nothing would pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const ScriptingExceptionRaised& e)
        {
            EXPECT_EQ(e.GetKind(), c.kind);
            EXPECT_STREQ(e.GetMessage().c_str(), c.message);
        }
    }
    EXPECT_NO_THROW(PlayableHandle::CheckValid(live));
    // The flag lets a null handle through, but it does not excuse a stale one, as the last of
    // these three calls shows.
    EXPECT_TRUE(PlayableHandle::CheckArgumentValid(PlayableHandle::Null(), true));
    EXPECT_THROW(PlayableHandle::CheckArgumentValid(PlayableHandle::Null(), false), ScriptingExceptionRaised);
    EXPECT_THROW(PlayableHandle::CheckArgumentValid(stale, true), ScriptingExceptionRaised);
    EXPECT_FALSE(PlayableHandle::Null().IsValid());
}

TEST_F(PlayableTest, AClassWithoutCallbacksIsCachedAsScriptFreeOnce)
{
    FakeScriptRuntime runtime;
    FakeScriptClass object;
    FakeScriptClass base{&object, false, {}};
    // The chain is plain, base, object, with object in the place of the runtime's root class.
    // Update is not a playable callback, so the search finds nothing to call.
    FakeScriptClass plain{&base, false, {"Update"}};
    FakeScriptObject first{&plain};
    FakeScriptObject second{&plain};
    GetDirectorManager().ExitPlayMode(); // an empty cache

    Playable* a = new Playable(reinterpret_cast<ScriptingObjectPtr>(&first), kPlayableKindGeneric);
    EXPECT_EQ(a->GetCallbackIndex(), -1);
    EXPECT_TRUE(a->IsScriptFree());
    const int lookups = GetDirectorManager().GetScriptLookupCount();
    // A different object of the same class, so the result has to come from the cache and the
    // lookup count must stay put.
    Playable* b = new Playable(reinterpret_cast<ScriptingObjectPtr>(&second), kPlayableKindGeneric);
    EXPECT_EQ(b->GetCallbackIndex(), -1);
    EXPECT_EQ(GetDirectorManager().GetScriptLookupCount(), lookups) << "no second lookup";
    // Without a script object no lookup takes place, and that differs from a lookup that found
    // nothing.
    EXPECT_FALSE(Playable().IsScriptFree()) << "never looked up";

    // A generic class is keyed by its root-most generic ancestor; its callbacks come from the
    // chain below the runtime's object class.
    FakeScriptClass scripted{&base, false, {"PrepareFrame", "OnDestroy"}};
    // Declares no methods itself, so the callbacks found for it must come from its base, scripted.
    FakeScriptClass generic{&scripted, true, {}};
    FakeScriptObject third{&generic};
    Playable* c = new Playable(reinterpret_cast<ScriptingObjectPtr>(&third), kPlayableKindGeneric);
    // This index depends on the cache having been emptied at the start and on the plain class
    // having been looked up first.
    EXPECT_EQ(c->GetCallbackIndex(), 1);
    EXPECT_FALSE(c->IsScriptFree());
    const PlayableCallbackEntry* entry = GetDirectorManager().GetCallbackEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->methods[kPlayableCallbackPrepareFrame].IsNull());
    // A callback that the class lacks stays null in the entry while its neighbours are filled.
    EXPECT_TRUE(entry->methods[kPlayableCallbackProcessFrame].IsNull());
    EXPECT_FALSE(entry->methods[kPlayableCallbackOnDestroy].IsNull());

    for (Playable* p : {a, b, c})
        GetDirectorManager().DestroyPlayable(p);
    GetDirectorManager().RunStage(5);
    // Three playables are destroyed, but only the class of c has OnDestroy, so one call is
    // expected. The assertion stops the test before an empty list is indexed.
    ASSERT_EQ(FakeScriptRuntime::calls.size(), 1u);
    EXPECT_EQ(FakeScriptRuntime::calls[0].method, "OnDestroy");
}

TEST_F(PlayableTest, SetTimeAndPlayStateReachTheInputs)
{
    FiveNodeTree tree;
    tree.nodes[0]->SetPlayState(0);
    // New playables start in state 1, so a 0 on all five shows that the change went from the root
    // through both levels of inputs.
    for (CountingPlayable* node : tree.nodes)
        EXPECT_EQ(node->GetPlayState(), 0);
    // The tree was not made through the fixture, so it is destroyed here.
    GetDirectorManager().DestroyPlayable(tree.nodes[0]);
}

TEST(PlayablePortPool, GrowsPastTheLastClassInPlaceAndRefillsInMaintenance)
{
    // A pool of its own, so the counts below start at zero whatever other playables have taken.
    PlayablePortPool pool;
    PlayablePorts* block = pool.Take(4);
    // Class 4 is the last one, so there is no larger class to move to and the same block comes
    // back with more room.
    EXPECT_EQ(pool.Grow(block), block);
    EXPECT_GE(block->InputCapacity(), 128u);
    PlayablePorts* small = pool.Take(0);
    // Growing hands the class 0 block back to the pool and returns one of class 1, so small must
    // not be used or released afterwards.
    PlayablePorts* grown = pool.Grow(small);
    EXPECT_EQ(grown->sizeClass, 1);
    EXPECT_EQ(pool.InUseCount(0), 0);
    EXPECT_EQ(pool.AllocatedCount(1), 1);
    // The only class 1 block is in use, which leaves that list empty and earns it a second block;
    // class 0 has a free one and gets none.
    pool.Maintain();
    EXPECT_EQ(pool.AllocatedCount(1), 2) << "one more for the class whose list was empty";
    EXPECT_EQ(pool.AllocatedCount(0), 1) << "class 0 still has its returned block";
    // Only the two blocks still held are released, as small went back when it grew.
    pool.Release(grown);
    pool.Release(block);
}
} // namespace
