/*
 * Runs one frame as a walk over a table of numbered hooks: the slots before the fixed range once,
 * the fixed range once per fixed time step, then the rest once. RegisterPlayerLoopHooks fills the
 * table with the small functions below and has to run before the first PlayerLoop. Many of them
 * only test a condition and forward to Services() or Extensions(), tables of function pointers
 * where an unset entry means that the step is skipped. The recursion guard and the text-field
 * latch are shared through PlayerLoopFlags.
 */
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Loading/AssetBundles/BackgroundWorkers.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PluginEventQueue.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Loading/AsyncUploadManager.h"

// FrameRendering.h's hook bodies share their names with this file's slot functions: only the
// frame render is declared here.
void PlayerRenderFrame(bool presentNow);

namespace
{
// Temporary render textures unused for longer than this many frames are released.
constexpr int32_t kTempBufferMaximumAge = 15;
constexpr float kMaximumTargetFrameRate = 1000.0f;
constexpr double kDefaultRefreshRate = 60.0;

PlayerLoopServices& Services()
{
    return GetPlayerLoopServices();
}

PlayerLoopExtensionCallbacks& Extensions()
{
    return GetPlayerLoopExtensionCallbacks();
}

// When set, RenderFrameHook calls this in place of PlayerRenderFrame, under the same conditions.
void (*s_RenderFrameForTests)() = nullptr;

template <typename Function, typename... Arguments>
void CallIfSet(Function function, Arguments... arguments)
{
    if (function != nullptr)
        function(arguments...);
}

// An unset service answers false, so conditions must be worded so that false is the right answer
// when nobody supplies it.
template <typename Function>
bool AskIfSet(Function function)
{
    return function != nullptr && function();
}

void DelayedCalls(int32_t mode)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(mode);
}

void RunBehaviourList(BehaviourManager& (*list)())
{
    // The lists exist from the Behaviour class's initialization on.
    if (BehaviourManagersExist())
        list().Update();
}

// Fills a slot that has nothing to do; CallSlots calls it like any other hook.
void EmptyHook() {}

void IntegrateAsyncTextureUploads()
{
    GetAsyncUploadManager().ProcessQueuedUploads();
}

void AssetBundleAsyncUpdate()
{
    CallIfSet(Services().runAssetBundleCallbacks);
}

void UpdateMouseOverWindow()
{
    if (!IsBatchMode())
        CallIfSet(Services().updateMouseOverWindow);
}

void PresentPendingFrame()
{
    if (!IsBatchMode())
        CallIfSet(Services().presentPendingFrame);
}

void ResetFrameStatsUnthreaded()
{
    GfxDevice* device = GetCurrentGfxDevice();
    // ResetFrameStatsThreaded is the counterpart with the opposite test. The two sit in separate
    // hooks, so the device's threading mode decides at which point of the frame its statistics are
    // reset.
    if (device != nullptr && !device->IsThreaded())
        device->ResetFrameStats();
}

void FinishCacheDownloadJobs()
{
    CallIfSet(Services().finishCacheDownloadJobs);
}

void UpdatePreloading()
{
    GetPreloadManager().UpdatePreloading();
}

void UpdateRendererVisibility()
{
    if (GetRenderThisFrame())
        CallIfSet(Services().updateRendererVisibility);
}

void CollectTempBuffers()
{
    CallIfSet(Services().collectTempRenderTextures, kTempBufferMaximumAge);
    CallIfSet(Extensions().textGeneratorPurge);
}

void ProcessInput()
{
    if (IsWorldPlayingThisFrame())
        CallIfSet(Services().processInput);
}

void DelayedCallsStartOfFrame()
{
    DelayedCalls(kPlayerLoopDelayedCallStages[kDelayedCallsStartOfFrame].mask);
}

void ProcessPluginEventQueue()
{
    // The engine's own queue is emptied before the optional service gets its turn.
    ProcessPluginEventQueueEvents();
    CallIfSet(Services().processPluginEventQueue);
}

