/*
 * Lets managed scripts read and change procedural materials and the textures they generate. Each
 * function that takes a managed object first turns it into its native object, then converts
 * strings, vectors or arrays and hands the work on. Input reads share one lookup by name, and an
 * unknown name gives zero, false or null instead of an exception. Material setters, cache calls
 * and rebuild requests first check whether the material is frozen and raise a managed exception if
 * it is. Calls without an object act on the shared substance system, which may be absent. The
 * table at the end ties the functions to their managed classes.
 */
#include "Runtime/ProceduralMaterials/Bindings/ProceduralMaterialBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"

#include <cstdio>
#include <cstring>

namespace
{
// Raising unwinds past this frame without destructors: the name is copied out first.
void RefuseWhenProceduralFrozen(const ProceduralMaterial& material, const char* call)
{
    // Callers run this before they build a UTF-8 string or any other local that owns memory,
    // because raising would skip its destructor. When the material is not frozen the call has no
    // effect.
    if (!material.IsFrozen())
        return;
    char name[256];
    // The copy is cut to 255 characters and always terminated. Going through "%s" keeps a percent
    // sign in the material's name from being read as a format.
    std::snprintf(name, sizeof(name), "%s", material.GetName());
    RaiseInvalidOperationException(kProceduralMaterialFrozenMessage, name, call);
}

// Finds an input record by name; null means the material has no such input, and callers must test
// for it. The converted string is a temporary that lives only until the lookup returns.
const SubstanceInput* ProceduralInput(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    return material.FindInput(ScriptingStringToUTF8(name).c_str());
}

// An unknown name reads as four zeros, so the typed getters give false, 0 or a fully transparent
// black. A script that has to tell this from a stored zero asks HasProceduralProperty.
Vector4f ProceduralInputValue(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const SubstanceInput* input = ProceduralInput(self, name);
    return input != nullptr ? input->value : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// Shared path of the value setters. The call name goes into the exception text; the last flag is
// true for the vector and color setters and false for those that fill only x.
void SetProceduralInput(ScriptingObjectPtr self, ScriptingStringPtr name, const char* call, const Vector4f& value, bool vector)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    // The check stays ahead of the name conversion below: a raise after it would leave the
    // converted string undestroyed.
    RefuseWhenProceduralFrozen(material, call);
    material.SetInputValue(ScriptingStringToUTF8(name).c_str(), value, vector);
}

// Copies the raw bytes of the value into the managed object at the field's offset. The size comes
// from the deduced type, so the argument's C++ type must match the managed field: a bool writes
// one byte, a float four. A field the class lacks is skipped.
template <typename T>
void WriteProceduralField(ScriptingObjectPtr object, ScriptingClassHandle klass, const char* field, const T& value)
{
    if (ScriptingFieldPtr handle = ScriptingClassGetFieldFromName(klass, field))
        std::memcpy(reinterpret_cast<uint8_t*>(object) + ScriptingFieldGetOffset(handle), &value, sizeof(T));
}

// Builds one managed description of an input, or returns null when the object cannot be created.
// The field names are looked up as text, so they must match the managed class exactly.
ScriptingObjectPtr NewProceduralDescription(ScriptingClassHandle klass, const SubstanceInput& input)
{
    ScriptingObjectPtr record = ScriptingObjectNew(klass);
    if (record == nullptr)
        return nullptr;
    WriteProceduralField(record, klass, "name", ScriptingStringNew(input.name.c_str()));
    WriteProceduralField(record, klass, "label", ScriptingStringNew(input.label.c_str()));
    WriteProceduralField(record, klass, "group", ScriptingStringNew(input.group.c_str()));
    WriteProceduralField(record, klass, "type", input.type);
    // The comparison matters beyond the test: it makes the argument a bool, so a single byte is
    // written and not a whole flags integer.
    WriteProceduralField(record, klass, "hasRange", (input.flags & SubstanceInput::kFlagClamp) != 0);
    WriteProceduralField(record, klass, "minimum", input.minimum);
    WriteProceduralField(record, klass, "maximum", input.maximum);
    WriteProceduralField(record, klass, "step", input.step);
    // Only the display text of each enum value goes out, in the order the input lists them.
    std::vector<core::string> options;
    for (const SubstanceEnumValue& value : input.enumValues)
        options.push_back(value.text);
    WriteProceduralField(record, klass, "enumOptions", StringVectorToScriptingArray(options));
    WriteProceduralField(record, klass, "componentLabels", StringVectorToScriptingArray(input.componentLabels));
    return record;
}
} // namespace

