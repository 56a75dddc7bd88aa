/*
 * Turns a Mesh into physics collision meshes, either straight into a kit object or into bytes that
 * can be loaded later. CookMesh is the middle of both paths: it has ExtractCollisionMeshData
 * check, flatten and weld the geometry, then hands it to the kit's cooker, which writes into a
 * stream. CreateKitMeshFromMesh reads that stream straight back, while CookMeshToBytes copies it
 * out for CreateKitMeshFromBytes. The cooking object is shared, so the two callers that alter its
 * parameters hold a ScopedCookingParams while they cook.
 */
#include "Runtime/Physics/CollisionMeshCooking.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/TriangleStrips.h"
#include "Runtime/Core/Math/VertexWelding.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectDescription.h"
#include "Runtime/Physics/PhysicsKitObjects.h"

#include <cstring>

namespace
{
// 16-bit indices and the 16-bit remap address at most this many vertices.
constexpr uint32_t kMaxCollisionVertices = 65536;

// Logs the text exactly as given. A core::string argument picks this overload and a char pointer
// picks the one below, so the c_str() on a Format call decides that the mesh's description is
// added.
void LogMeshError(const Mesh& mesh, const core::string& text)
{
    ReportLogMessage(text, 0, "", 0, kLogModeError, mesh.GetInstanceID(), 0, 0);
}

void LogMeshError(const Mesh& mesh, const char* text)
{
    core::string message = text;
    message += " ";
    message += GetMeshDescriptionForLog(mesh);
    LogMeshError(mesh, message);
}

// An exponent field of all ones marks both infinity and NaN, so one mask covers both. Testing the
// bits keeps the answer right even where the compiler may assume that floats are finite.
bool IsFiniteBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// The cooking object's parameters for one cook, put back afterwards.
class ScopedCookingParams
{
public:
    // The parameters are read before the caller changes them, and the destructor writes them back
    // on each way out, early returns included.
    explicit ScopedCookingParams(PxCooking& cooking) : m_Cooking(cooking), m_Saved(cooking.getParams()) {}
    ~ScopedCookingParams() { m_Cooking.setParams(m_Saved); }
    PxCookingParams Copy() const { return m_Saved; }

private:
    PxCooking& m_Cooking;
    PxCookingParams m_Saved;
};
} // namespace

// ---- CookingMemoryStream

CookingMemoryStream::CookingMemoryStream(size_t capacity) : m_Capacity(capacity)
{
    // A capacity of 0 leaves the buffer null, and the first write then allocates it.
    if (capacity != 0)
        m_Data = static_cast<uint8_t*>(NIMBO_MALLOC(kMemFile, capacity));
}

// A capacity below the size is raised to the size, which keeps m_Size within m_Capacity from the
// start. With m_Owned false, neither write nor the destructor frees the caller's bytes.
CookingMemoryStream::CookingMemoryStream(uint8_t* bytes, size_t size, size_t capacity)
    : m_Data(bytes), m_Size(size), m_Capacity(capacity < size ? size : capacity), m_Owned(false)
{
}

CookingMemoryStream::~CookingMemoryStream()
{
    if (m_Owned && m_Data != nullptr)
        NIMBO_FREE(kMemFile, m_Data);
}

PxU32 CookingMemoryStream::write(const void* source, PxU32 count)
{
    if (m_Size + count >= m_Capacity)
    {
        // A caller's buffer cannot grow: what does not fit is not written.
        if (!m_Owned)
            return 0;
        // The growth is at least count, so the copy below fits after one step. From an empty
        // stream without a buffer, a write of 100 bytes gives a capacity of 4096 and a write of
        // 5000 gives 10000.
        const size_t grow = count > 4096 ? size_t(count) * 2 : 4096;
        uint8_t* grown = static_cast<uint8_t*>(NIMBO_MALLOC(kMemFile, m_Capacity + grow));
        // The old bytes have to be copied before their buffer is freed.
        if (m_Size != 0)
            std::memcpy(grown, m_Data, m_Size);
        if (m_Data != nullptr)
            NIMBO_FREE(kMemFile, m_Data);
        m_Data = grown;
        m_Capacity += grow;
    }
    if (count != 0)
        std::memcpy(m_Data + m_Size, source, count);
    m_Size += count;
    return count;
}

PxU32 CookingMemoryStream::read(void* destination, PxU32 count)
{
    // seek holds the position to m_Size and this method moves it by at most what is left, so the
    // subtraction cannot wrap. With 10 bytes left, a request for 16 copies 10 and returns 10.
    // Writes leave the position alone, so a stream that was just written reads from its beginning.
    const size_t available = m_Size - m_ReadPosition;
    const size_t n = count < available ? count : available;
    if (n != 0)
        std::memcpy(destination, m_Data + m_ReadPosition, n);
    m_ReadPosition += n;
    return static_cast<PxU32>(n);
}

// ---- Names and descriptions

