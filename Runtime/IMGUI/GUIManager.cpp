/*
 * Feeds queued input events and repaints to the behaviours that have an OnGUI. Start-up installs
 * an interface object, a queue hook and a repaint hook; both hooks end in the same event routine,
 * which runs a Layout pass to learn each behaviour's depth and then sends the real event in depth
 * order with the windows slotted in. Behaviours are reached through a table of calls; the script
 * version goes through the scripting host to the interface object, which wraps the managed OnGUI
 * in begin and end calls. Keyboard and window state is moved from a per-display record into the
 * display state for one event.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingCache.h"
#include "Runtime/Mono/MonoBehaviourModules.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/UserAuthorization.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/UI/DrawGUITexture.h"

#include <cstring>
#include <vector>

namespace
{
GUIManager*& GUIManagerSlot()
{
    static GUIManager* manager = nullptr;
    return manager;
}

// What the module hands a script behaviour's OnGUI call through the scripting host.
struct GUICallArguments
{
    int32_t layoutType;
    int32_t skinMode;
    int32_t displayIndex;
};

constexpr int kProcessEventsSlot = PlayerLoopSlotOfHook("IMGUIProcessEvents");
// The hook is found by name; the assertion stops the build if the player loop's slots shift.
static_assert(kProcessEventsSlot == 46);

// ---- the managed class cache

struct CacheSlot
{
    IMGUIScriptingCache cache;
    // Stays false while the engine's classes cannot be found, which makes each request look them
    // up again.
    bool built = false;
};

CacheSlot& Cache()
{
    static CacheSlot slot;
    return slot;
}

ScriptingMethodHandle Method(const char* className, const char* method)
{
    return ScriptingFindMethodInAssembly("NimboEngine.dll", "NimboEngine", className, method);
}

ScriptingClass* Class(const char* className)
{
    return FindScriptingClass("NimboEngine.dll", "NimboEngine", className);
}

// ---- script behaviours

MonoBehaviour* AsScript(Behaviour& behaviour)
{
    return behaviour.IsDerivedFrom(*TypeOf<MonoBehaviour>()) ? static_cast<MonoBehaviour*>(&behaviour) : nullptr;
}

// Packs the three numbers into GUICallArguments, which CallOnGUI copies out again by size, so both
// ends must agree on that struct. A behaviour that is not a script counts as not having used the
// event.
bool ScriptDoGUI(Behaviour& behaviour, int32_t layoutType, int32_t skinMode, int32_t displayIndex)
{
    MonoBehaviour* script = AsScript(behaviour);
    GUICallArguments arguments{layoutType, skinMode, displayIndex};
    return script != nullptr && MonoBehaviourCallOnGUI(*script, &arguments);
}

// The state is allocated on first use and kept in the script's host slot, so the returned pointer
// is borrowed. ReleaseGUIState frees it and must use the same memory label. Null for a behaviour
// that is not a script.
ScriptGUIState* ScriptState(Behaviour& behaviour)
{
    MonoBehaviour* script = AsScript(behaviour);
    if (script == nullptr)
        return nullptr;
    void*& slot = script->GetHostState().guiState;
    if (slot == nullptr)
        slot = NIMBO_NEW(ScriptGUIState, kMemEditorGui);
    return static_cast<ScriptGUIState*>(slot);
}

bool ScriptUsesGUILayout(const Behaviour& behaviour)
{
    const Behaviour& b = behaviour;
    if (!b.IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        return true;
    return static_cast<const MonoBehaviour&>(b).GetHostState().useGUILayout;
}

// Bit d stands for display d, so the fallback 1 means display 0 alone and 3 would mean displays 0
// and 1.
int32_t ScriptDisplayMask(const Behaviour& behaviour)
{
    if (!behaviour.IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        return 1;
    return static_cast<const MonoBehaviour&>(behaviour).GetHostState().guiClassValue;
}

// ---- one behaviour's OnGUI

bool DoOnGUI(int32_t displayIndex, ScriptGUIState& scriptState, int32_t layoutType, int32_t skinMode,
             const ScriptingMethodHandle& onGUI, Object& behaviour)
{
    // The managed object and the instance id are read before any managed code runs, so the
    // invocation and the exception log below use these copies and not the behaviour.
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    const int32_t instanceID = behaviour.GetInstanceID();
    DisplayGUIState* state = GetGUIState(displayIndex);
    if (state == nullptr || state->currentEvent == nullptr || managed == nullptr)
        return false;
    InputEvent& event = *state->currentEvent;
    const IMGUIScriptingCache& cache = GetIMGUIScriptingCache();

    state->clip.BeginOnGUI(event, state->pixelsPerPoint);
    BeginScriptGUI(*state, scriptState);
    {
        ScriptingInvocation begin(cache.beginGUI);
        begin.AddInt(skinMode);
        begin.AddInt(instanceID);
        begin.AddInt(layoutType);
        begin.Invoke();
    }
    ScriptingInvocation call(managed, onGUI);
    call.contextInstanceID = instanceID;
    // Logging is held back because the managed side decides below whether the exception is an
    // error at all.
    call.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    if (exception == nullptr)
    {
        ScriptingInvocation end(cache.endGUI);
        end.AddInt(layoutType);
        end.Invoke();
        EndScriptGUI(*state);
        state->clip.EndOnGUI(*state->currentEvent);
        // The current event is read again through the state here, since OnGUI may have changed its
        // type.
        return state->currentEvent->type == InputEvent::kUsed;
    }
    ScriptingInvocation end(cache.endGUIFromException);
    end.AddObject(exception);
    // True means the managed side accepts the exception as a way to leave OnGUI early: nothing is
    // logged and the event's used state still counts.
    const bool endsNormally = end.InvokeReturningBool();
    // The exception may have skipped the pops of clips that OnGUI pushed, so the whole stack is
    // dropped instead of being ended in balance.
    state->clip.Clear();
    EndScriptGUI(*state);
    if (endsNormally)
        return state->currentEvent->type == InputEvent::kUsed;
    LogScriptingException(exception, instanceID);
    return false;
}

// Asks managed code which displays the class's OnGUI is for. A missing method, an exception or the
// answer -1 all give 1, display 0 alone; another answer is used as the bit mask unchanged.
int32_t GetGUITargetDisplayMask(const void* scriptClass)
{
    const IMGUIScriptingCache& cache = GetIMGUIScriptingCache();
    if (cache.getGUITargetAttrValue.IsNull())
        return 1;
    ScriptingTypePtr type =
        ScriptingClassGetSystemType(static_cast<ScriptingClassHandle>(const_cast<void*>(scriptClass)));
    ScriptingInvocation call(cache.getGUITargetAttrValue);
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(type));
    call.AddString("OnGUI");
    call.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    const int32_t mask = call.InvokeReturningInt(&exception);
    return exception != nullptr || mask == -1 ? 1 : mask;
}

// ---- the interface object

class IMGUIModule final : public IMGUIModuleInterface
{
public:
    int32_t GetScriptClassValue(const void* scriptClass) override { return GetGUITargetDisplayMask(scriptClass); }
    void AddGUIBehaviour(BehaviourListNode& node) override
    {
        if (GUIManager* manager = GetGUIManager())
            manager->AddGUIBehaviour(node);
    }
    bool CallOnGUI(Object& behaviour, void*& guiState, void* arguments, const void* method,
                   int32_t instanceID) override
    {
        (void)instanceID;
        // Used when the host passes no arguments: GUI layout on, skin mode 0, display 0.
        GUICallArguments call{1, 0, 0};
        if (arguments != nullptr)
            std::memcpy(&call, arguments, sizeof(call));
        if (guiState == nullptr)
            guiState = NIMBO_NEW(ScriptGUIState, kMemEditorGui);
        return DoOnGUI(call.displayIndex, *static_cast<ScriptGUIState*>(guiState), call.layoutType, call.skinMode,
                       *static_cast<const ScriptingMethodHandle*>(method), behaviour);
    }
    void ReleaseGUIState(void* guiState) override
    {
        ScriptGUIState* state = static_cast<ScriptGUIState*>(guiState);
        NIMBO_DELETE(state, kMemEditorGui);
    }
    const IMGUIScriptingClasses* GetScriptingClasses() override
    {
        const IMGUIScriptingCache& cache = GetIMGUIScriptingCache();
        // Null until the engine's GUIStyle class has been found, so a caller never gets a
        // half-filled table.
        return cache.classes.guiStyle != nullptr ? &cache.classes : nullptr;
    }
    // Graphics.DrawTexture, checked by its caller, draws as a textured screen rectangle.
    void DrawGUITexture(const GUITextureDraw& draw) override
    {
        ::DrawGUITexture(draw.screenRect, draw.texture, draw.sourceRect, draw.leftBorder, draw.rightBorder,
                         draw.topBorder, draw.bottomBorder, draw.color, draw.material, draw.pass);
    }
    // No developer console in this player: clearing and showing do nothing, it is never visible.
    void ClearDeveloperConsole() override {}
    bool IsDeveloperConsoleVisible() const override { return false; }
    void SetDeveloperConsoleVisible(bool visible) override { (void)visible; }
};

IMGUIModule*& IMGUIModuleSlot()
{
    static IMGUIModule* module = nullptr;
    return module;
}

// ---- dispatch helpers

struct Candidate
{
    Behaviour* behaviour;
    InstanceID instanceID;
};

// A behaviour an earlier OnGUI of the same event destroyed is skipped.
bool StillAlive(const Candidate& candidate)
{
    // Comparing the pointer as well as looking up the id catches an object that has gone. Id 0
    // skips the check and is used for a behaviour that is called at once, straight from the list.
    return candidate.instanceID == 0 || Object::IDToPointer(candidate.instanceID) == candidate.behaviour;
}

bool CallDoGUI(const GUIBehaviourCalls& calls, const Candidate& candidate, int32_t layoutType, int32_t display)
{
    if (calls.doGUI == nullptr || !StillAlive(candidate))
        return false;
    return calls.doGUI(*candidate.behaviour, layoutType, 0, display);
}
} // namespace

// Fills the cache on demand. GUIStyle serves as the sign that the engine's assembly is there:
// while it is null the same slot is refilled on each call, and once it is found the handles stay
// until ForgetIMGUIScriptingCache. The returned reference stays valid, as the slot is static.
const IMGUIScriptingCache& GetIMGUIScriptingCache()
{
    CacheSlot& slot = Cache();
    if (slot.built)
        return slot.cache;
    IMGUIScriptingCache& cache = slot.cache;
    cache.makeMasterEventCurrent = Method("Event", "Internal_MakeMasterEventCurrent");
    cache.callWindowDelegate = Method("GUI", "CallWindowDelegate");
    cache.guiSkin = Class("GUISkin");
    cache.classes.guiStyle = Class("GUIStyle");
    cache.getGUITargetAttrValue = Method("GUITargetAttribute", "GetGUITargetAttrValue");
    cache.endGUIFromException = Method("GUIUtility", "EndGUIFromException");
    cache.beginGUI = Method("GUIUtility", "BeginGUI");
    cache.endGUI = Method("GUIUtility", "EndGUI");
    cache.rectOffset = Class("RectOffset");
    cache.sliderState = Class("SliderState");
    cache.setMouseMoved = Method("SendMouseEvents", "SetMouseMoved");
    // Asked again until the engine's assembly is loaded.
    slot.built = cache.classes.guiStyle != nullptr;
    return cache;
}

void ForgetIMGUIScriptingCache()
{
    Cache() = CacheSlot();
}

// Reads the native pointer stored directly behind the managed object's header, so that pointer
// must remain the first field of the managed style. A null style gives null.
GUIStyle* NativeGUIStyle(ScriptingObjectPtr style)
{
    GUIStyle* record = nullptr;
    if (style != nullptr)
        std::memcpy(&record, reinterpret_cast<char*>(style) + GetScriptingObjectLayout().headerSize, sizeof(record));
    return record;
}

GUIBehaviourCalls ScriptBehaviourGUICalls()
{
    GUIBehaviourCalls calls;
    calls.doGUI = &ScriptDoGUI;
    calls.scriptState = &ScriptState;
    calls.usesGUILayout = &ScriptUsesGUILayout;
    calls.displayMask = &ScriptDisplayMask;
    return calls;
}

GUIManager* GetGUIManager()
{
    return GUIManagerSlot();
}

namespace
{
constexpr int32_t kDefaultCaretBlinkMilliseconds = 530;
int32_t s_CaretBlinkMilliseconds = kDefaultCaretBlinkMilliseconds;
} // namespace

void SetGUICaretBlinkTime(int32_t milliseconds)
{
    s_CaretBlinkMilliseconds = milliseconds > 0 ? milliseconds : kDefaultCaretBlinkMilliseconds;
}

int32_t GetGUICaretBlinkTime()
{
    return s_CaretBlinkMilliseconds;
}

GUIManager::GUIManager() : calls(ScriptBehaviourGUICalls())
{
    // The list is circular with m_Behaviours as its head: it is empty when the head's next node is
    // the head itself.
    m_Behaviours.InitializeAsListHead();
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        lastEvent[display].Init(display);
}

GUIManager::~GUIManager()
{
    // The nodes belong to the behaviours, which may outlive the manager; unlinking them leaves
    // none pointing at the dead head.
    while (m_Behaviours.GetNext() != &m_Behaviours)
        m_Behaviours.GetNext()->Unlink();
    for (DisplayKeyboardRecord& record : keyboardRecords)
    {
        // Between events the records own these lists. A pass has to hand them back through
        // MoveOutOfState before the manager can go.
        NIMBO_DELETE(record.windows, kMemEditorGui);
        NIMBO_DELETE(record.namedControls, kMemEditorGui);
        record.windows = nullptr;
        record.namedControls = nullptr;
    }
}

// Does nothing when the module is already up. CleanupModule undoes each step, after which the
// module can be started again.
void GUIManager::InitializeModule()
{
    if (IMGUIModuleSlot() != nullptr)
        return;
    IMGUIModuleSlot() = NIMBO_NEW(IMGUIModule, kMemEditorGui);
    SetIMGUIModule(IMGUIModuleSlot());
    GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay = &GUIRepaintHook;
    GetPlayerLoopHooks()[kProcessEventsSlot] = &GUIManager::ProcessQueuedEvents;
    GUIManagerSlot() = NIMBO_NEW(GUIManager, kMemEditorGui);
    CreateGUIStates();
}

void GUIManager::CleanupModule()
{
    if (IMGUIModuleSlot() == nullptr)
        return;
    DestroyGUIStates();
    NIMBO_DELETE(GUIManagerSlot(), kMemEditorGui);
    GUIManagerSlot() = nullptr;
    // Each hook is cleared only while it is still this module's, so a callback installed later by
    // other code survives.
    if (GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay == &GUIRepaintHook)
        GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay = nullptr;
    if (GetPlayerLoopHooks()[kProcessEventsSlot] == &GUIManager::ProcessQueuedEvents)
        GetPlayerLoopHooks()[kProcessEventsSlot] = nullptr;
    NIMBO_DELETE(IMGUIModuleSlot(), kMemEditorGui);
    IMGUIModuleSlot() = nullptr;
    SetIMGUIModule(nullptr);
    // The handles belong to the loaded assemblies, so the next start has to look them up anew.
    ForgetIMGUIScriptingCache();
}

// Gate in front of the pass. Without a manager, without a state for the event's display, or while
// another pass runs, it returns with the event untouched. The flag is one for all displays, so a
// pass on display 0 also blocks a nested one on display 1.
void GUIManager::DoGUIEvent(InputEvent& event, bool frontToBack)
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr || GetGUIState(event.displayIndex) == nullptr || manager->m_InEvent)
        return;
    manager->m_InEvent = true;
    manager->DoGUIEventImpl(event, frontToBack);
    manager->m_InEvent = false;
}

// Runs one event in stages: the display's record moves in, layout-free behaviours run at once, the
// rest get a Layout pass and are sorted by depth, then the real event goes front to back for input
// or back to front for the repaint. Tab handling comes last. Both exits must move the record out
// and pop the display, or the next event would start without its windows and focus.
void GUIManager::DoGUIEventImpl(InputEvent& event, bool frontToBack)
{
    const int32_t d = event.displayIndex >= 0 && event.displayIndex < kGUIDisplayCount ? event.displayIndex : 0;
    const int32_t mask = 1 << d;
    DisplayGUIState& s = *GetGUIState(d);

    MakeCurrentEvent(s, event);
    InputEvent& current = *s.currentEvent;
    PushGUIDisplay(d);
    DisplayKeyboardRecord& record = keyboardRecords[d];
    record.MoveIntoState(s);
    s.pixelsPerPoint = 1.0f;

    std::vector<Candidate> candidates;
    bool used = false;
    // While an authorization request is pending its dialog is the sole candidate, so other
    // behaviours get neither layout nor input. Without a dialog the behaviour list is walked as
    // usual.
    if (GetUserAuthorizationState().pendingModes != 0)
    {
        if (Component* dialog = GetUserAuthorizationDialog())
            if (dialog->IsDerivedFrom(*TypeOf<Behaviour>()))
                candidates.push_back(Candidate{static_cast<Behaviour*>(dialog), dialog->GetInstanceID()});
    }
    else if (m_Behaviours.GetNext() == &m_Behaviours)
    {
        record.MoveOutOfState(s);
        mouseUsedCarry = false;
        PopGUIDisplay();
        return;
    }

    // A locked cursor is placed far off screen so that no control counts as hovered or hit.
    if (const ScreenManager* screen = GetScreenManager(); screen != nullptr && screen->GetLockCursor() == 1)
        current.mousePosition = Vector2f(-10000.0f, -10000.0f);

    // Kept because the Layout pass overwrites the type in the same event object.
    const int32_t t = current.type;
    int tabDirection = 0;
    // Character 9 is Tab and 25 the back-tab; the direction comes from Shift alone, so 25 with
    // Shift gives -1.
    if (t == InputEvent::kKeyDown && (current.character == 9 || current.character == 25))
        tabDirection = (current.modifiers & InputEvent::kShift) != 0 ? -1 : 1;

    if (candidates.empty())
    {
        for (IntrusiveListNode* node = m_Behaviours.GetNext(); node != &m_Behaviours; node = node->GetNext())
        {
            Behaviour* behaviour = static_cast<BehaviourListNode*>(node)->GetBehaviour();
            if (behaviour == nullptr)
                continue;
            const int32_t behaviourMask = calls.displayMask != nullptr ? calls.displayMask(*behaviour) : 1;
            if ((behaviourMask & mask) == 0)
                continue;
            if (calls.usesGUILayout == nullptr || calls.usesGUILayout(*behaviour))
                candidates.push_back(Candidate{behaviour, behaviour->GetInstanceID()});
            else if (!used)
                used = CallDoGUI(calls, Candidate{behaviour, 0}, 0, d);
        }
    }

    // Read before the Layout pass, so a window that becomes modal in this pass is treated as modal
    // from the next event on.
    const bool hasModal = s.windows != nullptr && s.windows->modalWindow != nullptr;
    sortedEntries.clear();

    if (!candidates.empty())
    {
        current.type = kGUIEventLayout;
        BeginWindows(s, true, !hasModal);
        for (const Candidate& candidate : candidates)
        {
            CallDoGUI(calls, candidate, 1, d);
            // The OnGUI just run may have set its depth during Layout; it is stored with the entry
            // because the next call can change s.depth.
            sortedEntries.push_back(GUIBehaviourEntry{s.depth, candidate.behaviour, candidate.instanceID});
        }
        s.clip.BeginOnGUI(current, s.pixelsPerPoint);
        EndWindows(s, !hasModal);
        s.clip.EndOnGUI(current);
        // List sorting is stable, so behaviours of equal depth keep their list order.
        sortedEntries.sort([](const GUIBehaviourEntry& a, const GUIBehaviourEntry& b) { return a.depth < b.depth; });
        // An event a behaviour without GUI layout used stays used, so the queue drops it.
        current.type = used ? static_cast<int32_t>(InputEvent::kUsed) : t;
    }

    if (frontToBack)
    {
        // The carry brings over whether an earlier click since the last repaint was used.
        s.mouseUsed = mouseUsedCarry ? 1 : 0;
        bool windowsDone = false;
        for (auto it = sortedEntries.begin(); it != sortedEntries.end() && !used; ++it)
        {
            const bool last = std::next(it) == sortedEntries.end();
            // The windows count as depth 0. They get the event just before the first entry with a
            // positive depth, or before the last entry if there is none, or first of all under a
            // modal window. With depths -1 and 0 the order is -1, windows, 0; with 1 and 1 it is
            // windows, 1, 1.
            const bool windowsFirst = !windowsDone && (hasModal || last || it->depth > 0);
            if (windowsFirst)
            {
                windowsDone = true;
                BeginWindows(s, true, !hasModal);
            }
            used = CallDoGUI(calls, Candidate{it->behaviour, it->instanceID}, 1, d);
            if (windowsFirst)
                EndWindows(s, !hasModal);
        }
        // A press that nobody used takes the keyboard focus away from whatever control had it.
        if (t == InputEvent::kMouseDown && !used)
            s.keyboardControl = 0;
        // The condition groups as (mouseUsed or used), so one used click keeps the mark set for
        // later events until a repaint clears it.
        if (t == InputEvent::kMouseDown || t == InputEvent::kMouseUp)
            s.mouseUsed = s.mouseUsed || used ? 1 : 0;
    }
    else
    {
        s.mouseUsed = 0;
        mouseUsedCarry = false;
        BeginWindows(s, true, !hasModal);
        bool windowsDrawn = false;
        // Walks from the greatest depth to the smallest, so lower depths are drawn later and end
        // up on top. The windows follow the last positive depth: depths -1 and 0 draw as 0,
        // windows, -1.
        for (auto it = sortedEntries.rbegin(); it != sortedEntries.rend(); ++it)
        {
            CallDoGUI(calls, Candidate{it->behaviour, it->instanceID}, 1, d);
            const auto next = std::next(it);
            if (!windowsDrawn && (next == sortedEntries.rend() || next->depth <= 0))
            {
                windowsDrawn = true;
                s.clip.BeginOnGUI(current, s.pixelsPerPoint);
                EndWindows(s, !hasModal);
                s.clip.EndOnGUI(current);
            }
        }
        // Drawn after every behaviour so that nothing covers it.
        if (hasModal)
        {
            s.clip.BeginOnGUI(current, s.pixelsPerPoint);
            DrawModalWindow(s);
            s.clip.EndOnGUI(current);
        }
    }

    if (tabDirection != 0 && !used && !sortedEntries.empty())
    {
        std::vector<ScriptGUIState*> states;
        // With a focused window Tab stays among the controls of that window's script state;
        // otherwise it runs through all live behaviours in depth order.
        if (GUIWindowRecord* focused = GetFocusedWindow(s))
            states.push_back(focused->scriptState);
        else if (calls.scriptState != nullptr)
            for (const GUIBehaviourEntry& entry : sortedEntries)
                if (StillAlive(Candidate{entry.behaviour, entry.instanceID}))
                    states.push_back(calls.scriptState(*entry.behaviour));
        CycleKeyboardControl(s, states, tabDirection > 0);
    }

    record.MoveOutOfState(s);
    mouseUsedCarry = s.mouseUsed != 0;
    if (mouseUsedCarry)
    {
        ScriptingInvocation moved(GetIMGUIScriptingCache().setMouseMoved);
        moved.Invoke();
    }
    // Of the pass's changes to the event, the caller gets just the type, which tells the queue
    // whether to drop it.
    event.type = current.type;
    PopGUIDisplay();
}

// Remembers the last event of each display first, since used events leave the queue below while
// the repaint still needs their mouse position. Each event is then sent as a copy. Mouse moves are
// not sent and stay queued.
void GUIManager::ProcessQueuedEvents()
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr)
        return;
    GUIEventManager& queue = GetGUIEventManager();
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        if (const InputEvent* last = queue.FindLastEventForDisplay(display))
            manager->lastEvent[display] = *last;

    std::vector<int> usedIndices;
    const TimeManager* time = GetTimeManager();
    for (int i = 0; i < queue.GetEventCount(); ++i)
    {
        InputEvent copy = queue.GetEvent(i);
        if (copy.type == InputEvent::kMouseMove)
            continue;
        if ((copy.type == InputEvent::kMouseDown || copy.type == InputEvent::kMouseUp ||
             copy.type == InputEvent::kKeyDown) &&
            copy.displayIndex >= 0 && copy.displayIndex < kGUIDisplayCount && time != nullptr)
            manager->lastInputTime[copy.displayIndex] = static_cast<float>(time->GetRealtimeSinceStartup());
        DoGUIEvent(copy, true);
        if (copy.type == InputEvent::kUsed)
            usedIndices.push_back(i);
    }
    // Removed from the back so that the smaller indices stay right: with 0 and 3 used, 3 goes
    // first and 0 still names the same event.
    for (auto it = usedIndices.rbegin(); it != usedIndices.rend(); ++it)
        queue.RemoveEvent(*it);
}

void GUIManager::RepaintDisplay(int32_t displayIndex)
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr)
        return;
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    const int32_t d = displayIndex >= 0 && displayIndex < kGUIDisplayCount ? displayIndex : 0;
    // A copy, so the remembered event keeps its own type for the next repaint.
    InputEvent repaint = manager->lastEvent[d];
    repaint.type = InputEvent::kRepaint;
    repaint.displayIndex = d;
    DoGUIEvent(repaint, false);
}

void GUIRepaintHook(int displayIndex)
{
    GUIManager::RepaintDisplay(displayIndex);
}