namespace ProceduralMaterialBindings
{
// Returns one description per input, in the material's own order. A missing managed class or a
// failed array allocation gives null, not an empty array.
ScriptingArrayPtr GetProceduralPropertyDescriptions(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassHandle klass = common != nullptr ? common->proceduralPropertyDescription : nullptr;
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), material.m_Inputs.size());
    // The null test sits in the loop condition, so a failed allocation skips the fill and falls
    // through to return null. A description that could not be created leaves a null element and
    // the others keep their places.
    for (size_t i = 0; array != nullptr && i < material.m_Inputs.size(); ++i)
        ScriptingArraySetRef(array, i, NewProceduralDescription(klass, material.m_Inputs[i]));
    return array;
}
bool HasProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ProceduralInput(self, name) != nullptr;
}
bool IsProceduralPropertyVisible(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ScriptingSelf<ProceduralMaterial>(self).IsInputVisible(ScriptingStringToUTF8(name).c_str());
}
bool GetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Any value other than zero is true, so an input holding 0.5 reads as true as well.
    return ProceduralInputValue(self, name).x != 0.0f;
}
float GetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ProceduralInputValue(self, name).x;
}
// The vector goes back through the pointer instead of the return value; the color getter below
// works the same way.
void INTERNAL_CALL_GetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name, Vector4f* value)
{
    *value = ProceduralInputValue(self, name);
}
void INTERNAL_CALL_GetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name, ColorRGBAf* value)
{
    // Components map straight across, x to red through w to alpha, with no clamping or color
    // conversion.
    const Vector4f v = ProceduralInputValue(self, name);
    *value = ColorRGBAf(v.x, v.y, v.z, v.w);
}
int32_t GetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Every input value is held as floats, so an enum is the x component cut to an integer: 2.0
    // gives 2.
    return static_cast<int32_t>(ProceduralInputValue(self, name).x);
}
void SetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    // True is stored as 1 and false as 0 in x, which the getter's test against zero reads back.
    SetProceduralInput(self, name, "SetProceduralBoolean", Vector4f(value ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f), false);
}
void SetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    SetProceduralInput(self, name, "SetProceduralFloat", Vector4f(value, 0.0f, 0.0f, 0.0f), false);
}
void INTERNAL_CALL_SetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector4f* value)
{
    SetProceduralInput(self, name, "SetProceduralVector", *value, true);
}
void INTERNAL_CALL_SetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name, const ColorRGBAf* value)
{
    SetProceduralInput(self, name, "SetProceduralColor", Vector4f(value->r, value->g, value->b, value->a), true);
}
void SetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
{
    // The integer travels as a float, which holds whole numbers exactly up to 16777216; 16777217
    // would already be rounded.
    SetProceduralInput(self, name, "SetProceduralEnum", Vector4f(static_cast<float>(value), 0.0f, 0.0f, 0.0f), false);
}
ScriptingObjectPtr GetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const SubstanceInput* input = ProceduralInput(self, name);
    // Null stands for an unknown name here; HasProceduralProperty tells whether the input exists.
    return input != nullptr ? ScriptingWrapperFor(static_cast<Texture2D*>(input->texture)) : nullptr;
}
void SetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr texture)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "SetProceduralTexture");
    material.SetInputTexture(ScriptingStringToUTF8(name).c_str(), ScriptingObjectToNative<Texture2D>(texture));
}
// False covers both an input that is not cached and a name the material does not know.
bool IsProceduralPropertyCached(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const SubstanceInput* input = ProceduralInput(self, name);
    return input != nullptr && (input->flags & SubstanceInput::kFlagCached) != 0;
}
void CacheProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "CacheProceduralProperty");
    // Sets or clears just the cached bit and keeps the others, such as the clamp flag behind
    // hasRange. An unknown name is ignored without an exception.
    if (SubstanceInput* input = material.FindInput(ScriptingStringToUTF8(name).c_str()))
        input->flags = value ? (input->flags | SubstanceInput::kFlagCached) : (input->flags & ~SubstanceInput::kFlagCached);
}
void ClearCache(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "ClearCache");
    material.ClearCache();
}
int32_t get_cacheSize(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralMaterial>(self).GetCacheSize();
}
void set_cacheSize(ScriptingObjectPtr self, int32_t size)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    // Property setters pass the property's name, not the C++ function's, because this text ends up
    // in the exception a script sees.
    RefuseWhenProceduralFrozen(material, "cacheSize");
    material.SetCacheSize(size);
}
int32_t get_animationUpdateRate(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralMaterial>(self).m_AnimationUpdateRate;
}
void set_animationUpdateRate(ScriptingObjectPtr self, int32_t rate)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "animationUpdateRate");
    material.m_AnimationUpdateRate = rate;
}
void RebuildTextures(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "RebuildTextures");
    material.RebuildTextures();
}
void RebuildTexturesImmediately(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "RebuildTexturesImmediately");
    material.RebuildTexturesImmediately();
}
bool get_isProcessing(ScriptingObjectPtr self)
{
    // The native side keeps a count, so this stays true until the count is back at zero.
    return ScriptingSelf<ProceduralMaterial>(self).m_ProcessingCount != 0;
}
// Takes no material: it stops the system shared by all of them, and has no effect when there is no
// system.
void StopRebuilds()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Stop();
}
bool get_isCachedDataAvailable(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralMaterial>(self).IsCachedDataAvailable();
}
bool get_isLoadTimeGenerated(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralMaterial>(self).IsLoadTimeGenerated();
}
void set_isLoadTimeGenerated(ScriptingObjectPtr self, bool value)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "isLoadTimeGenerated");
    // Only 0 or 1 is written, so any other loading behavior is lost: a material at 2 goes to 0
    // when this is set to false. The change also shows in get_loadingBehavior and can switch what
    // get_format reports for its textures.
    material.m_LoadingBehavior = value ? 1 : 0;
}
int32_t get_loadingBehavior(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralMaterial>(self).m_LoadingBehavior;
}
bool get_isSupported()
{
    return true;
}
int32_t get_substanceProcessorUsage()
{
    const SubstanceSystem* system = GetSubstanceSystem();
    // Without a system the usage reads as 0, and the setter below drops its value, so nothing set
    // earlier is remembered.
    return system != nullptr ? system->GetProcessorUsage() : 0;
}
void set_substanceProcessorUsage(int32_t usage)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(usage);
}
ScriptingStringPtr get_preset(ScriptingObjectPtr self)
{
    // The exported text is a temporary that lives until the managed string has been made from it.
    return ScriptingStringNew(ScriptingSelf<ProceduralMaterial>(self).ExportPreset().c_str());
}
void set_preset(ScriptingObjectPtr self, ScriptingStringPtr preset)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "SetPreset");
    material.ImportPreset(ScriptingStringToUTF8(preset));
}
ScriptingArrayPtr GetGeneratedTextures(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    std::vector<ProceduralTexture*> textures;
    // Each reference is resolved to a plain pointer, and those that resolve to null are left out
    // of the list.
    for (const PPtr<ProceduralTexture>& texture : material.m_Textures)
        if (ProceduralTexture* generated = texture)
            textures.push_back(generated);
    // The element class is the base Texture, not the procedural type, so scripts receive an array
    // of plain textures. If the class is not known the result is null.
    ScriptingClassHandle klass = GetScriptingClassForNativeType(TypeOf<Texture>());
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), material.m_Textures.size());
    for (size_t i = 0; array != nullptr && i < textures.size(); ++i)
        ScriptingArraySetRef(array, i, ScriptingWrapperFor(textures[i]));
    return array;
}
ScriptingObjectPtr GetGeneratedTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ScriptingWrapperFor(
        ScriptingSelf<ProceduralMaterial>(self).GetGeneratedTexture(ScriptingStringToUTF8(name).c_str()));
}
bool get_isReadable(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralMaterial>(self).IsReadable();
}
void set_isReadable(ScriptingObjectPtr self, bool value)
{
    ProceduralMaterial& material = ScriptingSelf<ProceduralMaterial>(self);
    RefuseWhenProceduralFrozen(material, "isReadable");
    material.SetReadable(value);
}
// Has no frozen check, unlike the setters, so a second call raises no exception here. Once
// IsFrozen is true, the guarded calls above raise.
void FreezeAndReleaseSourceData(ScriptingObjectPtr self)
{
    ScriptingSelf<ProceduralMaterial>(self).FreezeAndReleaseSourceData();
}
bool get_isFrozen(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralMaterial>(self).IsFrozen();
}
} // namespace ProceduralMaterialBindings

