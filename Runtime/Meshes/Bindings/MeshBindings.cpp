/*
 * Carries script calls on a managed mesh over to the native Mesh and brings the results back as
 * new or caller-supplied managed arrays. A typical call resolves self first, which raises on a
 * null or destroyed mesh, then measures its managed arguments with the runtime, clamps counts to
 * those lengths and passes plain pointers on. The helpers in the unnamed namespace hold the shared
 * conversions, so that element sizes, array classes and null handling agree between the readers
 * and the writers. No state is kept between calls except an empty placeholder vector. The table at
 * the end binds the functions to their managed names.
 */
#include "Runtime/Meshes/Bindings/MeshBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstdio>
#include <vector>

namespace
{
// Some calls only make sense on a mesh that keeps its CPU data; they log and do nothing else.
bool RefusedWhenNotReadable(const Mesh& mesh, const char* call)
{
    // True tells the caller to stop, so the usual form is to run the work only when this returns
    // false.
    if (mesh.GetIsReadable())
        return false;
    // The buffer is fixed; snprintf cuts a long mesh name short and still terminates the text.
    char message[256];
    std::snprintf(message, sizeof(message), "Not allowed to call %s() on mesh '%s'", call, mesh.GetName());
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID(), 0, 0);
    return true;
}

// Logs under the mesh's instance id, so the console entry is tied to the mesh. It does not raise:
// the script goes on after the call.
void LogMeshScriptError(const Mesh& mesh, const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID(), 0, 0);
}

// Element count and address of a managed array, measured by the runtime.
template <typename T>
const T* Elements(ScriptingArrayPtr array, size_t& length)
{
    length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    // The result points straight into the managed array, without a copy, so T must have exactly
    // the layout of the managed element. An empty array has no element 0 to address; null and
    // empty therefore both come out as a null pointer with length 0.
    return length == 0 ? nullptr : static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

// The single place where the array-returning calls meet a missing class: CommonClass may hand over
// null, and it ends here as an engine exception instead of reaching the runtime's allocator.
ScriptingArrayPtr NewArray(ScriptingClassHandle klass, size_t elementSize, size_t count)
{
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    return ScriptingArrayNew(klass, static_cast<int>(elementSize), count);
}

// The managed side has signed integers, so the bits are copied unchanged: index 70000 stays 70000,
// and only values above 2147483647 would read as negative. No values gives an empty array, not
// null.
ScriptingArrayPtr NewIntArray(const std::vector<uint32_t>& values)
{
    ScriptingArrayPtr array =
        NewArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32"), sizeof(int32_t), values.size());
    if (!values.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(int32_t)), values.data(),
                    values.size() * sizeof(int32_t));
    return array;
}

// A new array of count elements of elementSize bytes, a copy of values.
ScriptingArrayPtr NewArrayOf(ScriptingClassHandle klass, size_t elementSize, const void* values, size_t count)
{
    ScriptingArrayPtr array = NewArray(klass, elementSize, count);
    // With no elements there is no element 0 to address, and values may be null, as
    // get_boneWeights passes it for a mesh without shared data.
    if (count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, elementSize), values, count * elementSize);
    return array;
}

// Takes a pointer to member, so callers can choose the class before knowing whether the table of
// classes exists. A missing table gives null, which NewArray turns into an exception.
ScriptingClassHandle CommonClass(ScriptingClassPtr CommonScriptingClasses::*member)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return classes != nullptr ? classes->*member : nullptr;
}

// Element size of the managed form of a channel, 0 when the form does not exist.
size_t ChannelElementBytes(int32_t channel, int32_t format, int32_t dimension)
{
    // Colours are settled before the dimension is looked at, so the dimension has no effect on
    // them. Every format other than float counts as the packed 32-bit form.
    if (channel == kShaderChannelColor)
        return format != kChannelFormatFloat ? sizeof(ColorRGBA32) : sizeof(ColorRGBAf);
    // For the other channels the managed form is a vector of 2 to 4 floats: dimension 3 gives 12
    // bytes, while 1 or 5 gives 0, which the callers treat as a request to refuse.
    if (dimension < 2 || dimension > 4 || channel < 0 || channel >= kShaderChannelCount)
        return 0;
    return sizeof(float) * size_t(dimension);
}

