/*
 * Connects the managed BillboardAsset and BillboardRenderer classes to their native objects
 * through the table of named internal calls at the end. Calls find their native object from the
 * managed self, except Internal_Create, which produces one and attaches it. Array and list data go
 * through the shared helpers in the anonymous namespace: getters build a new array or fill the
 * caller's list from the asset's data, and setters hand the asset a pointer and a count.
 * MakeMaterialProperties joins an asset with a camera to fill a shader property sheet.
 */
#include "Runtime/Meshes/Bindings/BillboardBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyArrays.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <cstring>

namespace
{
// Copies raw bytes, so elementSize has to match both the native element type and the managed class
// in klass. For example, six uint16_t indices with an elementSize of 2 copy 12 bytes.
ScriptingArrayPtr NewBillboardArray(ScriptingClassHandle klass, size_t elementSize, const void* values, size_t count)
{
    // BillboardCommonClass yields null when the common class table is absent, so the handle is
    // tested before an array is made from it.
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    ScriptingArrayPtr array = ScriptingArrayNew(klass, static_cast<int>(elementSize), count);
    // An empty vector may have a null data pointer, and an empty array has no element 0 to take
    // the address of. The caller still gets an array of length zero, not null.
    if (count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, elementSize), values, count * elementSize);
    return array;
}

// Takes a pointer to member so that one null test on the class table serves both the vector2 and
// vector4 lookups. A null result means the table was not available.
ScriptingClassHandle BillboardCommonClass(ScriptingClassHandle CommonScriptingClasses::*member)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return classes != nullptr ? classes->*member : nullptr;
}

// Returns a pointer into the array's own storage, not a copy, so it is valid only as long as that
// storage is. T must match the managed element type, because the cast relies on size alone.
template <typename T>
const T* BillboardArrayElements(ScriptingArrayPtr array, const char* parameter, size_t& length)
{
    if (array == nullptr)
        RaiseArgumentNullException(parameter);
    length = GetScriptingArrayLength(array);
    // A null array raises, but an empty one is valid input and gives a null pointer with length 0,
    // so callers must go by the length.
    return length == 0 ? nullptr : static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

// List counterpart of BillboardArrayElements. Pointer and count come from the same
// GetScriptListElements result, so they describe the same state of the list. An empty list has no
// branch of its own here, so rely on count rather than on the pointer being null.
template <typename T>
const T* BillboardListElements(ScriptingObjectPtr list, const char* parameter, size_t& count)
{
    if (list == nullptr)
        RaiseArgumentNullException(parameter);
    const ScriptArrayElements elements = GetScriptListElements(list, sizeof(T));
    count = elements.count;
    return static_cast<const T*>(elements.data);
}

// Writes into a list the caller already owns instead of allocating an array. Here values comes
// before elementSize, unlike in NewBillboardArray, and elementSize and count are neighbours of the
// same type, so swapping them would still compile.
void FillBillboardList(ScriptingObjectPtr list, const char* parameter, ScriptingClassHandle klass,
                       const void* values, size_t elementSize, size_t count)
{
    if (list == nullptr)
        RaiseArgumentNullException(parameter);
    FillManagedList(list, klass, values, elementSize, count);
}

// Prefers the built-in handle and falls back to initialising one from name when that handle is not
// valid. The fallback is applied to the local variable, so the test runs again on each call. Both
// arguments must refer to the same shader property, or the two routes would write to different
// ones.
FastPropertyName BillboardBindingProperty(BuiltinShaderProperty property, const char* name)
{
    FastPropertyName handle = GetBuiltinShaderProperty(property);
    if (!handle.IsValid())
        handle.Init(name);
    return handle;
}
} // namespace

