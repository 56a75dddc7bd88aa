#pragma once
// The kinds the choosers try after the primitives: the engine's value structs by identity, then
// references to engine objects. Only references set has-references, so under the remap
// transfer's references-only programs the value kinds drop out.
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
    if (ScriptingClassIsEnum(klass))
        return nullptr;
    SerializationCommandFunction reference = SelectScriptObjectReferenceKind<Transfer, kArray>(klass, typeCode, *common);
    if (reference != nullptr)
        hasReferences = true;
    return reference;
}
