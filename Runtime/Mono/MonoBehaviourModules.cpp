/*
 * Connects script behaviours to the camera, the render manager, the IMGUI module and the audio
 * module, which call scripts on their own schedule. Joining is decided by the method slots in the
 * behaviour's script cache, so a script takes part only where it has the matching method. The
 * modules later call back through small adapters that cast to MonoBehaviour and forward to the
 * functions below. Calls for rendering and GUI first make sure Start has run, then check that the
 * script object still names its behaviour, because Start may destroy it. The audio filter and GUI
 * state live in the behaviour's HostState until MonoBehaviourReleaseModuleState gives them back.
 */
#include "Runtime/Mono/MonoBehaviourModules.h"

#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Yields a null handle when there is no script cache or its script type is invalid, so callers
// need only one IsNull test.
ScriptingMethodHandle Slot(const MonoBehaviour& behaviour, int slot)
{
    const MonoScriptCache* cache = behaviour.GetHostState().scriptCache;
    return cache != nullptr && IsValidScriptType(cache->scriptType) ? cache->GetMethod(slot) : ScriptingMethodHandle{};
}

bool IsStateMachine(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = behaviour.GetHostState().scriptCache;
    return cache != nullptr && cache->isStateMachineBehaviour;
}

bool OnActiveGameObject(const MonoBehaviour& behaviour)
{
    const GameObject* owner = behaviour.GetGameObjectPtr();
    return owner != nullptr && owner->IsActive();
}

void ImageFilterCallback(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    MonoBehaviourRenderImageFilter(*static_cast<MonoBehaviour*>(behaviour), source, destination);
}

// Registration and removal both build the filter here, so they carry the same component and
// callback. The two attribute flags are filled in only when adding.
ImageFilter FilterOf(MonoBehaviour& behaviour)
{
    ImageFilter filter;
    filter.component = &behaviour;
    filter.callback = &ImageFilterCallback;
    return filter;
}

void CallOnRenderObjectOf(Behaviour* behaviour)
{
    MonoBehaviourCallOnRenderObject(*static_cast<MonoBehaviour*>(behaviour));
}
} // namespace

