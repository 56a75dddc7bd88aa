#pragma once
// The one owner of everything that plays playable graphs. Each frame it advances every player
// graph's time (or each fixed step, for stage-0 graphs), and in seven stages of the player loop
// it prepares the graphs registered to the stage, detecting topology changes by a 64-bit hash,
// then calls the players' stage callbacks. It owns the port pool, the handle-node free list, the
// script callback cache and the deferred release of destroyed playables.
//
// Every hook runs on the main thread; time advance and the prepare pass of script-free graphs
// run as parallel jobs, one per graph or entry, each touching only its own graph. Registration
// during a stage, removals and releases are deferred through lock-free stacks.
#include "Runtime/Director/Playable.h"

#include <cstddef>
#include <map>
#include <unordered_map>
#include <vector>

class DirectorPlayer;
class PlayerGraph;

inline constexpr int kDirectorStageCount = 7;

enum DirectorTimeUpdateMode : int32_t
{
    kDirectorUpdateGameTime = 0,
    kDirectorUpdateScaledTime = 1,
    kDirectorUpdateUnscaledTime = 2,
    kDirectorUpdateManual = 3,
};

struct DirectorStageEntry
{
    PlayerGraph* graph = nullptr;
    DirectorPlayer* player = nullptr;
    int outputIndex = 0;
    Playable* root = nullptr;
    uint64_t topologyHash = 0;
};
using DirectorStageCallback = void (*)(std::vector<DirectorStageEntry>* entries);
struct DirectorStageCallbackRequest
{
    DirectorStageCallback callback;
    int stage;
};

class PlayerGraph
{
public:
    PlayerGraph();
    PlayerGraph(const PlayerGraph&) = delete;
    PlayerGraph& operator=(const PlayerGraph&) = delete;
    ~PlayerGraph();

    void Bind(Playable* root, DirectorPlayer* player, int outputIndex, ScriptingObjectPtr managedObject);
    void SetTimeUpdateMode(int32_t mode);
    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    void SetStage(int stage);
    int GetStage() const { return m_Stage; }
    void Register();
    void Release();
    void SetTime(double seconds) { m_Frame.time = seconds; }
    double GetTime() const { return m_Frame.time; }
    // The time scale is the time manager's, latched once per step by the director.
    void AdvanceTime(float delta);
    void AdvanceTime(float delta, float timeScale);

    bool IsRegistered() const { return m_Registered; }
    bool IsReleased() const { return m_Released; }
    const FrameData& GetFrameData() const { return m_Frame; }
    FrameData& GetFrameData() { return m_Frame; }
    size_t GetRootCount() const { return m_Roots.size(); }
    Playable* GetRoot(size_t i) const { return m_Roots[i]; }
    DirectorPlayer* GetPlayer(size_t i) const { return m_Players[i]; }
    int GetOutputIndex(size_t i) const { return m_OutputIndices[i]; }
    uint64_t GetTopologyHash(size_t i) const { return m_Hashes[i]; }
    bool HasPlayer(const DirectorPlayer* player) const;
    // A destroyed playable leaves the roots (its entries are dropped with the graph's removal).
    bool HasRoot(const Playable* playable) const;
    void DropRoot(const Playable* playable);

private:
    // Where one of the graph's entries sits in the director's lists, so that removal finds it
    // without a search: list kJobList or kMainThreadList of the graph's stage, else a callback
    // record's index in `stage`.
    struct EntrySlot
    {
        int stage;
        int list;
        size_t index;
    };
    static constexpr int kJobList = -2;
    static constexpr int kMainThreadList = -1;
    static constexpr size_t kNotListed = static_cast<size_t>(-1);

    int32_t m_TimeUpdateMode = kDirectorUpdateScaledTime;
    std::vector<DirectorPlayer*> m_Players;
    std::vector<Playable*> m_Roots;
    std::vector<uint64_t> m_Hashes;
    std::vector<int> m_OutputIndices;
    FrameData m_Frame;
    int m_Stage = 2;
    bool m_Registered = false;
    bool m_Released = false;
    uint32_t m_ManagedHandle = kScriptingGCHandleInvalid;
    // The director's bookkeeping: the place in the per-frame or fixed-step graphs (and the stage
    // listed under), the place among all graphs, and every entry's place.
    size_t m_ListSlot = kNotListed;
    int m_ListedStage = 0;
    size_t m_AllIndex = 0;
    std::vector<EntrySlot> m_EntrySlots;

    friend class DirectorManager;
};

class DirectorManager
{
public:
    DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;
    ~DirectorManager();

    // Fills the nine director slots of the player loop.
    static void InstallPlayerLoopHooks();

