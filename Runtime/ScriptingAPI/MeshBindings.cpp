/*
 * Gives managed mesh objects access to their native Mesh: creation, vertex channels, index lists,
 * bounds, bind poses and bone weights. Calls that take a mesh first resolve the managed wrapper,
 * and one without a native mesh raises before any data moves. Array getters copy mesh data into
 * managed arrays, while array setters hand the mesh an address inside the managed array together
 * with a count. The helpers at the top settle element sizes and classes for both channel getters,
 * so that the buffer and the code that fills it agree. The table at the end binds the functions to
 * their managed names.
 */
#include "Runtime/ScriptingAPI/MeshBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ManagedList.h"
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
// Resolves a wrapper to its native mesh. The raise does not return, so the dereference is reached
// only with a mesh, and callers use the reference without a check of their own.
Mesh& SelfMesh(ScriptingObjectPtr self)
{
    Mesh* mesh = ScriptingObjectToNative<Mesh>(self);
    if (mesh == nullptr)
        RaiseNullReferenceException();
    return *mesh;
}

// Some calls only make sense on a mesh that keeps its CPU data; they log and do nothing else.
bool RefusedWhenNotReadable(const Mesh& mesh, const char* call)
{
    // The result is true when the call was refused, so callers go on only when it is false.
    if (mesh.GetIsReadable())
        return false;
    char message[256];
    // A long mesh name is cut to fit: at most 255 characters and the terminator are written.
    std::snprintf(message, sizeof(message), "Not allowed to call %s() on mesh '%s'", call, mesh.GetName());
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID(), 0, 0);
    return true;
}

// Element count and address of a managed array, measured by the runtime.
template <typename T>
const T* Elements(ScriptingArrayPtr array, size_t& length)
{
    // A null array and an empty one both come out as length 0 with a null pointer, so element 0 is
    // not asked for where there is none. A caller that must tell the two apart tests the array
    // itself, as SetIndicesImpl does.
    length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return length == 0 ? nullptr : static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

// klass is the class of one element and elementSize must be its size in bytes, since the copies
// that follow a call rely on both. A class that could not be found raises here and does not reach
// the runtime as null.
ScriptingArrayPtr NewArray(ScriptingClassHandle klass, size_t elementSize, size_t count)
{
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    return ScriptingArrayNew(klass, static_cast<int>(elementSize), count);
}

// Indices are unsigned in the mesh and Int32 in managed code. Both take four bytes, so the values
// are copied bit for bit without conversion.
ScriptingArrayPtr NewIntArray(const std::vector<uint32_t>& values)
{
    ScriptingArrayPtr array =
        NewArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32"), sizeof(int32_t), values.size());
    // An empty list still returns an array, of length 0; only the copy is skipped.
    if (!values.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(int32_t)), values.data(),
                    values.size() * sizeof(int32_t));
    return array;
}

// A new array of count elements of elementSize bytes, a copy of values.
ScriptingArrayPtr NewArrayOf(ScriptingClassHandle klass, size_t elementSize, const void* values, size_t count)
{
    // values may be null when count is 0, which get_boneWeights relies on for a mesh without
    // shared data.
    ScriptingArrayPtr array = NewArray(klass, elementSize, count);
    if (count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, elementSize), values, count * elementSize);
    return array;
}

// Takes a pointer to member, so a caller can name the class it wants without first checking that
// the table of classes exists. Without the table the result is null, which NewArray turns into an
// exception.
ScriptingClassHandle CommonClass(ScriptingClassPtr CommonScriptingClasses::*member)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return classes != nullptr ? classes->*member : nullptr;
}

// Element size of the managed form of a channel, 0 when the form does not exist.
size_t ChannelElementBytes(int32_t channel, int32_t format, int32_t dimension)
{
    // Colour comes first because its size depends on the format alone: the dimension is ignored,
    // and any format other than float means ColorRGBA32.
    if (channel == kShaderChannelColor)
        return format != kChannelFormatFloat ? sizeof(ColorRGBA32) : sizeof(ColorRGBAf);
    if (dimension < 2 || dimension > 4 || channel < 0 || channel >= kShaderChannelCount)
        return 0;
    // With four-byte floats, dimension 2 gives 8 bytes, 3 gives 12 and 4 gives 16. Dimensions 1
    // and 5 have already returned 0.
    return sizeof(float) * size_t(dimension);
}

// Fills destination (vertex-count elements of the channel's managed form) from the channel.
void ExtractChannel(const Mesh& mesh, int32_t channel, int32_t format, int32_t dimension, void* destination)
{
    // These branches must mirror ChannelElementBytes, by which the destination was sized: a
    // different choice here would overrun the buffer or fill only part of it. Nothing is validated
    // at this point, so callers first make sure that the element size is not 0.
    if (channel == kShaderChannelColor && format != kChannelFormatFloat)
        mesh.GetColors32(static_cast<ColorRGBA32*>(destination));
    else if (channel == kShaderChannelColor)
        mesh.GetColors(static_cast<ColorRGBAf*>(destination));
    else
        mesh.ExtractChannelAsFloats(channel, static_cast<float*>(destination), dimension);
}
} // namespace

