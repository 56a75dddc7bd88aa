#pragma once
// The managed methods and classes of "NimboEngine.dll" the immediate-mode GUI calls back or
// compares with, looked up once on first use; a missing one leaves its cell null. The module's
// clean-up forgets them, so a runtime started again is asked again. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"

struct IMGUIScriptingCache
{
    ScriptingMethodHandle makeMasterEventCurrent; // Event.Internal_MakeMasterEventCurrent
    ScriptingMethodHandle callWindowDelegate;     // GUI.CallWindowDelegate
    ScriptingClass* guiSkin = nullptr;
    IMGUIScriptingClasses classes;                // GUIStyle
    ScriptingMethodHandle getGUITargetAttrValue;  // GUITargetAttribute.GetGUITargetAttrValue
    ScriptingMethodHandle endGUIFromException;    // GUIUtility
    ScriptingMethodHandle beginGUI;
    ScriptingMethodHandle endGUI;
    ScriptingClass* rectOffset = nullptr;
    ScriptingClass* sliderState = nullptr;
    ScriptingMethodHandle setMouseMoved;          // SendMouseEvents.SetMouseMoved
};

const IMGUIScriptingCache& GetIMGUIScriptingCache();
void ForgetIMGUIScriptingCache();

class GUIStyle;
// The native record a managed GUIStyle carries in its first field; null for a null object or
// record.
GUIStyle* NativeGUIStyle(ScriptingObjectPtr style);
