#pragma once
// Pieces the director tests share: a playable that counts its calls, a player that records its
// topology changes and chooses its stage and mode, a stand-in for the managed runtime's classes
// and invocation, and a fixture that runs real frames of the player loop on a scripted clock.
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorPlayer.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

// Counts PrepareFrame and ProcessFrame; script-free unless told otherwise, so its graphs are
// prepared on the job system.
class CountingPlayable : public Playable
{
public:
    explicit CountingPlayable(bool scriptFree = true) : m_ScriptFree(scriptFree) {}
    bool IsScriptFree() const override { return m_ScriptFree; }
    void PrepareFrame(const FrameData& frame, Playable* parent) override
    {
        // Atomic because script-free graphs are prepared on job workers while the test reads the
        // count from its own thread.
        prepared.fetch_add(1);
        lastPreparedTime = frame.time;
        // The base call stays, so that counting a call doesn't replace what the playable normally
        // does in it.
        Playable::PrepareFrame(frame, parent);
    }
    void ProcessFrame(int outputIndex, const FrameData& frame, DirectorPlayer* player, void* reserved) override
    {
        processed.fetch_add(1);
        Playable::ProcessFrame(outputIndex, frame, player, reserved);
    }
    void OnDestroy() override
    {
        ++Destroyed();
        Playable::OnDestroy();
    }
    // Kept outside the instances because the playable is already gone when a test reads the count.
    static int& Destroyed()
    {
        static int destroyed = 0;
        return destroyed;
    }

    std::atomic<int> prepared{0};
    std::atomic<int> processed{0};
    double lastPreparedTime = 0.0;

private:
    bool m_ScriptFree;
};

class TestPlayer : public DirectorPlayer
{
public:
    explicit TestPlayer(int stage = 2, int32_t mode = kDirectorUpdateScaledTime)
        : DirectorPlayer(kMemBaseObject, ObjectCreationMode::RegisterLocked), stage(stage), mode(mode)
    {
    }
    // Takes the player off the director and releases its graph, so no list keeps a pointer to a
    // destroyed player.
    ~TestPlayer() override { CleanupOnMainThread(); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    int32_t GetTimeUpdateMode() const override { return mode; }
    void ApplyGraphStage() override
    {
        if (GetGraph() != nullptr)
            GetGraph()->SetStage(stage);
    }
    void GetStageCallbacks(std::vector<DirectorStageCallbackRequest>& callbacks) override
    {
        // A player without its own callback falls back to the base request, which names stage 2
        // whatever the stage field says.
        if (callback != nullptr)
            callbacks.push_back({callback, stage});
        else
            DirectorPlayer::GetStageCallbacks(callbacks);
    }
    void OnGraphTopologyChanged(const FrameData& frame, Playable*, int) override
    {
        topologyChanges.fetch_add(1);
        // Copied here because the frame data belongs to the graph, and its flags are cleared by a
        // later time advance.
        flagsSeen = frame.stateFlags;
    }
    // DirectorPlayer::Play ignores the version, so 0 will do. A null root is passed on as a null
    // node, which binds no playable.
    void PlayRoot(Playable* root) { Play(root != nullptr ? root->GetHandle().node : nullptr, 0, nullptr); }

    int stage;
    int32_t mode;
    DirectorStageCallback callback = nullptr;
    std::atomic<int> topologyChanges{0};
    uint32_t flagsSeen = 0;
};

// The managed runtime's part as the playables see it: classes are records with a parent, a
// generic flag and a set of method names; an invocation records the call and may throw.
struct FakeScriptClass
{
    FakeScriptClass* parent = nullptr;
    bool generic = false;
    // A method handle points at the string in this vector, so the list must not change once a
    // method has been looked up.
    std::vector<std::string> methods;
};
struct FakeScriptObject
{
    FakeScriptClass* klass;
};

struct FakeScriptRuntime
{
    struct Call
    {
        std::string method;
        int32_t frameCounter;
        double time;
        ScriptingObjectPtr secondArgument;
    };
    static inline std::vector<Call> calls;
    static inline int lookups = 0;
    static inline std::string throwIn;
    static inline std::vector<std::string> loggedExceptions;
    // Nothing here dereferences this address. It only has to be non-null, so that the caller can
    // see that an exception was reported.
    static inline ScriptingObjectPtr exceptionObject = reinterpret_cast<ScriptingObjectPtr>(0x1000);

