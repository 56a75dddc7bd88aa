/*
 * Drives playable graphs through the player loop: a time step advances the listed graphs, then a
 * stage run prepares their entries and hands them to the players' callbacks. PlayerGraph holds
 * parallel arrays of roots, players, output indices and hashes, while the manager holds the lists,
 * indexes and back-pointing slots that let a graph leave without a search. A stage run first
 * drains pending registrations, then removals, then releases, and only then walks its lists.
 * Destroying a playable makes its handles stale at once but frees it at a later drain, and a
 * released graph is deleted the same way.
 */
#include "Runtime/Director/DirectorManager.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/TimeManager.h"

#include <algorithm>

namespace
{
constexpr int kPrebuiltHandleNodes = 128;

// The slots of the player loop the director fills: frame time, fixed update, stages 0 to 6.
constexpr int kFrameTimeSlot = PlayerLoopSlotOfHook("DirectorSampleTime");
constexpr int kFixedUpdateSlot = PlayerLoopSlotOfHook("DirectorFixedUpdate");
constexpr int kStageSlots[kDirectorStageCount] = {
    PlayerLoopSlotOfHook("DirectorFixedStage0"), PlayerLoopSlotOfHook("DirectorFixedStage1"),
    PlayerLoopSlotOfHook("DirectorStage2"),      PlayerLoopSlotOfHook("DirectorStage3"),
    PlayerLoopSlotOfHook("DirectorStage4"),      PlayerLoopSlotOfHook("DirectorStage5"),
    PlayerLoopSlotOfHook("DirectorStage6")};
// The slots are looked up by hook name at compile time, so a change in the hook table that moves
// one of these four stops the build instead of silently shifting the director within the frame.
static_assert(kFrameTimeSlot == 31 && kFixedUpdateSlot == 33 && kStageSlots[0] == 36 && kStageSlots[6] == 78);

// Keeps a graph once per root even when it binds the same root several times, so ForgetPlayable
// visits it once.
template <typename T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// Drops the key together with its last item, so the index keeps no entry for a playable that is
// about to be deleted. A missing key is accepted, because ForgetGraph may ask again for a root
// that was bound twice.
template <typename Map, typename Key, typename T>
void EraseFromIndex(Map& map, Key key, T* item)
{
    auto found = map.find(key);
    if (found == map.end())
        return;
    std::vector<T*>& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    if (list.empty())
        map.erase(found);
}

// Falls back to 1.0, normal speed, when there is no time manager.
float TimeScale()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetTimeScale() : 1.0f;
}

void DirectorFrameTime()
{
    GetDirectorManager().FrameTimeStep();
}
void DirectorFixedUpdate()
{
    if (IsWorldPlayingThisFrame())
        GetDirectorManager().FixedUpdateStep();
}
// The gate depends on the stage: 0, 1, 3 and 4 run only while the world plays this frame, 2 and 5
// run regardless, and 6 ignores the world and is skipped only when a graphics device exists in an
// invalid state. A skipped stage also skips its drain of the pending stacks, which then wait for
// the next stage that runs.
template <int kStage>
void DirectorStage()
{
    constexpr bool kAlways = kStage == 2 || kStage == 5;
    if (kStage == 6)
    {
        GfxDevice* device = GetCurrentGfxDevice();
        if (device != nullptr && !device->IsValidState())
            return;
    }
    else if (!kAlways && !IsWorldPlayingThisFrame())
        return;
    GetDirectorManager().RunStage(kStage);
}
} // namespace

// ---- PlayerGraph

PlayerGraph::PlayerGraph()
{
    // The index recorded here grows with creation order and ForgetPlayable sorts by it, so
    // whatever rearranges m_AllGraphs must keep the relative order.
    std::vector<PlayerGraph*>& all = GetDirectorManager().m_AllGraphs;
    m_AllIndex = all.size();
    all.push_back(this);
}

// ForgetGraph comes first because it reads the roots, players and entry slots, which must still be
// intact. After Release the managed handle is already the invalid one.
PlayerGraph::~PlayerGraph()
{
    GetDirectorManager().ForgetGraph(this);
    ScriptingGCHandleFree(m_ManagedHandle);
}