// Fills destination (vertex-count elements of the channel's managed form) from the channel.
void ExtractChannel(const Mesh& mesh, int32_t channel, int32_t format, int32_t dimension, void* destination)
{
    // These branches must stay in step with ChannelElementBytes, which sized the destination:
    // writing float colours into an array sized for the packed form would run past its end.
    if (channel == kShaderChannelColor && format != kChannelFormatFloat)
        mesh.GetColors32(static_cast<ColorRGBA32*>(destination));
    else if (channel == kShaderChannelColor)
        mesh.GetColors(static_cast<ColorRGBAf*>(destination));
    else
        mesh.ExtractChannelAsFloats(channel, static_cast<float*>(destination), dimension);
}
// A Vector3 array as the blend-shape natives take it: null stays null, an empty array is a
// non-null pointer of length 0.
struct DeltaArray
{
    // Not const, because the same record serves as input when a frame is added and as output when
    // one is read back.
    Vector3f* data = nullptr;
    size_t length = 0;
};

DeltaArray DeltasOf(ScriptingArrayPtr array)
{
    // Only its address matters. It lets the natives tell an empty array from a missing one, and
    // with length 0 there is no element to read from it or write to it.
    static Vector3f s_Empty;
    DeltaArray deltas;
    if (array == nullptr)
        return deltas;
    deltas.length = GetScriptingArrayLength(array);
    deltas.data = deltas.length == 0 ? &s_Empty
                                     : static_cast<Vector3f*>(ScriptingArrayElementAddress(array, 0, sizeof(Vector3f)));
    return deltas;
}
// The managed CombineInstance as scripts fill it.
struct ManagedCombineInstance
{
    // The mesh travels as an instance id, not as a reference; CombineMeshes turns it back into a
    // mesh.
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
// Elements reads the managed array in place with this layout, so the sizes must match: 4 + 4 bytes
// for the two integers and 16 floats of 4 bytes make 72. A field added on one side only would
// shift every element after the first.
static_assert(sizeof(ManagedCombineInstance) == 72);
} // namespace

namespace MeshBindings
{
// The null check comes first so that no native mesh is produced without a managed object to own
// it. The wrapper is attached before AwakeFromLoad, so the mesh is already tied to its script
// object when it wakes.
void Internal_Create(ScriptingObjectPtr mono)
{
    RaiseNullReferenceIfNull(mono);
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    AttachScriptingWrapper(mono, mesh);
    mesh->AwakeFromLoad(kDidLoadFromCode);
}

void Clear(ScriptingObjectPtr self, bool keepVertexLayout)
{
    ScriptingSelf<Mesh>(self).Clear(keepVertexLayout);
}

bool get_isReadable(ScriptingObjectPtr self)
{
    return ScriptingSelf<Mesh>(self).GetIsReadable();
}

int32_t get_vertexCount(ScriptingObjectPtr self)
{
    return int32_t(ScriptingSelf<Mesh>(self).GetVertexCount());
}

int32_t get_subMeshCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Mesh>(self).GetSubMeshCount();
}

void set_subMeshCount(ScriptingObjectPtr self, int32_t count)
{
    // The count is checked before the mesh: a negative one logs even on a null mesh.
    if (count < 0)
    {
        // Resolved without ScriptingSelf, which would raise on null. Here a null mesh is allowed
        // and the message is logged under instance id 0.
        const Mesh* mesh = ScriptingObjectToNative<Mesh>(self);
        ReportLogMessage("subMeshCount can't be set to negative value", 0, __FILE__, __LINE__, kLogModeError,
                         mesh != nullptr ? mesh->GetInstanceID() : 0, 0, 0);
        return;
    }
    ScriptingSelf<Mesh>(self).SetSubMeshCount(count, true);
}

bool HasChannel(ScriptingObjectPtr self, int32_t channel)
{
    return ScriptingSelf<Mesh>(self).HasChannel(channel);
}

