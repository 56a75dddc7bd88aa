/*
 * Offers the GUI manager's set-up and clean-up by two routes, direct calls and registry callbacks;
 * only the registry route also hands over the internal calls, so a direct start registers none.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/IMGUI/Bindings/IMGUIBindings.h"
#include "Runtime/IMGUI/GUIManager.h"

void StartIMGUIModule()
{
    GUIManager::InitializeModule();
}

void StopIMGUIModule()
{
    GUIManager::CleanupModule();
}

void RegisterModule_ImmediateModeGUI()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterIMGUIInternalCalls);
    registry.initializeCallbacks.Register(&GUIManager::InitializeModule);
    registry.cleanupCallbacks.Register(&GUIManager::CleanupModule);
}