// Appends one root and its player, so a graph bound twice has two entries when it registers. The
// four arrays grow together and share one index, which DropRoot depends on. A null root or player
// is reported and leaves the graph unchanged.
void PlayerGraph::Bind(Playable* root, DirectorPlayer* player, int outputIndex, ScriptingObjectPtr managedObject)
{
    if (root == nullptr)
    {
        ErrorString("The playable you are trying to bind is null.");
        return;
    }
    if (player == nullptr)
    {
        ErrorString("The player you are trying to bind is null.");
        return;
    }
    DirectorManager& director = GetDirectorManager();
    m_Players.push_back(player);
    // A negative index picks the root's last output: with 3 outputs, -1 becomes 2.
    m_OutputIndices.push_back(outputIndex < 0 ? root->GetOutputCount() - 1 : outputIndex);
    m_Roots.push_back(root);
    AddOnce(director.m_GraphsOfRoot[root], this);
    // A graph already among the per-frame graphs must index its new player here. One not yet
    // listed gets its players indexed by RegisterPlayerGraph.
    if (m_ListSlot != kNotListed && m_ListedStage != 0)
        director.IndexGraphOf(player, this);
    m_Frame.frameCounter = 0;
    // A graph holds a single pinned handle, so the object of the latest Bind replaces the previous
    // one.
    ScriptingGCHandleFree(m_ManagedHandle);
    m_ManagedHandle = ScriptingGCHandleNewPinned(managedObject);
    bool scriptFree = true;
    // This hash is the baseline that PrepareEntry compares against, so a topology unchanged since
    // the bind raises no change notice.
    const uint64_t hash = PreparePlayableGraph(m_Frame, root, &scriptFree);
    m_Frame.graphIsScriptFree = scriptFree;
    m_Hashes.push_back(hash);
}

void PlayerGraph::SetTimeUpdateMode(int32_t mode)
{
    // Manual graphs are not advanced by the director, so the graph leaves its lists at once rather
    // than through the pending stack.
    if (mode == kDirectorUpdateManual)
        GetDirectorManager().RemovePlayerGraph(this);
    m_TimeUpdateMode = mode;
}

// Ignored once registered or when out of range, since RegisterPlayerGraph uses the stage as an
// array index.
void PlayerGraph::SetStage(int stage)
{
    if (!m_Registered && stage >= 0 && stage < kDirectorStageCount)
        m_Stage = stage;
}

void PlayerGraph::Register()
{
    if (m_Registered)
        return;
    // The target is resolved before the graph can be listed, so the frame data carries the player
    // object by the time a stage prepares it. A manual graph counts as registered without entering
    // a list.
    m_Frame.playerObject = ScriptingGCHandleGetTarget(m_ManagedHandle);
    if (m_TimeUpdateMode != kDirectorUpdateManual)
        GetDirectorManager().RequestRegister(this);
    m_Registered = true;
}

void PlayerGraph::Release()
{
    // This guard lets a graph be queued by Release only once. A second queued removal would reach
    // a graph that the first had already deleted.
    if (m_Released)
        return;
    m_Released = true;
    ScriptingGCHandleFree(m_ManagedHandle);
    m_ManagedHandle = kScriptingGCHandleInvalid;
    m_Frame.playerObject = nullptr;
    // Queued even when never registered, so that its memory is freed with the next removals.
    m_Registered = false;
    GetDirectorManager().QueueRemoval(this);
}

void PlayerGraph::AdvanceTime(float delta)
{
    AdvanceTime(delta, TimeScale());
}

void PlayerGraph::AdvanceTime(float delta, float timeScale)
{
    // Clearing the flags here makes a topology-changed flag set by PrepareEntry last until the
    // graph's next advance.
    m_Frame.stateFlags = 0;
    m_Frame.timeScale = timeScale;
    ++m_Frame.frameCounter;
    m_Frame.previousTime = m_Frame.time;
    // Time accumulates in double, so small float steps are not lost as it grows. With time 2.0 and
    // delta 0.5, previousTime becomes 2.0 and time 2.5.
    m_Frame.time += static_cast<double>(delta);
}

bool PlayerGraph::HasPlayer(const DirectorPlayer* player) const
{
    return std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end();
}

bool PlayerGraph::HasRoot(const Playable* playable) const
{
    return std::find(m_Roots.begin(), m_Roots.end(), playable) != m_Roots.end();
}

