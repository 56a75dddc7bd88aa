/*
 * Script calls on a renderer are turned into native calls here. Most functions resolve self with
 * ScriptingSelf, forward to one Renderer method and convert the result to a byte, an integer or a
 * managed wrapper. The material functions share a few helpers, so the instance and shared variants
 * differ only on reading. Property blocks pass through the native sheet behind the managed object,
 * and the reflection probe query writes straight into the backing array of a managed List, using
 * field offsets measured at run time. Lightmap data has two slots, 0 for the baked and 1 for the
 * realtime properties.
 */
#include "Runtime/Rendering/Bindings/RendererBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/ReflectionProbeBlendList.h"
#include "Runtime/Shaders/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <cstring>

namespace
{
// Takes the base Object pointer so that materials, transforms, game objects and probes can share
// it. A null pointer becomes a null managed reference without reaching the wrapper lookup.
ScriptingObjectPtr WrapperOrNullRendererBindings(Object* object)
{
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}

// Builds a new managed array with one element per material slot; an empty slot becomes a null
// element. With instances set, each slot goes through GetMaterialInstance, otherwise the assigned
// material is returned. A missing class or a failed allocation gives a null array, not an
// exception.
ScriptingArrayPtr MaterialArray(Renderer& renderer, bool instances)
{
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "Material");
    if (klass == nullptr)
        return nullptr;
    const int count = renderer.GetMaterialCount();
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), static_cast<size_t>(count));
    if (array == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
    {
        // The cast turns the result of GetMaterial into a raw pointer, giving both branches of the
        // conditional the same type.
        Material* material = instances ? renderer.GetMaterialInstance(i) : static_cast<Material*>(renderer.GetMaterial(i));
        ScriptingArraySetRef(array, static_cast<size_t>(i), WrapperOrNullRendererBindings(material));
    }
    return array;
}

// The array is tested before self.
void SetMaterialArray(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    // The code below relies on the raise not returning, since it reads the array's length without
    // another test. With both arguments null, the script sees the message about the array.
    if (array == nullptr)
        RaiseNullReferenceExceptionFormat("material array is null");
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    const size_t length = ScriptingArrayLength(array);
    // The count is capped at 65535: an array of 70000 materials fills 65535 slots and its last
    // 4465 elements are ignored.
    const int count = length > 0xFFFF ? 0xFFFF : static_cast<int>(length);
    // Sizing the list first makes each index in the loop valid. It also shrinks the list: a
    // renderer with three materials given an array of one ends up with one.
    renderer.SetMaterialCount(count);
    for (int i = 0; i < count; ++i)
        renderer.SetMaterial(PPtr<Material>(ScriptingObjectToNative<Material>(ScriptingArrayGetRef(array, i))), i);
}

// The count is made at least 1 (a longer list keeps its length) before index 0 is stored.
void SetFirstMaterial(Renderer& renderer, ScriptingObjectPtr value)
{
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(ScriptingObjectToNative<Material>(value)), 0);
}

// The stored 16-bit index with "none" read as -1.
int32_t LightmapIndexForScripts(uint16_t stored)
{
    // The test is made on the 16-bit value because widening alone would turn 0xFFFF into 65535.
    // Other values keep their number, so 0xFFFE reads as 65534.
    return stored == 0xFFFF ? -1 : static_cast<int32_t>(stored);
}

// The world box of the game object's first renderer (zero when its extent is zero).
AABB RendererWorldBounds(Renderer& renderer)
{
    // A renderer not attached to a game object has nothing to search, so its own world box is the
    // answer.
    return renderer.GetGameObjectPtr() != nullptr ? GetRendererWorldAABB(renderer.GetGameObject()) : renderer.GetWorldAABB();
}

// Where the fields of the managed ReflectionProbeBlendInfo lie inside one unboxed element; the
// probe is a reference, so its width and place come from the runtime.
struct BlendInfoLayout
{
    // Class of one list element, needed again when a larger backing array has to be allocated.
    ScriptingClassHandle klass = nullptr;
    // Distance in bytes between neighbouring elements of the array.
    size_t elementSize = 0;
    // Both offsets count from the start of the unboxed element, with the object header already
    // subtracted.
    size_t probeOffset = 0;
    size_t weightOffset = 0;
};

