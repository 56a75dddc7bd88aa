/*
 * Binds the managed scripting API to native code with one function that calls the register
 * function of each bindings group in turn. It keeps no state and returns no result, so a caller
 * learns nothing here about a group that failed to bind. The shown bindings headers declare their
 * register function through DECLARE_SCRIPTING_INTERNAL_CALLS, which is why no prototypes appear
 * beside the calls.
 */
#include "Runtime/ScriptingAPI/ScriptingAPIRegistration.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/ApplicationBindings.h"
#include "Runtime/ScriptingAPI/AssetBundleRequestBindings.h"
#include "Runtime/ScriptingAPI/CachingBindings.h"
#include "Runtime/ScriptingAPI/ComponentBindings.h"
#include "Runtime/ScriptingAPI/CoroutineBindings.h"
#include "Runtime/ScriptingAPI/GameObjectAPIBindings.h"
#include "Runtime/ScriptingAPI/GeometryUtilityBindings.h"
#include "Runtime/ScriptingAPI/GradientBindings.h"
#include "Runtime/ScriptingAPI/PlayerConnectionBindings.h"
#include "Runtime/ScriptingAPI/ProfilerBindings.h"
#include "Runtime/ScriptingAPI/MonoBehaviourBindings.h"
#include "Runtime/ScriptingAPI/NativeRecordBindings.h"
#include "Runtime/ScriptingAPI/ObjectBindings.h"
#include "Runtime/ScriptingAPI/ObjectServicesBindings.h"
#include "Runtime/ScriptingAPI/ResourcesBindings.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/ScriptingAPI/MathBindings.h"
#include "Runtime/ScriptingAPI/AnimationCurveBindings.h"
#include "Runtime/ScriptingAPI/RandomBindings.h"
#include "Runtime/ScriptingAPI/LayerMaskBindings.h"
#include "Runtime/ScriptingAPI/SceneManagementBindings.h"
#include "Runtime/ScriptingAPI/ColorUtilityBindings.h"
#include "Runtime/ScriptingAPI/CrashReportBindings.h"
#include "Runtime/ScriptingAPI/DebugBindings.h"
#include "Runtime/ScriptingAPI/GizmosBindings.h"
#include "Runtime/ScriptingAPI/SphericalHarmonicsL2Bindings.h"

// A new bindings group needs its header included above and a call in this list; without the call
// its table is not bound from here. The function has no guard against a second run, so the
// start-up code decides how often the tables are registered.
void RegisterScriptingAPIInternalCalls()
{
    // The bindings files of the core scripting API, in their fixed order.
    RegisterResourcesInternalCalls();
    RegisterAssetBundleRequestInternalCalls();
    RegisterMonoBehaviourInternalCalls();
    RegisterCoroutineInternalCalls();
    RegisterApplicationInternalCalls();
    RegisterObjectServicesInternalCalls();
    RegisterNativeRecordInternalCalls();
    RegisterGeometryUtilityInternalCalls();
    RegisterGameObjectAPIInternalCalls();
    RegisterComponentInternalCalls();
    RegisterObjectInternalCalls();
    RegisterMathInternalCalls();
    RegisterAnimationCurveInternalCalls();
    RegisterRandomInternalCalls();
    RegisterLayerMaskInternalCalls();
    // One call covers the Scene, SceneManager and SceneUtility bindings, which share a single
    // declaration in their header.
    RegisterSceneManagementInternalCalls();
    RegisterCachingInternalCalls();
    RegisterGradientInternalCalls();
    RegisterDebugInternalCalls();
    RegisterGizmosInternalCalls();
    RegisterColorUtilityInternalCalls();
    RegisterCrashReportInternalCalls();
    // Binds the table defined at the end of SphericalHarmonicsL2Bindings.cpp.
    RegisterSphericalHarmonicsL2InternalCalls();
    RegisterPlayerConnectionInternalCalls();
    RegisterRuntimeUndoInternalCalls();
    RegisterProfilerInternalCalls();
}