// Removes each binding of the playable from the four parallel arrays. After an erase the next
// binding slides into place i, so i moves on only when nothing was erased.
void PlayerGraph::DropRoot(const Playable* playable)
{
    DirectorManager& director = GetDirectorManager();
    for (size_t i = 0; i < m_Roots.size();)
    {
        if (m_Roots[i] != playable)
        {
            ++i;
            continue;
        }
        DirectorPlayer* player = m_Players[i];
        m_Roots.erase(m_Roots.begin() + static_cast<ptrdiff_t>(i));
        m_Players.erase(m_Players.begin() + static_cast<ptrdiff_t>(i));
        m_Hashes.erase(m_Hashes.begin() + static_cast<ptrdiff_t>(i));
        m_OutputIndices.erase(m_OutputIndices.begin() + static_cast<ptrdiff_t>(i));
        // The player stays indexed while another remaining root of this graph still uses it. The
        // test works because the player's own element was erased just above.
        if (m_ListSlot != kNotListed && m_ListedStage != 0 && !HasPlayer(player))
            director.UnindexGraphOf(player, this);
    }
    EraseFromIndex(director.m_GraphsOfRoot, playable, this);
}

// ---- DirectorManager

namespace
{
void ExitPlayModeStep()
{
    GetDirectorManager().ExitPlayMode();
}
} // namespace

DirectorManager& GetDirectorManager()
{
    static DirectorManager manager;
    return manager;
}

// Fills the free list up front, so the first 128 nodes taken need no allocation. TakeHandleNode
// allocates singly once the list is empty.
DirectorManager::DirectorManager()
{
    for (int i = 0; i < kPrebuiltHandleNodes; ++i)
    {
        PlayableHandleNode* node = new PlayableHandleNode;
        node->version = kPlayablePrebuiltNodeVersion;
        m_NodeFreeList.Push(&node->link);
    }
}

DirectorManager::~DirectorManager()
{
    ProcessPendingRemovals();
    // The casts here and in the drain loops turn a link's address into its node's address, so the
    // link must remain the first member of both node types.
    while (LockFreeStackNode* node = m_NodeFreeList.Pop())
        delete reinterpret_cast<PlayableHandleNode*>(node);
    for (LockFreeStack* stack : {&m_PendingRegister, &m_PendingRemove, &m_PendingRelease})
        while (LockFreeStackNode* node = stack->Pop())
            delete reinterpret_cast<PendingNode*>(node);
}

void DirectorManager::InstallPlayerLoopHooks()
{
    // The exit-play-mode step: playables released at shutdown still get their OnDestroy.
    EngineEventCallback& exitPlayMode = GetEngineEventCallbacks().exitPlayMode;
    // The check keeps a repeated install from adding the exit step twice. The hook slots below are
    // plain assignments and can be repeated freely.
    if (!exitPlayMode.IsRegistered(&ExitPlayModeStep))
        exitPlayMode.Register(&ExitPlayModeStep);
    PlayerLoopHookTable& hooks = GetPlayerLoopHooks();
    hooks[kFrameTimeSlot] = &DirectorFrameTime;
    hooks[kFixedUpdateSlot] = &DirectorFixedUpdate;
    hooks[kStageSlots[0]] = &DirectorStage<0>;
    hooks[kStageSlots[1]] = &DirectorStage<1>;
    hooks[kStageSlots[2]] = &DirectorStage<2>;
    hooks[kStageSlots[3]] = &DirectorStage<3>;
    hooks[kStageSlots[4]] = &DirectorStage<4>;
    hooks[kStageSlots[5]] = &DirectorStage<5>;
    hooks[kStageSlots[6]] = &DirectorStage<6>;
}

PlayableHandleNode* DirectorManager::TakeHandleNode()
{
    if (LockFreeStackNode* node = m_NodeFreeList.Pop())
        return reinterpret_cast<PlayableHandleNode*>(node);
    return new PlayableHandleNode; // version 10
}

void DirectorManager::ReturnHandleNode(PlayableHandleNode* node)
{
    node->playable = nullptr;
    m_NodeFreeList.Push(&node->link);
}

void DirectorManager::Push(LockFreeStack& stack, void* pointer)
{
    PendingNode* node = new PendingNode{{nullptr}, pointer};
    stack.Push(&node->link);
}

void DirectorManager::RequestRegister(PlayerGraph* graph)
{
    // During a stage the entry and callback lists are being walked, and adding to them could
    // reallocate them under the walk. The request then waits for the next stage run or for the
    // exit from play mode.
    if (m_InStage)
        Push(m_PendingRegister, graph);
    else
        RegisterPlayerGraph(graph);
}

void DirectorManager::QueueRemoval(PlayerGraph* graph)
{
    Push(m_PendingRemove, graph);
}

