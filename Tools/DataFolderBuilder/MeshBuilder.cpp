/*
 * Builds a mesh object from a set of options. A shape is a list of flat faces, each cut into n x n
 * quads; the vertex pass walks faces, rows and columns, and the index pass repeats that walk, so
 * both must agree on (n + 1) x (n + 1) vertices per face. Channels are set first, then converted
 * to the stored formats, and the sub-meshes, skin and blend shapes that follow all rely on the
 * vertex count fixed at the start.
 */
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include "Runtime/Objects/ClassRegistration.h"

#include "Runtime/Core/Math/Vector2.h"

#include <algorithm>

namespace
{
// One flat side: the point (s, t) lies at origin + u * s + v * t, with s and t from 0 to 1. The
// cube's first face runs from (-0.5, -0.5, 0.5) to (0.5, 0.5, 0.5) at s = t = 1.
struct Face
{
    Vector3f origin, u, v, normal;
};

// The quads of the shape, each four corners in order around it.
std::vector<Face> FacesOf(const BuilderMeshOptions& options, int& quadsPerSide)
{
    quadsPerSide = 1;
    if (options.shape == BuilderMeshShape::kCube)
        return {
            {{-0.5f, -0.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
            {{0.5f, -0.5f, -0.5f}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
            {{0.5f, -0.5f, 0.5f}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
            {{-0.5f, -0.5f, -0.5f}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
            {{-0.5f, 0.5f, 0.5f}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
            {{-0.5f, -0.5f, -0.5f}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        };
    // A size of zero or less becomes 1, since the caller divides by this number.
    if (options.shape == BuilderMeshShape::kGrid)
        quadsPerSide = std::max(options.gridSize, 1);
    return {{{-0.5f, -0.5f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
}

// The indices of one quad (corners a, b, c, d around it) in a topology.
void AppendQuad(std::vector<uint32_t>& out, GfxPrimitiveType topology, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    switch (topology)
    {
        case kPrimitiveTriangles: out.insert(out.end(), {a, b, c, a, c, d}); break;
        case kPrimitiveTriangleStrip:
            // Repeated ends keep separate quads of one strip apart.
            if (!out.empty())
                out.insert(out.end(), {out.back(), b});
            // The order b, a, c, d gives the triangles b-a-c and a-c-d. With the two repeated
            // indices a later quad adds six, so each quad starts at an even position and keeps the
            // winding of the first; eight quads take 4 + 7 * 6 = 46 indices.
            out.insert(out.end(), {b, a, c, d});
            break;
        case kPrimitiveQuads: out.insert(out.end(), {a, b, c, d}); break;
        case kPrimitiveLines: out.insert(out.end(), {a, b, b, c, c, d, d, a}); break;
        case kPrimitiveLineStrip: out.insert(out.end(), {a, b, c, d}); break;
        default: out.insert(out.end(), {a, b, c, d}); break;
    }
}
} // namespace

Vector3f BuilderBlendShapeDelta(int channel, int frame, uint32_t vertex)
{
    // Odd vertices stay where they are. Vertex 4 in frame 0 of channel 1 moves by (0, 0.25 * 2 *
    // 1, 0.01 * 4) = (0, 0.5, 0.04).
    if (vertex % 2 != 0)
        return Vector3f(0, 0, 0);
    return Vector3f(0, 0.25f * float(channel + 1) * float(frame + 1), 0.01f * float(vertex));
}

Mesh* MakeBuilderMesh(const char* name, const BuilderMeshOptions& options)
{
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->SetName(name);

    int n = 1;
    const std::vector<Face> faces = FacesOf(options, n);
    // Faces share no vertices, even along the cube's edges, so each keeps its own normal and
    // tangent: a cube has 6 * 4 = 24 vertices, a grid of size 4 has 25.
    const uint32_t perFace = uint32_t((n + 1) * (n + 1));
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    for (const Face& face : faces)
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
            {
                const float s = float(x) / float(n), t = float(y) / float(n);
                positions.push_back(face.origin + face.u * s + face.v * t);
                normals.push_back(face.normal);
                uvs.push_back(Vector2f(s, t));
                tangents.push_back(Vector4f(face.u.x, face.u.y, face.u.z, 1.0f));
                // The number of the vertex being made. The casts below keep the low eight bits, so
                // red for vertex 7 is 259 - 256 = 3.
                const uint32_t i = uint32_t(colors.size());
                colors.push_back(ColorRGBA32(uint8_t(i * 37), uint8_t(i * 11 + 5), uint8_t(255 - i), 200));
            }
    const uint32_t count = uint32_t(positions.size());
    mesh->SetVertices(positions.data(), count);
    const uint32_t channels = options.channels;
    if (channels & (1u << kShaderChannelNormal))
        mesh->SetNormals(normals.data(), count);
    if (channels & (1u << kShaderChannelColor))
        mesh->SetColors32(colors.data(), count);
    // Each chosen set gets the same coordinates, passed as pairs of floats.
    for (int set = 0; set < 4; ++set)
        if (channels & (1u << (kShaderChannelTexCoord0 + set)))
            mesh->SetUVs(set, &uvs[0].x, 2, count);
    if (channels & (1u << kShaderChannelTangent))
        mesh->SetTangents(tangents.data(), count);

    // Stored formats other than the setters'.
    const ChannelFormats current = mesh->GetVertexData().GetChannelFormats();
    // One bit per channel that the mesh has and whose format differs from the wanted one; a format
    // asked for an absent channel is ignored.
    uint32_t convert = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((mesh->GetAvailableChannels() & (1u << c)) != 0 && !(current[size_t(c)] == options.formats[size_t(c)]))
            convert |= 1u << c;
    if (convert != 0)
    {
        // Starting from the current formats leaves the channels outside the mask as they are.
        ChannelFormats formats = current;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if ((convert & (1u << c)) != 0)
                formats[size_t(c)] = options.formats[size_t(c)];
        mesh->ResizeVertices(count, mesh->GetAvailableChannels(), convert, formats, mesh->GetStreamsLayout());
    }

    const std::vector<GfxPrimitiveType>& topologies = options.subMeshTopologies;
    // An empty list still makes one sub-mesh, drawn as triangles.
    const int subMeshCount = std::max<int>(int(topologies.size()), 1);
    std::vector<std::vector<uint32_t>> indices(static_cast<size_t>(subMeshCount));
    uint32_t quad = 0;
    for (size_t f = 0; f < faces.size(); ++f)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x, ++quad)
            {
                const uint32_t base = uint32_t(f) * perFace;
                // Corners go around the quad, so c is diagonal to a. With n = 2, the quad at x =
                // 1, y = 1 of face 0 has a = 4, b = 5, c = 8, d = 7.
                const uint32_t a = base + uint32_t(y * (n + 1) + x), b = a + 1, d = a + uint32_t(n + 1), c = d + 1;
                // The quad number runs on across faces, so a cube with two topologies gives three
                // quads to each. With more sub-meshes than quads, the last ones get an empty index
                // list.
                const size_t s = quad % size_t(subMeshCount);
                AppendQuad(indices[s], topologies.empty() ? kPrimitiveTriangles : topologies[s], a, b, c, d);
            }
    mesh->SetSubMeshCount(subMeshCount, true);
    for (int s = 0; s < subMeshCount; ++s)
        mesh->SetIndices(indices[size_t(s)].data(), uint32_t(indices[size_t(s)].size()), s,
                         topologies.empty() ? kPrimitiveTriangles : topologies[size_t(s)], true);
    if (options.boneCount > 0)
    {
        std::vector<Matrix4x4f> bindPoses(size_t(options.boneCount));
        for (int b = 0; b < options.boneCount; ++b)
        {
            bindPoses[size_t(b)].SetIdentity();
            bindPoses[size_t(b)].SetTranslate(Vector3f(-float(b), 0, 0));
        }
        mesh->SetBindposes(bindPoses.data(), uint32_t(bindPoses.size()));
        std::vector<BoneInfluence> weights(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            weights[i].weight[0] = 0.75f;
            weights[i].weight[1] = 0.25f;
            // With a single bone both slots name bone 0, and the weights still add up to 1.
            weights[i].boneIndex[0] = int32_t(i % uint32_t(options.boneCount));
            weights[i].boneIndex[1] = int32_t((i + 1) % uint32_t(options.boneCount));
        }
        mesh->SetBoneWeights(weights.data(), count);
    }
    // Frames are added under the shape's name in the order of their weights. A shape without
    // frames adds nothing, while the deltas of later shapes still use their place in the options.
    for (size_t c = 0; c < options.blendShapes.size(); ++c)
    {
        const BuilderMeshOptions::BlendShape& shape = options.blendShapes[c];
        for (size_t f = 0; f < shape.frameWeights.size(); ++f)
        {
            std::vector<Vector3f> deltas(count), normalDeltas(count);
            for (uint32_t i = 0; i < count; ++i)
            {
                deltas[i] = BuilderBlendShapeDelta(int(c), int(f), i);
                normalDeltas[i] = deltas[i] * 0.1f;
            }
            mesh->AddBlendShapeFrame(shape.name, shape.frameWeights[f], deltas.data(), count, normalDeltas.data(),
                                     count, nullptr, 0);
        }
    }
    mesh->RecalculateBounds();
    mesh->SetIsReadable(options.readable);
    mesh->SetMeshUsageFlags(options.usageFlags);
    mesh->SetMeshCompression(options.meshCompression);
    return mesh;
}
