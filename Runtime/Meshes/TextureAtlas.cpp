#include "Runtime/Meshes/TextureAtlas.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

AtlasNode::~AtlasNode()
{
    delete child[0];
    delete child[1];
}

AtlasNode* AtlasNode::Insert(float& requestWidth, float& requestHeight, float paddingX, float paddingY, bool alignTo4,
                             bool shrinkToBorder)
{
    if (child[0] != nullptr)
    {
        if (AtlasNode* node = child[0]->Insert(requestWidth, requestHeight, paddingX, paddingY, alignTo4, shrinkToBorder))
            return node;
        return child[1]->Insert(requestWidth, requestHeight, paddingX, paddingY, alignTo4, shrinkToBorder);
    }
    if (taken)
        return nullptr;

    if (shrinkToBorder)
    {
        float scale = 1.0f;
        if ((borders & (kBorderLeft | kBorderRight)) == (kBorderLeft | kBorderRight) && requestWidth > width)
            scale = width / requestWidth;
        if ((borders & (kBorderTop | kBorderBottom)) == (kBorderTop | kBorderBottom) && requestHeight > height)
            scale = std::min(scale, height / requestHeight);
        requestWidth *= scale;
        requestHeight *= scale;
    }

    bool tooWide = requestWidth > width - paddingX + 0.5f;
    bool tooTall = requestHeight > height - paddingY + 0.5f;
    // At the atlas's right or bottom edge nothing follows, so the padding may shrink to what is left.
    if (tooWide && (borders & kBorderRight) != 0 && requestWidth <= width)
    {
        paddingX = width - requestWidth;
        tooWide = false;
    }
    if (tooTall && (borders & kBorderBottom) != 0 && requestHeight <= height)
    {
        paddingY = height - requestHeight;
        tooTall = false;
    }
    if (tooWide || tooTall)
        return nullptr;

    const float leftoverWidth = width - requestWidth;
    const float leftoverHeight = height - requestHeight;
    const bool widthFits = leftoverWidth <= std::max(2.0f * paddingX, 1e-5f);
    const bool heightFits = leftoverHeight <= std::max(2.0f * paddingY, 1e-5f);
    if ((widthFits && heightFits) || (alignTo4 && leftoverWidth < 4.0f && leftoverHeight < 4.0f))
    {
        taken = true;
        return this;
    }

    auto splitSize = [alignTo4](float size) { return alignTo4 ? std::ceil(size / 4.0f) * 4.0f : size; };
    // Split across the larger leftover; when the split along it would leave the node as it is
    // (its leftover is within the padding), split the other way, so the walk always narrows.
    bool splitAcross = leftoverWidth > leftoverHeight;
    if (splitAcross && widthFits)
        splitAcross = false;
    else if (!splitAcross && heightFits)
        splitAcross = true;
    if (splitAcross)
    {
        const float b = splitSize(requestWidth + paddingX);
        if (b >= width)
        {
            taken = true;
            return this;
        }
        child[0] = new AtlasNode(x, y, (x + b) - x, height, borders & (kBorderTop | kBorderBottom | kBorderLeft));
        child[1] = new AtlasNode(x + b, y, (x + width) - (x + b), height,
                                 borders & (kBorderTop | kBorderBottom | kBorderRight));
    }
    else
    {
        const float c = splitSize(requestHeight + paddingY);
        if (c >= height)
        {
            taken = true;
            return this;
        }
        child[0] = new AtlasNode(x, y, width, (y + c) - y, borders & (kBorderLeft | kBorderRight | kBorderTop));
        child[1] = new AtlasNode(x, y + c, width, (y + height) - (y + c),
                                 borders & (kBorderLeft | kBorderRight | kBorderBottom));
    }
    return child[0]->Insert(requestWidth, requestHeight, paddingX, paddingY, alignTo4, shrinkToBorder);
}