// Lists the graph for time advance, then files one entry per root in its stage and one per
// accepted callback request, noting each position in m_EntrySlots. The graph must not be listed
// already, because its list slot would be overwritten and the earlier place lost.
void DirectorManager::RegisterPlayerGraph(PlayerGraph* graph)
{
    const int stage = graph->GetStage();
    std::vector<PlayerGraph*>& graphs = stage == 0 ? m_FixedGraphs : m_FrameGraphs;
    graph->m_ListSlot = graphs.size();
    graph->m_ListedStage = stage;
    graphs.push_back(graph);
    // Only per-frame graphs are indexed by player. UnregisterPlayer compares list slots, which are
    // meaningful only within a single list.
    if (stage != 0)
        for (size_t i = 0; i < graph->GetRootCount(); ++i)
            IndexGraphOf(graph->GetPlayer(i), graph);
    Stage& lists = m_Stages[stage];
    std::vector<DirectorStageCallbackRequest> requests;
    for (size_t i = 0; i < graph->GetRootCount(); ++i)
    {
        const DirectorStageEntry entry{graph, graph->GetPlayer(i), graph->GetOutputIndex(i), graph->GetRoot(i),
                                       graph->GetTopologyHash(i)};
        // Script-free graphs go to the list prepared by parallel jobs, and the others to the one
        // prepared on the main thread.
        const bool onJobs = graph->GetFrameData().graphIsScriptFree;
        std::vector<DirectorStageEntry>& list = onJobs ? lists.jobEntries : lists.mainThreadEntries;
        graph->m_EntrySlots.push_back(
            {stage, onJobs ? PlayerGraph::kJobList : PlayerGraph::kMainThreadList, list.size()});
        list.push_back(entry);
        requests.clear();
        entry.player->GetStageCallbacks(requests);
        for (const DirectorStageCallbackRequest& request : requests)
        {
            // A request may name another stage than the graph's own, so a graph prepared in stage
            // 2 can have a callback in stage 5. Requests with an invalid stage or a null callback
            // are skipped.
            if (request.stage < 0 || request.stage >= kDirectorStageCount || request.callback == nullptr)
                continue;
            std::vector<CallbackRecord>& records = m_Stages[request.stage].callbacks;
            // Entries with the same callback in a stage share one record, so the callback runs
            // once with the whole list. Records are not erased when their entries go, which keeps
            // the record index stored in the slot valid.
            auto record = std::find_if(records.begin(), records.end(),
                                       [&](const CallbackRecord& r) { return r.callback == request.callback; });
            if (record == records.end())
            {
                records.push_back({request.callback, {}});
                record = records.end() - 1;
            }
            graph->m_EntrySlots.push_back(
                {request.stage, static_cast<int>(record - records.begin()), record->entries.size()});
            record->entries.push_back(entry);
        }
    }
}

std::vector<DirectorStageEntry>& DirectorManager::EntryList(int stage, int list)
{
    Stage& lists = m_Stages[stage];
    return list == PlayerGraph::kJobList          ? lists.jobEntries
           : list == PlayerGraph::kMainThreadList ? lists.mainThreadEntries
                                                  : lists.callbacks[static_cast<size_t>(list)].entries;
}

// Needs at least one slot, because the list is chosen from the first one. The slot range is used
// up as it goes, and the caller clears it afterwards.
void DirectorManager::RemoveEntriesOf(PlayerGraph::EntrySlot* slots, PlayerGraph::EntrySlot* end)
{
    // The slots all name one list. A forward scan that moves the last entry into each freed place
    // and looks at that place again removes, at every step, the graph's entry nearest the front.
    std::vector<DirectorStageEntry>& list = EntryList(slots->stage, slots->list);
    while (slots != end)
    {
        PlayerGraph::EntrySlot* nearest =
            std::min_element(slots, end, [](const auto& a, const auto& b) { return a.index < b.index; });
        // Take [A, G1, B, G2] with this graph's slots at 1 and 3. G2 moves to place 1 and its slot
        // follows, giving [A, G2, B]. Then B moves to place 1 and B's graph has its slot changed
        // from 2 to 1, giving [A, B].
        const size_t place = nearest->index;
        const size_t last = list.size() - 1;
        if (place != last)
        {
            PlayerGraph::EntrySlot* ownLast =
                std::find_if(slots, end, [&](const auto& s) { return s.index == last; });
            if (ownLast != end)
                ownLast->index = place; // the graph's own last entry moves in and is removed next
            else
            {
                // The entry that moves belongs to another graph, whose slot must follow it. A
                // stale slot would make that graph's own removal take out the wrong entry.
                PlayerGraph* moved = list[last].graph;
                for (PlayerGraph::EntrySlot& slot : moved->m_EntrySlots)
                    if (slot.stage == nearest->stage && slot.list == nearest->list && slot.index == last)
                    {
                        slot.index = place;
                        break;
                    }
            }
            list[place] = list[last];
        }
        list.pop_back();
        *nearest = *--end;
    }
}