void FixedUpdateBehaviours()
{
    if (IsWorldPlayingThisFrame())
        RunBehaviourList(&GetFixedBehaviourManager);
}

void DelayedCallsFixed()
{
    if (IsWorldPlayingThisFrame())
        DelayedCalls(kPlayerLoopDelayedCallStages[kDelayedCallsFixed].mask);
}

void LatchInputResetRequest()
{
    // ResetInputIfRequested compares a fresh answer with this one. False here and true there means
    // that a field took the keyboard in between, and the axes are reset; true both times leaves
    // them alone.
    GetPlayerLoopFlags().textFieldLatch = AskIfSet(Services().getTextFieldInput);
}

void SendMouseEventsHook()
{
    if (!IsWorldPlayingThisFrame())
        return;
    const BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr || !settings->usesOnMouseEvents)
        return;
    // The managed method is bound by these strings, so renaming its class or method is not caught
    // when this code is built.
    ScriptingInvocation invocation(
        ScriptingFindMethodInAssembly("NimboEngine.dll", "NimboEngine", "SendMouseEvents", "DoSendMouseEvents"));
    invocation.AddInt(1);
    invocation.Invoke();
}

void UpdateBehaviours()
{
    RunBehaviourList(&GetUpdateBehaviourManager);
}

void DelayedCallsMode2()
{
    DelayedCalls(kPlayerLoopDelayedCallStages[kDelayedCallsAfterUpdate].mask);
}

void NetworkManagerUpdate()
{
    // Both conditions matter: the manager may be absent from the context even when the service
    // function is installed.
    if (IsWorldPlayingThisFrame() && GetManagerFromContext(kManagerNetworkManager) != nullptr)
        CallIfSet(Services().networkManagerUpdate);
}

void MasterServerUpdate()
{
    if (IsWorldPlayingThisFrame() && GetManagerFromContext(kManagerMasterServerInterface) != nullptr)
        CallIfSet(Services().masterServerUpdate);
}

void LateUpdateBehaviours()
{
    RunBehaviourList(&GetLateBehaviourManager);
}

void OptionalHookA()
{
    CallIfSet(Extensions().vrLateUpdate);
}

void OptionalHookB()
{
    CallIfSet(Extensions().canvasB1);
    CallIfSet(Extensions().canvasB2);
}

void SubstanceUpdate()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(false);
}

void RenderManagerPreRender()
{
    CallIfSet(Services().renderManagerPreRender);
}

bool DeviceIsValid()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr && device->IsValidState();
}

void UpdateSkinnedMeshes()
{
    if (GetRenderThisFrame() && DeviceIsValid())
        CallIfSet(Services().updateSkinnedMeshes);
}

void ExecuteMainThreadJobs()
{
    RunOneMainThreadJob();
}

void OptionalHookC()
{
    CallIfSet(Extensions().canvasC1);
    CallIfSet(Extensions().canvasC2);
}

void RenderFrameHook()
{
    if (!GetRenderThisFrame() || IsBatchMode())
        return;
    if (s_RenderFrameForTests != nullptr)
        s_RenderFrameForTests();
    else
        PlayerRenderFrame(false);
}

void BatchModeCameraUpdate()
{
    // The counterpart of RenderFrameHook, which returns early in batch mode: for a rendered frame,
    // the batch-mode setting decides which of the two does its work.
    if (GetRenderThisFrame() && IsBatchMode())
        CallIfSet(Services().batchModeCameraUpdate);
}

void DelayedCallsEndOfFrame()
{
    if (!GetRenderThisFrame())
        return;
    DelayedCalls(kPlayerLoopDelayedCallStages[kDelayedCallsEndOfFrame].mask);
    CallIfSet(Extensions().vrEndOfFrame);
}

void CaptureScreenshotIfRequested()
{
    if (GetRenderThisFrame())
        CallIfSet(Services().processScreenshotRequest);
}

void EndFrameAndPresent()
{
    if (GetRenderThisFrame() && !IsBatchMode())
        CallIfSet(Services().endFrameAndPresent);
}