// Writes one channel from a managed array. The format matters only for colours and the dimension
// only for texture coordinates; positions and normals are read as three floats and tangents as
// four whatever the dimension says, so the managed caller must pass an array of the matching type.
void SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
                            ScriptingArrayPtr values, int32_t count)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    size_t length = 0;
    // The element type is not known until the channel is examined, so this takes the address of
    // the first byte, with an element size of 1.
    const void* data = values != nullptr ? ScriptingArrayElementAddress(values, 0, 1) : nullptr;
    if (values != nullptr)
        length = GetScriptingArrayLength(values);
    // The count never reaches past the array the runtime measured.
    const uint32_t n = count < 0 ? 0u : uint32_t(std::min<size_t>(size_t(count), length));
    // A null array, an empty one and a count of zero or less all reach the setters in the same
    // form, null with 0. For an array of 6, a count of 10 is cut to 6 and a count of -1 becomes 0.
    if (n == 0)
        data = nullptr;
    switch (channel)
    {
        case kShaderChannelVertex: mesh.SetVertices(static_cast<const Vector3f*>(data), n); break;
        case kShaderChannelNormal: mesh.SetNormals(static_cast<const Vector3f*>(data), n); break;
        case kShaderChannelTangent: mesh.SetTangents(static_cast<const Vector4f*>(data), n); break;
        case kShaderChannelColor:
            if (format == kChannelFormatFloat)
                mesh.SetColors(static_cast<const ColorRGBAf*>(data), n);
            else
                mesh.SetColors32(static_cast<const ColorRGBA32*>(data), n);
            break;
        // The four cases share one setter, whose set number is the distance from the first texture
        // coordinate channel: kShaderChannelTexCoord2 writes set 2.
        case kShaderChannelTexCoord0:
        case kShaderChannelTexCoord1:
        case kShaderChannelTexCoord2:
        case kShaderChannelTexCoord3:
            // A dimension outside 2 to 4 leaves the mesh as it was, without a message, and so does
            // an unknown channel.
            if (dimension >= 2 && dimension <= 4)
                mesh.SetUVs(channel - kShaderChannelTexCoord0, static_cast<const float*>(data), dimension, n);
            break;
        default: break;
    }
}

// Returns a new array with one element per vertex. Null means that the channel and dimension have
// no managed form; a mesh without vertices gives an empty array instead, so callers can tell the
// two apart.
ScriptingArrayPtr GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format,
                                               int32_t dimension)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    const size_t elementBytes = ChannelElementBytes(channel, format, dimension);
    if (elementBytes == 0)
        return nullptr;
    // The class chosen here must have the element size that ChannelElementBytes returned. That
    // call has already ruled out dimensions other than 2 to 4 for vectors, so the last branch can
    // only mean 4.
    ScriptingClassPtr CommonScriptingClasses::*member = channel == kShaderChannelColor
                                                            ? (format != kChannelFormatFloat ? &CommonScriptingClasses::color32
                                                                                             : &CommonScriptingClasses::color)
                                                        : dimension == 2 ? &CommonScriptingClasses::vector2
                                                        : dimension == 3 ? &CommonScriptingClasses::vector3
                                                                         : &CommonScriptingClasses::vector4;
    const size_t count = mesh.GetVertexCount();
    ScriptingArrayPtr array = NewArray(CommonClass(member), elementBytes, count);
    if (count != 0)
        ExtractChannel(mesh, channel, format, dimension, ScriptingArrayElementAddress(array, 0, elementBytes));
    return array;
}

// The non-allocating counterpart of GetAllocArrayFromChannelImpl. It fills the first vertex-count
// elements and leaves a longer array's tail untouched; for 100 vertices an array of 99 gets
// nothing at all, not a partial copy.
void GetArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
                             ScriptingArrayPtr values)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    const size_t elementBytes = ChannelElementBytes(channel, format, dimension);
    const size_t count = mesh.GetVertexCount();
    // The array must hold every vertex: the runtime's length is the bound of the write.
    if (elementBytes == 0 || count == 0 || values == nullptr || GetScriptingArrayLength(values) < count)
        return;
    ExtractChannel(mesh, channel, format, dimension, ScriptingArrayElementAddress(values, 0, elementBytes));
}

