// The director through real frames of the player loop: time advance per frame and per fixed
// step in each update mode, the stages' prepare pass and callbacks, deferred registration and
// removal, topology changes, stage 6's device test, and the player's Play/Stop/time calls.
#include "Runtime/Director/DirectorTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <algorithm>
#include <memory>

namespace
{
// The count is a function static because the hook that raises it is a lambda without captures and
// can't reach a local of the test.
int& FixedStepCount()
{
    static int count = 0;
    return count;
}

// Runs its tests once with 2 and once with 4 job workers, since the prepare pass of script-free
// graphs goes through the job system.
class DirectorFrames : public DirectorFrameTest, public ::testing::WithParamInterface<int>
{
protected:
    // SetUp passes this to InitializeJobSystem, so the parameter has to be readable before the
    // test body starts.
    int Workers() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Workers, DirectorFrames, ::testing::Values(2, 4));

// Plays six graphs side by side for six frames, one for each row of the table, then compares each
// graph's time and prepare count with what its stage and mode allow.
TEST_P(DirectorFrames, EachModeAdvancesByItsDeltaOncePerFrameOrFixedStep)
{
    time->SetTimeScale(0.5f); // the frame delta is 0.01, the unscaled one 0.02
    struct Case
    {
        int stage;
        int32_t mode;
        // Seconds the graph gains in a frame. The stage 0 row holds -1.0 because its branch below
        // reckons by fixed steps and doesn't read the field.
        double perFrame;
    };
    // Mode 7 is none of the modes named here: its time must stand still like a manual graph's, yet
    // it is still prepared once a frame.
    const Case cases[] = {
        {2, kDirectorUpdateScaledTime, 0.01},   {2, kDirectorUpdateGameTime, 0.01},
        {5, kDirectorUpdateUnscaledTime, 0.02}, {2, kDirectorUpdateManual, 0.0},
        {2, 7, 0.0},                            {0, kDirectorUpdateScaledTime, -1.0},
    };
    std::vector<std::unique_ptr<TestPlayer>> players;
    std::vector<CountingPlayable*> roots;
    for (const Case& c : cases)
    {
        players.push_back(std::make_unique<TestPlayer>(c.stage, c.mode));
        roots.push_back(new CountingPlayable);
        // Playing binds the root, and the binding walk already prepares it once. The counts below
        // therefore start from 1, not 0.
        players.back()->PlayRoot(roots.back());
    }
    int fixedSteps = 0;
    GetPlayerLoopHooks()[39] = [] { ++FixedStepCount(); }; // a neighbour's fixed-step hook counts the steps
    // The static outlives a test, and this one runs twice in a process, so the count is set back
    // before the frames are run.
    FixedStepCount() = 0;
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    fixedSteps = FixedStepCount();
    EXPECT_GT(fixedSteps, 0);
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // A stage 0 graph follows the fixed steps that really ran, with a delta the time scale
        // doesn't shrink. After 3 steps, for example, its time is 0.06 and its root was prepared 1
        // + 3 = 4 times.
        if (c.stage == 0)
        {
            EXPECT_NEAR(players[i]->GetTime(), fixedSteps * 0.02, 1e-6) << "fixedDeltaTime per fixed step";
            EXPECT_EQ(roots[i]->prepared.load(), 1 + fixedSteps) << "bound, then stage 0 of each step";
        }
        else
        {
            EXPECT_NEAR(players[i]->GetTime(), 6 * c.perFrame, 1e-6);
            // A manual graph gets just the binding walk. The others add one walk for each of the
            // six frames, 1 + 6 = 7, and that includes mode 7, whose time stays at 0.
            const int expected = c.mode == kDirectorUpdateManual ? 1 : 7;
            EXPECT_EQ(roots[i]->prepared.load(), expected) << "bound, then once a frame";
        }
        // A manual graph is left out of the time advance, so its frame data keeps the initial
        // scale of 1 while the others take over the 0.5 set above.
        EXPECT_EQ(players[i]->GetGraph()->GetFrameData().timeScale, c.mode == kDirectorUpdateManual ? 1.0f : 0.5f);
    }
    for (CountingPlayable* root : roots)
        GetDirectorManager().DestroyPlayable(root);
}