void ClearPerFrameRendererEntries()
{
    CallIfSet(Services().clearPerFrameRendererEntries);
}

void OptionalHookD()
{
    if (GetRenderThisFrame())
        CallIfSet(Extensions().vrPostPresent);
}

void ScreenManagerUpdate()
{
    CallIfSet(Services().screenManagerUpdate);
}

void ClearInputFrameState()
{
    CallIfSet(Services().clearInputFrameState);
}

void FlushInputEvents()
{
    CallIfSet(Services().flushInputEvents);
}

void DeleteScheduledGpuPrograms()
{
    CallIfSet(Services().applyScheduledShaderFallbacks);
}

void ResetInputIfRequested()
{
    // A text field took the keyboard during this frame.
    if (AskIfSet(Services().getTextFieldInput) && !GetPlayerLoopFlags().textFieldLatch)
        CallIfSet(Services().resetInputAxes);
}

void FrameAllocatorMaintenance()
{
    GetMemoryManager().PerFrameUpkeep(false);
}

void AdvanceGeometryFrame()
{
    // Ends the dynamic-geometry frame every buffer shares: the main thread's chunk ids start again
    // at 0, and the device reuses the memory and records of the frame that ended. A count of our
    // own here would leave the ids growing with every chunk the game ever drew, and with them
    // the records each frame sizes by its largest id.
    const int ending = AdvanceDynamicGeometryFrame();
    // Gets the number of the frame that just ended, not the new one, and only after the shared
    // frame has advanced.
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->AdvanceDynamicBufferFrame(ending);
}

void ResetFrameStatsThreaded()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device != nullptr && device->IsThreaded())
        device->ResetFrameStats();
}

void CallSlots(const PlayerLoopHookTable& hooks, int first, int last)
{
    // Both ends are inclusive, and a null entry is skipped.
    for (int slot = first; slot <= last; ++slot)
        if (PlayerLoopHook hook = hooks[slot])
            hook();
}

bool StepFixedTime()
{
    TimeManager* time = GetTimeManager();
    // Without a time manager the answer is false, which ends the loop in PlayerLoop at once
    // instead of repeating the fixed slots forever.
    return time != nullptr && time->StepFixedTime();
}
} // namespace

int32_t GetVBlankCountHandledByDevice()
{
    // The Direct3D 9 windowed and Direct3D 11 minimized cases do not occur on this platform.
    return GetGraphicsCaps().maxVSyncCount;
}

void FrameStartTimeUpdate()
{
    PlayerLoopServices& services = Services();
    // The tests run left to right, so clusterSynchronize is called only when a cluster renderer
    // exists and the frame may not start yet. With clusterRendererExists unset the whole condition
    // is false and the frame goes on as usual.
    if (AskIfSet(services.clusterRendererExists) && !AskIfSet(services.clusterFrameMayStart) &&
        !AskIfSet(services.clusterSynchronize))
        return; // the previous frame's time stays in force

    TimeManager* time = GetTimeManager();
    if (!AskIfSet(services.vrDevicePacesFrames))
    {
        const int32_t vSyncCount = services.getVSyncCount != nullptr ? services.getVSyncCount() : 0;
        // A count from 1 up to the device's maximum is left to the device, and no wait happens
        // here. Zero, or more than the device can handle, is paced in software below.
        if (vSyncCount == 0 || vSyncCount > GetVBlankCountHandledByDevice())
        {
            float rate;
            if (vSyncCount > 0)
            {
                const int32_t refresh =
                    services.getCurrentRefreshRate != nullptr ? services.getCurrentRefreshRate() : 0;
                // An unknown refresh rate counts as 60 Hz. With a device maximum of 1 and a count
                // of 2, that gives 60 / 2 = 30 frames per second.
                const double hz = refresh > 0 ? static_cast<double>(refresh) : kDefaultRefreshRate;
                rate = static_cast<float>(hz / static_cast<double>(vSyncCount));
            }
            else
                rate = static_cast<float>(GetTargetFrameRate());
            // Zero and every negative rate become the single value -1, and anything above 1000
            // becomes 1000; a target of 5000 waits as 1000 would.
            if (rate <= 0.0f)
                rate = -1.0f;
            else if (rate > kMaximumTargetFrameRate)
                rate = kMaximumTargetFrameRate;
            if (time != nullptr)
                time->WaitForTargetFrameRate(rate);
        }
    }

    // Recorded before the time manager's update, while it still holds the previous frame's values.
    if (AskIfSet(services.camerasNeedPreviousFrameData))
        CallIfSet(services.recordPreviousFrameState);
    if (time != nullptr)
        time->Update();
}