    static ScriptingClassPtr ClassOf(ScriptingObjectPtr object)
    {
        return reinterpret_cast<ScriptingClassPtr>(reinterpret_cast<FakeScriptObject*>(object)->klass);
    }
    static FakeScriptClass* Fake(ScriptingClassPtr klass) { return reinterpret_cast<FakeScriptClass*>(klass); }
    static ScriptingMethodHandle FindMethod(ScriptingClassPtr klass, const char* name)
    {
        // Counts every search, including those that find nothing. The search covers the given
        // class alone; its parents are reached through parentOf.
        ++lookups;
        for (const std::string& method : Fake(klass)->methods)
            if (method == name)
                return {reinterpret_cast<ScriptingMethodPtr>(const_cast<std::string*>(&method)), true};
        return {};
    }
    static ScriptingObjectPtr Invoke(const ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
    {
        // The handle's method pointer is the address of a name that FindMethod returned, so it can
        // be read back as a string.
        const std::string& name = *reinterpret_cast<const std::string*>(invocation.method.method);
        Call call{name, 0, 0.0, nullptr};
        // The frame counter and time are copied out because the argument is passed by address.
        // Calls without a struct as first argument keep the zeros.
        if (invocation.count > 0 && invocation.kinds[0] == kScriptingArgumentStruct)
        {
            const ManagedFrameData* data = static_cast<const ManagedFrameData*>(invocation.arguments[0]);
            call.frameCounter = data->frameCounter;
            call.time = data->time;
        }
        if (invocation.count > 1)
            call.secondArgument = static_cast<ScriptingObjectPtr>(invocation.arguments[1]);
        // Recorded before the exception is set, so a call that throws still appears in the list.
        calls.push_back(call);
        if (name == throwIn)
            *exception = exceptionObject;
        return nullptr;
    }
    static void LogException(ScriptingExceptionPtr, int32_t, const char*)
    {
        // Ignores the exception it is given and names the method set to throw, which is enough to
        // count the reports.
        loggedExceptions.push_back("exception in " + throwIn);
    }

    FakeScriptRuntime()
    {
        // The records are static and outlive the object, so each new one starts by emptying what
        // an earlier test left.
        calls.clear();
        lookups = 0;
        throwIn.clear();
        loggedExceptions.clear();
        // The tables are copied before the references below change them in place. The destructor
        // writes the copies back.
        m_SavedServices = GetPlayableScriptingServices();
        m_SavedInvocation = GetScriptingInvocationRuntime();
        PlayableScriptingServices& services = GetPlayableScriptingServices();
        services.classOf = &ClassOf;
        services.parentOf = [](ScriptingClassPtr klass) {
            return reinterpret_cast<ScriptingClassPtr>(Fake(klass)->parent);
        };
        services.isGeneric = [](ScriptingClassPtr klass) { return Fake(klass)->generic; };
        services.findMethod = &FindMethod;
        m_SavedHandles = GetScriptingGCHandleRuntime();
        ScriptingGCHandleRuntime& handles = GetScriptingGCHandleRuntime();
        // A handle is an index into the pinned list: the third object pinned gets 2. Freeing
        // clears the slot instead of erasing it, so the other handles keep their meaning.
        handles.gchandleNewPinned = [](ScriptingObjectPtr object) {
            Pinned().push_back(object);
            return static_cast<uint32_t>(Pinned().size() - 1);
        };
        handles.gchandleFree = [](uint32_t handle) { Pinned()[handle] = nullptr; };
        handles.gchandleGetTarget = [](uint32_t handle) { return Pinned()[handle]; };
        ScriptingInvocationRuntime& invocation = GetScriptingInvocationRuntime();
        invocation.invoke = &Invoke;
        invocation.logException = &LogException;
    }
    ~FakeScriptRuntime()
    {
        GetPlayableScriptingServices() = m_SavedServices;
        GetScriptingInvocationRuntime() = m_SavedInvocation;
        GetScriptingGCHandleRuntime() = m_SavedHandles;
    }
    static std::vector<ScriptingObjectPtr>& Pinned()
    {
        static std::vector<ScriptingObjectPtr> pinned;
        return pinned;
    }

private:
    PlayableScriptingServices m_SavedServices;
    ScriptingInvocationRuntime m_SavedInvocation;
    ScriptingGCHandleRuntime m_SavedHandles;
};

// Real frames of the player loop: the player's own hooks and the director's, a time manager on a
// scripted clock stepping 50 frames per second by the capture frame rate, and the job system.
class DirectorFrameTest : public ::testing::Test
{
protected:
    // Static because the time manager reads the clock through plain functions. It is not set back
    // between tests, so it only moves forward.
    static inline double now = 100.0;
    static double Now() { return now; }
    // Moves the clock on instead of waiting, so a loop that sleeps costs no real time.
    static void Sleep(double seconds) { now += seconds; }

    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        m_SavedHooks = GetPlayerLoopHooks();
        m_SavedFlags = GetPlayerLoopFlags();
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        GetPlayerLoopFlags() = PlayerLoopFlags();
        // The clock is replaced before the time manager is created, so the manager doesn't start
        // from the real time.
        m_SavedRealtime = SetTimeManagerRealtime({&Now, &Sleep});
        time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerTimeManager, time);
        time->SetCaptureFramerate(50);
        // As long as one frame at 50 frames per second. Tests that need frames without a fixed
        // step make this value longer or scale time down.
        time->SetFixedDeltaTime(0.02f);
        RegisterPlayerLoopHooks();
        DirectorManager::InstallPlayerLoopHooks();
        // Workers is virtual and is called here, not in a constructor, so a derived fixture's
        // override takes effect.
        InitializeJobSystem(Workers());
        Frame(); // the first frame starts the clocks
    }
    void TearDown() override
    {
        // Play mode ends first, while the job system and the time manager still exist for whatever
        // the director has left to finish.
        GetDirectorManager().ExitPlayMode();
        ShutdownJobSystem();
        // The context gives up its pointer before the manager is deleted, so it never refers to a
        // deleted object.
        GetManagerContext().SetManager(kManagerTimeManager, nullptr);
        DeleteObjectImmediate(time);
        SetTimeManagerRealtime(m_SavedRealtime);
        SetCurrentGfxDeviceForThread(nullptr);
        GetPlayerLoopHooks() = m_SavedHooks;
        GetPlayerLoopFlags() = m_SavedFlags;
    }
    virtual int Workers() const { return 2; }

    void Frame()
    {
        // 0.02 seconds is 1/50, the step set by the capture frame rate, so the clock and the
        // captured frames keep pace.
        now += 0.02;
        PlayerLoop();
    }

    TimeManager* time = nullptr;

private:
    PlayerLoopHookTable m_SavedHooks;
    PlayerLoopFlags m_SavedFlags;
    TimeManagerRealtime m_SavedRealtime;
};
