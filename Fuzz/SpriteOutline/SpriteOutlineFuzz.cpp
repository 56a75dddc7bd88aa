// Sprite outlines from outside bytes: a pixel block traced into a tight mesh and outlines
// through GenerateSpriteMesh, or 2D paths read as a file stores them and flattened.
//
// Bit 7 of the first byte chooses. Clear: a pixel block; the next six bytes give its width and
// height (1 to 48 each), the alpha tolerance, the detail ((byte - 128) / 100, so automatic below
// 0), the extrude (0 to 33, clamped by the pipeline) and the hole flag (bit 0), and a seventh
// moves the rectangle by up to a pixel and a half past the texture; the rest are the pixels'
// alphas, row by row (missing ones transparent). Set: "m_Paths" bytes for the reader its low two
// bits name (stream, swapped stream, tolerant over a tree blob, the same byte-swapped).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/SafeReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteMeshGeneration.h"
#include "Runtime/Meshes/Tessellator.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"
#include "Tools/DataFolderBuilder/AlphaShapeTextureBuilder.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr uint8_t kPathsBit = 0x80;
constexpr int kHeaderBytes = 8;
constexpr int kMaxSide = 48;

void UseDevice()
{
    InitializeObjectModelForFuzzing();
    static RecordingGfxDevice device(kGfxRendererNull, FullTextureCaps());
    SetCurrentGfxDeviceForThread(&device);
    device.ClearCalls();
}

std::vector<uint8_t> PixelInput(int w, int h, uint8_t tolerance, float detail, uint8_t extrude, bool holes,
                                uint8_t shift, const std::vector<uint8_t>& alphas)
{
    std::vector<uint8_t> bytes{0,
                               uint8_t(w - 1),
                               uint8_t(h - 1),
                               tolerance,
                               uint8_t(std::lround(detail * 100.0f) + 128),
                               extrude,
                               uint8_t(holes ? 1 : 0),
                               shift};
    bytes.insert(bytes.end(), alphas.begin(), alphas.end());
    return bytes;
}

std::vector<uint8_t> ShapeAlphas(BuilderAlphaShape shape, int w, int h)
{
    std::vector<uint8_t> alphas(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alphas[size_t(y) * size_t(w) + size_t(x)] = BuilderAlphaShapeCovers(shape, w, h, x, y) ? 255 : 0;
    return alphas;
}

const TypeTree& PathsTree()
{
    static TypeTree* tree = []
    {
        auto* made = new TypeTree();
        Polygon2D value;
        TypeTreeTransfer transfer(*made, 0);
        transfer.Transfer(value, "Base");
        return made;
    }();
    return *tree;
}

std::vector<uint8_t> PathsInput(uint8_t mode, Polygon2D& paths)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer(0);
    transfer.SetupWrite(sink);
    transfer.Transfer(paths, "Base");
    transfer.CompleteWriting();
    ByteBuilder out;
    out.U8(uint8_t(kPathsBit | mode));
    if (mode >= 2)
        WriteTypeTreeBlob(out, PathsTree());
    out.Raw(memory.data(), memory.size());
    return out.bytes;
}

void TracePixels(const uint8_t* data, size_t size)
{
    if (size < size_t(kHeaderBytes))
        return;
    const int w = data[1] % kMaxSide + 1, h = data[2] % kMaxSide + 1;
    const uint8_t tolerance = data[3];
    const float detail = float(int(data[4]) - 128) / 100.0f;
    const int extrude = data[5] % 34;
    const bool holes = (data[6] & 1) != 0;
    const float shift = float(data[7] % 4) * 0.5f; // 0, 0.5, 1 or 1.5 pixels past the right edge
    std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h), ColorRGBA32(255, 255, 255, 0));
    for (size_t i = 0; i < pixels.size() && kHeaderBytes + i < size; ++i)
        pixels[i].a = data[kHeaderBytes + i];

    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    if (texture->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        texture->SetAllPixels32(0, pixels.data(), w * h);
        std::vector<std::vector<Vector2f>> outlines;
        dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        Rectf rectangle(0, 0, 0, 0);
        Vector4f uv(0, 0, 0, 0);
        const float ppu = 100.0f;
        GenerateSpriteMesh(texture, ppu, Rectf(0, 0, float(w) + shift, float(h)), Vector2f(0.5f, -0.5f),
                           detail, tolerance, holes, extrude, &outlines, &vertices, &indices, &rectangle,
                           &uv);
        if (indices.size() % 3 != 0)
            std::abort(); // not a triangle list
        for (uint16_t index : indices)
            if (index >= vertices.size())
                std::abort(); // an index past the vertices
        for (const SpriteVertex& v : vertices)
            if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y))
                std::abort();
    }
    DestroyObjectChecked(texture, false);
}