namespace ProceduralTextureBindings
{
int32_t GetProceduralOutputType(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralTexture>(self).m_Type;
}
ScriptingObjectPtr GetProceduralMaterial(ScriptingObjectPtr self)
{
    // The cast resolves the stored reference to a plain pointer before the managed wrapper is
    // fetched for it.
    return ScriptingWrapperFor(
        static_cast<ProceduralMaterial*>(ScriptingSelf<ProceduralTexture>(self).m_SubstanceMaterial));
}
bool get_hasAlpha(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralTexture>(self).HasAlpha();
}
bool HasBeenGenerated(ScriptingObjectPtr self)
{
    return ScriptingSelf<ProceduralTexture>(self).HasBeenGenerated();
}
// The answer depends on the owning material: loading behaviors 2 and 3 report m_SubstanceFormat,
// all others m_Format. A texture without a material also reports m_Format.
int32_t get_format(ScriptingObjectPtr self)
{
    const ProceduralTexture& texture = ScriptingSelf<ProceduralTexture>(self);
    const ProceduralMaterial* material = texture.m_SubstanceMaterial;
    if (material == nullptr)
        return texture.m_Format;
    return material->m_LoadingBehavior == 2 || material->m_LoadingBehavior == 3 ? texture.m_SubstanceFormat
                                                                                : texture.m_Format;
}
ScriptingArrayPtr GetPixels32(ScriptingObjectPtr self, int32_t, int32_t, int32_t, int32_t)
{
    const ProceduralTexture& texture = ScriptingSelf<ProceduralTexture>(self);
    // Both sides are raised to at least 1, so a texture with no data yet, 0 by 0, still asks for a
    // one-element array.
    const int width = texture.GetDataWidth() > 1 ? texture.GetDataWidth() : 1;
    const int height = texture.GetDataHeight() > 1 ? texture.GetDataHeight() : 1;
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassHandle klass = common != nullptr ? common->color32 : nullptr;
    // The width is widened before the multiplication, so on a 64-bit build a large texture does
    // not overflow int: 65536 by 65536 gives 4294967296 elements.
    ScriptingArrayPtr array =
        klass != nullptr ? ScriptingArrayNew(klass, sizeof(ColorRGBA32), static_cast<size_t>(width) * height) : nullptr;
    // Pixels are written straight into the managed array's storage, with no buffer between. This
    // needs the managed color32 element to have the size and layout of ColorRGBA32, and the array
    // to hold width * height elements.
    if (array != nullptr)
        texture.GetPixels32(0, 0, width, height,
                            static_cast<ColorRGBA32*>(ScriptingArrayElementAddress(array, 0, sizeof(ColorRGBA32))));
    return array;
}
} // namespace ProceduralTextureBindings