// Takes the graph out of the time list, the player index and the entry lists, but does not delete
// it. An unlisted graph returns at once, so the destructor can call this after an earlier removal.
void DirectorManager::RemovePlayerGraph(PlayerGraph* graph)
{
    if (graph->m_ListSlot == PlayerGraph::kNotListed)
        return;
    // The stage recorded at registration names the list that holds the graph.
    const int stage = graph->m_ListedStage;
    std::vector<PlayerGraph*>& graphs = stage == 0 ? m_FixedGraphs : m_FrameGraphs;
    PlayerGraph* last = graphs.back();
    graphs[graph->m_ListSlot] = last;
    last->m_ListSlot = graph->m_ListSlot;
    graphs.pop_back();
    // Set only after the moved graph's slot is updated: when this graph is itself the last one,
    // that update writes to its own slot and would undo the mark.
    graph->m_ListSlot = PlayerGraph::kNotListed;
    if (stage != 0)
        for (size_t i = 0; i < graph->GetRootCount(); ++i)
            UnindexGraphOf(graph->GetPlayer(i), graph);

    // The graph's own slots are never moved by another graph's removal, so they are worked on in
    // place, one list at a time.
    std::vector<PlayerGraph::EntrySlot>& slots = graph->m_EntrySlots;
    auto byList = [](const PlayerGraph::EntrySlot& a, const PlayerGraph::EntrySlot& b)
    { return a.stage != b.stage ? a.stage < b.stage : a.list < b.list; };
    // Sorting brings the slots of one list together, so the loop below can pass each run to
    // RemoveEntriesOf.
    std::sort(slots.begin(), slots.end(), byList);
    for (PlayerGraph::EntrySlot* begin = slots.data(); begin != slots.data() + slots.size();)
    {
        PlayerGraph::EntrySlot* end = begin + 1;
        while (end != slots.data() + slots.size() && !byList(*begin, *end))
            ++end;
        RemoveEntriesOf(begin, end);
        begin = end;
    }
    slots.clear();
}

void DirectorManager::UnregisterPlayer(DirectorPlayer* player)
{
    // As a forward scan of the per-frame graphs that moves the last graph into each freed place:
    // each step removes the player's graph nearest the front.
    for (;;)
    {
        // The range is looked up again on each pass because RemovePlayerGraph erases from this
        // index. That erasure also makes the loop end.
        auto [begin, end] = m_FrameGraphsOfPlayer.equal_range(player);
        if (begin == end)
            return;
        PlayerGraph* nearest = begin->second;
        for (auto it = std::next(begin); it != end; ++it)
            if (it->second->m_ListSlot < nearest->m_ListSlot)
                nearest = it->second;
        RemovePlayerGraph(nearest);
    }
}

void DirectorManager::IndexGraphOf(DirectorPlayer* player, PlayerGraph* graph)
{
    // A graph may use one player for several roots but is indexed under it once, so a single erase
    // in UnindexGraphOf is enough.
    auto [begin, end] = m_FrameGraphsOfPlayer.equal_range(player);
    for (auto it = begin; it != end; ++it)
        if (it->second == graph)
            return;
    m_FrameGraphsOfPlayer.emplace(player, graph);
}

void DirectorManager::UnindexGraphOf(DirectorPlayer* player, PlayerGraph* graph)
{
    auto [begin, end] = m_FrameGraphsOfPlayer.equal_range(player);
    for (auto it = begin; it != end; ++it)
        if (it->second == graph)
        {
            m_FrameGraphsOfPlayer.erase(it);
            return;
        }
}