namespace
{
constexpr int kShrinkStepLimit = 99;
constexpr int kSmallestShrunkSide = 4;

// How the textures reach the atlas: blitted through images, or copied as compressed blocks.
enum DirectCopyMode
{
    kBlitImages = 0,
    kCopyDXT1Blocks = 1,
    kCopyDXT5Blocks = 2,
};

struct AtlasEntry
{
    Texture2D* texture;
    int width;
    int height;
    AtlasNode* node;
};

int NextPowerOfTwo(int64_t value)
{
    int64_t power = 1;
    while (power < value)
        power <<= 1;
    return static_cast<int>(std::min<int64_t>(power, 1 << 30));
}

bool IsDXTAtlasFormat(int32_t format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT5;
}

// The level images of the texture, each scaled into its node's rectangle of the atlas level.
void BlitIntoAtlas(Texture2D& atlas, const AtlasEntry& entry, int padding, Image& staging)
{
    Texture2D& texture = *entry.texture;
    const AtlasNode& node = *entry.node;
    int x = static_cast<int>(node.x);
    int y = static_cast<int>(node.y);
    int copyWidth = std::min(entry.width, std::max(static_cast<int>(node.width) - padding, 1));
    int copyHeight = std::min(entry.height, std::max(static_cast<int>(node.height) - padding, 1));
    int width = entry.width;
    int height = entry.height;
    const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
    for (int level = 0; level < levels; ++level)
    {
        ImageReference source;
        if (!texture.GetImageReference(0, level, source))
        {
            staging.ReformatImage(width, height, kTexFormatRGBA32, false);
            if (!texture.ExtractImage(staging, kImageBlitBilinear, true, 0))
                return;
            source = staging;
        }
        ImageReference atlasLevel;
        if (!atlas.GetImageReference(0, level, atlasLevel))
            return;
        ImageReference destination = atlasLevel.ClipImage(x, y, copyWidth, copyHeight);
        const bool sameSize =
            source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight();
        destination.BlitImage(source, sameSize ? kImageBlitConvert : kImageBlitBilinear);
        x /= 2;
        y /= 2;
        copyWidth = std::max(copyWidth / 2, 1);
        copyHeight = std::max(copyHeight / 2, 1);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}

// The texture's DXT blocks, level by level, at its node's block in the atlas level.
void CopyBlocksIntoAtlas(Texture2D& atlas, int32_t atlasFormat, int atlasWidth, int atlasHeight,
                         const AtlasEntry& entry)
{
    Texture2D& texture = *entry.texture;
    const SharedTextureData* source = texture.GetTextureData();
    if (source == nullptr || !source->IsAllocated())
    {
        ReportLogMessage(Format("Could not read texture data for texture '%s'. Make sure that Read/Write access is "
                                "enabled in the texture importer advanced settings\n",
                                texture.GetName()),
                         0, __FILE__, __LINE__, kLogModeError, texture.GetInstanceID(), 0, 0);
        return;
    }
    SharedTextureData& destination = *atlas.GetTextureData();
    const int32_t sourceFormat = source->GetFormat();
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const uint8_t* sourceLevel = source->GetData();
    const uint8_t* sourceEnd = sourceLevel + source->GetDataSize();
    uint8_t* atlasLevel = destination.GetData();
    const uint8_t* atlasEnd = atlasLevel + destination.GetDataSize();
    int x = static_cast<int>(entry.node->x);
    int y = static_cast<int>(entry.node->y);
    int nodeWidth = static_cast<int>(entry.node->width);
    int nodeHeight = static_cast<int>(entry.node->height);
    int levelWidth = atlasWidth;
    int levelHeight = atlasHeight;
    int sourceWidth = entry.width;
    int sourceHeight = entry.height;
    const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
    for (int level = 0; level < levels; ++level)
    {
        if (x % 4 != 0 || y % 4 != 0 || nodeWidth < 4 || nodeHeight < 4)
            break;
        const int64_t sourceBytes = ComputeTextureSize(sourceWidth, sourceHeight, sourceFormat);
        const int64_t levelBytes = ComputeTextureSize(levelWidth, levelHeight, atlasFormat);
        uint8_t* target = atlasLevel + (int64_t(y / 4) * (levelWidth / 4) + x / 4) * blockBytes;
        // The node lies inside the level and the source holds its level: both are checked, so a
        // texture whose data is shorter than its size claims stops instead of reading past it.
        const int64_t lastRow = int64_t((sourceHeight + 3) / 4 - 1) * (levelWidth / 4) * blockBytes;
        const int64_t rowBytes = int64_t((sourceWidth + 3) / 4) * blockBytes;
        if (sourceLevel + sourceBytes > sourceEnd || atlasLevel + levelBytes > atlasEnd ||
            target + lastRow + rowBytes > atlasLevel + levelBytes)
            break;
        if (sourceFormat == atlasFormat)
            BlitCompressedBlocks(atlasFormat, sourceLevel, sourceWidth, sourceHeight, target, levelWidth);
        else
            BlitDXT1ToDXT5(sourceFormat, sourceLevel, sourceWidth, sourceHeight, target, levelWidth);
        sourceLevel += sourceBytes;
        atlasLevel += levelBytes;
        x /= 2;
        y /= 2;
        nodeWidth /= 2;
        nodeHeight /= 2;
        levelWidth = std::max(levelWidth / 2, 4);
        levelHeight = std::max(levelHeight / 2, 4);
        sourceWidth = std::max(sourceWidth / 2, 4);
        sourceHeight = std::max(sourceHeight / 2, 4);
    }
}
} // namespace

bool PackTextureAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                      int padding, int32_t extraTextureFlags)
{
    const int maximum = std::max(maximumSize, 8);
    dynamic_array<AtlasEntry> entries(kMemTempAlloc);
    entries.reserve(static_cast<size_t>(std::max(count, 0)));
    int directCopy = kCopyDXT1Blocks;
    bool allSixteenBit = true;
    bool someMipmapped = false;
    bool someNotMipmapped = false;
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = textures[i];
        AtlasEntry entry{texture, texture->GetDataWidth(), texture->GetDataHeight(), nullptr};
        while (entry.width > maximum && entry.width > 4)
        {
            entry.width /= 2;
            directCopy = kBlitImages;
        }
        while (entry.height > maximum && entry.height > 4)
        {
            entry.height /= 2;
            directCopy = kBlitImages;
        }
        const int32_t format = texture->GetFormat();
        if (!IsDXTAtlasFormat(format))
            directCopy = kBlitImages;
        else if (format == kTexFormatDXT5 && directCopy == kCopyDXT1Blocks)
            directCopy = kCopyDXT5Blocks;
        if (format != kTexFormatARGB4444 && format != kTexFormatRGBA4444)
            allSixteenBit = false;
        (texture->HasMipMap() ? someMipmapped : someNotMipmapped) = true;
        entries.push_back(entry);
    }
    if (someMipmapped && someNotMipmapped)
        directCopy = kBlitImages;

    // Largest first; equal areas keep their order.
    dynamic_array<int> order(kMemTempAlloc);
    int64_t area = 0;
    for (int i = 0; i < count; ++i)
    {
        order.push_back(i);
        area += int64_t(entries[i].width) * entries[i].height;
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return int64_t(entries[a].width) * entries[a].height > int64_t(entries[b].width) * entries[b].height;
    });

    int atlasWidth = std::min(NextPowerOfTwo(static_cast<int64_t>(std::sqrt(static_cast<double>(area)))), maximum);
    int atlasHeight = std::min(NextPowerOfTwo(area / atlasWidth), maximum);
    std::unique_ptr<AtlasNode> root;
    int shrinkSteps = 0;
    const float pad = static_cast<float>(padding);
    for (;;)
    {
        root = std::make_unique<AtlasNode>(0.0f, 0.0f, static_cast<float>(atlasWidth), static_cast<float>(atlasHeight),
                                           0u);
        bool placed = true;
        for (int index : order)
        {
            float width = static_cast<float>(entries[index].width);
            float height = static_cast<float>(entries[index].height);
            entries[index].node = root->Insert(width, height, pad, pad, directCopy != kBlitImages, false);
            if (entries[index].node == nullptr)
            {
                placed = false;
                break;
            }
        }
        if (placed)
            break;
        // Doubling stops at the maximum even when it is not a power of two, so the sides never
        // pass it and a set that does not fit shrinks instead.
        if (atlasWidth >= maximum && atlasHeight >= maximum)
        {
            if (++shrinkSteps > kShrinkStepLimit)
                return false;
            for (AtlasEntry& entry : entries)
                if (entry.width > kSmallestShrunkSide && entry.height > kSmallestShrunkSide)
                {
                    entry.width = entry.width * 3 / 4;
                    entry.height = entry.height * 3 / 4;
                }
            directCopy = kBlitImages;
        }
        else if (atlasWidth >= maximum)
            atlasHeight = std::min(atlasHeight * 2, maximum);
        else if (atlasHeight >= maximum)
            atlasWidth = std::min(atlasWidth * 2, maximum);
        else if (atlasHeight <= atlasWidth)
            atlasHeight = std::min(atlasHeight * 2, maximum);
        else
            atlasWidth = std::min(atlasWidth * 2, maximum);
    }

    const float fullWidth = static_cast<float>(atlasWidth);
    const float fullHeight = static_cast<float>(atlasHeight);
    for (int i = 0; i < count; ++i)
    {
        const AtlasNode& node = *entries[i].node;
        const float w = static_cast<float>(entries[i].width);
        const float h = static_cast<float>(entries[i].height);
        rectangles[i] = Rectf(node.x / fullWidth, node.y / fullHeight, (w + node.x) / fullWidth - node.x / fullWidth,
                              (h + node.y) / fullHeight - node.y / fullHeight);
    }

    int32_t format = kTexFormatARGB32;
    if (directCopy == kCopyDXT1Blocks)
        format = kTexFormatDXT1;
    else if (directCopy == kCopyDXT5Blocks)
        format = kTexFormatDXT5;
    else if (allSixteenBit && count > 0)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        format = caps.supportsTextureFormat[kTexFormatARGB4444]   ? kTexFormatARGB4444
                 : caps.supportsTextureFormat[kTexFormatRGBA4444] ? kTexFormatRGBA4444
                                                                  : kTexFormatARGB32;
    }
    const int32_t flags = (someMipmapped ? kTextureCreateMipMaps : 0) | extraTextureFlags;
    if (!atlas.InitTexture(atlasWidth, atlasHeight, format, flags, 1, -1, 0))
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    atlas.MakeDataUnique();
    SharedTextureData* data = atlas.GetTextureData();
    if (data == nullptr || !data->IsAllocated())
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    std::memset(data->GetData(), 0, data->GetDataSize());

    if (directCopy == kBlitImages)
    {
        Image staging;
        for (int index : order)
            BlitIntoAtlas(atlas, entries[index], padding, staging);
    }
    else
    {
        for (int index : order)
            CopyBlocksIntoAtlas(atlas, format, atlasWidth, atlasHeight, entries[index]);
    }
    return true;
}

