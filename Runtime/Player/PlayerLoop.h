#pragma once
// One frame of the player: a fixed table of 98 hook slots that modules fill while they register,
// called in slot order, with slots 32-42 (the fixed-step block) repeated as often as the
// TimeManager steps the fixed clock. The loop tests nothing but null on a slot; every other
// condition is tested inside the hook. It never allocates and never locks.
//
// The table, the per-frame flags, the extension callbacks and the services the player's hooks
// ask of other subsystems live in this header (inline storage), so modules of any library fill
// and read them without linking the player. Everything here belongs to the main thread.
#include <cstdint>

using PlayerLoopHook = void (*)();

inline constexpr int kPlayerLoopSlotCount = 98;
inline constexpr int kPlayerLoopFirstFixedSlot = 32;
inline constexpr int kPlayerLoopLastFixedSlot = 42;

// Slots are numbered 1 to 98, as the calling order counts them.
struct PlayerLoopHookTable
{
    PlayerLoopHook slots[kPlayerLoopSlotCount] = {};

    PlayerLoopHook& operator[](int slot) { return slots[slot - 1]; }
    PlayerLoopHook operator[](int slot) const { return slots[slot - 1]; }
};

inline PlayerLoopHookTable& GetPlayerLoopHooks()
{
    static PlayerLoopHookTable table;
    return table;
}

// Who fills each slot, and the hook's name, from the one slot table.
enum PlayerLoopSlotFiller : uint8_t
{
    kPlayerLoopFilledByPlayer,
    kPlayerLoopFilledWithEmpty,
    kPlayerLoopFilledByModule,
    kPlayerLoopNeverFilled,
};
struct PlayerLoopSlotInfo
{
    int slot;
    PlayerLoopSlotFiller filler;
    const char* module; // null unless a module fills the slot
    const char* hook;   // null for empty and never-filled slots
};
inline constexpr PlayerLoopSlotInfo kPlayerLoopSlots[] = {
#define PLAYER_HOOK(slot, function) {slot, kPlayerLoopFilledByPlayer, nullptr, #function},
#define EMPTY_HOOK(slot) {slot, kPlayerLoopFilledWithEmpty, nullptr, nullptr},
#define MODULE_HOOK(slot, module, hook) {slot, kPlayerLoopFilledByModule, module, hook},
#define NO_HOOK(slot) {slot, kPlayerLoopNeverFilled, nullptr, nullptr},
#include "Runtime/Player/PlayerLoopSlots.inc"
#undef PLAYER_HOOK
#undef EMPTY_HOOK
#undef MODULE_HOOK
#undef NO_HOOK
};
static_assert(sizeof(kPlayerLoopSlots) / sizeof(kPlayerLoopSlots[0]) == kPlayerLoopSlotCount);
constexpr bool PlayerLoopSlotsAreInOrder()
{
    for (int i = 0; i < kPlayerLoopSlotCount; ++i)
        if (kPlayerLoopSlots[i].slot != i + 1)
            return false;
    return true;
}
static_assert(PlayerLoopSlotsAreInOrder(), "one entry per slot, in calling order");

// ---- Per-frame flags

struct PlayerLoopFlags
{
    bool recursionGuard = false;
    bool worldPlaying = false;
    bool renderThisFrame = true;
    bool presentAtFrameEnd = true;
    bool framePendingPresent = true;
    int32_t targetFrameRate = -1;
    int32_t pauseState = 0; // 0 running, 1 pausing, 2 paused
    bool textFieldLatch = false;
};

inline PlayerLoopFlags& GetPlayerLoopFlags()
{
    static PlayerLoopFlags flags;
    return flags;
}

inline bool IsWorldPlayingThisFrame()
{
    return GetPlayerLoopFlags().worldPlaying;
}
inline bool GetRenderThisFrame()
{
    return GetPlayerLoopFlags().renderThisFrame;
}
inline void SetRenderThisFrame(bool render)
{
    GetPlayerLoopFlags().renderThisFrame = render;
}
inline int32_t GetTargetFrameRate()
{
    return GetPlayerLoopFlags().targetFrameRate;
}
// No range check: any value <= 0 means no limit.
inline void SetTargetFrameRate(int32_t rate)
{
    GetPlayerLoopFlags().targetFrameRate = rate;
}
inline bool GetPresentAtFrameEnd()
{
    return GetPlayerLoopFlags().presentAtFrameEnd;
}
inline void SetPresentAtFrameEnd(bool present)
{
    GetPlayerLoopFlags().presentAtFrameEnd = present;
}
inline bool IsFramePendingPresent()
{
    return GetPlayerLoopFlags().framePendingPresent;
}
inline void SetFramePendingPresent(bool pending)
{
    GetPlayerLoopFlags().framePendingPresent = pending;
}
inline int32_t GetPlayerPauseState()
{
    return GetPlayerLoopFlags().pauseState;
}
inline void SetPlayerPauseState(int32_t state)
{
    GetPlayerLoopFlags().pauseState = state;
}

// ---- Extension callbacks: installed by their modules at registration, null when absent.