template <typename Reader>
void StreamRead(const uint8_t* cursor, const uint8_t* end, Polygon2D& paths)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(cursor, end);
    MemoryCacheReader source(bytes);
    Reader transfer(std::is_same_v<Reader, SwappedStreamReadTransfer> ? uint32_t(kSwapEndianess) : 0u);
    transfer.SetupRead(source, 0, bytes.size());
    transfer.Transfer(paths, "Base");
    transfer.EndRead();
}

void ReadPaths(uint8_t mode, const uint8_t* cursor, const uint8_t* end)
{
    Polygon2D paths;
    switch (mode & 3)
    {
    case 0:
        StreamRead<StreamReadTransfer>(cursor, end, paths);
        break;
    case 1:
        StreamRead<SwappedStreamReadTransfer>(cursor, end, paths);
        break;
    default:
        FuzzSafeRead(cursor, end, (mode & 3) == 3 ? uint32_t(kSwapEndianess) : 0u,
                     [&](SafeReadTransfer& transfer) { transfer.Transfer(paths, "Base"); });
        break;
    }
    // As the collider does before it builds shapes.
    const size_t count = paths.ZeroNonFinitePoints();
    Tessellator tessellator;
    float distance = 0.0f;
    for (size_t p = 0; p < count; ++p)
    {
        const Polygon2D::Path& path = paths.GetPath(p);
        for (const Vector2f& point : path)
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                std::abort(); // left unflattened
        if (path.size() >= 2)
            distance += DistancePointToSegment2D(Vector2f(0, 0), path[0], path[1]);
        tessellator.AddContour(path.data(), path.size());
    }
    if (paths.GetTotalPointCount() <= 4096)
        tessellator.Tessellate(Tessellator::kWindingOdd, 3);
    (void)distance;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    UseDevice();
    // Our builder's shapes at two sizes and a range of details, with and without holes.
    struct Seed
    {
        const char* name;
        BuilderAlphaShape shape;
        int size;
        float detail;
        bool holes;
    };
    const Seed seeds[] = {
        {"disc-auto", BuilderAlphaShape::kDisc, 40, -1.0f, true},
        {"disc-full-detail", BuilderAlphaShape::kDisc, 48, 1.0f, true},
        {"ring-half", BuilderAlphaShape::kRing, 48, 0.5f, true},
        {"ring-no-holes", BuilderAlphaShape::kRing, 32, 0.5f, false},
        {"islands-quarter", BuilderAlphaShape::kIslands, 48, 0.25f, true},
    };
    for (const Seed& seed : seeds)
        WriteSeedFile(folder, std::string("pixels-") + seed.name,
                      PixelInput(seed.size, seed.size, 0, seed.detail, 1, seed.holes, 0,
                                 ShapeAlphas(seed.shape, seed.size, seed.size)));
    WriteSeedFile(folder, "pixels-past-the-edge",
                  PixelInput(32, 32, 0, -1.0f, 2, true, 3, ShapeAlphas(BuilderAlphaShape::kDisc, 32, 32)));
    WriteSeedFile(folder, "pixels-opaque",
                  PixelInput(16, 16, 0, 0.5f, 1, true, 2, std::vector<uint8_t>(256, 255)));

    // The shapes the collider stores: its default square, a primitive, several paths.
    Polygon2D square;
    Polygon2D primitive;
    primitive.CreatePrimitive(7, Vector2f(2, 1), Vector2f(0.5f, 0));
    Polygon2D several;
    several.SetPathCount(3);
    const Vector2f outer[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const Vector2f inner[] = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};
    several.SetPath(0, outer, 4);
    several.SetPath(1, inner, 4);
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        const std::string suffix = "-mode" + std::to_string(mode);
        WriteSeedFile(folder, "paths-square" + suffix, PathsInput(mode, square));
        WriteSeedFile(folder, "paths-primitive" + suffix, PathsInput(mode, primitive));
        WriteSeedFile(folder, "paths-several" + suffix, PathsInput(mode, several));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    UseDevice();
    if ((data[0] & kPathsBit) != 0)
        ReadPaths(data[0], data + 1, data + size);
    else
        TracePixels(data, size);
    return 0;
}
