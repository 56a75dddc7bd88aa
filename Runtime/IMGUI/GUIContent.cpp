/*
 * Reads a managed GUIContent object into the native GUIContent, finding its fields by name through
 * the scripting API. Two further functions do the same into static objects that are reused from
 * call to call.
 */
#include "Runtime/IMGUI/GUIContent.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrappers.h"

#include <cstring>

namespace
{
// The object's field of that name as a reference; null when the class has no such field.
ScriptingObjectPtr ReferenceField(ScriptingObjectPtr object, ScriptingClassHandle klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    if (field == nullptr)
        return nullptr;
    ScriptingObjectPtr value = nullptr;
    // The offset is applied to the object's own address, so object must not be null here.
    std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptingFieldGetOffset(field), sizeof(value));
    return value;
}

void CopyManagedString(UTF16String& out, ScriptingObjectPtr string)
{
    UTF16String external(kMemUTF16String);
    if (string != nullptr)
        external.SetExternal(reinterpret_cast<ScriptingStringPtr>(string));
    // A null string leaves external empty, so out loses whatever it held before.
    out.assign(external);
}
} // namespace

void GUIContentFromManaged(ScriptingObjectPtr content, GUIContent& out)
{
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        // All three fields are reset, since out may be a reused temporary still holding earlier
        // content.
        out.text.assign(UTF16String(kMemUTF16String));
        out.tooltip.assign(UTF16String(kMemUTF16String));
        out.image = 0;
        return;
    }
    ScriptingClassHandle klass = ScriptingObjectGetClass(content);
    CopyManagedString(out.text, ReferenceField(content, klass, "m_Text"));
    CopyManagedString(out.tooltip, ReferenceField(content, klass, "m_Tooltip"));
    out.image = ScriptingObjectToInstanceID(ReferenceField(content, klass, "m_Image"));
}

GUIContent& TempGUIContent(ScriptingObjectPtr content)
{
    // Each call overwrites this one object, so a reference kept from an earlier call then shows
    // the newer content.
    static GUIContent s_Temporary;
    GUIContentFromManaged(content, s_Temporary);
    return s_Temporary;
}

GUIContent& TempGUIContent2(ScriptingObjectPtr content)
{
    // Separate storage from TempGUIContent, so two contents can be in use at once.
    static GUIContent s_Temporary;
    GUIContentFromManaged(content, s_Temporary);
    return s_Temporary;
}