// Compares the frames in which the graph's time moved with those in which its root was prepared:
// the two sets must be the same.
TEST_F(DirectorFrameTest, AFrameWithoutAFixedStepNeitherAdvancesNorPreparesAStageZeroGraph)
{
    time->SetFixedDeltaTime(0.04f); // a fixed step every other frame
    TestPlayer player(0);
    CountingPlayable* root = new CountingPlayable;
    player.PlayRoot(root);
    std::vector<double> times;
    std::vector<int> prepares;
    for (int frame = 0; frame < 6; ++frame)
    {
        Frame();
        times.push_back(player.GetTime());
        prepares.push_back(root->prepared.load());
    }
    int steppedFrames = 0;
    // Starts at 1 because a step is recognised by the difference from the sample before it, so six
    // frames give five comparisons.
    for (size_t i = 1; i < times.size(); ++i)
    {
        // Whether a fixed step ran is read from the graph's own time, so the test doesn't depend
        // on which frames the step falls in.
        const bool stepped = times[i] != times[i - 1];
        steppedFrames += stepped;
        EXPECT_EQ(prepares[i] != prepares[i - 1], stepped) << "frame " << i;
        if (stepped)
        {
            EXPECT_NEAR(times[i] - times[i - 1], 0.04, 1e-6);
        }
    }
    // Both bounds together demand at least one frame with a step and one without. Otherwise the
    // comparison in the loop could pass without having met both cases.
    EXPECT_GT(steppedFrames, 0);
    EXPECT_LT(steppedFrames, 5);
    GetDirectorManager().DestroyPlayable(root);
}

// Unlike a removal through Stop, which waits for a later frame, the change of mode must empty the
// lists before the call returns.
TEST_F(DirectorFrameTest, SwitchingARegisteredGraphToManualRemovesItAtOnce)
{
    TestPlayer player;
    CountingPlayable* root = new CountingPlayable;
    player.PlayRoot(root);
    Frame();
    ASSERT_EQ(GetDirectorManager().GetFrameGraphs().size(), 1u);
    player.GetGraph()->SetTimeUpdateMode(kDirectorUpdateManual);
    EXPECT_TRUE(GetDirectorManager().GetFrameGraphs().empty());
    EXPECT_TRUE(GetDirectorManager().GetJobList(2).empty());
    // Both values are taken after the switch, so that the next frame can be shown to change
    // neither of them.
    const double before = player.GetTime();
    const int prepared = root->prepared.load();
    Frame();
    EXPECT_EQ(player.GetTime(), before);
    EXPECT_EQ(root->prepared.load(), prepared);
    // SetTime goes straight to the graph and needs no registration, so a manual graph can still be
    // placed at a chosen time.
    player.SetTime(3.5);
    EXPECT_EQ(player.GetTime(), 3.5);
    GetDirectorManager().DestroyPlayable(root);
}

// A player whose stage-2 callback starts another player's graph.
TestPlayer* g_Late = nullptr;
// These are globals because the stage callbacks are lambdas without captures. The test sets them
// before it runs a stage.
Playable* g_LateRoot = nullptr;
// Sums the entries handed to the late player's callback, not the calls, so a call with an empty
// list adds nothing.
int g_LateStageSeen = 0;