namespace MeshBindings
{
// The null check comes before Produce, so a missing wrapper leaves no mesh behind without a
// managed owner. The wrapper is attached before AwakeFromLoad, so the mesh already has its managed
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
    SelfMesh(self).Clear(keepVertexLayout);
}

bool get_isReadable(ScriptingObjectPtr self)
{
    return SelfMesh(self).GetIsReadable();
}

int32_t get_vertexCount(ScriptingObjectPtr self)
{
    return int32_t(SelfMesh(self).GetVertexCount());
}

int32_t get_subMeshCount(ScriptingObjectPtr self)
{
    return SelfMesh(self).GetSubMeshCount();
}

// A negative count is logged and leaves the sub-meshes as they were; zero is accepted and passed
// on.
void set_subMeshCount(ScriptingObjectPtr self, int32_t count)
{
    Mesh& mesh = SelfMesh(self);
    if (count < 0)
    {
        ReportLogMessage("subMeshCount can't be set to negative value", 0, __FILE__, __LINE__, kLogModeError,
                         mesh.GetInstanceID(), 0, 0);
        return;
    }
    mesh.SetSubMeshCount(count, true);
}

bool HasChannel(ScriptingObjectPtr self, int32_t channel)
{
    return SelfMesh(self).HasChannel(channel);
}

// Replaces one vertex channel from a managed array. The array must hold the element type that
// channel, format and dimension describe: the count is in elements, not bytes, and the casts below
// check nothing. An unknown channel is ignored without a message.
void SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
                            ScriptingArrayPtr values, int32_t count)
{
    Mesh& mesh = SelfMesh(self);
    size_t length = 0;
    // Element 0 has the same address whatever the element size, so 1 serves here; the real type is
    // picked per channel in the switch.
    const void* data = values != nullptr ? ScriptingArrayElementAddress(values, 0, 1) : nullptr;
    if (values != nullptr)
        length = GetScriptingArrayLength(values);
    // The count never reaches past the array the runtime measured.
    const uint32_t n = count < 0 ? 0u : uint32_t(std::min<size_t>(size_t(count), length));
    // A count of 100 on an array of 80 has become 80 by now, and a count of -1 has become 0. With
    // nothing to copy, the setter gets a null pointer, whether the array was null, empty or just
    // given no count.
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
        case kShaderChannelTexCoord0:
        case kShaderChannelTexCoord1:
        case kShaderChannelTexCoord2:
        case kShaderChannelTexCoord3:
            // The subtraction turns the channel into a UV set index, 0 for the first texture
            // channel and 2 for the third, so the four constants have to stay consecutive. Any
            // other dimension leaves the set as it was.
            if (dimension >= 2 && dimension <= 4)
                mesh.SetUVs(channel - kShaderChannelTexCoord0, static_cast<const float*>(data), dimension, n);
            break;
        default: break;
    }
}

// Returns null when the requested form does not exist, and an empty array when the mesh has no
// vertices, so managed code can tell the two apart.
ScriptingArrayPtr GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format,
                                               int32_t dimension)
{
    Mesh& mesh = SelfMesh(self);
    const size_t elementBytes = ChannelElementBytes(channel, format, dimension);
    if (elementBytes == 0)
        return nullptr;
    // Picks the class whose size ChannelElementBytes has just returned, for example Vector3 for
    // the 12 bytes of dimension 3. A new form has to be added in both places.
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

// Fills an array the caller already owns and allocates nothing. With 24 vertices, an array of 20
// is left untouched, without a message; one of 30 has its first 24 elements written.
void GetArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
                             ScriptingArrayPtr values)
{
    Mesh& mesh = SelfMesh(self);
    const size_t elementBytes = ChannelElementBytes(channel, format, dimension);
    const size_t count = mesh.GetVertexCount();
    // The array must hold every vertex: the runtime's length is the bound of the write.
    if (elementBytes == 0 || count == 0 || values == nullptr || GetScriptingArrayLength(values) < count)
        return;
    ExtractChannel(mesh, channel, format, dimension, ScriptingArrayElementAddress(values, 0, elementBytes));
}

// Sets the element count of a managed list without growing its storage. On a backing array of 8, a
// size of 10 becomes 8 and a size of -3 becomes 0; a list that is not valid is left alone.
void ResizeList(ScriptingObjectPtr list, int32_t size)
{
    // Never beyond the backing array, so that the list reads no element past it.
    ManagedList managed(list);
    ScriptingArrayPtr array = managed.GetArray();
    const size_t capacity = array != nullptr ? GetScriptingArrayLength(array) : 0;
    if (managed.IsValid())
        managed.SetSize(int32_t(std::min<size_t>(size_t(std::max(size, 0)), capacity)));
}

