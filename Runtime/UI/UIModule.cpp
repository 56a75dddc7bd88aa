/*
 * Connects the canvas UI to the engine in two independent steps: one registers the classes of the
 * class list, the other adds the module's callbacks to the module registry, which runs them later.
 */
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/UI/Bindings/CanvasBindings.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/UIClassRegistration.h"

void RegisterUIClasses()
{
// Each row of the list becomes one registration call. It names the class and its base, so both
// must be declared by the headers above.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/UI/UIClasses.inc"
#undef ENGINE_CLASS
}

namespace
{
void InitializeCanvasModule() {}
void CleanupCanvasModule() {}
} // namespace

// The classes themselves come with the library's class list (RegisterUIClasses).
void RegisterModule_CanvasUI()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterCanvasInternalCalls);
    registry.initializeCallbacks.Register(&InitializeCanvasModule);
    registry.cleanupCallbacks.Register(&CleanupCanvasModule);
}
