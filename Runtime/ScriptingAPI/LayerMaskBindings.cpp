/*
 * Answers layer name and index lookups from the tag manager, with fallbacks when there is none.
 */
#include "Runtime/ScriptingAPI/LayerMaskBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/TagManager.h"

namespace LayerMaskBindings
{
ScriptingStringPtr LayerToName(int32_t layer)
{
    const TagManager* tags = GetTagManager();
    if (tags != nullptr)
        return ScriptingStringNew(tags->LayerToName(layer).c_str());
    // Without a tag manager every layer is unnamed; the bounds are the same.
    if (static_cast<uint32_t>(layer) >= static_cast<uint32_t>(TagManager::kLayerCount))
        ErrorString("Layer index out of bounds");
    // Reached whether or not the error was logged. The unsigned cast turns -1 into 4294967295, so
    // one comparison covers both ends.
    return ScriptingStringNew("");
}

int32_t NameToLayer(ScriptingStringPtr name)
{
    const TagManager* tags = GetTagManager();
    // A missing tag manager gives the same answer as an unknown name.
    return tags != nullptr ? tags->NameToLayer(ScriptingStringToUTF8(name)) : -1;
}
} // namespace LayerMaskBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(LayerMask,
    SCRIPTING_INTERNAL_CALL("NimboEngine.LayerMask", LayerMaskBindings, LayerToName),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LayerMask", LayerMaskBindings, NameToLayer))