const char* GetPrimitiveTypeName(int primitiveType)
{
    // The primitive type's value is the position in this table, so the order matters.
    static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};
    return primitiveType >= 0 && primitiveType < 6 ? kNames[primitiveType] : "Unknown type";
}

core::string GetMeshAssetPathForLog(const Mesh&)
{
    return core::string();
}

core::string GetMeshAssetAndNameForLog(const Mesh& mesh)
{
    core::string text = "Mesh asset path \"";
    text += GetMeshAssetPathForLog(mesh);
    text += "\" Mesh name \"";
    text += mesh.GetName();
    text += "\"";
    return text;
}

core::string GetMeshDescriptionForLog(const Mesh& mesh)
{
    core::string text;
    // An owner ID of 0, or one that finds no object, leaves this part empty, and the text then
    // starts with the comma.
    if (mesh.GetOwner() != 0)
        if (Object* owner = InstanceIDToObject(mesh.GetOwner()))
            text = GetSceneHierarchyPathText(owner);
    text += ", ";
    text += GetMeshAssetAndNameForLog(mesh);
    return text;
}

// ---- Extraction

bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                              dynamic_array<uint16_t>& remap)
{
    // The weld runs last, so it sees only finite positions and indices within range. A failure can
    // leave the output arrays partly filled, so callers must go by the return value.
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (mesh.GetVertexData().GetDataPtr() == nullptr || !mesh.HasChannel(kShaderChannelVertex))
    {
        LogMeshError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    // With exactly 65536 vertices the highest index is 65535, the largest a uint16_t holds.
    if (vertexCount > kMaxCollisionVertices)
    {
        LogMeshError(mesh, Format("Failed extracting collision mesh because it has %u vertices; 16-bit indices reach at most %u.",
                                  vertexCount, kMaxCollisionVertices)
                               .c_str());
        return false;
    }
    positions.resize_uninitialized(vertexCount);
    mesh.ExtractVertexArray(positions.data());
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& p = positions[i];
        if (!IsFiniteBits(p.x) || !IsFiniteBits(p.y) || !IsFiniteBits(p.z))
        {
            LogMeshError(mesh, Format("Failed extracting collision mesh because vertex at index %i contains a non-finite "
                                      "value (%f, %f, %f).",
                                      static_cast<int>(i), p.x, p.y, p.z)
                                   .c_str());
            return false;
        }
    }

    // Cleared once, since each sub-mesh appends its triangles to the same list.
    triangles.clear();
    const size_t indexBytes = mesh.GetSharedMeshData()->m_IndexBuffer.size();
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sub = mesh.GetSubMesh(s);
        const uint16_t* indices = mesh.GetSubMeshIndexData(s);
        // The sub-mesh's range must lie inside the index buffer: its count comes from the asset.
        const size_t first = sub.firstByte & ~size_t(1);
        // The start is rounded down to an even byte because indices are two bytes wide. With
        // firstByte 12 and 6 indices the range ends at byte 24, so the buffer must hold at least
        // 24.
        if (indices == nullptr || first + size_t(sub.indexCount) * 2 > indexBytes)
        {
            LogMeshError(mesh, Format("Failed getting triangles. Submesh %u has no indices.", unsigned(s)).c_str());
            return false;
        }
        const int count = static_cast<int>(sub.indexCount);
        // Marks where this sub-mesh's indices begin, so the index check below covers just these
        // and its error names the right sub-mesh.
        const size_t before = triangles.size();
        if (sub.topology == kPrimitiveTriangles)
        {
            // Integer division drops an incomplete last triangle: 8 indices give 2 triangles, so 6
            // are copied.
            const size_t n = size_t(count / 3) * 3;
            triangles.resize_uninitialized(before + n);
            if (n != 0)
                std::memcpy(triangles.data() + before, indices, n * sizeof(uint16_t));
        }
        else if (sub.topology == kPrimitiveTriangleStrip)
        {
            // The count comes first because StripToTriangleList writes straight into the array,
            // which must have its size by then.
            const int stripTriangles = CountTrianglesInStrip(indices, count);
            triangles.resize_uninitialized(before + size_t(stripTriangles) * 3);
            StripToTriangleList(indices, count, triangles.data() + before);
        }
        else
        {
            core::string text =
                Format("Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use "
                       "either \"%s\" or \"%s\".",
                       unsigned(s), GetPrimitiveTypeName(sub.topology), "TriangleStrip", "Triangles");
            if (sub.topology == kPrimitiveQuads)
                text += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            LogMeshError(mesh, text.c_str());
            return false;
        }
        // Every index checked before the weld reads positions through it.
        for (size_t i = before; i < triangles.size(); ++i)
            if (triangles[i] >= vertexCount)
            {
                LogMeshError(mesh, Format("Failed getting triangles. Submesh %u has index %u, past its %u vertices.",
                                          unsigned(s), unsigned(triangles[i]), vertexCount)
                                       .c_str());
                return false;
            }
    }
    WeldVertexPositions(positions, triangles, remap);
    return true;
}