// Runs stages 2 and 5 by hand instead of a whole frame, so that the lists can be looked at between
// the registration and the stage that takes it in.
TEST_F(DirectorFrameTest, AGraphRegisteredFromAStageCallbackJoinsAtTheNextStage)
{
    TestPlayer starter;
    starter.callback = [](std::vector<DirectorStageEntry>* entries) {
        // The graph check makes the callback start the late player once. Without it a further run
        // of stage 2 would stop that graph and start another.
        if (!entries->empty() && g_Late->GetGraph() == nullptr)
            g_Late->PlayRoot(g_LateRoot);
    };
    // Stage 5 comes after the starter's stage 2, which leaves a later stage in which the pending
    // graph can join.
    TestPlayer late(5);
    late.callback = [](std::vector<DirectorStageEntry>* entries) { g_LateStageSeen += static_cast<int>(entries->size()); };
    g_Late = &late;
    CountingPlayable* lateRoot = new CountingPlayable;
    g_LateRoot = lateRoot;
    g_LateStageSeen = 0;
    CountingPlayable* root = new CountingPlayable;
    starter.PlayRoot(root);

    GetDirectorManager().RunStage(2);
    // The graph exists as soon as Play returns, even though the director's lists don't show it
    // yet.
    ASSERT_NE(late.GetGraph(), nullptr);
    EXPECT_TRUE(GetDirectorManager().GetMainThreadList(5).empty() && GetDirectorManager().GetJobList(5).empty())
        << "waits on the pending stack";
    EXPECT_EQ(lateRoot->prepared.load(), 1) << "only the binding walk";
    GetDirectorManager().RunStage(5);
    EXPECT_EQ(GetDirectorManager().GetJobList(5).size(), 1u);
    // One walk came from binding and one from stage 5, which took the graph in before it prepared
    // its list.
    EXPECT_EQ(lateRoot->prepared.load(), 2);
    EXPECT_EQ(g_LateStageSeen, 1);
    GetDirectorManager().DestroyPlayable(root);
    GetDirectorManager().DestroyPlayable(lateRoot);
}

// A device whose validity the test switches. It begins as invalid, so the first frames find stage
// 6 closed.
class InvalidStateDevice final : public DeviceOnlyTestDevice
{
public:
    bool IsValidState() override { return valid; }
    bool valid = false;
};

// Two frames with an invalid device add no prepare to the one from binding. The third, with a
// valid device, adds exactly one, so skipped frames are not made up for.
TEST_F(DirectorFrameTest, StageSixWaitsForAValidDeviceState)
{
    TestPlayer player(6);
    CountingPlayable* root = new CountingPlayable;
    player.PlayRoot(root);
    InvalidStateDevice device;
    // The thread keeps a pointer to this local device, which is why the pointer is set back to
    // null before the test returns.
    SetCurrentGfxDeviceForThread(&device);
    Frame();
    Frame();
    EXPECT_EQ(root->prepared.load(), 1) << "only the binding walk";
    device.valid = true;
    Frame();
    EXPECT_EQ(root->prepared.load(), 2);
    SetCurrentGfxDeviceForThread(nullptr);
    GetDirectorManager().DestroyPlayable(root);
}

// Steps the time and the stages separately, to see the topology flag raised in stage 2, still set
// in stage 5 and cleared by the next frame's time advance.
TEST_F(DirectorFrameTest, ANewInputOnABoundRootIsOneTopologyChange)
{
    TestPlayer player;
    CountingPlayable* root = new CountingPlayable;
    player.PlayRoot(root);
    Frame();
    // Binding the root is not reported as a topology change; the handler is for changes to a graph
    // that is already bound.
    EXPECT_EQ(player.topologyChanges.load(), 0);
    CountingPlayable* input = new CountingPlayable;
    // The new playable becomes an input of the bound root, which alters the tree without a call on
    // the player or its graph.
    Playable::ConnectPlayables(input, root, 0, -1);
    GetDirectorManager().FrameTimeStep();
    GetDirectorManager().RunStage(2);
    EXPECT_EQ(player.topologyChanges.load(), 1);
    // The player copied these flags inside the handler, so the check covers what a handler sees
    // and not just the state afterwards.
    EXPECT_EQ(player.flagsSeen & kFrameDataTopologyChanged, kFrameDataTopologyChanged);
    GetDirectorManager().RunStage(5);
    EXPECT_EQ(player.GetGraph()->GetFrameData().stateFlags & kFrameDataTopologyChanged, kFrameDataTopologyChanged)
        << "set until the next time advance";
    Frame();
    EXPECT_EQ(player.topologyChanges.load(), 1) << "once";
    EXPECT_EQ(player.GetGraph()->GetFrameData().stateFlags, 0u);
    // One pass came from the stage 2 run by hand and one from the full frame. The player sets no
    // callback of its own, so the base one is used.
    EXPECT_EQ(input->processed.load(), 2) << "the base callback processes the new input each frame";
    GetDirectorManager().DestroyPlayable(root);
}