namespace BillboardBindings
{
void Internal_Create(ScriptingObjectPtr self)
{
    // Tested before anything is produced, so a null self does not leave behind a native asset with
    // no wrapper.
    RaiseNullReferenceIfNull(self);
    auto* asset = static_cast<BillboardAsset*>(
        Object::Produce(TypeOf<BillboardAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Reset and AwakeFromLoad run before the wrapper is attached, so script cannot reach the asset
    // through self until both have finished.
    asset->Reset();
    asset->AwakeFromLoad(kDidLoadFromCode);
    AttachScriptingWrapper(self, asset);
}

// The width, height and bottom accessors look up the native asset on each call and keep nothing
// here. Setters forward the value unchanged, so any limit on it has to be kept by BillboardAsset.
float get_width(ScriptingObjectPtr self)
{
    return ScriptingSelf<BillboardAsset>(self).GetWidth();
}
void set_width(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<BillboardAsset>(self).SetWidth(value);
}
float get_height(ScriptingObjectPtr self)
{
    return ScriptingSelf<BillboardAsset>(self).GetHeight();
}
void set_height(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<BillboardAsset>(self).SetHeight(value);
}
float get_bottom(ScriptingObjectPtr self)
{
    return ScriptingSelf<BillboardAsset>(self).GetBottom();
}
void set_bottom(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<BillboardAsset>(self).SetBottom(value);
}
// The three counts have no matching setters in the call table. Script changes the underlying data
// through the array or list setters instead.
int32_t get_imageCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<BillboardAsset>(self).GetImageCount();
}
int32_t get_vertexCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<BillboardAsset>(self).GetVertexCount();
}
int32_t get_indexCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<BillboardAsset>(self).GetIndexCount();
}
ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    Material* material = ScriptingSelf<BillboardAsset>(self).GetMaterial();
    return ScriptingWrapperFor(material);
}
// The asset takes a PPtr handle, so the managed material is first resolved to its native object
// and then wrapped. Unlike the array setters, this raises no argument exception of its own for a
// null material.
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    ScriptingSelf<BillboardAsset>(self).SetMaterial(
        PPtr<Material>(ScriptingObjectToNative<Material>(material)));
}

// Each call allocates a new array and copies the data into it. Edits script makes to the result do
// not reach the asset until they are passed back through a setter.
ScriptingArrayPtr GetImageTexCoords(ScriptingObjectPtr self)
{
    const BillboardAssetData& data = ScriptingSelf<BillboardAsset>(self).GetData();
    return NewBillboardArray(BillboardCommonClass(&CommonScriptingClasses::vector4), sizeof(Vector4f),
                             data.imageTexCoords.data(), data.imageTexCoords.size());
}
ScriptingArrayPtr GetVertices(ScriptingObjectPtr self)
{
    const BillboardAssetData& data = ScriptingSelf<BillboardAsset>(self).GetData();
    return NewBillboardArray(BillboardCommonClass(&CommonScriptingClasses::vector2), sizeof(Vector2f),
                             data.vertices.data(), data.vertices.size());
}
ScriptingArrayPtr GetIndices(ScriptingObjectPtr self)
{
    const BillboardAssetData& data = ScriptingSelf<BillboardAsset>(self).GetData();
    // UInt16 is looked up by name in the core library rather than in the common class table. It
    // has to stay a 16-bit type to match uint16_t, which limits an index to the range 0 to 65535.
    return NewBillboardArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "UInt16"), sizeof(uint16_t),
                             data.indices.data(), data.indices.size());
}

void SetImageTexCoords(ScriptingObjectPtr self, ScriptingArrayPtr imageTexCoords)
{
    BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    size_t count = 0;
    // Kept as a separate statement because the helper writes count. Nested inside the setter call,
    // count could be read before it was written, as C++ does not fix the order in which arguments
    // are evaluated.
    const Vector4f* values = BillboardArrayElements<Vector4f>(imageTexCoords, "imageTexCoords", count);
    asset.SetImageTexCoords(values, count);
}
void SetVertices(ScriptingObjectPtr self, ScriptingArrayPtr vertices)
{
    BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    size_t count = 0;
    const Vector2f* values = BillboardArrayElements<Vector2f>(vertices, "vertices", count);
    asset.SetVertices(values, count);
}
void SetIndices(ScriptingObjectPtr self, ScriptingArrayPtr indices)
{
    BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    size_t count = 0;
    const uint16_t* values = BillboardArrayElements<uint16_t>(indices, "indices", count);
    asset.SetIndices(values, count);
}

