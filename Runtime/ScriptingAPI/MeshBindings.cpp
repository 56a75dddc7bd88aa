#include "Runtime/ScriptingAPI/MeshBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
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
    if (mesh.GetIsReadable())
        return false;
    char message[256];
    std::snprintf(message, sizeof(message), "Not allowed to call %s() on mesh '%s'", call, mesh.GetName());
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID(), 0, 0);
    return true;
}

// Element count and address of a managed array, measured by the runtime.
template <typename T>
const T* Elements(ScriptingArrayPtr array, size_t& length)
{
    length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return length == 0 ? nullptr : static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

ScriptingArrayPtr NewArray(ScriptingClassHandle klass, size_t elementSize, size_t count)
{
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    return ScriptingArrayNew(klass, static_cast<int>(elementSize), count);
}

ScriptingArrayPtr NewIntArray(const std::vector<uint32_t>& values)
{
    ScriptingArrayPtr array =
        NewArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32"), sizeof(int32_t), values.size());
    if (!values.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(int32_t)), values.data(),
                    values.size() * sizeof(int32_t));
    return array;
}
} // namespace

namespace MeshBindings
{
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

void SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
                            ScriptingArrayPtr values, int32_t count)
{
    Mesh& mesh = SelfMesh(self);
    size_t length = 0;
    const void* data = values != nullptr ? ScriptingArrayElementAddress(values, 0, 1) : nullptr;
    if (values != nullptr)
        length = GetScriptingArrayLength(values);
    // The count never reaches past the array the runtime measured.
    const uint32_t n = count < 0 ? 0u : uint32_t(std::min<size_t>(size_t(count), length));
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
            if (dimension >= 2 && dimension <= 4)
                mesh.SetUVs(channel - kShaderChannelTexCoord0, static_cast<const float*>(data), dimension, n);
            break;
        default: break;
    }
}

ScriptingArrayPtr GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format,
                                               int32_t dimension)
{
    Mesh& mesh = SelfMesh(self);
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    const size_t count = mesh.GetVertexCount();
    if (channel == kShaderChannelColor)
    {
        const bool bytes = format != kChannelFormatFloat;
        ScriptingArrayPtr array = NewArray(classes != nullptr ? (bytes ? classes->color32 : classes->color) : nullptr,
                                           bytes ? sizeof(ColorRGBA32) : sizeof(ColorRGBAf), count);
        if (count != 0 && bytes)
            mesh.GetColors32(static_cast<ColorRGBA32*>(ScriptingArrayElementAddress(array, 0, sizeof(ColorRGBA32))));
        else if (count != 0)
            mesh.GetColors(static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(array, 0, sizeof(ColorRGBAf))));
        return array;
    }
    if (dimension < 2 || dimension > 4 || channel < 0 || channel >= kShaderChannelCount)
        return nullptr;
    ScriptingClassHandle klass = classes == nullptr          ? nullptr
                              : dimension == 2 ? classes->vector2
                              : dimension == 3 ? classes->vector3
                                               : classes->vector4;
    ScriptingArrayPtr array = NewArray(klass, sizeof(float) * size_t(dimension), count);
    if (count != 0)
        mesh.ExtractChannelAsFloats(
            channel, static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float) * size_t(dimension))),
            dimension);
    return array;
}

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
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    // A null array keeps its count, so that the setter reports it.
    mesh.SetIndices(data, indices == nullptr ? uint32_t(std::max(count, 0)) : n, subMesh, GfxPrimitiveType(topology),
                    calculateBounds);
}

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

void UploadMeshData(ScriptingObjectPtr self, bool markNoLongerReadable)
{
    Mesh& mesh = SelfMesh(self);
    if (mesh.GetIsReadable())
        mesh.UploadMeshData(markNoLongerReadable);
}
} // namespace MeshBindings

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
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mesh", MeshBindings, UploadMeshData))
