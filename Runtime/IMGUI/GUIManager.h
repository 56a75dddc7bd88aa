#pragma once
// The immediate-mode GUI's dispatcher: the list of behaviours with an OnGUI method, the routine
// that sends one input event to them (a Layout pass, then the event in depth order with the
// window list between them), the per-frame replay of the queued input events (player-loop slot
// "IMGUIProcessEvents") and each display's repaint at the end of the frame. The module's
// interface object runs one behaviour's OnGUI. Sorted entries come from a fixed-size node pool,
// so the per-event rebuild does not touch the general heap. DoGUIEvent is not re-entrant: a call
// made while one runs (an OnGUI reaching the modal-move repaint) returns at once with its event
// unchanged. Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Player/InputEvent.h"

#include <cstdint>
#include <list>

class Behaviour;

// What a pass asks of a behaviour in the list. The module's default serves script behaviours;
// tests install native ones.
struct GUIBehaviourCalls
{
    // Runs the behaviour's OnGUI for the display's current event; true when it used the event.
    bool (*doGUI)(Behaviour& behaviour, int32_t layoutType, int32_t skinMode, int32_t displayIndex) = nullptr;
    // The behaviour's script GUI state, made on first use.
    ScriptGUIState* (*scriptState)(Behaviour& behaviour) = nullptr;
    bool (*usesGUILayout)(const Behaviour& behaviour) = nullptr;
    int32_t (*displayMask)(const Behaviour& behaviour) = nullptr;
};

struct GUIBehaviourEntry
{
    int32_t depth;
    Behaviour* behaviour;
    InstanceID instanceID; // a behaviour an earlier OnGUI destroyed is skipped by it
};

class GUIManager
{
public:
    using SortedEntries = std::list<GUIBehaviourEntry, delayedcall_detail::NodeAllocator<GUIBehaviourEntry>>;

    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    static void InitializeModule();
    static void CleanupModule();

    // Sends the event to the GUI of its display; on return its type is what the pass left (12
    // when used).
    static void DoGUIEvent(InputEvent& event, bool frontToBack);
    static void ProcessQueuedEvents();
    static void RepaintDisplay(int32_t displayIndex);

    void AddGUIBehaviour(BehaviourListNode& node) { node.InsertBefore(m_Behaviours); }
    BehaviourListNode& GetBehaviours() { return m_Behaviours; }

    bool mouseUsedCarry = false;
    bool windowsAteLastEvent[kGUIDisplayCount] = {};
    float lastInputTime[kGUIDisplayCount] = {};
    InputEvent lastEvent[kGUIDisplayCount];
    DisplayKeyboardRecord keyboardRecords[kGUIDisplayCount];
    SortedEntries sortedEntries;
    GUIBehaviourCalls calls;

private:
    void DoGUIEventImpl(InputEvent& event, bool frontToBack);

    BehaviourListNode m_Behaviours;
    bool m_InEvent = false;
};

// Null outside the module's life.
GUIManager* GetGUIManager();
// The text cursor's blink period in milliseconds. This platform has no system setting for it, so
// it is the player's to set; 530 until set, and a set value of zero or less counts as 530.
void SetGUICaretBlinkTime(int32_t milliseconds);
int32_t GetGUICaretBlinkTime();
// The frame renderer's per-display callback.
void GUIRepaintHook(int displayIndex);
// The calls of script behaviours, installed by InitializeModule.
GUIBehaviourCalls ScriptBehaviourGUICalls();
