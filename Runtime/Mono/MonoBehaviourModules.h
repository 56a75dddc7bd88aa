#pragma once
// A behaviour's ties to the modules that call its scripts outside the player loop: the camera's
// image filters (OnRenderImage), the render manager's OnRenderObject list, the immediate-mode
// GUI's list (OnGUI) and the audio module's script filter (OnAudioFilterRead). Each module is
// optional; without it the behaviour joins nothing. Main thread.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"

class MonoBehaviour;
class RenderTexture;

// Joins the render manager's and the GUI module's lists when the script has the methods.
void MonoBehaviourAddToModuleLists(MonoBehaviour& behaviour);
// Registers the image filter with the game object's camera and activates the audio filter.
void MonoBehaviourEnableFilters(MonoBehaviour& behaviour);
void MonoBehaviourRemoveImageFilter(MonoBehaviour& behaviour);
// Bypasses the audio filter (creating it when allowed).
void MonoBehaviourBypassAudioFilter(MonoBehaviour& behaviour);
// Releases the audio filter and the GUI state.
void MonoBehaviourReleaseModuleState(MonoBehaviour& behaviour);

void MonoBehaviourCallOnRenderObject(MonoBehaviour& behaviour);
void MonoBehaviourRenderImageFilter(MonoBehaviour& behaviour, RenderTexture* source, RenderTexture* destination);
// The module's answer whether the event was used; false without OnGUI or a managed object.
bool MonoBehaviourCallOnGUI(MonoBehaviour& behaviour, void* arguments);
// The module's DSP of the behaviour's filter; made only for a script with OnAudioFilterRead on
// an active game object.
void* MonoBehaviourGetOrCreateAudioFilter(MonoBehaviour& behaviour);
void* MonoBehaviourGetAudioFilterDSP(const MonoBehaviour& behaviour);

// The render manager calls behaviours through this once the host is installed.
void InstallMonoBehaviourModuleCalls();