// Hands out the list's own backing array, not a copy. Its length is the list's capacity, so it can
// exceed the number of elements in use.
ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list)
{
    return ManagedList(list).GetArray();
}

void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = SelfMesh(self).GetLocalAABB();
}

void INTERNAL_set_bounds(ScriptingObjectPtr self, const AABB* value)
{
    SelfMesh(self).SetBounds(*value);
}

ScriptingArrayPtr get_bindposes(ScriptingObjectPtr self)
{
    const dynamic_array<Matrix4x4f>& poses = SelfMesh(self).GetBindposes();
    return NewArrayOf(CommonClass(&CommonScriptingClasses::matrix4x4), sizeof(Matrix4x4f), poses.data(),
                      poses.size());
}

// A null or empty array reaches the mesh as a null pointer with length 0.
void set_bindposes(ScriptingObjectPtr self, ScriptingArrayPtr poses)
{
    Mesh& mesh = SelfMesh(self);
    size_t length = 0;
    const Matrix4x4f* data = Elements<Matrix4x4f>(poses, length);
    mesh.SetBindposes(data, uint32_t(length));
}

// BoneInfluence is copied byte for byte into the managed bone weight class, so the two layouts
// must stay the same. A mesh without shared data gives an empty array, not null.
ScriptingArrayPtr get_boneWeights(ScriptingObjectPtr self)
{
    const SharedMeshData* shared = SelfMesh(self).GetSharedMeshData();
    const dynamic_array<BoneInfluence>* weights = shared != nullptr ? &shared->m_BoneWeights : nullptr;
    return NewArrayOf(CommonClass(&CommonScriptingClasses::boneWeight), sizeof(BoneInfluence),
                      weights != nullptr ? weights->data() : nullptr, weights != nullptr ? weights->size() : 0);
}

void set_boneWeights(ScriptingObjectPtr self, ScriptingArrayPtr weights)
{
    Mesh& mesh = SelfMesh(self);
    size_t length = 0;
    const BoneInfluence* data = Elements<BoneInfluence>(weights, length);
    mesh.SetBoneWeights(data, uint32_t(length));
}

// Sub-mesh -1 asks for the triangles of the whole mesh; any other value is passed on as a single
// sub-mesh.
ScriptingArrayPtr GetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    Mesh& mesh = SelfMesh(self);
    std::vector<uint32_t> triangles;
    if (subMesh == -1)
        mesh.GetTriangles(triangles);
    else
        mesh.GetTrianglesOfSubMesh(triangles, subMesh);
    return NewIntArray(triangles);
}

// Unlike GetTrianglesImpl, this gives -1 no meaning of its own and passes the sub-mesh on as it
// is.
ScriptingArrayPtr GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    std::vector<uint32_t> indices;
    SelfMesh(self).GetIndices(indices, subMesh);
    return NewIntArray(indices);
}

void SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices,
                    int32_t count, bool calculateBounds)
{
    Mesh& mesh = SelfMesh(self);
    size_t length = 0;
    const uint32_t* data = Elements<uint32_t>(indices, length);
    const uint32_t n = count < 0 ? 0u : uint32_t(std::min<size_t>(size_t(count), length));
    // Sub-mesh -1 means that the indices are for the whole mesh: it is reduced to a single
    // sub-mesh, which then receives them as number 0. This has to precede SetIndices, which is
    // given the new number.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    // A null array keeps its count, so that the setter reports it.
    mesh.SetIndices(data, indices == nullptr ? uint32_t(std::max(count, 0)) : n, subMesh, GfxPrimitiveType(topology),
                    calculateBounds);
}

// Shares the -1 rule and the count limits of SetIndicesImpl; only the topology is fixed.
void SetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh, ScriptingArrayPtr triangles, int32_t count,
                      bool calculateBounds)
{
    SetIndicesImpl(self, subMesh, kPrimitiveTriangles, triangles, count, calculateBounds);
}

void RecalculateBounds(ScriptingObjectPtr self)
{
    Mesh& mesh = SelfMesh(self);
    if (!RefusedWhenNotReadable(mesh, "RecalculateBounds"))
        mesh.RecalculateBounds();
}

void RecalculateNormals(ScriptingObjectPtr self)
{
    Mesh& mesh = SelfMesh(self);
    if (!RefusedWhenNotReadable(mesh, "RecalculateNormals"))
        mesh.RecalculateNormals();
}

// A mesh that is no longer readable is skipped silently here, where the two recalculations log an
// error.
void UploadMeshData(ScriptingObjectPtr self, bool markNoLongerReadable)
{
    Mesh& mesh = SelfMesh(self);
    if (mesh.GetIsReadable())
        mesh.UploadMeshData(markNoLongerReadable);
}
} // namespace MeshBindings

// Each entry pairs a managed class with a function whose name is also the managed method's name,
// so renaming a function above breaks the binding unless the managed side follows. A new function
// needs its own entry here.
DEFINE_SCRIPTING_INTERNAL_CALLS(Mesh,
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
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, set_boneWeights))