    void RequestRegister(PlayerGraph* graph);
    void RegisterPlayerGraph(PlayerGraph* graph);
    void RemovePlayerGraph(PlayerGraph* graph);
    void QueueRemoval(PlayerGraph* graph);
    void UnregisterPlayer(DirectorPlayer* player);

    void FrameTimeStep();
    void FixedUpdateStep();
    void RunStage(int stage);
    void ExitPlayMode();

    void DestroyPlayable(Playable* playable);
    int16_t CacheScriptCallbacks(ScriptingClassPtr klass);
    const PlayableCallbackEntry* GetCallbackEntry(int16_t index) const;

    PlayablePortPool& GetPortPool() { return m_PortPool; }
    PlayableHandleNode* TakeHandleNode();
    // Back to the free list for a later playable (its version already bumped).
    void ReturnHandleNode(PlayableHandleNode* node);

    bool IsInStage() const { return m_InStage; }
    const std::vector<PlayerGraph*>& GetFrameGraphs() const { return m_FrameGraphs; }
    const std::vector<PlayerGraph*>& GetFixedGraphs() const { return m_FixedGraphs; }
    const std::vector<DirectorStageEntry>& GetJobList(int stage) const { return m_Stages[stage].jobEntries; }
    const std::vector<DirectorStageEntry>& GetMainThreadList(int stage) const
    {
        return m_Stages[stage].mainThreadEntries;
    }
    size_t GetCallbackRecordCount(int stage) const { return m_Stages[stage].callbacks.size(); }
    const std::vector<DirectorStageEntry>& GetCallbackEntries(int stage, size_t record) const
    {
        return m_Stages[stage].callbacks[record].entries;
    }
    size_t GetScriptCacheSize() const { return m_CallbackEntries.size(); }
    // Counts the class walks that searched methods (the cache's misses).
    int GetScriptLookupCount() const { return m_ScriptLookups; }

private:
    struct PendingNode
    {
        LockFreeStackNode link;
        void* pointer;
    };
    struct CallbackRecord
    {
        DirectorStageCallback callback;
        std::vector<DirectorStageEntry> entries;
    };
    struct Stage
    {
        std::vector<DirectorStageEntry> jobEntries;
        std::vector<DirectorStageEntry> mainThreadEntries;
        std::vector<CallbackRecord> callbacks;
    };

    void Push(LockFreeStack& stack, void* pointer);
    void ProcessPendingRemovals();
    void ProcessPendingReleases();
    void AdvanceGraphs(std::vector<PlayerGraph*>& graphs, float scaledDelta, float unscaledDelta, bool fixed);
    // Drops the input ports and player roots that still hold a playable about to be released.
    void ForgetPlayable(Playable* playable);
    std::vector<DirectorStageEntry>& EntryList(int stage, int list);
    // Removes the graph's entries from one list as a forward scan moving the last entry into each
    // freed place would, visiting only the graph's own places.
    void RemoveEntriesOf(PlayerGraph::EntrySlot* slots, PlayerGraph::EntrySlot* end);
    void IndexGraphOf(DirectorPlayer* player, PlayerGraph* graph);
    void UnindexGraphOf(DirectorPlayer* player, PlayerGraph* graph);
    void ForgetGraph(PlayerGraph* graph);

    Stage m_Stages[kDirectorStageCount];
    std::vector<PlayerGraph*> m_FrameGraphs;
    std::vector<PlayerGraph*> m_FixedGraphs;
    std::map<ScriptingClassPtr, int16_t> m_CallbackMap;
    std::vector<PlayableCallbackEntry> m_CallbackEntries;
    int m_ScriptLookups = 0;
    PlayablePortPool m_PortPool;
    LockFreeStack m_NodeFreeList;
    LockFreeStack m_PendingRegister;
    LockFreeStack m_PendingRemove;
    LockFreeStack m_PendingRelease;
    // Every graph alive in creation order, so that a released root leaves the graphs that hold it
    // in that order; a destroyed graph leaves a null until the holes are compacted.
    std::vector<PlayerGraph*> m_AllGraphs;
    size_t m_AllGraphHoles = 0;
    // The per-frame graphs of each player and the graphs holding each root, so that a player's
    // clean-up and a root's release visit only their own graphs.
    std::unordered_multimap<const DirectorPlayer*, PlayerGraph*> m_FrameGraphsOfPlayer;
    std::unordered_map<const Playable*, std::vector<PlayerGraph*>> m_GraphsOfRoot;
    bool m_InStage = false;

    friend class Playable;
    friend class PlayerGraph;
};

DirectorManager& GetDirectorManager();
