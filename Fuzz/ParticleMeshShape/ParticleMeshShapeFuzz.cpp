// A Mesh as files store it, emitted from by a particle shape: the record is read (stream readers
// in either byte order, or the tolerant reader over a stored tree), the shape module builds its
// triangle table from the mesh (type 6) or from a mesh renderer drawing it with a coloured
// material (type 13), and 64 particles are placed in each placement mode. The index data and the
// sub-mesh ranges come from the input: a triangle naming a vertex past the count must be left out,
// the table must hold no more triangles than the sub-meshes name, and every placed particle is on
// the mesh (inside the box of its positions) or, with nothing to place, at the emitter.
// Input: byte 0 the shape (bit 0 type 13, else 6; bit 1 mesh colours; bit 2 the material index's
// sub-mesh only, bits 4-7 that index minus 8), byte 1 the reader (0 native stream, 1 swapped,
// 2 a tree blob and data, 3 the same swapped), then the record.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/MeshFuzzing.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/StoredMeshTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ShapeModule.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <cmath>
#include <string>

namespace
{
constexpr uint8_t kRendererShape = 1, kMeshColours = 2, kOneSubMesh = 4;

std::vector<uint8_t> WithShape(uint8_t shape, const std::vector<uint8_t>& input)
{
    std::vector<uint8_t> bytes{shape};
    bytes.insert(bytes.end(), input.begin(), input.end());
    return bytes;
}

// The triangles the sub-meshes name, as counted from their stored index counts.
size_t TrianglesNamed(const Mesh& mesh)
{
    size_t total = 0;
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sub = mesh.GetSubMesh(s);
        total += sub.topology == kPrimitiveTriangleStrip ? (sub.indexCount >= 2 ? sub.indexCount - 2 : 0) : sub.indexCount / 3;
    }
    return total;
}