// Reads the same data as GetImageTexCoords but fills a list supplied by script, so one list can be
// reused across calls. A null list raises an argument exception naming the parameter.
void GetImageTexCoordsInternal(ScriptingObjectPtr self, ScriptingObjectPtr imageTexCoords)
{
    const BillboardAssetData& data = ScriptingSelf<BillboardAsset>(self).GetData();
    FillBillboardList(imageTexCoords, "imageTexCoords", BillboardCommonClass(&CommonScriptingClasses::vector4),
                      data.imageTexCoords.data(), sizeof(Vector4f), data.imageTexCoords.size());
}
void GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices)
{
    const BillboardAssetData& data = ScriptingSelf<BillboardAsset>(self).GetData();
    FillBillboardList(vertices, "vertices", BillboardCommonClass(&CommonScriptingClasses::vector2),
                      data.vertices.data(), sizeof(Vector2f), data.vertices.size());
}
void GetIndicesInternal(ScriptingObjectPtr self, ScriptingObjectPtr indices)
{
    const BillboardAssetData& data = ScriptingSelf<BillboardAsset>(self).GetData();
    // The class handle and sizeof(uint16_t) describe the same element and must be changed
    // together.
    FillBillboardList(indices, "indices", ScriptingClassFromName(ScriptingGetCorlib(), "System", "UInt16"),
                      data.indices.data(), sizeof(uint16_t), data.indices.size());
}
// Ends in the same asset setter as SetImageTexCoords, and only the way the elements are read
// differs. A change to how the data is stored therefore belongs in BillboardAsset, where both
// forms pick it up.
void SetImageTexCoordsInternalList(ScriptingObjectPtr self, ScriptingObjectPtr imageTexCoords)
{
    BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    size_t count = 0;
    const Vector4f* values = BillboardListElements<Vector4f>(imageTexCoords, "imageTexCoords", count);
    asset.SetImageTexCoords(values, count);
}
void SetVerticesInternalList(ScriptingObjectPtr self, ScriptingObjectPtr vertices)
{
    BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    size_t count = 0;
    const Vector2f* values = BillboardListElements<Vector2f>(vertices, "vertices", count);
    asset.SetVertices(values, count);
}
void SetIndicesInternalList(ScriptingObjectPtr self, ScriptingObjectPtr indices)
{
    BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    size_t count = 0;
    const uint16_t* values = BillboardListElements<uint16_t>(indices, "indices", count);
    asset.SetIndices(values, count);
}