struct PlayerLoopExtensionCallbacks
{
    void (*canvasB1)() = nullptr;
    void (*canvasB2)() = nullptr;
    void (*canvasC1)() = nullptr;
    void (*canvasC2)() = nullptr;
    void (*canvasRenderPerDisplay)(int displayIndex) = nullptr;
    void (*guiRepaintPerDisplay)(int displayIndex) = nullptr;
    void (*vrLateUpdate)() = nullptr;
    void (*vrEndOfFrame)() = nullptr;
    void (*vrPostPresent)() = nullptr;
    void (*textGeneratorPurge)() = nullptr;
};

inline PlayerLoopExtensionCallbacks& GetPlayerLoopExtensionCallbacks()
{
    static PlayerLoopExtensionCallbacks callbacks;
    return callbacks;
}

// ---- What the player's hooks ask of subsystems that sit above the player or are not built
// yet. Each owner installs its entries when it starts; a null entry gives the neutral answer
// (nothing done, "no", 0), so the hooks run before any of them exists.

struct PlayerLoopServices
{
    // Cluster rendering (networking): exists only when the build asks for it.
    bool (*clusterRendererExists)() = nullptr;
    bool (*clusterFrameMayStart)() = nullptr;
    bool (*clusterSynchronize)() = nullptr;
    // A loaded VR device that paces frames itself.
    bool (*vrDevicePacesFrames)() = nullptr;
    // The current quality level's "vSyncCount" (0 without quality settings).
    int32_t (*getVSyncCount)() = nullptr;
    // The refresh rate of the screen manager's current resolution, in Hz.
    int32_t (*getCurrentRefreshRate)() = nullptr;
    // Render manager and renderer scene.
    bool (*camerasNeedPreviousFrameData)() = nullptr;
    void (*recordPreviousFrameState)() = nullptr;
    void (*updateRendererVisibility)() = nullptr;
    void (*renderManagerPreRender)() = nullptr;
    void (*batchModeCameraUpdate)() = nullptr;
    void (*clearPerFrameRendererEntries)() = nullptr;
    void (*updateSkinnedMeshes)() = nullptr;
    // RenderBufferManager::GarbageCollect with the frame count.
    void (*collectTempRenderTextures)(int32_t frames) = nullptr;
    // Asynchronous bundles and the cache.
    void (*runAssetBundleCallbacks)() = nullptr;
    void (*finishCacheDownloadJobs)() = nullptr;
    // Frame rendering and presentation.
    void (*updateMouseOverWindow)() = nullptr;
    void (*presentPendingFrame)() = nullptr;
    void (*renderFrame)() = nullptr;
    void (*endFrameAndPresent)() = nullptr;
    void (*screenManagerUpdate)() = nullptr;
    void (*processScreenshotRequest)() = nullptr;
    // Input.
    void (*processInput)() = nullptr;
    bool (*getTextFieldInput)() = nullptr;
    void (*clearInputFrameState)() = nullptr;
    void (*resetInputAxes)() = nullptr;
    void (*flushInputEvents)() = nullptr;
    // Native plug-in events.
    void (*processPluginEventQueue)() = nullptr;
    // Shaders: GPU programs scheduled for deletion.
    void (*applyScheduledShaderFallbacks)() = nullptr;
    // The managers of the NetworkManager and MasterServerInterface slots.
    void (*networkManagerUpdate)() = nullptr;
    void (*masterServerUpdate)() = nullptr;
};

inline PlayerLoopServices& GetPlayerLoopServices()
{
    static PlayerLoopServices services;
    return services;
}

// ---- The loop

// One frame; a call from inside a frame is refused with an error.
void PlayerLoop();
// Fills the player's own slots (and slots 8, 15 and 32 with the empty function).
void RegisterPlayerLoopHooks();
// The player hook of slot 1: frame pacing, then the time update.
void FrameStartTimeUpdate();
// Vertical blanks the current device waits for by itself.
int32_t GetVBlankCountHandledByDevice();

// ---- The delayed-call stages: the masks each stage hands to DelayedCallManager::Update, in
// frame order. The fixed stage runs inside each fixed step and only while the world is playing;
// the end-of-frame stage only on frames that render; the others every frame.

enum PlayerLoopDelayedCallStage : int
{
    kDelayedCallsStartOfFrame = 0,
    kDelayedCallsFixed,
    kDelayedCallsAfterUpdate,
    kDelayedCallsAfterLateUpdate,
    kDelayedCallsEndOfFrame,
    kPlayerLoopDelayedCallStageCount
};

struct PlayerLoopDelayedCallStageInfo
{
    const char* name;
    int32_t mask;
};

inline constexpr PlayerLoopDelayedCallStageInfo kPlayerLoopDelayedCallStages[] = {
    {"DelayedCallsStartOfFrame", 4}, {"DelayedCallsFixed", 1},       {"DelayedCallsMode2", 2},
    {"DelayedCallsMode2", 2},        {"DelayedCallsEndOfFrame", 32},
};
static_assert(sizeof(kPlayerLoopDelayedCallStages) / sizeof(kPlayerLoopDelayedCallStages[0]) ==
                  kPlayerLoopDelayedCallStageCount,
              "one entry per delayed-call stage");
