#pragma once
// The object model brought up once per fuzzing process, as the player's start-up does: runtime
// statics, every library's classes, type indices, messages, class hooks and the allowed
// conversions of the safe reader.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Serialization/ConversionRegistry.h"

inline void InitializeObjectModelForFuzzing()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    ExecutePendingRuntimeStaticInitializers();
    AddEngineClassLists();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeAllTypes();
    GetMessageHandler().Initialize(GetTypeRegistry(), TypeOf<Object>());
    GetTypeRegistry()->CallClassInitHooks();
    GetMessageHandler().ResolveCallbacks();
    if (GetConversionRegistry()->GetCount() == 0)
        RegisterAllowedConversions();
}
