#pragma once
// A playable: one node of a directed graph a director player plays once per frame. Inputs hold
// another playable (or nothing) and a weight; outputs hold the playable fed. Script code never
// holds a playable but a handle {node, version}: destroying a playable bumps its node's version,
// so every handle of it is stale at once while the memory waits for the next director stage.
//
// Connection, weights, play state and destruction are main-thread operations. Handle nodes and
// port blocks come from lock-free stacks, so creation is safe on any thread.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class Playable;
class DirectorPlayer;


struct PlayableHandleNode
{
    LockFreeStackNode link{nullptr}; // while in the director's free list
    int32_t version = 10;
    Playable* playable = nullptr;
};

inline constexpr int32_t kPlayableNullHandleVersion = 10;
inline constexpr int32_t kPlayablePrebuiltNodeVersion = 11;

struct PlayableHandle
{
    PlayableHandleNode* node = nullptr;
    int32_t version = 0; // 0: never created (the managed struct's default)

    static PlayableHandle Null() { return {nullptr, kPlayableNullHandleVersion}; }
    bool IsValid() const { return node != nullptr && node->version == version; }
    Playable* GetPlayable() const { return IsValid() ? node->playable : nullptr; }

    // Raise the managed exceptions (and do not return) for the playable a call is made on.
    static void CheckValid(const PlayableHandle& handle);
    // For a playable passed as an argument; true when it does not raise.
    static bool CheckArgumentValid(const PlayableHandle& handle, bool allowNull);
};

struct PlayableInput
{
    float weight = 1.0f;
    Playable* playable = nullptr;
};

inline constexpr int kPlayablePortClassCount = 5;

struct PlayablePorts
{
    LockFreeStackNode link{nullptr}; // while in a free list of the pool
    std::vector<PlayableInput> inputs;
    std::vector<Playable*> outputs;
    int sizeClass = 0;

    size_t InputCapacity() const { return inputs.capacity(); }
};

// Blocks of room for 4 << class inputs and outputs, kept in per-class free lists and freed only
// with the pool.
class PlayablePortPool
{
public:
    PlayablePortPool() = default;
    PlayablePortPool(const PlayablePortPool&) = delete;
    PlayablePortPool& operator=(const PlayablePortPool&) = delete;
    ~PlayablePortPool();

    PlayablePorts* Take(int sizeClass);
    // The same block with doubled room past the last class, else a block of the next class
    // holding the same ports (the old one goes back to its list).
    PlayablePorts* Grow(PlayablePorts* block);
    void Release(PlayablePorts* block);
    // Refills the empty lists of classes in use, once blocks were allocated since the last time.
    void Maintain();

    int32_t AllocatedCount(int sizeClass) const { return m_Allocated[sizeClass].load(); }
    int32_t InUseCount(int sizeClass) const { return m_InUse[sizeClass].load(); }

private:
    static PlayablePorts* Allocate(int sizeClass);

    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_AllocatedSinceMaintenance{0};
    std::atomic<int32_t> m_Allocated[kPlayablePortClassCount]{};
    std::atomic<int32_t> m_InUse[kPlayablePortClassCount]{};
    LockFreeStack m_Free[kPlayablePortClassCount];
};

// The frame record of a player graph, passed by address to PrepareFrame and ProcessFrame.
struct FrameData
{
    uint32_t frameCounter = 0;
    double time = 0.0;
    double previousTime = 0.0;
    float timeScale = 1.0f;
    bool graphIsScriptFree = true;
    uint32_t stateFlags = 0; // bit 0: the topology changed this frame
    ScriptingObjectPtr playerObject = nullptr;
};
inline constexpr uint32_t kFrameDataTopologyChanged = 1;

// The struct the managed "PrepareFrame" and "ProcessFrame" callbacks receive.
struct ManagedFrameData
{
    int32_t frameCounter;
    int32_t padding;
    double time;
    double previousTime;
    float timeScale;
};
static_assert(offsetof(ManagedFrameData, time) == 8 && offsetof(ManagedFrameData, previousTime) == 16 &&
              offsetof(ManagedFrameData, timeScale) == 24);

// The five managed callbacks, in cache order.
enum PlayableCallback : int
{
    kPlayableCallbackPrepareFrame,
    kPlayableCallbackProcessFrame,
    kPlayableCallbackOnSetTime,
    kPlayableCallbackOnSetPlayState,
    kPlayableCallbackOnDestroy,
    kPlayableCallbackCount
};
extern const char* const kPlayableCallbackNames[kPlayableCallbackCount];

struct PlayableCallbackEntry
{
    ScriptingMethodHandle methods[kPlayableCallbackCount];
};

// What the playables ask of the managed runtime's classes; the scripting host (or a test double)
// installs it. With none installed no class is known, so no callback is found.
struct PlayableScriptingServices
{
    ScriptingClassPtr (*classOf)(ScriptingObjectPtr object) = nullptr;
    ScriptingClassPtr (*parentOf)(ScriptingClassPtr klass) = nullptr;
    // A generic class definition or an instantiated generic class.
    bool (*isGeneric)(ScriptingClassPtr klass) = nullptr;
    // The method of that name, any parameter count, declared on that class only.
    ScriptingMethodHandle (*findMethod)(ScriptingClassPtr klass, const char* name) = nullptr;
    // An instance of the class without running a constructor.
    ScriptingObjectPtr (*objectNew)(ScriptingClassPtr klass) = nullptr;
};
PlayableScriptingServices& GetPlayableScriptingServices();