// Last step of a graph's life: no list or index may point at it afterwards. Its place in
// m_AllGraphs becomes null, so the other graphs' indices stay valid.
void DirectorManager::ForgetGraph(PlayerGraph* graph)
{
    RemovePlayerGraph(graph);
    for (size_t i = 0; i < graph->GetRootCount(); ++i)
        EraseFromIndex(m_GraphsOfRoot, graph->GetRoot(i), graph);
    m_AllGraphs[graph->m_AllIndex] = nullptr;
    ++m_AllGraphHoles;
    // Compacts only with at least 64 holes that make up at least half of the array. With 64 holes,
    // 100 places shrink to 36, while 200 places are left as they are. The pass keeps creation
    // order and renumbers the survivors.
    if (m_AllGraphHoles < 64 || m_AllGraphHoles * 2 < m_AllGraphs.size())
        return;
    size_t kept = 0;
    for (PlayerGraph* alive : m_AllGraphs)
        if (alive != nullptr)
        {
            alive->m_AllIndex = kept;
            m_AllGraphs[kept++] = alive;
        }
    m_AllGraphs.resize(kept);
    m_AllGraphHoles = 0;
}

void DirectorManager::ProcessPendingRemovals()
{
    // Last in, first out.
    while (LockFreeStackNode* link = m_PendingRemove.Pop())
    {
        PendingNode* node = reinterpret_cast<PendingNode*>(link);
        PlayerGraph* graph = static_cast<PlayerGraph*>(node->pointer);
        delete node;
        // The graph must be out of the lists before it may be deleted. One queued without being
        // released is only unlisted and stays alive.
        RemovePlayerGraph(graph);
        if (graph->IsReleased())
            delete graph;
    }
}

// Detaches a playable from the graphs that have it as a root, before it is deleted. Registering
// again rebuilds the entries from the remaining roots and puts the graph at the end of its lists.
void DirectorManager::ForgetPlayable(Playable* playable)
{
    auto found = m_GraphsOfRoot.find(playable);
    if (found == m_GraphsOfRoot.end())
        return;
    // Copied: dropping the root edits the index. Visited in the graphs' creation order.
    std::vector<PlayerGraph*> holders = found->second;
    std::sort(holders.begin(), holders.end(),
              [](const PlayerGraph* a, const PlayerGraph* b) { return a->m_AllIndex < b->m_AllIndex; });
    for (PlayerGraph* graph : holders)
    {
        // As Stop does: the graph leaves the director, and comes back without that root.
        const bool listed = graph->m_ListSlot != PlayerGraph::kNotListed;
        RemovePlayerGraph(graph);
        graph->DropRoot(playable);
        if (listed)
            RegisterPlayerGraph(graph);
    }
}

// DestroyPlayable pushes inputs before their consumer, and the stack reverses that: a mixer with
// inputs A and B is released as mixer, B, A. The loop runs until the stack is empty, so a playable
// that OnDestroy queues is released in the same call.
void DirectorManager::ProcessPendingReleases()
{
    while (LockFreeStackNode* link = m_PendingRelease.Pop())
    {
        PendingNode* node = reinterpret_cast<PendingNode*>(link);
        Playable* playable = static_cast<Playable*>(node->pointer);
        delete node;
        ForgetPlayable(playable);
        playable->OnDestroy();
        // The node goes back to the free list with its bumped version: a later playable of it
        // gets a higher version still, so handles of this one stay stale.
        if (PlayableHandleNode* handleNode = playable->m_HandleNode)
        {
            playable->m_HandleNode = nullptr;
            ReturnHandleNode(handleNode);
        }
        delete playable;
    }
}

// Drains in the same order as a stage run. The callback cache is cleared last, so its indices
// remain valid while OnDestroy runs, and the map is cleared with the entries because it stores
// positions in them.
void DirectorManager::ExitPlayMode()
{
    while (LockFreeStackNode* link = m_PendingRegister.Pop())
    {
        PendingNode* node = reinterpret_cast<PendingNode*>(link);
        RegisterPlayerGraph(static_cast<PlayerGraph*>(node->pointer));
        delete node;
    }
    ProcessPendingRemovals();
    ProcessPendingReleases();
    m_CallbackMap.clear();
    m_CallbackEntries.clear();
}