// Sets a list's element count from native code so that a reader can then fill its backing array.
// Growing replaces that array, so ExtractArrayFromList has to be called after this one: an array
// taken earlier may no longer belong to the list.
void ResizeList(ScriptingObjectPtr list, int32_t size)
{
    // The size is never written past the backing array: a short one is first replaced by a
    // longer array keeping the list's elements, so the list reads nothing past managed memory.
    if (list == nullptr)
        RaiseArgumentNullException("list");
    if (size < 0)
        RaiseArgumentException("ResizeList: the size %d is negative", size);
    ManagedList managed(list);
    if (!managed.IsValid())
        RaiseArgumentException("ResizeList: the object is not a List");
    ScriptingArrayPtr items = managed.GetArray();
    const size_t capacity = GetScriptingArrayLength(items);
    // With a capacity of 4, size 3 only changes the stored count, while size 10 makes an array of
    // 10 and carries the 4 old slots over. Capacity, not the old count, decides how much is
    // copied.
    if (size_t(size) > capacity)
    {
        ScriptingClassHandle arrayClass = items != nullptr ? ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(items)) : nullptr;
        ScriptingClassHandle elementClass = arrayClass != nullptr ? ScriptingClassGetElementClass(arrayClass) : nullptr;
        if (elementClass == nullptr)
            RaiseArgumentException("ResizeList: the list has no element type");
        // The element size comes from the array class and not from the element class, since it is
        // the array's own stride that the copy below depends on.
        const int32_t elementSize = ScriptingArrayGetElementSize(arrayClass);
        ScriptingArrayPtr grown = ScriptingArrayNew(elementClass, elementSize, size_t(size));
        if (grown == nullptr)
            RaiseEngineException("ResizeList: the list's array could not be grown");
        // References are stored one by one through the runtime's own setter, while value types
        // hold plain bytes and can be copied as one block.
        if (!ScriptingClassIsValueType(elementClass))
            for (size_t i = 0; i < capacity; ++i)
                ScriptingArraySetRef(grown, i, ScriptingArrayGetRef(items, i));
        else if (capacity != 0)
            std::memcpy(ScriptingArrayElementAddress(grown, 0, size_t(elementSize)),
                        ScriptingArrayElementAddress(items, 0, size_t(elementSize)), capacity * size_t(elementSize));
        // The longer array goes in before the new size, so the list at no point claims more
        // elements than its array holds.
        managed.SetArray(grown);
    }
    managed.SetSize(size);
}

// Hands out the backing array itself, not a copy, so writes to it show in the list. Its length is
// the list's capacity and can exceed the number of elements in use.
ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list)
{
    return ManagedList(list).GetArray();
}

void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = ScriptingSelf<Mesh>(self).GetLocalAABB();
}

void INTERNAL_set_bounds(ScriptingObjectPtr self, const AABB* value)
{
    ScriptingSelf<Mesh>(self).SetBounds(*value);
}

// The script gets a copy: changing the returned array does not touch the mesh until it is assigned
// back through set_bindposes.
ScriptingArrayPtr get_bindposes(ScriptingObjectPtr self)
{
    const dynamic_array<Matrix4x4f>& poses = ScriptingSelf<Mesh>(self).GetBindposes();
    return NewArrayOf(CommonClass(&CommonScriptingClasses::matrix4x4), sizeof(Matrix4x4f), poses.data(),
                      poses.size());
}

// Null and an empty array look the same to the mesh here, both arriving as a null pointer with
// count 0.
void set_bindposes(ScriptingObjectPtr self, ScriptingArrayPtr poses)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    size_t length = 0;
    const Matrix4x4f* data = Elements<Matrix4x4f>(poses, length);
    mesh.SetBindposes(data, uint32_t(length));
}

// A mesh without shared data yields an empty array, not null, so scripts can read the length
// without a check.
ScriptingArrayPtr get_boneWeights(ScriptingObjectPtr self)
{
    const SharedMeshData* shared = ScriptingSelf<Mesh>(self).GetSharedMeshData();
    const dynamic_array<BoneInfluence>* weights = shared != nullptr ? &shared->m_BoneWeights : nullptr;
    return NewArrayOf(CommonClass(&CommonScriptingClasses::boneWeight), sizeof(BoneInfluence),
                      weights != nullptr ? weights->data() : nullptr, weights != nullptr ? weights->size() : 0);
}

void set_boneWeights(ScriptingObjectPtr self, ScriptingArrayPtr weights)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    size_t length = 0;
    const BoneInfluence* data = Elements<BoneInfluence>(weights, length);
    mesh.SetBoneWeights(data, uint32_t(length));
}

// Sub-mesh -1 asks for the triangles of the whole mesh; any other value, including an out-of-range
// one, is passed on for the mesh to judge.
ScriptingArrayPtr GetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    std::vector<uint32_t> triangles;
    if (subMesh == -1)
        mesh.GetTriangles(triangles);
    else
        mesh.GetTrianglesOfSubMesh(triangles, subMesh);
    return NewIntArray(triangles);
}