// Filled by a callback without captures. The test clears it before each frame whose order it
// checks.
std::vector<DirectorPlayer*> g_SeenPlayers;

// The three players hand over the same function pointer, so their entries land in one record and
// the callback gets them in a single list.
TEST_F(DirectorFrameTest, PlayersOfOneCallbackShareARecordInRegistrationOrder)
{
    const auto record = [](std::vector<DirectorStageEntry>* entries) {
        for (const DirectorStageEntry& entry : *entries)
            g_SeenPlayers.push_back(entry.player);
    };
    TestPlayer first;
    TestPlayer second;
    TestPlayer third;
    CountingPlayable* roots[3] = {new CountingPlayable, new CountingPlayable, new CountingPlayable};
    TestPlayer* players[3] = {&first, &second, &third};
    for (int i = 0; i < 3; ++i)
    {
        // The callback must be in place by the time the director asks the player for its stage
        // callbacks, so it is set before the graph is played.
        players[i]->callback = record;
        players[i]->PlayRoot(roots[i]);
    }
    g_SeenPlayers.clear();
    Frame();
    EXPECT_EQ(g_SeenPlayers, (std::vector<DirectorPlayer*>{&first, &second, &third}));
    // The removal is queued here and done in the next frame, before the callback runs. From first,
    // second, third, the last entry takes place 0, which gives third, second.
    first.Stop();
    g_SeenPlayers.clear();
    Frame();
    EXPECT_EQ(g_SeenPlayers, (std::vector<DirectorPlayer*>{&third, &second})) << "the last entry moved into the gap";
    for (CountingPlayable* root : roots)
        GetDirectorManager().DestroyPlayable(root);
}

// The director's lists as ids, and the removal they must match: a forward scan of each list that
// moves the last element into every freed place.
struct DirectorLists
{
    // The order counts: two snapshots are equal only if the same graphs stand in the same places.
    std::vector<PlayerGraph*> frameGraphs;
    // Keyed by stage and list number: -2 is the job list, -1 the main-thread list, and 0 upwards
    // are the callback records. The values pair a graph with a root, as one graph can have several
    // entries.
    std::map<std::pair<int, int>, std::vector<std::pair<PlayerGraph*, Playable*>>> entries;

    // Copies the director's present lists into a snapshot. Later removals in the director don't
    // touch it, so it can serve as the model that Remove and Unregister change by hand.
    static DirectorLists Of(const DirectorManager& director)
    {
        DirectorLists lists;
        lists.frameGraphs = director.GetFrameGraphs();
        const auto add = [&](int stage, int list, const std::vector<DirectorStageEntry>& entries) {
            // Looking the key up creates it, so an empty list is recorded too and a missing or
            // extra record shows up in a comparison.
            auto& ids = lists.entries[{stage, list}];
            for (const DirectorStageEntry& entry : entries)
                ids.emplace_back(entry.graph, entry.root);
        };
        for (int stage = 0; stage < kDirectorStageCount; ++stage)
        {
            add(stage, -2, director.GetJobList(stage));
            add(stage, -1, director.GetMainThreadList(stage));
            for (size_t record = 0; record < director.GetCallbackRecordCount(stage); ++record)
                add(stage, static_cast<int>(record), director.GetCallbackEntries(stage, record));
        }
        return lists;
    }
    // Applies one removal to the model. A graph not among the frame graphs changes nothing, which
    // is what the test expects of removing the same graph twice.
    void Remove(PlayerGraph* graph)
    {
        auto found = std::find(frameGraphs.begin(), frameGraphs.end(), graph);
        if (found == frameGraphs.end())
            return;
        *found = frameGraphs.back();
        frameGraphs.pop_back();
        // Each list is scanned to its end, because a graph with two roots has more than one entry
        // in a list.
        for (auto& [list, ids] : entries)
            for (size_t i = 0; i < ids.size();)
            {
                if (ids[i].first != graph)
                {
                    ++i;
                    continue;
                }
                // The index stays where it is, since the moved element may belong to the same
                // graph. Removing A from A1, B, A2 gives A2, B and then B.
                ids[i] = ids.back();
                ids.pop_back();
            }
    }
    // Removes the graphs in which the player is bound, shared ones included, not just the graph
    // the player owns.
    void Unregister(const DirectorPlayer* player)
    {
        for (size_t i = 0; i < frameGraphs.size();)
        {
            // After a removal another graph stands at this index, so the index advances only when
            // nothing was removed.
            if (frameGraphs[i]->HasPlayer(player))
                Remove(frameGraphs[i]);
            else
                ++i;
        }
    }
    // Compares addresses and never follows the pointer, so it can be asked about a graph that has
    // been released in the meantime.
    bool Holds(const PlayerGraph* graph) const
    {
        for (const auto& [list, ids] : entries)
            for (const auto& id : ids)
                if (id.first == graph)
                    return true;
        return std::find(frameGraphs.begin(), frameGraphs.end(), graph) != frameGraphs.end();
    }
};