namespace
{
struct AdvanceJob
{
    std::vector<PlayerGraph*>* graphs;
    float scaledDelta;
    float unscaledDelta;
    float timeScale;
    bool fixed;
};

// A fixed step uses the fixed delta whatever the graph's mode. In a frame step, a mode other than
// game, scaled or unscaled time gets a delta of 0, yet its frame counter still advances.
void AdvanceGraph(const AdvanceJob& job, PlayerGraph* graph)
{
    float delta = job.scaledDelta;
    if (!job.fixed)
    {
        const int32_t mode = graph->GetTimeUpdateMode();
        delta = mode == kDirectorUpdateGameTime || mode == kDirectorUpdateScaledTime ? job.scaledDelta
                : mode == kDirectorUpdateUnscaledTime                                ? job.unscaledDelta
                                                                                     : 0.0f;
    }
    graph->AdvanceTime(delta, job.timeScale);
}

// Each job index takes one slice of the graphs: a job per graph would cost more in scheduling
// than the advance itself.
int AdvanceSliceCount(size_t graphs)
{
    // Four slices for each worker and the calling thread, capped at the graph count so that no
    // slice is empty. With 3 workers, 100 graphs make 16 slices and 10 graphs make 10.
    const size_t slices = static_cast<size_t>(GetWorkerThreadCount() + 1) * 4;
    return static_cast<int>(std::min(graphs, slices));
}

struct AdvanceSlices
{
    AdvanceJob job;
    int slices;
};

void AdvanceSlice(void* data, unsigned index)
{
    const AdvanceSlices& slices = *static_cast<const AdvanceSlices*>(data);
    const size_t count = slices.job.graphs->size();
    // Neighbouring slices share a bound, so each graph falls in exactly one. With 10 graphs in 4
    // slices the ranges are 0-2, 2-5, 5-7 and 7-10, end excluded.
    const size_t begin = count * index / static_cast<size_t>(slices.slices);
    const size_t end = count * (index + 1) / static_cast<size_t>(slices.slices);
    for (size_t i = begin; i < end; ++i)
        AdvanceGraph(slices.job, (*slices.job.graphs)[i]);
}

struct PrepareJob
{
    std::vector<DirectorStageEntry>* entries;
};

// Prepares the root's graph and tells the player only when the topology hash differs from the
// entry's. Storing the new hash keeps the same change from being reported again at the next run.
// For entries in the job list this runs inside a job, player notice included.
void PrepareEntry(DirectorStageEntry& entry)
{
    FrameData& frame = entry.graph->GetFrameData();
    const uint64_t hash = PreparePlayableGraph(frame, entry.root, nullptr);
    if (hash == entry.topologyHash)
        return;
    frame.stateFlags |= kFrameDataTopologyChanged;
    entry.player->OnGraphTopologyChanged(frame, entry.root, entry.outputIndex);
    entry.topologyHash = hash;
}

void PrepareOne(void* data, unsigned index)
{
    PrepareEntry((*static_cast<PrepareJob*>(data)->entries)[index]);
}
} // namespace

void DirectorManager::AdvanceGraphs(std::vector<PlayerGraph*>& graphs, float scaledDelta, float unscaledDelta,
                                    bool fixed)
{
    if (graphs.empty())
        return;
    // The slices live on this stack frame and the jobs read them, so the wait below must come
    // before the return. The time scale is read once here, giving the whole step the same value.
    AdvanceSlices slices{{&graphs, scaledDelta, unscaledDelta, TimeScale(), fixed}, AdvanceSliceCount(graphs.size())};
    JobGroupFence fence;
    SubmitParallelJob(fence, &AdvanceSlice, &slices, slices.slices, nullptr);
    WaitForFence(fence);
}

void DirectorManager::FrameTimeStep()
{
    // Runs before the early return, so the port pool is maintained even in frames without a listed
    // per-frame graph.
    m_PortPool.Maintain();
    if (m_FrameGraphs.empty())
        return;
    const TimeManager* time = GetTimeManager();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float unscaled = time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
    AdvanceGraphs(m_FrameGraphs, delta, unscaled, false);
}

void DirectorManager::FixedUpdateStep()
{
    if (m_FixedGraphs.empty())
        return;
    const TimeManager* time = GetTimeManager();
    // The unscaled delta is passed as 0 because AdvanceGraph does not read it in a fixed step.
    AdvanceGraphs(m_FixedGraphs, time != nullptr ? time->GetFixedDeltaTime() : 0.0f, 0.0f, true);
}