// Each group pairs a managed class name with the namespace that holds its functions. A new binding
// needs a definition above and an entry here, and renaming a function means changing both.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    ProceduralMaterial,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.ProceduralMaterial", ProceduralMaterialBindings, GetProceduralPropertyDescriptions,
        HasProceduralProperty, IsProceduralPropertyVisible, GetProceduralBoolean, GetProceduralFloat,
        INTERNAL_CALL_GetProceduralVector, INTERNAL_CALL_GetProceduralColor, GetProceduralEnum,
        SetProceduralBoolean, SetProceduralFloat, INTERNAL_CALL_SetProceduralVector,
        INTERNAL_CALL_SetProceduralColor, SetProceduralEnum, GetProceduralTexture, SetProceduralTexture,
        IsProceduralPropertyCached, CacheProceduralProperty, ClearCache, get_cacheSize, set_cacheSize,
        get_animationUpdateRate, set_animationUpdateRate, RebuildTextures, RebuildTexturesImmediately,
        get_isProcessing, StopRebuilds, get_isCachedDataAvailable, get_isLoadTimeGenerated,
        set_isLoadTimeGenerated, get_loadingBehavior, get_isSupported, get_substanceProcessorUsage,
        set_substanceProcessorUsage, get_preset, set_preset, GetGeneratedTextures, GetGeneratedTexture,
        get_isReadable, set_isReadable, FreezeAndReleaseSourceData, get_isFrozen),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ProceduralTexture", ProceduralTextureBindings,
                                 GetProceduralOutputType, GetProceduralMaterial, get_hasAlpha,
                                 HasBeenGenerated, get_format, GetPixels32))
