#pragma once
// What the mesh readers' fuzz targets share: a fresh mesh to read into, the builder's meshes their
// seeds start from, and seed inputs made of a mode byte and a record, optionally with a type-tree
// blob before it.
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <vector>

inline Mesh* NewFuzzMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

inline std::vector<uint8_t> WithMode(uint8_t mode, const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

inline std::vector<uint8_t> WithTree(uint8_t mode, const TypeTree& tree, const std::vector<uint8_t>& record)
{
    ByteBuilder out;
    out.U8(mode);
    WriteTypeTreeBlob(out, tree);
    out.Raw(record.data(), record.size());
    return out.bytes;
}

struct FuzzMeshShape
{
    const char* name;
    BuilderMeshOptions options;
};

// A quad; a cube with every channel and three sub-mesh topologies; a non-readable grid with
// colours, half positions and byte normals, strips and points; a skinned grid with tangents and
// blend shapes; a grid whose three-byte colours put the float channels off 4-byte boundaries.
inline std::vector<FuzzMeshShape> FuzzMeshShapes()
{
    std::vector<FuzzMeshShape> shapes;
    shapes.push_back({"quad", {}});
    BuilderMeshOptions cube;
    cube.shape = BuilderMeshShape::kCube;
    cube.channels = 0xFF;
    cube.subMeshTopologies = {kPrimitiveTriangles, kPrimitiveQuads, kPrimitiveLines};
    shapes.push_back({"cube", cube});
    BuilderMeshOptions grid;
    grid.shape = BuilderMeshShape::kGrid;
    grid.gridSize = 3;
    grid.channels |= 1u << kShaderChannelColor;
    grid.formats[kShaderChannelVertex] = ChannelFormat{kChannelFormatFloat16, 4};
    grid.formats[kShaderChannelNormal] = ChannelFormat{kChannelFormatByte, 4};
    grid.subMeshTopologies = {kPrimitiveTriangleStrip, kPrimitivePoints};
    grid.readable = false;
    grid.usageFlags = kMeshUsageShapeKind0 | kMeshUsageShapeKind1;
    shapes.push_back({"grid", grid});
    BuilderMeshOptions skinned;
    skinned.shape = BuilderMeshShape::kGrid;
    skinned.channels |= 1u << kShaderChannelTangent;
    skinned.boneCount = 3;
    skinned.blendShapes = {{"Smile", {50, 100}}, {"Blink", {100}}};
    shapes.push_back({"skinned", skinned});
    // Three-byte colours: the channels are packed, so the float channels after them and every
    // vertex past the first lie off 4-byte boundaries.
    BuilderMeshOptions packed;
    packed.shape = BuilderMeshShape::kGrid;
    packed.channels = 0xFF;
    packed.formats[kShaderChannelColor] = ChannelFormat{kChannelFormatColor, 3};
    packed.boneCount = 2;
    packed.blendShapes = {{"Lift", {100}}};
    shapes.push_back({"packed", packed});
    return shapes;
}
