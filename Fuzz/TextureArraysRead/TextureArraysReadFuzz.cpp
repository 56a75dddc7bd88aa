// Cubemap, CubemapArray, Texture2DArray, Texture3D and SparseTexture records as a serialized file stores them,
// read with the stream readers (either byte order) or the tolerant reader over a stored tree,
// then their mips rebuilt, their pixels read and the result uploaded to the recording device.
// Sizes, format, mip count and data size all come from the input: a record that does not add
// up must keep no data; a sparse texture is created again from what it read. The first byte picks the class, the second the reader (see
// ObjectReadFuzzing.h).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Formats/PixelAccess.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/TextureArrays.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const TypeRecord* ClassOf(uint8_t selector)
{
    switch (selector % 5)
    {
    case 0: return TypeOf<Cubemap>();
    case 1: return TypeOf<CubemapArray>();
    case 2: return TypeOf<Texture2DArray>();
    case 3: return TypeOf<Texture3D>();
    default: return TypeOf<SparseTexture>();
    }
}

// Level 0 of image 0 only while its pixels fit a small buffer.
constexpr int64_t kMaxReadPixels = 1 << 16;

void Exercise(Object& object)
{
    std::vector<ColorRGBA32> pixels;
    const auto buffer = [&](int64_t count)
    {
        pixels.resize(size_t(count));
        return pixels.data();
    };
    if (Cubemap* cube = dynamic_cast<Cubemap*>(&object))
    {
        cube->RebuildMipMap();
        ImageReference face;
        if (cube->GetImageReference(5, 0, face))
            GetImagePixel(face.GetImageData(), face.GetWidth(), face.GetHeight(), face.GetFormat(), 1, 0, 0);
        if (cube->GetDataWidth() <= 32)
            cube->SmoothEdges(2);
        cube->AwakeFromLoad(kDefaultAwakeFromLoad);
        return;
    }
    if (SparseTexture* sparse = dynamic_cast<SparseTexture*>(&object))
    {
        // Refused before creation; then created from the record's own description.
        const ColorRGBA32 colors[4] = {};
        sparse->UpdateTile(0, 0, 0, colors, 4);
        if (sparse->Create(sparse->GetDataWidth(), sparse->GetDataHeight(), sparse->GetFormat(),
                           sparse->CountMipmaps(), sparse->GetStoredColorSpace() == 0))
        {
            std::vector<uint8_t> tile(size_t(ComputeTextureSize(sparse->GetTileWidth(), sparse->GetTileHeight(),
                                                                sparse->GetFormat())));
            sparse->UpdateTileRaw(0, 0, sparse->CountMipmaps() - 1, tile.data(), tile.size());
            sparse->UpdateTileRaw(1, 0, 0, nullptr, 0);
        }
        return;
    }
    MultiImageTexture& texture = static_cast<MultiImageTexture&>(object);
    texture.RebuildMipMap();
    const int64_t level = int64_t(texture.GetDataWidth()) * texture.GetDataHeight() *
                          (dynamic_cast<Texture3D*>(&object) != nullptr ? texture.GetLayerCount() : 1);
    if (level <= kMaxReadPixels)
    {
        if (CubemapArray* cubes = dynamic_cast<CubemapArray*>(&object))
            cubes->GetPixels32(buffer(level), int(level), 5, cubes->GetCubemapCount() - 1, 0);
        else if (Texture2DArray* slices = dynamic_cast<Texture2DArray*>(&object))
            slices->GetPixels32(buffer(level), int(level), slices->GetLayerCount() - 1, 0);
        else
            static_cast<Texture3D&>(object).GetPixels32(buffer(level), int(level), texture.CountMipmaps() - 1);
    }
    texture.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// The object's seeds of ObjectReadFuzzing.h, each behind the class byte.
void WriteClassSeeds(const std::string& folder, const char* name, uint8_t selector, Object& object, size_t size)
{
    WriteObjectFuzzSeeds(folder, std::string(".") + name, object, size);
    for (const char* form : {"-stream", "-tree"})
    {
        const std::string from = folder + "/." + name + form;
        std::vector<uint8_t> bytes{selector};
        if (FILE* file = std::fopen(from.c_str(), "rb"))
        {
            int c = 0;
            while ((c = std::fgetc(file)) != EOF)
                bytes.push_back(uint8_t(c));
            std::fclose(file);
        }
        std::remove(from.c_str());
        WriteSeedFile(folder, std::string(name) + form, bytes);
    }
}

GraphicsCaps SparseFuzzCaps()
{
    GraphicsCaps caps = FullTextureCaps();
    caps.sparseTextureSupport = 1;
    return caps;
}

template <typename T>
T* New()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static RecordingGfxDevice device(kGfxRendererNull, SparseFuzzCaps());
    SetCurrentGfxDeviceForThread(&device);
    if (size < 2)
        return 0;
    Object* object = Object::Produce(ClassOf(data[0]), 0, kMemTexture, ObjectCreationMode::RegisterLocked);
    FuzzReadObject(*object, data[1], data + 2, data + size);
    Exercise(*object);
    DeleteObjectLocked(object);
    device.ClearCalls();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    RecordingGfxDevice device(kGfxRendererNull, SparseFuzzCaps());
    SetCurrentGfxDeviceForThread(&device);
    Cubemap* cube = New<Cubemap>();
    if (cube->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMaps, 6, -1, 0))
        WriteClassSeeds(folder, "cubemap_8_mips", 0, *cube, sizeof(Cubemap));
    CubemapArray* cubes = New<CubemapArray>();
    if (cubes->Create(4, 2, kTexFormatRGBA32, true))
        WriteClassSeeds(folder, "cubemaparray_4x2_mips", 1, *cubes, sizeof(CubemapArray));
    Texture2DArray* slices = New<Texture2DArray>();
    if (slices->Create(8, 4, 3, kTexFormatRGB565, false))
        WriteClassSeeds(folder, "texture2darray_8x4x3", 2, *slices, sizeof(Texture2DArray));
    Texture3D* volume = New<Texture3D>();
    if (volume->Create(4, 4, 2, kTexFormatAlpha8, true))
        WriteClassSeeds(folder, "texture3d_4x4x2_mips", 3, *volume, sizeof(Texture3D));
    SparseTexture* sparse = New<SparseTexture>();
    sparse->Create(64, 32, kTexFormatRGB24, -1, false);
    WriteClassSeeds(folder, "sparsetexture_64x32_mips", 4, *sparse, sizeof(SparseTexture));
    for (Object* object : std::initializer_list<Object*>{cube, cubes, slices, volume, sparse})
        DeleteObjectLocked(object);
    SetCurrentGfxDeviceForThread(nullptr);
}