// Graphs in the order in which the two callbacks below visited them, across all records and stages
// of a frame.
std::vector<PlayerGraph*> g_SeenGraphs;
void SeeGraphsA(std::vector<DirectorStageEntry>* entries)
{
    for (const DirectorStageEntry& entry : *entries)
        g_SeenGraphs.push_back(entry.graph);
}
// Does the same as SeeGraphsA but is a function of its own, so that players using it get a
// different callback record.
void SeeGraphsB(std::vector<DirectorStageEntry>* entries)
{
    SeeGraphsA(entries);
}

// Graphs on the job and main-thread lists of two stages, in three callback records, some with two
// roots (one with the same player twice): every way of removing them leaves the lists as the
// scan would, and the next frame visits exactly what is left, in that order.
TEST_F(DirectorFrameTest, RemovalsKeepTheOrderAScanWouldLeaveAndNoEntryOfARemovedGraph)
{
    DirectorManager& director = GetDirectorManager();
    std::vector<std::unique_ptr<TestPlayer>> players;
    std::vector<CountingPlayable*> roots;
    std::vector<PlayerGraph*> shared;
    for (int i = 0; i < 24; ++i)
    {
        // Player 6, for example, gets stage 5, SeeGraphsB and a script-free root for the job list.
        // Player 15 gets stage 5, SeeGraphsA and a root that needs the main thread.
        players.push_back(std::make_unique<TestPlayer>(i % 3 == 0 ? 5 : 2));
        // Multiples of 4 keep the base class's callback, odd numbers take SeeGraphsA and the
        // remaining even ones SeeGraphsB, which makes the three kinds of record.
        players.back()->callback = i % 4 == 0 ? nullptr : i % 2 != 0 ? &SeeGraphsA : &SeeGraphsB;
        roots.push_back(new CountingPlayable(i % 5 != 0));
        players.back()->PlayRoot(roots.back());
        // The shared graphs are made once, after player 11. Their roots use players up to index
        // 11, so they can't be made earlier.
        if (i != 11)
            continue;
        // In the middle of the lists, so that a removal moves other graphs' entries into them.
        for (int g = 0; g < 4; ++g)
        {
            PlayerGraph* graph = new PlayerGraph;
            for (int k = 0; k < 2; ++k)
            {
                // The roots of the second shared graph are not script-free, so main-thread lists
                // also hold a graph with two roots.
                roots.push_back(new CountingPlayable(g != 1));
                // The formula picks players 1 and 3, then 5 and 7, then 9 and 11. The fourth graph
                // takes player 1 for both of its roots.
                graph->Bind(roots.back(), players[static_cast<size_t>(g == 3 ? 1 : 1 + 4 * g + 2 * k)].get(), -1,
                            nullptr);
            }
            graph->Register();
            shared.push_back(graph);
        }
    }
    // Registrations wait until a stage takes them in, so a frame must pass before the lists are
    // complete and worth a snapshot.
    Frame();
    DirectorLists expected = DirectorLists::Of(director);
    // 24 graphs belong to players and 4 are shared. The model is useful only if it starts from all
    // 28.
    ASSERT_EQ(expected.frameGraphs.size(), 28u);

    // Both lambdas apply the same step to the model and to the director, so the two must stay
    // equal after any sequence of calls.
    const auto remove = [&](PlayerGraph* graph) {
        expected.Remove(graph);
        director.RemovePlayerGraph(graph);
    };
    const auto unregister = [&](TestPlayer& player) {
        expected.Unregister(&player);
        director.UnregisterPlayer(&player);
    };
    remove(players[3]->GetGraph());
    remove(shared[1]);
    unregister(*players[1]); // its own graph and two shared ones, one holding it twice
    remove(players[23]->GetGraph());
    remove(players[3]->GetGraph()); // no longer listed: nothing
    // Takes out this player's own graph and the third shared one, where it is bound next to player
    // 11.
    unregister(*players[9]);
    remove(players[0]->GetGraph());
    // Compared before another frame runs: these direct removals have to be finished when the call
    // returns.
    EXPECT_EQ(DirectorLists::Of(director).frameGraphs, expected.frameGraphs);
    EXPECT_EQ(DirectorLists::Of(director).entries, expected.entries);

    // Queued removals are processed last in, first out.
    expected.Remove(players[11]->GetGraph());
    expected.Remove(players[7]->GetGraph());
    // Collected before the two Stop calls, which set the players' graph pointers to null. The
    // earlier removals left those pointers alone, so they can still be read here.
    const std::vector<PlayerGraph*> removed{players[3]->GetGraph(),  shared[1], players[1]->GetGraph(),
                                            shared[0],               shared[3], players[23]->GetGraph(),
                                            players[9]->GetGraph(),  shared[2], players[0]->GetGraph(),
                                            players[7]->GetGraph(),  players[11]->GetGraph()};
    players[7]->Stop();
    players[11]->Stop();
    // Drops the visits of the first frame, so that the list holds only those made after the
    // removals.
    g_SeenGraphs.clear();
    Frame();
    const DirectorLists after = DirectorLists::Of(director);
    EXPECT_EQ(after.frameGraphs, expected.frameGraphs);
    EXPECT_EQ(after.entries, expected.entries);
    for (PlayerGraph* graph : removed)
        EXPECT_FALSE(after.Holds(graph));
    // Rebuilds the expected visits from the lists as they stand after the frame, stage 2 before
    // stage 5 and records in their order.
    std::vector<PlayerGraph*> visits;
    for (int stage : {2, 5})
        for (size_t record = 0; record < director.GetCallbackRecordCount(stage); ++record)
        {
            const std::vector<DirectorStageEntry>& entries = director.GetCallbackEntries(stage, record);
            // Records of the base callback are skipped, as it doesn't write to g_SeenGraphs. The
            // first entry can speak for its record because players in one record share their
            // callback.
            if (!entries.empty() && static_cast<TestPlayer*>(entries.front().player)->callback != nullptr)
                for (const DirectorStageEntry& entry : entries)
                    visits.push_back(entry.graph);
        }
    EXPECT_EQ(g_SeenGraphs, visits);

    // The test created these graphs itself, so no player's Stop releases them.
    for (PlayerGraph* graph : shared)
        graph->Release();
    // The destructor of TestPlayer unregisters the player and releases its graph, so the players
    // are gone before their roots are destroyed.
    players.clear();
    for (CountingPlayable* root : roots)
        director.DestroyPlayable(root);
    // One more frame carries out the queued removals and releases, after which no list may hold an
    // entry.
    Frame();
    EXPECT_TRUE(director.GetFrameGraphs().empty());
    for (const auto& [list, ids] : DirectorLists::Of(director).entries)
        EXPECT_TRUE(ids.empty()) << "stage " << list.first << ", list " << list.second;
}