enum PlayableKind : int32_t
{
    kPlayableKindAnimation = 0,
    kPlayableKindGeneric = 3,
};

inline constexpr uint32_t kPlayableStateDestroying = 1;
inline constexpr uint32_t kPlayableStateDestroyOnDisconnect = 2;

class Playable
{
public:
    explicit Playable(int32_t kind = kPlayableKindGeneric);
    Playable(ScriptingObjectPtr instance, int32_t kind);
    Playable(ScriptingClassPtr klass, int32_t kind);
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;
    virtual ~Playable();

    virtual bool IsScriptFree() const { return m_CallbackIndex == -1; }
    virtual void PrepareFrame(const FrameData& frame, Playable* parent);
    virtual void SetDuration(double duration) { m_Duration = duration; }
    virtual double GetDuration() const { return m_Duration; }
    virtual void SetTime(double time);
    virtual double GetTime() const { return 0.0; }
    virtual void SetPlayState(int32_t state);
    virtual int32_t GetPlayState() const { return m_PlayState; }
    virtual void ProcessFrame(int outputIndex, const FrameData& frame, DirectorPlayer* player, void* reserved);
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsOfClass(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }
    virtual void OnDestroy();
    virtual bool SetInputConnection(Playable* source, int port);
    virtual bool SetOutputConnection(Playable* target, int port);

    PlayableHandle GetHandle();
    // A new managed object of the class holding this playable's handle; null when the playable
    // is not of that class. Needs the managed runtime (PlayableScriptingRuntime.cpp).
    ScriptingObjectPtr CastTo(ScriptingClassPtr klass);
    PlayableHandleNode* GetHandleNode() const { return m_HandleNode; }

    int GetInputCount() const { return static_cast<int>(m_Ports->inputs.size()); }
    int GetOutputCount() const { return static_cast<int>(m_Ports->outputs.size()); }
    Playable* GetInput(int index) const;
    Playable* GetOutput(int index) const;
    const PlayablePorts& GetPorts() const { return *m_Ports; }
    void SetInputWeight(int index, float weight);
    float GetInputWeight(int index) const;
    int IndexOfInput(const Playable* playable) const;

    static bool ConnectPlayables(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort);
    static void Disconnect(Playable* playable, int inputPort);

    ScriptingObjectPtr GetManagedInstance() const { return m_Instance; }
    int16_t GetCallbackIndex() const { return m_CallbackIndex; }
    int32_t GetKind() const { return m_Kind; }
    uint32_t GetCapabilityFlags() const { return m_CapabilityFlags; }
    void SetCapabilityFlags(uint32_t flags) { m_CapabilityFlags = flags; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    void SetDestroyOnDisconnect(bool destroy);

private:
    friend class DirectorManager;

    void AdoptInstance(ScriptingObjectPtr instance);
    // The method of the cache entry, or the null handle (the class was not looked up, has none).
    ScriptingMethodHandle CallbackMethod(PlayableCallback callback) const;
    // True when the callback exists (and was invoked).
    bool InvokeCallback(ScriptingInvocation& invocation) const;

    ScriptingObjectPtr m_Instance = nullptr;
    PlayablePorts* m_Ports = nullptr;
    int32_t m_PlayState = 1;
    int32_t m_Kind;
    PlayableHandleNode* m_HandleNode = nullptr;
    int16_t m_CallbackIndex = 0;
    uint32_t m_ManagedHandle = kScriptingGCHandleInvalid;
    double m_Duration = 0.0;
    uint32_t m_CapabilityFlags = 0;
    uint32_t m_StateFlags = 0;
};

// Grows whenever a playable takes an input, and when the animation code changes what a graph may
// gather from its playables otherwise (a clip's events, a clip playable's clip): what was seen of
// a graph at one value still holds while the value stays.
uint32_t GetPlayableContentGeneration();
void BumpPlayableContentGeneration();

// The depth-first walk's visitor: its function and the state the walk keeps.
struct PlayableVisitor
{
    void (*function)(void* context, const FrameData& frame, Playable* playable, Playable* parent, int outputIndex,
                     DirectorPlayer* player) = nullptr;
    void* context = nullptr;
    bool followPlayingInputs = false;
    bool graphIsScriptFree = true;
    uint64_t topologyHash = 0;
};

void TraversePlayables(PlayableVisitor& visitor, const FrameData& frame, Playable* root, int outputIndex,
                       DirectorPlayer* player);
// The prepare walk (PrepareFrame, follows playing inputs); answers the topology hash.
uint64_t PreparePlayableGraph(const FrameData& frame, Playable* root, bool* scriptFree);
// The process walk (ProcessFrame on playables of positive weight).
void ProcessPlayableGraph(const FrameData& frame, Playable* root, int outputIndex, DirectorPlayer* player);