// Unlike GetTrianglesImpl, this gives -1 no special meaning and passes it on like any other index.
ScriptingArrayPtr GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    std::vector<uint32_t> indices;
    ScriptingSelf<Mesh>(self).GetIndices(indices, subMesh);
    return NewIntArray(indices);
}

// Replaces the indices of one sub-mesh, or of the whole mesh when subMesh is -1. The count is
// clamped to the measured array: 12 requested from an array of 9 sets 9.
void SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices,
                    int32_t count, bool calculateBounds)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    size_t length = 0;
    const uint32_t* data = Elements<uint32_t>(indices, length);
    const uint32_t n = count < 0 ? 0u : uint32_t(std::min<size_t>(size_t(count), length));
    // Whole-mesh assignment first reduces the mesh to a single sub-mesh, so that index 0 exists
    // and no old sub-mesh keeps its indices. This has to happen before SetIndices.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    // A null array keeps its count, so that the setter reports it.
    mesh.SetIndices(data, indices == nullptr ? uint32_t(std::max(count, 0)) : n, subMesh, GfxPrimitiveType(topology),
                    calculateBounds);
}

// The same path as SetIndicesImpl with the topology fixed, so the clamping, the -1 rule and the
// null handling are shared.
void SetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh, ScriptingArrayPtr triangles, int32_t count,
                      bool calculateBounds)
{
    SetIndicesImpl(self, subMesh, kPrimitiveTriangles, triangles, count, calculateBounds);
}

void RecalculateBounds(ScriptingObjectPtr self)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    if (!RefusedWhenNotReadable(mesh, "RecalculateBounds"))
        mesh.RecalculateBounds();
}

void RecalculateNormals(ScriptingObjectPtr self)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    if (!RefusedWhenNotReadable(mesh, "RecalculateNormals"))
        mesh.RecalculateNormals();
}

// A mesh that is no longer readable is skipped without a message, unlike the recalculation calls,
// which log. A second upload after markNoLongerReadable took effect therefore does nothing.
void UploadMeshData(ScriptingObjectPtr self, bool markNoLongerReadable)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    if (mesh.GetIsReadable())
        mesh.UploadMeshData(markNoLongerReadable);
}

int32_t get_blendShapeCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Mesh>(self).GetBlendShapeChannelCount();
}

ScriptingStringPtr GetBlendShapeName(ScriptingObjectPtr self, int32_t shapeIndex)
{
    return ScriptingStringNew(ScriptingSelf<Mesh>(self).GetBlendShapeName(shapeIndex));
}

int32_t GetBlendShapeIndex(ScriptingObjectPtr self, ICallString blendShapeName)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    // The temporary UTF-8 string lives until the end of this statement, which is long enough for
    // the lookup; its pointer must not be kept longer.
    return mesh.GetBlendShapeIndex(blendShapeName.ToUTF8().c_str());
}

int32_t GetBlendShapeFrameCount(ScriptingObjectPtr self, int32_t shapeIndex)
{
    return ScriptingSelf<Mesh>(self).GetBlendShapeFrameCount(shapeIndex);
}

float GetBlendShapeFrameWeight(ScriptingObjectPtr self, int32_t shapeIndex, int32_t frameIndex)
{
    return ScriptingSelf<Mesh>(self).GetBlendShapeFrameWeight(shapeIndex, frameIndex);
}

// The lengths travel with the pointers, so the mesh can compare them with what it writes. A null
// array arrives as a null pointer and an empty one as a valid pointer with length 0.
void GetBlendShapeFrameVertices(ScriptingObjectPtr self, int32_t shapeIndex, int32_t frameIndex,
                                ScriptingArrayPtr deltaVertices, ScriptingArrayPtr deltaNormals,
                                ScriptingArrayPtr deltaTangents)
{
    const DeltaArray v = DeltasOf(deltaVertices), n = DeltasOf(deltaNormals), t = DeltasOf(deltaTangents);
    ScriptingSelf<Mesh>(self).GetBlendShapeFrameVertices(shapeIndex, frameIndex, v.data, v.length, n.data,
                                                         n.length, t.data, t.length);
}