TEST_F(DirectorFrameTest, PlayerCallsWithoutAGraphAndWithANullPlayable)
{
    TestPlayer player;
    EXPECT_EQ(player.GetTime(), 0.0);
    // Without a graph the time is dropped, not kept for a later Play, so the next read still gives
    // 0.
    player.SetTime(2.0);
    EXPECT_EQ(player.GetTime(), 0.0);
    player.Stop();
    {
        LogCapture log;
        Playable* gone = new CountingPlayable;
        // The node is fetched while the playable is alive, because the handle can't be asked for
        // once the playable is released.
        PlayableHandleNode* node = gone->GetHandle().node;
        GetDirectorManager().DestroyPlayable(gone);
        Frame(); // released: the node no longer has a playable
        player.Play(node, node->version, nullptr);
        EXPECT_TRUE(log.Contains("The playable you are trying to bind is null."));
    }
    ASSERT_NE(player.GetGraph(), nullptr);
    // A null playable is logged but doesn't end Play: the graph is still created and registered,
    // with no root in it.
    EXPECT_TRUE(player.GetGraph()->IsRegistered());
    EXPECT_EQ(player.GetGraph()->GetRootCount(), 0u);
    Frame(); // a rootless graph does nothing
}

// The second Play stops the first graph while its registration is still waiting. One graph reaches
// the lists, and the root is processed once, not twice.
TEST_F(DirectorFrameTest, TwoPlaysInOneFrameLeaveOneGraph)
{
    TestPlayer player;
    CountingPlayable* root = new CountingPlayable;
    player.PlayRoot(root);
    player.PlayRoot(root);
    Frame();
    EXPECT_EQ(GetDirectorManager().GetFrameGraphs().size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetJobList(2).size(), 1u);
    EXPECT_EQ(root->processed.load(), 1);
    GetDirectorManager().DestroyPlayable(root);
}

