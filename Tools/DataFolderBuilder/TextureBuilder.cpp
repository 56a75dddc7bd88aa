/*
 * Makes textures whose bytes follow from a seed or from given colours, so a test can tell what a
 * loaded copy should hold. Plain textures, arrays and cubemaps are created through their own
 * classes and then filled in place. Pixels can be appended to a resource file afterwards, which
 * leaves the texture pointing at them. A crunched texture takes a longer way: a plain one is
 * serialized, its record is patched to carry a crunch stream, and the result is read back into the
 * same object.
 */
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"

#include <cstdio>
#include <cstring>

namespace
{
Texture2D* Produce(const char* name)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    texture->SetName(name);
    return texture;
}
} // namespace

Texture2D* MakeBuilderTexture2D(const char* name, int width, int height, int32_t format, bool mipMaps,
                                bool readable, uint8_t seed)
{
    Texture2D* texture = Produce(name);
    // When InitTexture refuses, the caller gets the named texture unfilled, not null.
    if (!texture->InitTexture(width, height, format, mipMaps ? kTextureCreateMipMaps : 0, 1, -1, 0))
        return texture;
    SharedTextureData& data = *texture->GetTextureData();
    // Values wrap at 256: seed 9 gives 9, 14, 19 and so on.
    for (size_t i = 0; i < size_t(data.GetImageSize()) * size_t(data.GetImageCount()); ++i)
        data.GetData()[i] = uint8_t(seed + i * 5);
    texture->SetIsReadable(readable);
    return texture;
}

bool MoveTexturePixelsToResourceFile(Texture2D& texture, const core::string& path, const core::string& storedPath)
{
    const SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr)
        return false;
    FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr)
        return false;
    // In append mode the position before the first write need not be the end, so it is moved there
    // for ftell to give the offset of the new bytes.
    std::fseek(file, 0, SEEK_END);
    const long offset = std::ftell(file);
    const size_t size = size_t(data->GetImageSize()) * size_t(data->GetImageCount());
    const bool written = std::fwrite(data->GetData(), 1, size, file) == size;
    std::fclose(file);
    if (!written || offset < 0)
        return false;
    // Set only after a complete write, so a false return leaves the texture's stream data as it
    // was.
    StreamingInfo& info = texture.GetStreamData();
    info.offset = uint32_t(offset);
    info.size = uint32_t(size);
    info.path = storedPath;
    return true;
}

std::vector<uint8_t> BuildCrunchStream(int width, int height, int levels, int faces, int crunchFormat, uint8_t seed)
{
    std::vector<uint8_t> stream(kCrunchHeaderSize, 0);
    const uint32_t magic = kCrunchMagic;
    std::memcpy(stream.data(), &magic, 4);
    // Sizes are stored low byte first: a width of 300 becomes 44, then 1.
    stream[4] = uint8_t(width);
    stream[5] = uint8_t(width >> 8);
    stream[6] = uint8_t(height);
    stream[7] = uint8_t(height >> 8);
    stream[8] = uint8_t(levels);
    stream[9] = uint8_t(faces);
    stream[10] = uint8_t(crunchFormat);
    const CrunchTextureInfo info{uint32_t(width), uint32_t(height), uint32_t(levels), uint32_t(faces),
                                 uint32_t(crunchFormat)};
    // Level and face shift the pattern so that blocks differ: with seed 4, level 1 of face 0
    // starts at 4 + 31 = 35.
    for (int level = 0; level < levels; ++level)
        for (int face = 0; face < faces; ++face)
            for (uint32_t i = 0; i < CrunchLevelSize(info, uint32_t(level)); ++i)
                stream.push_back(uint8_t(seed + level * 31 + face * 7 + i));
    // The total includes the header and is known only now that the payload is appended.
    const uint32_t total = uint32_t(stream.size());
    std::memcpy(stream.data() + 12, &total, 4);
    return stream;
}

Texture2D* MakeBuilderCrunchedTexture2D(const char* name, const std::vector<uint8_t>& stream, int width, int height,
                                        int levels, int32_t format)
{
    // The record is written by hand into a stream and read back, since creation gives crunched
    // textures no CPU size: the stored image size is the stream's.
    Texture2D* texture = MakeBuilderTexture2D(name, width, height, kTexFormatRGBA32, levels > 1, true, 0);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, *texture, 0);
    // Name (length word plus padded text), then width, height, image size, format, mips.
    const size_t nameWords = (std::strlen(name) + 3) / 4;
    // For the name "good" the length word and one text word take 8 bytes, so the width sits at
    // byte 8. The patches below must come before these bytes are copied into record.
    int32_t* header = reinterpret_cast<int32_t*>(bytes.data() + 4 + nameWords * 4);
    header[2] = int32_t(stream.size());
    header[3] = format;
    header[4] = levels;
    // The pixel count and bytes sit after the fixed fields; rebuild the tail with the stream.
    const size_t fixed = 4 + nameWords * 4 + 5 * 4 + 4 + 2 * 4 + 4 * 4 + 2 * 4;
    dynamic_array<uint8_t> record(kMemSerialization);
    record.assign(bytes.data(), bytes.data() + fixed);
    const auto append = [&record](const void* from, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            record.push_back(static_cast<const uint8_t*>(from)[i]);
    };
    const uint32_t count = uint32_t(stream.size());
    append(&count, 4);
    append(stream.data(), stream.size());
    // Pads to a four-byte boundary, where the next field begins: 13 bytes become 16.
    while (record.size() % 4 != 0)
        record.push_back(0);
    // Zero words for the stream data's offset, size and path length, as the pixels are inside the
    // record.
    const uint8_t emptyInfo[12] = {};
    append(emptyInfo, sizeof(emptyInfo));
    ReadObjectFromBuffer(*texture, record, 0);
    return texture;
}

Texture2DArray* MakeBuilderTexture2DArray(const char* name, int width, int height, int depth, int32_t format,
                                         bool mipMaps, uint8_t seed)
{
    Texture2DArray* texture = static_cast<Texture2DArray*>(
        Object::Produce(TypeOf<Texture2DArray>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    texture->SetName(name);
    if (!texture->Create(width, height, depth, format, mipMaps))
    {
        // Deleted here because the caller receives only null and could not free it.
        DeleteObjectImmediate(texture);
        return nullptr;
    }
    for (uint32_t i = 0; i < texture->GetDataSize(); ++i)
        texture->GetImageData()[i] = uint8_t(seed + i * 3);
    return texture;
}

Cubemap* MakeBuilderFaceColourCubemap(const char* name, int size, const ColorRGBA32 (&faces)[6])
{
    auto* cubemap =
        static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    if (cubemap == nullptr)
        return nullptr;
    cubemap->SetName(name);
    if (!cubemap->InitTexture(size, size, kTexFormatRGBA32, 0, 6, 1, 0))
    {
        DestroyObjectChecked(cubemap, true);
        return nullptr;
    }
    SharedTextureData& data = *cubemap->GetTextureData();
    // Faces lie one after another: at size 2 a face takes 16 bytes, so face 1 starts at byte 16.
    const size_t faceBytes = size_t(data.GetImageSize());
    for (int face = 0; face < 6; ++face)
        for (size_t i = 0; i + 3 < faceBytes; i += 4)
        {
            uint8_t* texel = data.GetData() + size_t(face) * faceBytes + i;
            texel[0] = faces[face].r;
            texel[1] = faces[face].g;
            texel[2] = faces[face].b;
            texel[3] = faces[face].a;
        }
    cubemap->SetIsReadable(true);
    return cubemap;
}
