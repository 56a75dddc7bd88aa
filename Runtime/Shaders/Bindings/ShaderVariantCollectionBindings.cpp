/*
 * Carries script calls on a shader variant collection over to the native object behind the script
 * object. The add, remove and contains calls share one path: self is resolved first, the shader
 * and the keyword array are turned into native values, and the collection's answer goes back as a
 * byte of 1 or 0. The other instance calls forward straight to the native object. The table at the
 * end ties the functions to their managed names, so a function left out of it cannot be reached
 * from script.
 */
#include "Runtime/Shaders/Bindings/ShaderVariantCollectionBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShaderWarmup.h"

#include <iterator>
#include <vector>

namespace
{
// Null elements are skipped, so the result can be shorter than the array: {"A", null, "B"} gives
// {"A", "B"}. Order and duplicates are kept as they come.
std::vector<core::string> KeywordNames(ScriptingArrayPtr keywords)
{
    std::vector<core::string> names;
    // A null array counts as length 0, so the loop below never reads from it.
    const size_t count = keywords != nullptr ? GetScriptingArrayLength(keywords) : 0;
    for (size_t i = 0; i < count; ++i)
        if (ScriptingObjectPtr name = ScriptingArrayGetRef(keywords, i))
            names.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(name)));
    return names;
}
} // namespace

namespace ShaderVariantCollectionBindings
{
void Internal_Create(ScriptingObjectPtr mono)
{
    // Checked before Create runs, so a null script object raises without leaving a native
    // collection that nothing holds.
    RaiseNullReferenceIfNull(mono);
    AttachScriptingWrapper(mono, ShaderVariantCollection::Create());
}

uint8_t AddInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType,
                    ScriptingArrayPtr keywords)
{
    // Self is resolved in its own statement, so a bad self raises before the keyword strings are
    // copied.
    ShaderVariantCollection& collection = ScriptingSelf<ShaderVariantCollection>(self);
    // The pass type goes on unchecked; whether the variant is accepted is the collection's
    // decision.
    return collection.AddVariant(ScriptingObjectToNative<Shader>(shader), passType, KeywordNames(keywords))
               ? 1
               : 0;
}

uint8_t RemoveInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType,
                       ScriptingArrayPtr keywords)
{
    ShaderVariantCollection& collection = ScriptingSelf<ShaderVariantCollection>(self);
    return collection.RemoveVariant(ScriptingObjectToNative<Shader>(shader), passType, KeywordNames(keywords))
               ? 1
               : 0;
}

uint8_t ContainsInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType,
                         ScriptingArrayPtr keywords)
{
    const ShaderVariantCollection& collection = ScriptingSelf<ShaderVariantCollection>(self);
    return collection.ContainsVariant(ScriptingObjectToNative<Shader>(shader), passType,
                                      KeywordNames(keywords))
               ? 1
               : 0;
}

void Clear(ScriptingObjectPtr self)
{
    ScriptingSelf<ShaderVariantCollection>(self).Clear();
}

int32_t get_shaderCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<ShaderVariantCollection>(self).GetShaderCount();
}

int32_t get_variantCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<ShaderVariantCollection>(self).GetVariantCount();
}

uint8_t get_isWarmedUp(ScriptingObjectPtr self)
{
    return ScriptingSelf<ShaderVariantCollection>(self).IsWarmedUp() ? 1 : 0;
}

void WarmUp(ScriptingObjectPtr self)
{
    ScriptingSelf<ShaderVariantCollection>(self).WarmUp();
}

// Empty, yet it stays in the table below so that the managed call finds a native function to
// enter.
void Internal_CheckVariant(ScriptingObjectPtr, int32_t, ScriptingArrayPtr) {}

// The leading :: in the body matters: without it the name would resolve to this function, which
// would then call itself without end.
void WarmupAllShaders()
{
    ::WarmupAllShaders();
}
} // namespace ShaderVariantCollectionBindings

// Three managed types own these calls. The nested struct is named with a slash after its outer
// class, and the last entry belongs to Shader.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    ShaderVariantCollection,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ShaderVariantCollection", ShaderVariantCollectionBindings,
                                 Internal_Create, AddInternal, RemoveInternal, ContainsInternal, Clear,
                                 get_shaderCount, get_variantCount, get_isWarmedUp, WarmUp),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ShaderVariantCollection/ShaderVariant",
                            ShaderVariantCollectionBindings, Internal_CheckVariant),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Shader", ShaderVariantCollectionBindings, WarmupAllShaders))
