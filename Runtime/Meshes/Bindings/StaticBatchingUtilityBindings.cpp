/*
 * Carries static batching requests from managed code to the native mesh combiner. Both calls view
 * a managed struct array in place, copy each element into a CombineInstance and resolve mesh IDs
 * to pointers on the way. InternalCombineVertices produces a mesh, while InternalCombineIndices
 * works on a combined mesh that must already exist. The mirrored structs have to keep the managed
 * layout, since elements are read as raw memory.
 */
#include "Runtime/Meshes/Bindings/StaticBatchingUtilityBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstdint>

namespace
{
// MeshSubsetCombineUtility.MeshInstance and .SubMeshInstance as the managed batching code fills them.
struct ManagedMeshInstance
{
    int32_t meshInstanceID;
    int32_t rendererInstanceID;
    int32_t additionalVertexStreamsMeshInstanceID;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};
// Three 4-byte IDs, a 64-byte matrix and two 16-byte vectors: 12 + 64 + 32 = 108. Padding or a
// changed field would shift every later element, so the build stops instead.
static_assert(sizeof(ManagedMeshInstance) == 108);
struct ManagedSubMeshInstance
{
    int32_t meshInstanceID;
    int32_t vertexOffset;
    int32_t gameObjectInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
// Four 4-byte integers and the 64-byte matrix make 80.
static_assert(sizeof(ManagedSubMeshInstance) == 80);

// A null or empty array gives length 0 and a null pointer; the callers' loops then never touch the
// pointer.
template <typename T>
const T* ElementsOf(ScriptingArrayPtr array, size_t& length)
{
    length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return length == 0 ? nullptr : static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

// The ID is looked up through PPtr, and the pointer is stored in the record without a null test.
Mesh* MeshOfID(int32_t instanceID)
{
    return PPtr<Mesh>::FromInstanceID(instanceID);
}
} // namespace

namespace StaticBatchingUtilityBindings
{
ScriptingObjectPtr InternalCombineVertices(ScriptingArrayPtr meshes, ICallString meshName)
{
    size_t length = 0;
    const ManagedMeshInstance* elements = ElementsOf<ManagedMeshInstance>(meshes, length);
    CombineInstances instances(length);
    for (size_t i = 0; i < length; ++i)
    {
        CombineInstance& record = instances[i];
        record.mesh = MeshOfID(elements[i].meshInstanceID);
        record.additionalVertexStreams = MeshOfID(elements[i].additionalVertexStreamsMeshInstanceID);
        record.transform = elements[i].transform;
        record.lightmapScaleOffset = elements[i].lightmapScaleOffset;
        record.realtimeLightmapScaleOffset = elements[i].realtimeLightmapScaleOffset;
    }
    // Kept in a local so that the pointer from c_str() stays valid throughout the combine call.
    const core::string name = meshName.ToUTF8();
    return ScriptingWrapperFor(StaticBatchingUtility::InternalCombineVertices(instances, name.c_str()));
}

void InternalCombineIndices(ScriptingArrayPtr submeshes, ScriptingObjectPtr combinedMesh)
{
    Mesh* combined = ScriptingObjectToNative<Mesh>(combinedMesh);
    // Must precede the dereference at the end, and it raises before the array is read at all.
    RaiseNullReferenceIfNull(combined);
    size_t length = 0;
    const ManagedSubMeshInstance* elements = ElementsOf<ManagedSubMeshInstance>(submeshes, length);
    CombineInstances instances(length);
    for (size_t i = 0; i < length; ++i)
    {
        CombineInstance& record = instances[i];
        record.mesh = MeshOfID(elements[i].meshInstanceID);
        record.subMeshIndex = elements[i].subMeshIndex;
        record.transform = elements[i].transform;
        // Only the index-related fields are filled; the lightmap fields keep what
        // CombineInstance's construction gave them.
        record.vertexOffset = elements[i].vertexOffset;
    }
    StaticBatchingUtility::InternalCombineIndices(instances, *combined);
}
} // namespace StaticBatchingUtilityBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(StaticBatchingUtility,
    SCRIPTING_INTERNAL_CALL("NimboEngine.StaticBatchingUtility", StaticBatchingUtilityBindings, InternalCombineVertices),
    SCRIPTING_INTERNAL_CALL("NimboEngine.StaticBatchingUtility", StaticBatchingUtilityBindings, InternalCombineIndices))