void MonoBehaviourAddToModuleLists(MonoBehaviour& behaviour)
{
    if (!Slot(behaviour, kScriptMessageOnRenderObject).IsNull())
    {
        BehaviourListNode& head = GetRenderManager().GetOnRenderObjectList();
        // Inserting before the head's successor puts the node at the front of the list, also when
        // the head is the only node.
        behaviour.GetRenderObjectNode().InsertBefore(*head.GetNext());
    }
    if (Slot(behaviour, kScriptMessageOnGUI).IsNull())
        return;
    if (IMGUIModuleInterface* gui = GetIMGUIModule())
    {
        // The class value is stored in the host state before the GUI module gets the node.
        behaviour.GetHostState().guiClassValue = gui->GetScriptClassValue(behaviour.GetScriptingClass());
        gui->AddGUIBehaviour(behaviour.GetGUINode());
    }
    else
    {
        PrintToConsole("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
}

namespace
{
// The behaviour's OnRenderImage as a filter of the camera, with its two attributes; nothing for
// a script without the message.
void AddImageFilterTo(MonoBehaviour& behaviour, Camera& camera)
{
    const ScriptingMethodHandle renderImage = Slot(behaviour, kScriptMessageOnRenderImage);
    if (renderImage.IsNull())
        return;
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ImageFilter filter = FilterOf(behaviour);
    // Without the common classes or the attribute class the flag is false, and the filter is still
    // registered.
    filter.opaque = common != nullptr && common->imageEffectOpaque != nullptr &&
                    ScriptingMethodHasAttribute(renderImage, common->imageEffectOpaque);
    filter.transformsToLDR = common != nullptr && common->imageEffectTransformsToLDR != nullptr &&
                             ScriptingMethodHasAttribute(renderImage, common->imageEffectTransformsToLDR);
    // Removing before adding keeps a repeated enable from leaving the behaviour registered twice.
    camera.RemoveImageFilter(filter);
    camera.AddImageFilter(filter);
}

// A camera added to a game object takes the filters of its enabled scripts.
void AddScriptImageFilter(Behaviour& behaviour, Camera& camera)
{
    MonoBehaviour& script = static_cast<MonoBehaviour&>(behaviour);
    // A script without a managed object has nothing to call, so the camera gets no filter for it.
    // The cast above is unchecked: the hook must be given a MonoBehaviour.
    if (script.GetCachedScriptingObject() != nullptr)
        AddImageFilterTo(script, camera);
}
} // namespace

void MonoBehaviourEnableFilters(MonoBehaviour& behaviour)
{
    if (Camera* camera = FindCameraOfGameObject(behaviour.GetGameObjectPtr()))
        AddImageFilterTo(behaviour, *camera);
    // Un-bypassing may also create the filter, since the DSP is fetched through the creating
    // getter.
    if (AudioModuleInterface* audio = GetAudioModule())
        if (void* dsp = MonoBehaviourGetOrCreateAudioFilter(behaviour))
            audio->SetDSPBypass(static_cast<FMOD::DSP*>(dsp), false);
}

void MonoBehaviourRemoveImageFilter(MonoBehaviour& behaviour)
{
    if (behaviour.GetCachedScriptingObject() == nullptr || Slot(behaviour, kScriptMessageOnRenderImage).IsNull())
        return;
    if (Camera* camera = FindCameraOfGameObject(behaviour.GetGameObjectPtr()))
        camera->RemoveImageFilter(FilterOf(behaviour));
}

// Shares the creating getter with MonoBehaviourEnableFilters. On an inactive game object no new
// filter is made, but one that exists is still bypassed.
void MonoBehaviourBypassAudioFilter(MonoBehaviour& behaviour)
{
    if (AudioModuleInterface* audio = GetAudioModule())
        if (void* dsp = MonoBehaviourGetOrCreateAudioFilter(behaviour))
            audio->SetDSPBypass(static_cast<FMOD::DSP*>(dsp), true);
}

void MonoBehaviourReleaseModuleState(MonoBehaviour& behaviour)
{
    MonoBehaviour::HostState& state = behaviour.GetHostState();
    // The pointer is cleared even when the audio module is gone, so a second release finds nothing
    // to do. The GUI state below follows the same rule.
    if (state.audioFilter != nullptr)
    {
        if (AudioModuleInterface* audio = GetAudioModule())
            audio->DestroyCustomFilter(state.audioFilter);
        state.audioFilter = nullptr;
    }
    if (state.guiState != nullptr)
    {
        if (IMGUIModuleInterface* gui = GetIMGUIModule())
            gui->ReleaseGUIState(state.guiState);
        state.guiState = nullptr;
    }
}

void MonoBehaviourCallOnRenderObject(MonoBehaviour& behaviour)
{
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    if (managed == nullptr)
        return;
    MonoBehaviourCallStartIfNeeded(behaviour);
    // The managed pointer was read before Start ran. If it no longer leads to a native object, the
    // behaviour was destroyed and must not be touched.
    if (ScriptingObjectToNative<Object>(managed) != nullptr)
        MonoBehaviourCallSlotIfActive(behaviour, kScriptMessageOnRenderObject);
}

void MonoBehaviourRenderImageFilter(MonoBehaviour& behaviour, RenderTexture* source, RenderTexture* destination)
{
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    if (IsStateMachine(behaviour) || managed == nullptr)
        return;
    MonoBehaviourCallStartIfNeeded(behaviour);
    if (ScriptingObjectToNative<Object>(managed) == nullptr)
        return;
    // Source and destination are passed as script wrappers in the order of OnRenderImage's
    // parameters.
    ScriptingInvocation invocation(managed, Slot(behaviour, kScriptMessageOnRenderImage));
    invocation.contextInstanceID = behaviour.GetInstanceID();
    invocation.AddObject(ScriptingWrapperFor(static_cast<Object*>(source)));
    invocation.AddObject(ScriptingWrapperFor(static_cast<Object*>(destination)));
    invocation.Invoke();
}

bool MonoBehaviourCallOnGUI(MonoBehaviour& behaviour, void* arguments)
{
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    const ScriptingMethodHandle method = Slot(behaviour, kScriptMessageOnGUI);
    if (managed == nullptr || method.IsNull())
        return false;
    MonoBehaviourCallStartIfNeeded(behaviour);
    IMGUIModuleInterface* gui = GetIMGUIModule();
    // This test follows Start on purpose: the GUI state is read from the behaviour only once it is
    // known to be alive.
    if (gui == nullptr || ScriptingObjectToNative<Object>(managed) == nullptr)
        return false;
    return gui->CallOnGUI(behaviour, behaviour.GetHostState().guiState, arguments, &method,
                          behaviour.GetInstanceID());
}

void* MonoBehaviourGetOrCreateAudioFilter(MonoBehaviour& behaviour)
{
    AudioModuleInterface* audio = GetAudioModule();
    if (audio == nullptr)
        return nullptr;
    MonoBehaviour::HostState& state = behaviour.GetHostState();
    // Creation needs all three: no filter yet, a script with OnAudioFilterRead and an active game
    // object. Later calls reuse the stored filter without checking the last two again.
    if (state.audioFilter == nullptr && !Slot(behaviour, kScriptMessageOnAudioFilterRead).IsNull() &&
        OnActiveGameObject(behaviour))
        state.audioFilter = audio->CreateCustomFilter(behaviour);
    return state.audioFilter != nullptr ? audio->GetOrCreateCustomFilterDSP(state.audioFilter) : nullptr;
}

// Looks up only what exists and creates neither filter nor DSP through the creating calls, so it
// can take a const behaviour.
void* MonoBehaviourGetAudioFilterDSP(const MonoBehaviour& behaviour)
{
    AudioModuleInterface* audio = GetAudioModule();
    AudioCustomFilter* filter = behaviour.GetHostState().audioFilter;
    return audio != nullptr && filter != nullptr ? audio->GetCustomFilterDSP(filter) : nullptr;
}

void InstallMonoBehaviourModuleCalls()
{
    GetRenderManager().SetOnRenderObjectCall(&CallOnRenderObjectOf);
    GetCameraEnvironmentHooks().addScriptImageFilter = &AddScriptImageFilter;
}
