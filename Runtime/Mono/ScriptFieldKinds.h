#pragma once
// The kinds the choosers try after the primitives: the engine's value structs and native-backed
// classes by identity, GUIStyle when the GUI module reports its class, then references to engine
// objects. Only GUIStyle and references set has-references, so under the remap transfer's
// references-only programs the other kinds drop out.
#include "Runtime/Mono/ScriptNativeBackedFields.h"
#include "Runtime/Mono/ScriptObjectReferenceFields.h"
#include "Runtime/Mono/ScriptValueFields.h"

template <typename Transfer, bool kArray>
SerializationCommandFunction SelectBuiltinFieldKind(ScriptingClassHandle klass, int typeCode, bool& hasReferences)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    if (common == nullptr || klass == nullptr)
        return nullptr;
    if (SerializationCommandFunction value = SelectScriptValueKind<Transfer, kArray>(klass, *common))
        return value;
    if (SerializationCommandFunction backed = SelectScriptNativeBackedKind<Transfer, kArray>(klass, *common, hasReferences))
        return backed;
    if (ScriptingClassIsEnum(klass))
        return nullptr;
    SerializationCommandFunction reference = SelectScriptObjectReferenceKind<Transfer, kArray>(klass, typeCode, *common);
    if (reference != nullptr)
        hasReferences = true;
    return reference;
}
