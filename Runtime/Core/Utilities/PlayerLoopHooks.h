#pragma once
// What modules of every library share with the player loop (Runtime/Player/PlayerLoop.h): the
// table of 98 hook slots they fill while they register, the one slot list that says who fills
// each (PlayerLoopSlots.inc), the per-frame flags, the extension callbacks and the services the
// player's hooks ask of other subsystems. Inline storage, so a module fills and reads them
// without linking the player, which calls the table each frame. Nothing here allocates or
// locks. Everything here belongs to the main thread.
#include <cstdint>
#include <string_view>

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
#include "Runtime/Core/Utilities/PlayerLoopSlots.inc"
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

// The slot of the table's occurrence-th (from 0) row naming this hook, 0 when there is none: a
// library that fills a slot names it by its hook, never by its number.
constexpr int PlayerLoopSlotOfHook(std::string_view hook, int occurrence = 0)
{
    for (const PlayerLoopSlotInfo& info : kPlayerLoopSlots)
        if (info.hook != nullptr && std::string_view(info.hook) == hook && occurrence-- == 0)
            return info.slot;
    return 0;
}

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
    bool loopStarted = false; // a regular player-loop step has run
};

inline PlayerLoopFlags& GetPlayerLoopFlags()
{
    static PlayerLoopFlags flags;
    return flags;
}

// Whether the main loop has run a regular player-loop step yet.
inline bool HasPlayerLoopStarted()
{
    return GetPlayerLoopFlags().loopStarted;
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