void DirectorManager::RunStage(int stage)
{
    // Registrations go before removals: a graph registered and released during the same stage is
    // listed here, then unlisted and deleted below. The other way round, this loop would register
    // a deleted graph.
    while (LockFreeStackNode* link = m_PendingRegister.Pop())
    {
        PendingNode* node = reinterpret_cast<PendingNode*>(link);
        PlayerGraph* graph = static_cast<PlayerGraph*>(node->pointer);
        delete node;
        RegisterPlayerGraph(graph);
    }
    ProcessPendingRemovals();
    ProcessPendingReleases();
    // Set only after the drains, which edit the lists directly. From here until the callbacks are
    // done, RequestRegister defers.
    m_InStage = true;

    Stage& lists = m_Stages[stage];
    JobGroupFence fence;
    PrepareJob job{&lists.jobEntries};
    if (!lists.jobEntries.empty())
        SubmitParallelJob(fence, &PrepareOne, &job, static_cast<int>(lists.jobEntries.size()), nullptr);
    // The main thread prepares its own entries while the jobs work on theirs.
    for (DirectorStageEntry& entry : lists.mainThreadEntries)
        PrepareEntry(entry);
    // The callbacks must find the stage's entries prepared, and the jobs still read the job data
    // on this stack frame.
    WaitForFence(fence);

    // A callback may register a graph (deferred) but never changes the records it walks.
    for (CallbackRecord& record : lists.callbacks)
        record.callback(&record.entries);
    m_InStage = false;
}

// ---- Destruction and the script callback cache

void DirectorManager::DestroyPlayable(Playable* playable)
{
    if (playable == nullptr || (playable->m_StateFlags & kPlayableStateDestroying) != 0)
        return;
    playable->m_StateFlags |= kPlayableStateDestroying;
    for (int i = 0; i < playable->GetInputCount(); ++i)
    {
        Playable* q = playable->GetInput(i);
        if (q == nullptr)
            continue;
        // The link is cut before the recursion, so the input no longer has to deal with this
        // consumer when its own outputs are cleared.
        Playable::Disconnect(playable, i);
        DestroyPlayable(q);
    }
    // The playables it feeds must not keep it in their inputs once it is released.
    for (Playable*& consumer : playable->m_Ports->outputs)
    {
        if (consumer == nullptr)
            continue;
        for (PlayableInput& input : consumer->m_Ports->inputs)
            if (input.playable == playable)
                input.playable = nullptr;
        consumer = nullptr;
    }
    Push(m_PendingRelease, playable);
    // The bump makes existing handles stale right away, although the playable itself is deleted
    // only when the releases are drained.
    if (playable->m_HandleNode != nullptr)
        ++playable->m_HandleNode->version;
}

// Returns 0 for an unknown class, -1 for one without script callbacks, or else a one-based entry
// index. Negative results are cached too, so a class without callbacks is searched once.
int16_t DirectorManager::CacheScriptCallbacks(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return 0; // the class is unknown: not looked up, so never taken for script-free
    if (auto found = m_CallbackMap.find(klass); found != m_CallbackMap.end())
        return found->second;
    const PlayableScriptingServices& services = GetPlayableScriptingServices();
    auto parentOf = [&](ScriptingClassPtr c) { return services.parentOf ? services.parentOf(c) : nullptr; };
    ScriptingClassPtr key = klass;
    // Generic classes share the result of their nearest non-generic ancestor, so several
    // instantiations cost one search. The walk stops at a class without a parent.
    while (services.isGeneric != nullptr && services.isGeneric(key) && parentOf(key) != nullptr)
        key = parentOf(key);
    if (auto found = m_CallbackMap.find(key); found != m_CallbackMap.end())
        return found->second;

    ++m_ScriptLookups;
    PlayableCallbackEntry entry{};
    bool any = false;
    for (int m = 0; m < kPlayableCallbackCount; ++m)
    {
        // The root-most ancestor (the runtime's object class) is never searched.
        for (ScriptingClassPtr c = key; c != nullptr && parentOf(c) != nullptr; c = parentOf(c))
        {
            ScriptingMethodHandle method =
                services.findMethod != nullptr ? services.findMethod(c, kPlayableCallbackNames[m]) : ScriptingMethodHandle{};
            if (!method.IsNull())
            {
                entry.methods[m] = method;
                any = true;
                break;
            }
        }
    }
    if (!any)
    {
        m_CallbackMap[key] = -1;
        return -1;
    }
    m_CallbackEntries.push_back(entry);
    // Taken after the push, so the size is the one-based index: the first entry gets 1, leaving 0
    // free for an unknown class.
    const int16_t index = static_cast<int16_t>(m_CallbackEntries.size());
    m_CallbackMap[key] = index;
    return index;
}

// Index 1 names the first entry, while 0, -1 and indices past the end give null. The pointer
// refers into a vector, so it must not be kept across a CacheScriptCallbacks call that may add an
// entry.
const PlayableCallbackEntry* DirectorManager::GetCallbackEntry(int16_t index) const
{
    return index > 0 && static_cast<size_t>(index) <= m_CallbackEntries.size() ? &m_CallbackEntries[index - 1]
                                                                                  : nullptr;
}
