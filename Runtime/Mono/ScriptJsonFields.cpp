#include "Runtime/Mono/ScriptJsonFields.h"

#include "Runtime/Mono/ScriptingClassLookup.h"

#include <cstdint>
#include <limits>

namespace
{
// The runtime refuses arrays past 2^31 - 1 elements; past 2 GiB a JSON text cannot describe one
// worth making anyway.
constexpr size_t kMaxScriptArrayBytes = size_t{1} << 31;

InstanceID KeepIfAssignable(InstanceID id, const char* className, uint32_t transferFlags)
{
    if (id == 0)
        return 0;
    // Without the class in the engine assembly no object can be one.
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, className);
    if (klass == nullptr)
        return 0;
    return InstanceIDToScriptingObject(id, klass, transferFlags) != nullptr ? id : 0;
}
} // namespace

bool CanCreateScriptArray(size_t count, size_t elementSize)
{
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    return elementSize == 0 || count <= kMaxScriptArrayBytes / elementSize;
}

void KeepOnlyAssignableStyleReferences(GUIStyle& style, uint32_t transferFlags)
{
    for (GUIStyleState* state : {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal,
                                 &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused})
        state->background.SetInstanceID(KeepIfAssignable(state->background.GetInstanceID(), "Texture2D", transferFlags));
    style.m_Font.SetInstanceID(KeepIfAssignable(style.m_Font.GetInstanceID(), "Font", transferFlags));
}