// FrameRendering.h: its hooks' names are this file's slot functions too.
void InstallFrameRendering();
void InstallScreenshots();

static void RunBackgroundWorkerCallbacks()
{
    GetBackgroundWorkers()->RunMainThreadCallbacks();
}

static void CollectTempRenderTextures(int32_t frames)
{
    if (TempBufferManager* manager = GetTempBufferManager())
        manager->CollectTempBuffers(frames);
}

void RegisterPlayerLoopHooks()
{
    // Asynchronous bundle loads post their main-thread steps to the background workers.
    PlayerLoopServices& services = GetPlayerLoopServices();
    // Only an empty entry is filled, so a function installed before registration stays in force.
    if (services.runAssetBundleCallbacks == nullptr)
        services.runAssetBundleCallbacks = &RunBackgroundWorkerCallbacks;
    if (services.collectTempRenderTextures == nullptr)
        services.collectTempRenderTextures = &CollectTempRenderTextures;
    InstallFrameRendering();
    InstallScreenshots();
    PlayerLoopHookTable& hooks = GetPlayerLoopHooks();
// The list included below expands to one assignment per slot. MODULE_HOOK and NO_HOOK expand to
// nothing and leave their entries as they were, so a hook that a module installed itself is not
// overwritten.
#define PLAYER_HOOK(slot, function) hooks[slot] = &function;
#define EMPTY_HOOK(slot) hooks[slot] = &EmptyHook;
#define MODULE_HOOK(slot, module, hook)
#define NO_HOOK(slot)
#include "Runtime/Core/Utilities/PlayerLoopSlots.inc"
#undef PLAYER_HOOK
#undef EMPTY_HOOK
#undef MODULE_HOOK
#undef NO_HOOK
}

void PlayerLoop()
{
    PlayerLoopFlags& flags = GetPlayerLoopFlags();
    // The nested call returns without touching the flags: the outer call still owns the guard and
    // clears it when its frame ends.
    if (flags.recursionGuard)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                    "recursively. Please contact Customer Support with a sample project so that we can "
                    "reproduce the problem and troubleshoot it.");
        return;
    }
    flags.recursionGuard = true;
    // Sampled once, before the first slot, so a change of the play state during the frame does not
    // alter this flag until the next one.
    flags.worldPlaying = IsApplicationPlaying();

    const PlayerLoopHookTable& hooks = GetPlayerLoopHooks();
    // Slots count from 1. The three calls cover 1 to kPlayerLoopSlotCount without gap or overlap.
    CallSlots(hooks, 1, kPlayerLoopFirstFixedSlot - 1);
    // Runs the whole fixed range once per step that is due, so a frame may run it several times or
    // not at all.
    while (StepFixedTime())
        CallSlots(hooks, kPlayerLoopFirstFixedSlot, kPlayerLoopLastFixedSlot);
    CallSlots(hooks, kPlayerLoopLastFixedSlot + 1, kPlayerLoopSlotCount);

    flags.recursionGuard = false;
    flags.loopStarted = true;
    // A cause reported many times this frame (a broken file, a missing script) has been logged
    // once: its count now.
    FlushRepeatedCauseCounts();
}

void SetRenderFrameForTests(void (*renderFrame)())
{
    // Passing null brings back the real frame render.
    s_RenderFrameForTests = renderFrame;
}
