/*
 * Carries the lightmap settings between scripts and the native LightmapSettings: the lightmap
 * list, the mode, the light probes and a reset. The calls take no self; those that need the
 * settings fetch them through GetLightmapSettings and handle null, getters with an empty or
 * default result and setters by doing nothing. Lightmaps cross as managed records whose texture
 * fields are read and written by offset, using a layout cached per class. A script gets new
 * records each time, so its changes count only once assigned through set_lightmaps.
 */
#include "Runtime/Rendering/Bindings/LightmapSettingsBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>

namespace
{
// The managed record's two texture fields, looked up once per class.
struct ManagedLightmapDataLayout
{
    // Also the key of the cache: the two fields belong to this class and are looked up again when
    // the handle changes.
    ScriptingClassHandle klass = nullptr;
    ScriptingFieldPtr lightmap = nullptr;
    ScriptingFieldPtr indirect = nullptr;
};

// The class is looked up on every call, but its fields only when the handle differs from the
// cached one. If the class is not found, both fields become null as well, so no offset of an
// earlier class is used. The reference is to the shared static and shows later refreshes.
const ManagedLightmapDataLayout& GetManagedLightmapDataLayout()
{
    static ManagedLightmapDataLayout s_Layout;
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "LightmapData");
    if (klass != s_Layout.klass)
    {
        s_Layout.klass = klass;
        s_Layout.lightmap = klass != nullptr ? ScriptingClassGetFieldFromName(klass, "m_Lightmap") : nullptr;
        s_Layout.indirect = klass != nullptr ? ScriptingClassGetFieldFromName(klass, "m_IndirectLightmap") : nullptr;
    }
    return s_Layout;
}

// The offset counts from the start of the object and is applied unchecked, so the object must not
// be null and the field must belong to its class.
ScriptingObjectPtr ReadReferenceField(ScriptingObjectPtr object, ScriptingFieldPtr field)
{
    ScriptingObjectPtr value = nullptr;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(object) + ScriptingFieldGetOffset(field), sizeof(value));
    return value;
}

void WriteReferenceField(ScriptingObjectPtr object, ScriptingFieldPtr field, ScriptingObjectPtr value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(value));
}
} // namespace

namespace LightmapSettingsBindings
{
ScriptingArrayPtr get_lightmaps()
{
    const ManagedLightmapDataLayout& layout = GetManagedLightmapDataLayout();
    // Without the class or either field no record could be filled, so the result is null. This
    // differs from having no settings, which gives an empty array.
    if (layout.klass == nullptr || layout.lightmap == nullptr || layout.indirect == nullptr)
        return nullptr;
    const LightmapSettings* settings = GetLightmapSettings();
    const size_t count = settings != nullptr ? settings->GetLightmaps().size() : 0;
    // The elements are references to records, hence the pointer size.
    ScriptingArrayPtr array = ScriptingArrayNew(layout.klass, sizeof(void*), count);
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        const LightmapData& data = settings->GetLightmaps()[i];
        // If a record cannot be created its slot is skipped and not closed up, so index i still
        // stands for lightmap i.
        ScriptingObjectPtr record = ScriptingObjectNew(layout.klass);
        if (record == nullptr)
            continue;
        WriteReferenceField(record, layout.lightmap, ScriptingWrapperFor(static_cast<Texture2D*>(data.m_Lightmap)));
        WriteReferenceField(record, layout.indirect,
                            ScriptingWrapperFor(static_cast<Texture2D*>(data.m_IndirectLightmap)));
        ScriptingArraySetRef(array, i, record);
    }
    return array;
}

void set_lightmaps(ScriptingArrayPtr lightmaps)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const ManagedLightmapDataLayout& layout = GetManagedLightmapDataLayout();
    // A null array counts as empty and so replaces the list with one of no entries.
    const size_t count = lightmaps != nullptr ? GetScriptingArrayLength(lightmaps) : 0;
    // When the fields were not found, both loops are skipped and the native list has count entries
    // with their initial values.
    const bool readable = layout.lightmap != nullptr && layout.indirect != nullptr;
    // Checked before anything is allocated: a raise unwinds past this frame without destructors,
    // and the settings keep their lightmaps.
    if (readable)
        for (size_t i = 0; i < count; ++i)
            if (*ScriptingArrayElementAt(lightmaps, i) == nullptr)
                RaiseNullReferenceExceptionFormat("Element %d is null", static_cast<int>(i));
    dynamic_array<LightmapData> native(kMemTempAlloc);
    native.resize_initialized(count);
    if (readable)
        for (size_t i = 0; i < count; ++i)
        {
            // Relies on the first pass having rejected null elements, since the reads below
            // dereference the record. In an array of 3 with a null at index 1, "Element 1 is null"
            // is raised before this loop starts.
            ScriptingObjectPtr record = *ScriptingArrayElementAt(lightmaps, i);
            native[i].m_Lightmap =
                PPtr<Texture2D>(ScriptingObjectToNative<Texture2D>(ReadReferenceField(record, layout.lightmap)));
            native[i].m_IndirectLightmap =
                PPtr<Texture2D>(ScriptingObjectToNative<Texture2D>(ReadReferenceField(record, layout.indirect)));
        }
    // The list is handed over in one call after every record is converted, so the settings are not
    // given a partly converted list.
    settings->SetLightmaps(native);
}

int32_t get_lightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightmapsMode() : 0;
}

void set_lightmapsMode(int32_t mode)
{
    // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and is rejected
    // along with modes above the highest. The check comes before the settings are fetched, so a
    // bad mode raises even when there are none.
    if (static_cast<uint32_t>(mode) > static_cast<uint32_t>(kLightmapsModeSeparateDirectional))
        RaiseArgumentException("Invalid value for lightmaps mode");
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightmapsMode(mode);
}

// A constant that does not follow the current mode; the legacy setter ignores its argument, so the
// pair stores nothing.
int32_t get_lightmapsModeLegacy()
{
    return 0;
}

void set_lightmapsModeLegacy(int32_t)
{
}

// Missing settings and settings without probes take the same path, a null handed to
// ScriptingWrapperFor.
ScriptingObjectPtr get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return ScriptingWrapperFor(settings != nullptr ? settings->GetLightProbes() : nullptr);
}

void set_lightProbes(ScriptingObjectPtr probes)
{
    // Null probes do not raise here; the null is passed on to the settings.
    LightProbes* native = ScriptingObjectToNative<LightProbes>(probes);
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightProbes(native);
}

void Reset()
{
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        settings->Reset();
        // Follows Reset so that the load step works on the default values and not on the old ones.
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}
} // namespace LightmapSettingsBindings

// Each name must match a function in the namespace above, so a new call needs its function, its
// header declaration and an entry here.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    LightmapSettings,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.LightmapSettings", LightmapSettingsBindings, get_lightmaps,
                                 set_lightmaps, get_lightmapsMode, set_lightmapsMode, get_lightmapsModeLegacy,
                                 set_lightmapsModeLegacy, get_lightProbes, set_lightProbes, Reset))