// Returns true only when both fields were found and lie inside the element. After false the layout
// may be partly filled and must not be used.
bool MeasureBlendInfoLayout(BlendInfoLayout& layout)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    layout.klass = classes != nullptr ? classes->reflectionProbeBlendInfo : nullptr;
    if (layout.klass == nullptr)
        return false;
    ScriptingFieldPtr probe = ScriptingClassGetFieldFromName(layout.klass, "probe");
    ScriptingFieldPtr weight = ScriptingClassGetFieldFromName(layout.klass, "weight");
    const int32_t size = ScriptingArrayGetElementSize(ScriptingArrayClassGet(layout.klass, 1));
    // Field offsets include the header of a boxed object, but array elements have none. For
    // example, with a 16-byte header, a probe at 16 and a weight at 24 become offsets 0 and 8.
    const size_t header = GetScriptingObjectLayout().headerSize;
    if (probe == nullptr || weight == nullptr || size <= 0)
        return false;
    layout.elementSize = static_cast<size_t>(size);
    layout.probeOffset = ScriptingFieldGetOffset(probe) - header;
    layout.weightOffset = ScriptingFieldGetOffset(weight) - header;
    // Guards the raw writes made later with these offsets. With 8-byte references and 16-byte
    // elements, a probe at 0 ends at 8 and a weight at 8 ends at 12, so both fit.
    return layout.probeOffset + sizeof(ScriptingObjectPtr) <= layout.elementSize &&
           layout.weightOffset + sizeof(float) <= layout.elementSize;
}
} // namespace

namespace RendererBindings
{
uint8_t get_enabled(ScriptingObjectPtr self)
{
    // Flags cross to managed code as one byte, normalised to 1 or 0; in the other direction a
    // nonzero byte counts as true.
    return ScriptingSelf<Renderer>(self).GetEnabled() ? 1 : 0;
}
void set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Renderer>(self).SetEnabled(value != 0);
}
int32_t get_shadowCastingMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).GetShadowCastingMode();
}
void set_shadowCastingMode(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Renderer>(self).SetShadowCastingMode(value);
}
uint8_t get_castShadows(ScriptingObjectPtr self)
{
    // A yes-or-no view of the shadow casting mode, with no state of its own: modes 1 and 2 both
    // read as 1.
    return ScriptingSelf<Renderer>(self).GetShadowCastingMode() != 0 ? 1 : 0;
}
void set_castShadows(ScriptingObjectPtr self, uint8_t value)
{
    // Overwrites the whole mode with 1 or 0, so writing true while the mode is 2 changes it to 1.
    ScriptingSelf<Renderer>(self).SetShadowCastingMode(value != 0 ? 1 : 0);
}
uint8_t get_receiveShadows(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).GetReceiveShadows() ? 1 : 0;
}
void set_receiveShadows(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Renderer>(self).SetReceiveShadows(value != 0);
}
int32_t get_motionVectorGenerationMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).GetMotionVectorMode();
}
void set_motionVectorGenerationMode(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Renderer>(self).SetMotionVectorMode(value);
}
int32_t get_reflectionProbeUsage(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).GetReflectionProbeUsage();
}
void set_reflectionProbeUsage(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Renderer>(self).SetReflectionProbeUsage(value);
}
int32_t get_lightProbeUsage(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).GetLightProbeUsage();
}
void set_lightProbeUsage(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Renderer>(self).SetLightProbeUsage(value);
}
uint8_t get_useLightProbes(ScriptingObjectPtr self)
{
    // Condenses the light probe usage in the same way: each nonzero usage reads as 1.
    return ScriptingSelf<Renderer>(self).GetLightProbeUsage() != 0 ? 1 : 0;
}
void set_useLightProbes(ScriptingObjectPtr self, uint8_t value)
{
    // Replaces the usage with 1 or 0; a finer usage set earlier through set_lightProbeUsage is
    // lost.
    ScriptingSelf<Renderer>(self).SetLightProbeUsage(value != 0 ? 1 : 0);
}
uint8_t get_isVisible(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).IsVisibleInScene() ? 1 : 0;
}
uint8_t get_isPartOfStaticBatch(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).IsPartOfStaticBatch() ? 1 : 0;
}
int32_t get_staticBatchIndex(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).GetStaticBatchIndex();
}
void SetStaticBatchInfo(ScriptingObjectPtr self, int32_t firstSubMesh, int32_t subMeshCount)
{
    ScriptingSelf<Renderer>(self).SetStaticBatchInfo(firstSubMesh, subMeshCount);
}
ScriptingObjectPtr get_staticBatchRootTransform(ScriptingObjectPtr self)
{
    // The cast resolves the stored reference to a pointer; when that is null, the script gets
    // null.
    return WrapperOrNullRendererBindings(
        static_cast<Transform*>(ScriptingSelf<Renderer>(self).GetStaticBatchRoot()));
}
void set_staticBatchRootTransform(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    ScriptingSelf<Renderer>(self).SetStaticBatchRoot(
        PPtr<Transform>(ScriptingObjectToNative<Transform>(value)));
}
ScriptingObjectPtr get_probeAnchor(ScriptingObjectPtr self)
{
    return WrapperOrNullRendererBindings(
        static_cast<Transform*>(ScriptingSelf<Renderer>(self).m_ProbeAnchor));
}
void set_probeAnchor(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // Assigns the member directly, with no Renderer method involved. The anchor is next read here
    // by GetClosestReflectionProbesInternal, so a change takes effect at the following query.
    ScriptingSelf<Renderer>(self).m_ProbeAnchor = PPtr<Transform>(ScriptingObjectToNative<Transform>(value));
}
ScriptingObjectPtr get_lightProbeProxyVolumeOverride(ScriptingObjectPtr self)
{
    return WrapperOrNullRendererBindings(
        static_cast<GameObject*>(ScriptingSelf<Renderer>(self).m_LightProbeVolumeOverride));
}
void set_lightProbeProxyVolumeOverride(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    ScriptingSelf<Renderer>(self).m_LightProbeVolumeOverride =
        PPtr<GameObject>(ScriptingObjectToNative<GameObject>(value));
}