void AddBlendShapeFrame(ScriptingObjectPtr self, ICallString shapeName, float frameWeight,
                        ScriptingArrayPtr deltaVertices, ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    const DeltaArray v = DeltasOf(deltaVertices), n = DeltasOf(deltaNormals), t = DeltasOf(deltaTangents);
    // Null means the frame was accepted; otherwise it holds the reason. The text is read after the
    // name string is gone, so the mesh must not return a pointer into that name.
    const char* refused = nullptr;
    {
        // Released before the raise: the raise unwinds past this frame without destructors.
        const core::string name = shapeName.ToUTF8();
        refused = mesh.TryAddBlendShapeFrame(name.c_str(), frameWeight, v.data, v.length, n.data, n.length, t.data,
                                             t.length);
    }
    // The reason is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    if (refused != nullptr)
        RaiseArgumentException("%s", refused);
}

void ClearBlendShapes(ScriptingObjectPtr self)
{
    ScriptingSelf<Mesh>(self).ClearBlendShapes();
}

// Gives the same answer as get_isReadable under a second managed name; the two must be kept in
// agreement.
bool get_canAccess(ScriptingObjectPtr self)
{
    return ScriptingSelf<Mesh>(self).GetIsReadable();
}

void PrintErrorCantAccessMesh(ScriptingObjectPtr self, int32_t channel)
{
    // Indexed by channel number, so the order must follow the channel constants: tangents come
    // last, after the four texture coordinate sets, and the first set is called uv with no number.
    static const char* const kNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                            "uv2",      "uv3",     "uv4",    "tangents"};
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    // Only the managed side's own channel numbers have a name; no other is read past the table.
    if (channel < 0 || channel >= kShaderChannelCount)
        return;
    char message[256];
    std::snprintf(message, sizeof(message), "Not allowed to access %s on mesh '%s'", kNames[channel], mesh.GetName());
    LogMeshScriptError(mesh, message);
}

void PrintErrorCantAccessMeshForIndices(ScriptingObjectPtr self)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    char message[256];
    std::snprintf(message, sizeof(message), "Not allowed to access triangles/indices on mesh '%s'", mesh.GetName());
    LogMeshScriptError(mesh, message);
}

void PrintErrorBadSubmeshIndexTriangles(ScriptingObjectPtr self)
{
    LogMeshScriptError(ScriptingSelf<Mesh>(self),
                       "Failed getting triangles. Submesh index is out of bounds.");
}

void PrintErrorBadSubmeshIndexIndices(ScriptingObjectPtr self)
{
    LogMeshScriptError(ScriptingSelf<Mesh>(self), "Failed getting indices. Submesh index is out of bounds.");
}

// Logs and answers with triangles when the index is out of bounds, so the script gets a usable
// value and no exception.
int32_t GetTopology(ScriptingObjectPtr self, int32_t subMesh)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    // Unsigned, so that a negative index is out of bounds too.
    if (uint32_t(subMesh) >= uint32_t(mesh.GetSubMeshCount()))
    {
        LogMeshScriptError(mesh, "Failed getting topology. Submesh index is out of bounds.");
        return kPrimitiveTriangles;
    }
    return int32_t(mesh.GetSubMesh(subMesh).topology);
}

void Optimize(ScriptingObjectPtr)
{
}

// Only a readable mesh is marked; on any other the call has no effect and logs nothing.
void MarkDynamic(ScriptingObjectPtr self)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    if (mesh.GetIsReadable())
        mesh.MarkDynamic();
}

// GetVertexBuffers fills an array the caller provides, so one with room for every stream is needed
// even though only the count is used here.
int32_t get_vertexBufferCount(ScriptingObjectPtr self)
{
    Mesh* mesh = ScriptingObjectToNative<Mesh>(self);
    RaiseNullReferenceIfNull(mesh);
    GfxBuffer* buffers[kMaxVertexStreams];
    return mesh->GetVertexBuffers(buffers);
}

void INTERNAL_CALL_GetNativeVertexBufferPtr(ScriptingObjectPtr self, int32_t bufferIndex, intptr_t* value)
{
    Mesh* mesh = ScriptingObjectToNative<Mesh>(self);
    RaiseNullReferenceIfNull(mesh);
    GfxBuffer* buffers[kMaxVertexStreams];
    const int count = mesh->GetVertexBuffers(buffers);
    // The upper bound is the number of buffers the mesh reported, not the size of the local array,
    // whose later entries are not filled. With 2 buffers, 0 and 1 pass and 2 raises; with none,
    // every index raises.
    if (bufferIndex < 0 || bufferIndex >= count)
        RaiseEngineException("Invalid buffer index - got %i, should be [0,%i)", bufferIndex, count);
    // Without a graphics device the script receives 0 and no exception.
    GfxDevice* device = GetCurrentGfxDevice();
    *value = device != nullptr ? reinterpret_cast<intptr_t>(device->GetNativeVertexBufferPointer(buffers[bufferIndex]))
                               : 0;
}