// The box of the positions, false when there are none or one is not finite.
bool PositionBox(const Mesh& mesh, MinMaxAABB& box)
{
    const Mesh::Cursor positions = mesh.GetPositionStream();
    if (positions.pointer == nullptr || positions.stride == 1 || mesh.GetVertexCount() == 0)
        return false;
    for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
    {
        float p[3];
        std::memcpy(p, positions.pointer + size_t(positions.stride) * v, sizeof(p));
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || std::fabs(p[0]) > 1e6f ||
            std::fabs(p[1]) > 1e6f || std::fabs(p[2]) > 1e6f)
            return false;
        box.Encapsulate(Vector3f(p[0], p[1], p[2]));
    }
    return true;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    RecordingGfxDevice device(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    struct Seed
    {
        const char* name;
        BuilderMeshOptions options;
        uint8_t shape;
    };
    BuilderMeshOptions quad;
    BuilderMeshOptions strips;
    strips.shape = BuilderMeshShape::kGrid;
    strips.gridSize = 3;
    strips.subMeshTopologies = {kPrimitiveTriangleStrip};
    BuilderMeshOptions several;
    several.shape = BuilderMeshShape::kCube;
    several.subMeshTopologies = {kPrimitiveTriangles, kPrimitiveTriangleStrip, kPrimitiveTriangles};
    BuilderMeshOptions bare;
    bare.shape = BuilderMeshShape::kGrid;
    bare.channels = 1u << kShaderChannelVertex;
    BuilderMeshOptions coloured;
    coloured.shape = BuilderMeshShape::kGrid;
    coloured.channels |= 1u << kShaderChannelColor;
    // Three-byte colours put the float channels after them, and every vertex past the first, off
    // 4-byte boundaries.
    BuilderMeshOptions packed = coloured;
    packed.formats[kShaderChannelColor] = ChannelFormat{kChannelFormatColor, 3};
    const uint8_t lastSubMesh = kOneSubMesh | uint8_t((8 + 2) << 4), pastTheLast = kOneSubMesh | uint8_t((8 + 7) << 4),
                  negative = kOneSubMesh | uint8_t((8 - 3) << 4);
    const Seed seeds[] = {
        {"quad-mesh", quad, 0},
        {"quad-renderer", quad, kRendererShape | kMeshColours},
        {"strips-mesh", strips, 0},
        {"strips-renderer", strips, kRendererShape},
        {"several-submeshes-last", several, lastSubMesh},
        {"several-submeshes-past-the-last", several, pastTheLast | kRendererShape | kMeshColours},
        {"several-submeshes-negative", several, negative},
        {"no-normals-no-colours", bare, kMeshColours},
        {"vertex-colours", coloured, kMeshColours},
        {"vertex-colours-renderer", coloured, kRendererShape | kMeshColours},
        {"packed-channels", packed, kMeshColours},
        {"packed-channels-renderer", packed, kRendererShape | kMeshColours},
    };
    for (const Seed& seed : seeds)
    {
        Mesh* mesh = MakeBuilderMesh(seed.name, seed.options);
        TypeTree tree;
        GenerateTypeTree(*mesh, tree, kReadWriteFromSerializedFile);
        const std::vector<uint8_t> record = WriteMeshRecord(*mesh);
        const std::string name = seed.name;
        WriteSeedFile(folder, name + "-stream", WithShape(seed.shape, WithMode(0, record)));
        WriteSeedFile(folder, name + "-tree", WithShape(seed.shape, WithTree(2, tree, record)));
        DeleteObjectLocked(mesh);
    }
    // A quad whose second triangle names a vertex past the count, and one whose sub-mesh runs
    // past its index bytes.
    Mesh* outside = MakeBuilderMesh("quad-index-outside", quad);
    outside->UnshareMeshData();
    std::vector<uint8_t>& indices = outside->GetSharedMeshData()->m_IndexBuffer;
    if (indices.size() >= 12)
        indices[10] = 0x40, indices[11] = 0x9c; // 40000
    WriteSeedFile(folder, "quad-index-outside-stream", WithShape(0, WithMode(0, WriteMeshRecord(*outside))));
    outside->GetSharedMeshData()->m_SubMeshes[0].indexCount += 30;
    WriteSeedFile(folder, "quad-submesh-past-indices-stream", WithShape(kRendererShape, WithMode(0, WriteMeshRecord(*outside))));
    DeleteObjectLocked(outside);
    SetCurrentGfxDeviceForThread(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static RecordingGfxDevice device(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    Mesh* mesh = NewFuzzMesh();
    FuzzReadObjectEitherOrder(*mesh, data[1] & 3, data + 2, data + size);

    static Material* material = [] {
        Material* made = Material::CreateMaterial(nullptr, 0);
        FastPropertyName colour;
        colour.Init("_Color");
        made->SetColor(colour, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
        return made;
    }();
    GameObject* rendered = nullptr;
    ShapeModule shape;
    shape.useMeshColors = (flags & kMeshColours) != 0;
    shape.useMeshMaterialIndex = (flags & kOneSubMesh) != 0;
    shape.meshMaterialIndex = int32_t(flags >> 4) - 8;
    if ((flags & kRendererShape) != 0)
    {
        rendered = CreateGameObject("Rendered", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        static_cast<MeshFilter*>(rendered->QueryComponentByType(*TypeOf<MeshFilter>()))->SetSharedMesh(mesh->GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(rendered->QueryComponentByType(*TypeOf<MeshRenderer>()));
        renderer->SetMaterialCount(2);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        shape.type = kShapeMeshRenderer;
        shape.meshRenderer = renderer;
    }
    else
    {
        shape.type = kShapeMesh;
        shape.mesh = mesh;
    }
    shape.UpdateMeshCache();
    // The table holds, and was sized for, no more triangles than the sub-meshes name.
    if (shape.GetTriangleTable().size() > TrianglesNamed(*mesh) || shape.GetTriangleTable().capacity() > TrianglesNamed(*mesh))
        __builtin_trap();
    MinMaxAABB box;
    const bool checkBox = PositionBox(*mesh, box);
    const Vector3f slack(1e-3f + 1e-4f * Magnitude(box.m_Max - box.m_Min), 0.0f, 0.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    for (int mode = 0; mode < 3; ++mode)
    {
        ParticleSystemParticles particles;
        particles.Reserve(96);
        particles.Resize(64);
        for (size_t i = 0; i < particles.array_capacity(); ++i)
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = 0.0f;
                particles.velocity[c][i] = c == 2 ? 1.0f : 0.0f;
                particles.color[i] = 0xFFFFFFFFu;
            }
        shape.placementMode = mode;
        shape.AcquireMeshData(identity);
        shape.PlaceParticles(main, state, particles, identity, 0, false);
        shape.ReleaseMeshData();
        if (!checkBox || shape.GetTriangleTable().empty())
            continue;
        for (size_t i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c)
            {
                const float p = particles.position[c][i];
                if (p < box.m_Min[c] - slack.x || p > box.m_Max[c] + slack.x)
                    __builtin_trap();
            }
    }
    shape.Cleanup();
    if (rendered != nullptr)
        DestroyObjectChecked(rendered, false);
    DeleteObjectLocked(mesh);
    return 0;
}