// ---- Cooking

bool CookMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& vertexMatrix, uint32_t transformType,
              PxOutputStream& stream)
{
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    CollisionMeshData data;
    if (!ExtractCollisionMeshData(mesh, data.positions, data.triangles, data.remap))
        return false;
    // The matrix is applied after the weld, so welding works on the mesh's own coordinates. Moving
    // the points does not renumber them, and the triangle list stays valid.
    if (transformType != kNoScaleTransform)
        for (Vector3f& p : data.positions)
            p = vertexMatrix.MultiplyVector3(p);
    if (convex)
    {
        // The hull is computed from the points alone, so a mesh without triangles can still be
        // tried here. The extraction's index checks have already run, though, and a bad index
        // fails a convex cook as well.
        PxConvexMeshDesc desc;
        desc.points.data = data.positions.data();
        desc.points.stride = sizeof(Vector3f);
        desc.points.count = static_cast<PxU32>(data.positions.size());
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX | (inflate ? PxConvexFlag::eINFLATE_CONVEX : 0);
        desc.vertexLimit = 256;
        if (cooking->cookConvexMesh(desc, stream))
            return true;
        core::string text = Format("Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many "
                                   "smooth surface regions. Please reduce the surface smoothness of the source mesh. "
                                   "Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
                                   mesh.GetName());
        // The text already names the mesh, and the core::string overload logs it without adding
        // the description.
        LogMeshError(mesh, text);
        return false;
    }
    if (data.triangles.empty())
        return false;
    PxTriangleMeshDesc desc;
    desc.points.data = data.positions.data();
    desc.points.stride = sizeof(Vector3f);
    desc.points.count = static_cast<PxU32>(data.positions.size());
    desc.triangles.data = data.triangles.data();
    // Three 16-bit indices make 6 bytes per triangle. This goes with e16_BIT_INDICES below, and
    // the two must change together.
    desc.triangles.stride = 6;
    desc.triangles.count = static_cast<PxU32>(data.triangles.size() / 3);
    // A scale with an odd number of negative axes, such as (-1, 1, 1), mirrors the points and
    // reverses each triangle's winding. The flag makes up for that without rewriting the indices.
    desc.flags = PxMeshFlag::e16_BIT_INDICES | ((transformType & kOddNegativeScaleTransform) != 0 ? PxMeshFlag::eFLIPNORMALS : 0);
    desc.convexEdgeThreshold = 0.001f;
    return cooking->cookTriangleMesh(desc, stream);
}

void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& vertexMatrix,
                            uint32_t transformType, float skinWidth)
{
    PxCooking* cooking = GetPhysicsCooking();
    PxPhysics* physics = GetPhysicsSDK();
    if (cooking == nullptr || physics == nullptr)
        return nullptr;
    CookingMemoryStream stream(0);
    void* made = nullptr;
    {
        // Lives just to the end of this block, so the skin width holds for this cook alone.
        ScopedCookingParams saved(*cooking);
        PxCookingParams params = saved.Copy();
        params.skinWidth = skinWidth;
        cooking->setParams(params);
        if (CookMesh(mesh, convex, inflate, vertexMatrix, transformType, stream))
        {
            // The pointer loses its type on return, so the caller has to cast it back according to
            // the same convex value.
            if (convex)
                made = physics->createConvexMesh(stream);
            else
                made = physics->createTriangleMesh(stream);
        }
    }
    return made;
}

bool CookMeshToBytes(const Mesh& mesh, bool convex, bool inflate, bool platformFlag, dynamic_array<uint8_t>& out)
{
    // Cleared before the first check, so a failed cook cannot leave old bytes behind.
    out.clear();
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    ScopedCookingParams saved(*cooking);
    PxCookingParams params = saved.Copy();
    params.targetPlatform = platformFlag ? PxPlatform::ePLAYSTATION3 : PxPlatform::ePC;
    cooking->setParams(params);
    CookingMemoryStream stream(0);
    // kNoScaleTransform makes CookMesh skip the matrix, so identity merely fills the argument.
    Matrix4x4f identity;
    identity.SetIdentity();
    if (!CookMesh(mesh, convex, inflate, identity, kNoScaleTransform, stream))
        return false;
    // Copied, because the stream frees its buffer on return.
    out.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    return true;
}

void* CreateKitMeshFromBytes(bool convex, const void* data, size_t size)
{
    PxPhysics* physics = GetPhysicsSDK();
    // The stream reports lengths as 32-bit values, so a larger size is refused instead of being
    // cut off.
    if (physics == nullptr || data == nullptr || size > 0xffffffffu)
        return nullptr;
    // Read in place: the stream never writes to a caller's buffer it only reads.
    CookingMemoryStream stream(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)), size, size);
    // convex must match the value the bytes were cooked with, since it alone picks the reader.
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}