void INTERNAL_CALL_GetNativeIndexBufferPtr(ScriptingObjectPtr self, intptr_t* value)
{
    Mesh* mesh = ScriptingObjectToNative<Mesh>(self);
    RaiseNullReferenceIfNull(mesh);
    const MeshDeviceBuffers* buffers = mesh->GetDeviceBuffers();
    // A mesh that has no device buffers yet sends a null buffer on to the device, which then
    // decides the result.
    GfxBuffer* indexBuffer = buffers != nullptr ? buffers->indexBuffer : nullptr;
    GfxDevice* device = GetCurrentGfxDevice();
    *value = device != nullptr ? reinterpret_cast<intptr_t>(device->GetNativeIndexBufferPointer(indexBuffer)) : 0;
}
// Converts the managed records to native ones and lets the target mesh combine them. A null or
// empty array still reaches the mesh, as an empty list.
void CombineMeshes(ScriptingObjectPtr self, ScriptingArrayPtr combine, bool mergeSubMeshes, bool useMatrices)
{
    Mesh& target = ScriptingSelf<Mesh>(self);
    size_t length = 0;
    const ManagedCombineInstance* elements = Elements<ManagedCombineInstance>(combine, length);
    // Sized up front, one entry per managed record, so the loop below can assign by index and keep
    // the order of the script's array.
    CombineInstances instances(length);
    for (size_t i = 0; i < length; ++i)
    {
        instances[i].mesh = PPtr<Mesh>::FromInstanceID(elements[i].meshInstanceID);
        instances[i].subMeshIndex = elements[i].subMeshIndex;
        instances[i].transform = elements[i].transform;
    }
    target.CombineMeshes(instances, mergeSubMeshes, useMatrices);
}

// Lets the managed CombineInstance, which stores only an id, give back a mesh object.
ScriptingObjectPtr InternalGetMesh(int32_t instanceID)
{
    return ScriptingWrapperFor(static_cast<Mesh*>(PPtr<Mesh>::FromInstanceID(instanceID)));
}
} // namespace MeshBindings

// Pairs managed class names with the functions above; a function without an entry here is not
// bound. InternalGetMesh is the one entry under NimboEngine.CombineInstance, the others belong to
// NimboEngine.Mesh.
DEFINE_SCRIPTING_INTERNAL_CALLS(Mesh,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, CombineMeshes),
    SCRIPTING_INTERNAL_CALL("NimboEngine.CombineInstance", MeshBindings, InternalGetMesh),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, Internal_Create),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, Clear),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, get_isReadable),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, get_vertexCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, get_subMeshCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, set_subMeshCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, HasChannel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, SetArrayForChannelImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetAllocArrayFromChannelImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetTrianglesImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetIndicesImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, SetTrianglesImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, SetIndicesImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, RecalculateBounds),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, RecalculateNormals),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, UploadMeshData),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetArrayFromChannelImpl),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, ResizeList),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, ExtractArrayFromList),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, INTERNAL_get_bounds),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, INTERNAL_set_bounds),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, get_bindposes),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, set_bindposes),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, get_boneWeights),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, set_boneWeights),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, get_blendShapeCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetBlendShapeName),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetBlendShapeIndex),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetBlendShapeFrameCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetBlendShapeFrameWeight),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetBlendShapeFrameVertices),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, AddBlendShapeFrame),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, ClearBlendShapes),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, get_canAccess),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, PrintErrorCantAccessMesh),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, PrintErrorCantAccessMeshForIndices),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, PrintErrorBadSubmeshIndexTriangles),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, PrintErrorBadSubmeshIndexIndices),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, GetTopology),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, Optimize),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, MarkDynamic),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, get_vertexBufferCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, INTERNAL_CALL_GetNativeVertexBufferPtr),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, INTERNAL_CALL_GetNativeIndexBufferPtr))