int32_t get_lightmapIndex(ScriptingObjectPtr self)
{
    return LightmapIndexForScripts(ScriptingSelf<Renderer>(self).GetLightmapIndex(0));
}
void set_lightmapIndex(ScriptingObjectPtr self, int32_t value)
{
    // The full 32-bit value, -1 included, is handed to SetLightmapIndex; this call does no
    // conversion to the 16-bit stored form.
    ScriptingSelf<Renderer>(self).SetLightmapIndex(value, 0);
}
int32_t get_realtimeLightmapIndex(ScriptingObjectPtr self)
{
    return LightmapIndexForScripts(ScriptingSelf<Renderer>(self).GetLightmapIndex(1));
}
void set_realtimeLightmapIndex(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Renderer>(self).SetLightmapIndex(value, 1);
}
void INTERNAL_get_lightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value)
{
    *value = ScriptingSelf<Renderer>(self).GetLightmapScaleOffset(0);
}
void INTERNAL_set_lightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // The warning does not end the call: the value is stored afterwards either way. The instance
    // ID links the message to this renderer. The realtime setter has no such test.
    if (renderer.IsPartOfStaticBatch())
        ReportLogMessage(Format("The renderer %s is a part of a static batch. Setting the lightmap scale and offset "
                                "will not affect the rendering. The scale and offset is already burnt into the "
                                "lightmapping UVs in the static batch.",
                                renderer.GetName()),
                         0, __FILE__, __LINE__, kLogModeWarning, renderer.GetInstanceID(), 0, 0);
    renderer.SetLightmapScaleOffset(*value, 0);
}
void INTERNAL_get_realtimeLightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value)
{
    *value = ScriptingSelf<Renderer>(self).GetLightmapScaleOffset(1);
}
void INTERNAL_set_realtimeLightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    ScriptingSelf<Renderer>(self).SetLightmapScaleOffset(*value, 1);
}

ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    // Reading goes through the instance path, as in get_materials, whereas get_sharedMaterial
    // returns the assigned material itself.
    return WrapperOrNullRendererBindings(ScriptingSelf<Renderer>(self).GetMaterialInstance(0));
}
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // Identical to set_sharedMaterial: both replace slot 0 and leave any further slots in place.
    SetFirstMaterial(ScriptingSelf<Renderer>(self), value);
}
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // The count is tested first because an empty list has no index 0 to read; the script then gets
    // null.
    return renderer.GetMaterialCount() > 0 ? WrapperOrNullRendererBindings(static_cast<Material*>(renderer.GetMaterial(0))) : nullptr;
}
void set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    SetFirstMaterial(ScriptingSelf<Renderer>(self), value);
}
ScriptingArrayPtr get_materials(ScriptingObjectPtr self)
{
    return MaterialArray(ScriptingSelf<Renderer>(self), true);
}
void set_materials(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    SetMaterialArray(self, value);
}
ScriptingArrayPtr get_sharedMaterials(ScriptingObjectPtr self)
{
    return MaterialArray(ScriptingSelf<Renderer>(self), false);
}
void set_sharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    SetMaterialArray(self, value);
}

void SetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr block)
{
    // Self is resolved before the block is examined, so a destroyed renderer raises even when the
    // block is null.
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // A null block and a block without a native sheet are treated alike: both remove the
    // renderer's custom properties.
    ShaderPropertySheet* sheet = block != nullptr ? MaterialPropertyBlockBindings::GetNativeSheet(block) : nullptr;
    if (sheet == nullptr)
    {
        renderer.ReleaseCustomProperties();
        return;
    }
    // The hash is brought up to date before the sheet is handed over, so the renderer does not
    // receive one computed before the script's latest edits.
    sheet->ComputeHash();
    renderer.SetCustomProperties(*sheet);
}
void GetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr dest)
{
    // One test covers a null destination and one that has no native sheet, and both raise the same
    // message.
    ShaderPropertySheet* sheet = MaterialPropertyBlockBindings::GetNativeSheet(dest);
    if (sheet == nullptr)
        RaiseNullReferenceExceptionFormat("dest property block is null");
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // A renderer without custom properties clears the destination, so values left in a reused
    // block cannot pass for the renderer's own.
    if (const ShaderPropertySheet* own = renderer.GetCustomProperties())
        sheet->CopyFrom(*own);
    else
        sheet->Clear(true);
}

int32_t get_sortingLayerID(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).GetSortingLayerID();
}
void set_sortingLayerID(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<Renderer>(self).SetSortingLayerID(value);
}
int32_t get_sortingOrder(ScriptingObjectPtr self)
{
    return ScriptingSelf<Renderer>(self).GetSortingOrder();
}
void set_sortingOrder(ScriptingObjectPtr self, int32_t value)
{
    // The order is kept in 16 bits: values from -32768 to 32767 pass unchanged, while 40000
    // arrives as -25536.
    ScriptingSelf<Renderer>(self).SetSortingOrder(static_cast<int16_t>(value));
}
ScriptingStringPtr get_sortingLayerName(ScriptingObjectPtr self)
{
    return ScriptingStringNew(ScriptingSelf<Renderer>(self).GetSortingLayerName().c_str());
}
void set_sortingLayerName(ScriptingObjectPtr self, ICallString value)
{
    ScriptingSelf<Renderer>(self).SetSortingLayerName(value.ToUTF8());
}

void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = RendererWorldBounds(ScriptingSelf<Renderer>(self));
}
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // The matrix calls need a game object and raise without one, leaving the output unwritten.
    // INTERNAL_get_bounds differs: it falls back to the renderer's own box.
    if (renderer.GetGameObjectPtr() == nullptr)
        RaiseNullReferenceException();
    *value = renderer.GetLocalToWorldMatrix();
}
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    if (renderer.GetGameObjectPtr() == nullptr)
        RaiseNullReferenceException();
    *value = renderer.GetWorldToLocalMatrix();
}