void FinishAtlasTexture(Texture2D& texture, bool makeNoLongerReadable)
{
    if (!IsCompressedTextureFormat(texture.GetFormat()))
        texture.RebuildMipMap();
    if (makeNoLongerReadable)
        texture.MarkMadeUnreadable();
    texture.AwakeFromLoad(kDefaultAwakeFromLoad);
}

bool PackTextures(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                  int padding, bool apply, bool makeNoLongerReadable)
{
    maximumSize = std::min(maximumSize, GetGraphicsCaps().maxTextureSize);
    // Each input's index among the distinct textures, -1 for null.
    dynamic_array<int> slots(kMemTempAlloc);
    dynamic_array<Texture2D*> distinct(kMemTempAlloc);
    std::unordered_map<const Texture2D*, int> seen;
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = textures[i];
        int slot = -1;
        if (texture != nullptr)
        {
            const auto found = seen.emplace(texture, static_cast<int>(distinct.size()));
            if (found.second)
                distinct.push_back(texture);
            slot = found.first->second;
        }
        else
            rectangles[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        slots.push_back(slot);
    }
    if (!distinct.empty())
    {
        dynamic_array<Rectf> packed(distinct.size(), kMemTempAlloc);
        if (!PackTextureAtlas(atlas, maximumSize, static_cast<int>(distinct.size()), distinct.data(), packed.data(),
                              padding, 0))
            return false;
        for (int i = 0; i < count; ++i)
            if (slots[i] >= 0)
                rectangles[i] = packed[slots[i]];
    }
    if (apply)
        FinishAtlasTexture(atlas, makeNoLongerReadable);
    return true;
}