// The root is taken out of the graph, but the graph stays with its player and remains registered
// until Stop and one more frame.
TEST_F(DirectorFrameTest, ADestroyedRootLeavesItsPlayerGraph)
{
    TestPlayer player;
    CountingPlayable* root = new CountingPlayable;
    player.PlayRoot(root);
    Frame();
    GetDirectorManager().DestroyPlayable(root);
    Frame(); // released at the stage start; no stage meets it again
    EXPECT_EQ(player.GetGraph()->GetRootCount(), 0u);
    EXPECT_TRUE(GetDirectorManager().GetJobList(2).empty());
    Frame();
    player.Stop();
    Frame();
    EXPECT_TRUE(GetDirectorManager().GetFrameGraphs().empty());
}

// The player's clean-up ends play mode after the scenes are destroyed: a playable released after
// the last frame (by a director destroyed with its scene) gets its OnDestroy there, once, and its
// stopped graph is removed, with no further stage to run.
TEST_F(DirectorFrameTest, PlayablesReleasedAfterTheLastFrameAreDestroyedWhenPlayModeEnds)
{
    TestPlayer player;
    CountingPlayable* root = new CountingPlayable;
    player.PlayRoot(root);
    Frame();
    // The count is shared by all counting playables and may hold destructions from earlier tests.
    CountingPlayable::Destroyed() = 0;
    GetDirectorManager().DestroyPlayable(root);
    player.Stop();
    // DestroyPlayable and Stop have only queued their work so far, so OnDestroy hasn't run yet.
    EXPECT_EQ(CountingPlayable::Destroyed(), 0);
    GetEngineEventCallbacks().exitPlayMode.Invoke();
    EXPECT_EQ(CountingPlayable::Destroyed(), 1);
    EXPECT_TRUE(GetDirectorManager().GetFrameGraphs().empty());
    // Installing the hooks again registers the step once.
    DirectorManager::InstallPlayerLoopHooks();
    // The queue is empty by now, so a second end of play mode must not destroy the playable again.
    GetEngineEventCallbacks().exitPlayMode.Invoke();
    EXPECT_EQ(CountingPlayable::Destroyed(), 1);
}