// Runs the probe query into a temporary native array, then copies the entries into the caller's
// managed List by editing its array, size and version directly. The previous contents of the list
// are replaced, not extended.
void GetClosestReflectionProbesInternal(ScriptingObjectPtr self, ScriptingObjectPtr result)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    dynamic_array<ReflectionProbeBlendInfo> entries(kMemTempAlloc);
    GetClosestReflectionProbes(RendererWorldBounds(renderer), static_cast<Transform*>(renderer.m_ProbeAnchor),
                               renderer.GetReflectionProbeUsage(), entries);

    ManagedList list(result);
    BlendInfoLayout layout;
    // An unusable list or an unmeasured element layout ends the call before the list has been
    // touched.
    if (!list.IsValid() || !MeasureBlendInfoLayout(layout))
        return;
    ScriptingArrayPtr items = list.GetArray();
    // The backing array is reused when it is long enough: two entries fit a capacity of four. A
    // capacity of one is replaced by an array of exactly two, with no spare room. Old elements
    // need no copying because the slots in use are all rewritten below.
    if (GetScriptingArrayLength(items) < entries.size())
    {
        items = ScriptingArrayNew(layout.klass, static_cast<int>(layout.elementSize), entries.size());
        if (items == nullptr)
            return;
        list.SetArray(items);
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Elements are stored unboxed, so the address of element i is used as a byte base to which
        // the measured offsets are added.
        uint8_t* element = static_cast<uint8_t*>(ScriptingArrayElementAddress(items, i, layout.elementSize));
        const ScriptingObjectPtr probe = WrapperOrNullRendererBindings(entries[i].probe);
        // Copying bytes at measured offsets avoids assuming that a native struct has the same
        // padding as the managed one.
        std::memcpy(element + layout.probeOffset, &probe, sizeof(probe));
        std::memcpy(element + layout.weightOffset, &entries[i].weight, sizeof(float));
    }
    // Set once the elements are filled, so the list does not claim entries not yet written. With
    // no entries the size becomes 0 and the backing array stays.
    list.SetSize(static_cast<int32_t>(entries.size()));
    // A managed List enumerator compares this version on each step, so a loop already running over
    // the list fails instead of reading replaced elements.
    list.SetVersion(list.GetVersion() + 1);
}
} // namespace RendererBindings

// Makes the functions above callable from the managed Renderer class. The shared helpers are left
// out because they serve only this file's own calls.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Renderer,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Renderer", RendererBindings, get_enabled, set_enabled, get_shadowCastingMode,
        set_shadowCastingMode, get_castShadows, set_castShadows, get_receiveShadows, set_receiveShadows,
        get_motionVectorGenerationMode, set_motionVectorGenerationMode, get_reflectionProbeUsage,
        set_reflectionProbeUsage, get_lightProbeUsage, set_lightProbeUsage, get_useLightProbes,
        set_useLightProbes, get_isVisible, get_isPartOfStaticBatch, get_staticBatchIndex, SetStaticBatchInfo,
        get_staticBatchRootTransform, set_staticBatchRootTransform, get_probeAnchor, set_probeAnchor,
        get_lightProbeProxyVolumeOverride, set_lightProbeProxyVolumeOverride, get_lightmapIndex,
        set_lightmapIndex, get_realtimeLightmapIndex, set_realtimeLightmapIndex,
        INTERNAL_get_lightmapScaleOffset, INTERNAL_set_lightmapScaleOffset,
        INTERNAL_get_realtimeLightmapScaleOffset, INTERNAL_set_realtimeLightmapScaleOffset, get_material,
        set_material, get_sharedMaterial, set_sharedMaterial, get_materials, set_materials,
        get_sharedMaterials, set_sharedMaterials, SetPropertyBlock, GetPropertyBlock, get_sortingLayerID,
        set_sortingLayerID, get_sortingOrder, set_sortingOrder, get_sortingLayerName, set_sortingLayerName,
        INTERNAL_get_bounds, INTERNAL_get_localToWorldMatrix, INTERNAL_get_worldToLocalMatrix,
        GetClosestReflectionProbesInternal))
