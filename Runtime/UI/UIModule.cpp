#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/UIClassRegistration.h"

TypeRecord CanvasRenderer::s_TypeRecord{};
IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CanvasRenderer, "CanvasRenderer")

void RegisterUIClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/UI/UIClasses.inc"
#undef ENGINE_CLASS
}

namespace
{
// The canvas calls: managed names with the parallel function table, null-terminated.
const char* const kCanvasCallNames[] = {nullptr};
const void* const kCanvasCallFunctions[] = {nullptr};

void RegisterCanvasInternalCalls()
{
    for (size_t i = 0; kCanvasCallNames[i] != nullptr; ++i)
        ScriptingRegisterInternalCall(kCanvasCallNames[i], kCanvasCallFunctions[i]);
}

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