TEST_F(DirectorFrameTest, ScriptCallbacksRunOncePerFrameAndAnExceptionDoesNotStopTheFrame)
{
    // Put in place before the scripted root is made. It is declared before the player, so it is
    // still installed when the player's destructor cleans up.
    FakeScriptRuntime runtime;
    FakeScriptClass object;
    FakeScriptClass base{&object, false, {}};
    // The two callbacks are declared on the most derived of three classes, with base and object as
    // its parents.
    FakeScriptClass scripted{&base, false, {"PrepareFrame", "ProcessFrame"}};
    FakeScriptObject instance{&scripted};
    Playable* root = new Playable(reinterpret_cast<ScriptingObjectPtr>(&instance), kPlayableKindGeneric);
    // An input of the scripted root. Its count shows whether the process walk gets past a root
    // whose callback threw.
    CountingPlayable* after = new CountingPlayable;
    Playable::ConnectPlayables(after, root, 0, -1);
    TestPlayer player;
    // Only the address matters here: it is compared with the argument that ProcessFrame receives
    // later.
    ScriptingObjectPtr playerObject = reinterpret_cast<ScriptingObjectPtr>(&base);
    player.Play(root->GetHandle().node, root->GetHandle().version, playerObject);
    EXPECT_TRUE(GetDirectorManager().GetJobList(2).empty()) << "a script graph is prepared on the main thread";
    EXPECT_EQ(GetDirectorManager().GetMainThreadList(2).size(), 1u);

    // Binding walks the root as well, so calls made up to this point are dropped and the list
    // starts with the first frame.
    FakeScriptRuntime::calls.clear();
    FakeScriptRuntime::throwIn = "PrepareFrame";
    Frame();
    Frame();
    std::vector<std::string> methods;
    for (const FakeScriptRuntime::Call& call : FakeScriptRuntime::calls)
        methods.push_back(call.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"PrepareFrame", "ProcessFrame", "PrepareFrame", "ProcessFrame"}));
    ASSERT_EQ(FakeScriptRuntime::calls.size(), 4u);
    // Index 2 is PrepareFrame of the second frame, so the counter is 2 and the time is 2 * 0.02 =
    // 0.04.
    EXPECT_EQ(FakeScriptRuntime::calls[2].frameCounter, 2);
    EXPECT_NEAR(FakeScriptRuntime::calls[2].time, 0.04, 1e-6);
    EXPECT_EQ(FakeScriptRuntime::calls[3].secondArgument, playerObject) << "the player's managed object";
    // PrepareFrame throws in both frames and ProcessFrame in neither, which makes two logged
    // exceptions for four calls.
    EXPECT_EQ(FakeScriptRuntime::loggedExceptions.size(), 2u);
    EXPECT_EQ(after->processed.load(), 2) << "the walk went on after the exception";
    GetDirectorManager().DestroyPlayable(root);
}
} // namespace

namespace
{
TEST(DirectorPlayerClass, IsAnAbstractBehaviourWhoseFormIsBehavioursAligned)
{
    // This test runs without the fixture, so it has to see to the class registration itself before
    // looking up the type.
    EnsurePlayerClassesInitialized();
    const TypeRecord* type = FindTypeByPersistentID(kDirectorPlayerClassID);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->className, "DirectorPlayer");
    EXPECT_EQ(type->isAbstract, 1);
    EXPECT_EQ(type->baseType, &Behaviour::s_TypeRecord);

    // The class is abstract, so a derived player stands in. TestPlayer doesn't override
    // GetTypeRecord and is therefore described as a DirectorPlayer.
    TestPlayer player;
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &player, sizeof(TestPlayer));
    player.VirtualTransfer(transfer);
    std::vector<std::string> nodes;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        // Flattens a node to depth, name and type, so that the whole tree can be compared as one
        // list of strings.
        nodes.push_back(std::to_string(node.GetNode().m_Depth) + " " + node.Name() + " " + node.Type());
    }
    EXPECT_EQ(nodes, (std::vector<std::string>{"0 Base DirectorPlayer", "1 m_GameObject PPtr<GameObject>",
                                               "2 m_FileID int", "2 m_PathID SInt64", "1 m_Enabled UInt8"}));
    // The alignment adds no node. It shows as a flag on the last one, m_Enabled, so the list of
    // names above can't reveal it.
    EXPECT_NE(TypeTreeIterator(&tree, tree.GetNodeCount() - 1).GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
}
} // namespace
