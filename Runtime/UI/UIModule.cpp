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
    // The text module's classes.
    RegisterClassOfType<Font>(&NamedObject::s_TypeRecord, "TextRendering", Font::kPersistentTypeID, false, 0, "Font");
    // The canvas module's classes.
    RegisterClassOfType<CanvasRenderer>(&Component::s_TypeRecord, "UI", CanvasRenderer::kPersistentTypeID, false, 0,
                                        "CanvasRenderer");
    RegisterClassOfType<CanvasGroup>(&Behaviour::s_TypeRecord, "UI", CanvasGroup::kPersistentTypeID, false, 0,
                                     "CanvasGroup");
    RegisterClassOfType<Canvas>(&Behaviour::s_TypeRecord, "UI", Canvas::kPersistentTypeID, false, 0, "Canvas");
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