// Fills the property block with the asset's own values first, then with three vectors that depend
// on the camera. These reflect the camera at the time of the call, so it has to be repeated after
// the camera moves or turns.
void MakeMaterialProperties(ScriptingObjectPtr self, ScriptingObjectPtr properties, ScriptingObjectPtr cameraObject)
{
    const BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    // The camera is resolved the same way as self and used as a reference, so it is a required
    // argument.
    Camera& camera = ScriptingSelf<Camera>(cameraObject);
    ShaderPropertySheet* sheet = MaterialPropertyBlockBindings::GetNativeSheet(properties);
    if (sheet == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // Has to come before the writes below, which it would otherwise wipe. Do not count on values
    // script stored in the block earlier surviving this call.
    sheet->Clear(true);
    SetBillboardMaterialProperties(asset.GetData(), *sheet);
    const Vector3f position = camera.GetPosition();
    const BillboardVectors v = CalculateBillboardVectors(camera.GetWorldToCameraMatrix());
    // Tangent and normal are directions, so the fourth component is 0. A tangent of (1, 0, 0) is
    // stored as (1, 0, 0, 0).
    sheet->SetVector(BillboardBindingProperty(kShaderPropBillboards_BillboardTangent, "nimbo_BillboardTangent"),
                     Vector4f(v.tangent.x, v.tangent.y, v.tangent.z, 0.0f));
    sheet->SetVector(BillboardBindingProperty(kShaderPropBillboards_BillboardNormal, "nimbo_BillboardNormal"),
                     Vector4f(v.normal.x, v.normal.y, v.normal.z, 0.0f));
    // Packs two things into one vector: xyz is the camera position and w is the billboard angle. A
    // camera at (1, 2, 3) with an angle of 0.5 gives (1, 2, 3, 0.5), and a shader reading this
    // property must unpack it the same way.
    sheet->SetVector(BillboardBindingProperty(kShaderPropBillboards_BillboardCameraParams,
                                              "nimbo_BillboardCameraParams"),
                     Vector4f(position.x, position.y, position.z, v.angle));
    // Runs after the last write so that the hash covers the final contents. Any new property has
    // to be set above this line.
    sheet->ComputeHash();
}

ScriptingObjectPtr BillboardRenderer_get_billboard(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<BillboardRenderer>(self).GetBillboard());
}
// Passes the renderer an instance ID rather than a pointer, while the getter turns the renderer's
// billboard back into its managed wrapper.
void BillboardRenderer_set_billboard(ScriptingObjectPtr self, ScriptingObjectPtr billboard)
{
    ScriptingSelf<BillboardRenderer>(self).SetBillboard(
        GetInstanceIDSafe(ScriptingObjectToNative<BillboardAsset>(billboard)));
}
} // namespace BillboardBindings

// Pairs each managed method name with its native function. The compiler checks the function but
// not the string, so renaming a managed method means editing its entry here too. The renderer's
// functions carry a BillboardRenderer_ prefix in C++ because they share a namespace with the
// asset's, but their registered names do not.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Billboard,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::Internal_Create",
                                  BillboardBindings::Internal_Create),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::get_width", BillboardBindings::get_width),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::set_width", BillboardBindings::set_width),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::get_height", BillboardBindings::get_height),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::set_height", BillboardBindings::set_height),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::get_bottom", BillboardBindings::get_bottom),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::set_bottom", BillboardBindings::set_bottom),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::get_imageCount",
                                  BillboardBindings::get_imageCount),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::get_vertexCount",
                                  BillboardBindings::get_vertexCount),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::get_indexCount",
                                  BillboardBindings::get_indexCount),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::get_material",
                                  BillboardBindings::get_material),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::set_material",
                                  BillboardBindings::set_material),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::GetImageTexCoords",
                                  BillboardBindings::GetImageTexCoords),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::GetVertices", BillboardBindings::GetVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::GetIndices", BillboardBindings::GetIndices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::SetImageTexCoords",
                                  BillboardBindings::SetImageTexCoords),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::SetVertices", BillboardBindings::SetVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::SetIndices", BillboardBindings::SetIndices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::GetImageTexCoordsInternal",
                                  BillboardBindings::GetImageTexCoordsInternal),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::GetVerticesInternal",
                                  BillboardBindings::GetVerticesInternal),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::GetIndicesInternal",
                                  BillboardBindings::GetIndicesInternal),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::SetImageTexCoordsInternalList",
                                  BillboardBindings::SetImageTexCoordsInternalList),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::SetVerticesInternalList",
                                  BillboardBindings::SetVerticesInternalList),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::SetIndicesInternalList",
                                  BillboardBindings::SetIndicesInternalList),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardAsset::MakeMaterialProperties",
                                  BillboardBindings::MakeMaterialProperties),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardRenderer::get_billboard",
                                  BillboardBindings::BillboardRenderer_get_billboard),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.BillboardRenderer::set_billboard",
                                  BillboardBindings::BillboardRenderer_set_billboard))
