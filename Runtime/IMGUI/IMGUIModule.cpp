#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/IMGUI/Bindings/IMGUIBindings.h"
#include "Runtime/IMGUI/GUIState.h"

void StartIMGUIModule()
{
    CreateGUIStates();
}

void StopIMGUIModule()
{
    DestroyGUIStates();
}

void RegisterModule_ImmediateModeGUI()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterIMGUIInternalCalls);
    registry.initializeCallbacks.Register(&StartIMGUIModule);
    registry.cleanupCallbacks.Register(&StopIMGUIModule);
}
