/*
 * Packs many textures into one atlas and reports where each landed as a normalized rectangle.
 * PackTextures folds nulls and duplicates away, then PackTextureAtlas chooses between copying DXT
 * blocks and blitting images, has the rectangles placed, creates the atlas and fills it. Placement
 * inserts the rectangles, largest first, into a binary tree of AtlasNode; when one does not fit,
 * the tree is rebuilt for a larger atlas or, at the maximum size, for smaller rectangles. Block
 * copying depends on positions that are multiples of 4, so alignTo4 comes back false once
 * rectangles were shrunk, and the caller then falls back to blitting.
 */
#include "Runtime/Core/Math/PowerOfTwo.h"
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
#include <unordered_map>

// Children made without a pool are owned by their parent and deleted recursively. Pooled children
// belong to the deque, which destroys them itself, so deleting them here would free them twice.
AtlasNode::~AtlasNode()
{
    if (pool != nullptr)
        return;
    delete child[0];
    delete child[1];
}

// The pool must keep its elements in place while it grows, because parents hold raw pointers to
// their children. A deque does so under emplace_back; a vector would leave those pointers
// dangling.
AtlasNode* AtlasNode::MakeChild(float childX, float childY, float childWidth, float childHeight,
                                uint32_t childBorders)
{
    if (pool == nullptr)
        return new AtlasNode(childX, childY, childWidth, childHeight, childBorders);
    return &pool->emplace_back(childX, childY, childWidth, childHeight, childBorders, pool);
}

// Wraps Place with a quick rejection and keeps freeWidth and freeHeight up to date. The two are
// separate maxima that may come from different leaves, so passing the test does not promise a fit.
// Shrinking requests skip it because they may still be scaled down, and negative padding because
// it lets a leaf take more than its own size.
AtlasNode* AtlasNode::Insert(float& requestWidth, float& requestHeight, float paddingX, float paddingY, bool alignTo4,
                             bool shrinkToBorder)
{
    // A leaf never takes a request more than half a pixel larger than itself, so a subtree whose
    // free leaves are all narrower or all shorter has nothing for it.
    if (!shrinkToBorder && paddingX >= 0.0f && paddingY >= 0.0f &&
        (requestWidth > freeWidth + 0.5f || requestHeight > freeHeight + 0.5f))
        return nullptr;
    AtlasNode* node = Place(requestWidth, requestHeight, paddingX, paddingY, alignTo4, shrinkToBorder);
    // The bounds are refreshed after Place on success and failure alike, as it may have split this
    // node or filled a leaf below. A taken leaf gets -1, which even a request of size 0 exceeds
    // after the half pixel is added.
    if (child[0] != nullptr)
    {
        freeWidth = std::max(child[0]->freeWidth, child[1]->freeWidth);
        freeHeight = std::max(child[0]->freeHeight, child[1]->freeHeight);
    }
    else if (taken)
        freeWidth = freeHeight = -1.0f;
    return node;
}

// An inner node hands the request to its children; a free leaf refuses it, takes it or splits and
// recurses into the first part. For example, 30x20 with padding 2 in a free 64x64 leaf, unaligned:
// the leftovers are 34 and 44, so it splits by height at 22; the 64x22 part then splits by width
// at 32; the 32x22 part has leftovers 2 and 2, within twice the padding, and is taken.
AtlasNode* AtlasNode::Place(float& requestWidth, float& requestHeight, float paddingX, float paddingY, bool alignTo4,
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

    // Only a node touching both opposite atlas edges scales the request, since no wider or taller
    // place exists then. One factor serves both sides to keep the aspect ratio: 200x100 in such a
    // node 100 wide becomes 100x50. The caller sees the new size through the references.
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

    // The half pixel absorbs rounding in fractional sizes.
    bool tooWide = requestWidth > width - paddingX + 0.5f;
    bool tooTall = requestHeight > height - paddingY + 0.5f;
    // At the atlas's right or bottom edge nothing follows, so the padding may shrink to what is left.
    if (tooWide && (borders & kBorderRight) != 0 && requestWidth <= width)
    {
        // The reduced padding is also what the split below and the recursion use, so the request
        // can end flush with the edge.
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
    // A leftover of up to twice the padding is not worth a split. The small floor covers rounding
    // when the padding is 0. With alignTo4, less than 4 pixels left over cannot hold another
    // block.
    const bool widthFits = leftoverWidth <= std::max(2.0f * paddingX, 1e-5f);
    const bool heightFits = leftoverHeight <= std::max(2.0f * paddingY, 1e-5f);
    if ((widthFits && heightFits) || (alignTo4 && leftoverWidth < 4.0f && leftoverHeight < 4.0f))
    {
        taken = true;
        return this;
    }

    // Rounding the split up to a multiple of 4 makes the second child start on a DXT block
    // boundary: 30 + 1 gives 32, not 31.
    auto splitSize = [alignTo4](float size) { return alignTo4 ? std::ceil(size / 4.0f) * 4.0f : size; };
    // Split across the larger leftover; when the split along it would leave the node as it is
    // (its leftover is within the padding), split the other way, so the walk always narrows.
    bool splitAcross = leftoverWidth > leftoverHeight;
    // Both directions cannot be within the padding here, as that case was taken above, so the flip
    // lands on a direction that has room to split.
    if (splitAcross && widthFits)
        splitAcross = false;
    else if (!splitAcross && heightFits)
        splitAcross = true;
    if (splitAcross)
    {
        const float b = splitSize(requestWidth + paddingX);
        // Rounding can use up the whole node: a request of 28 with padding 1 in a node of 32 gives
        // 32. The second child would be empty, so the node is taken as it is.
        if (b >= width)
        {
            taken = true;
            return this;
        }
        // Each child keeps only the atlas edges it still touches: the left one loses the right
        // edge and the other way round. Widths are differences of edge positions, so the children
        // meet at the same coordinate.
        child[0] = MakeChild(x, y, (x + b) - x, height, borders & (kBorderTop | kBorderBottom | kBorderLeft));
        child[1] = MakeChild(x + b, y, (x + width) - (x + b), height,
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
        child[0] = MakeChild(x, y, width, (y + c) - y, borders & (kBorderLeft | kBorderRight | kBorderTop));
        child[1] = MakeChild(x, y + c, width, (y + height) - (y + c),
                                 borders & (kBorderLeft | kBorderRight | kBorderBottom));
    }
    // The first child matches the request along the split axis, so the recursion goes on to narrow
    // the other axis or takes the child.
    return child[0]->Insert(requestWidth, requestHeight, paddingX, paddingY, alignTo4, shrinkToBorder);
}

namespace
{
// Bounds the retries at the maximum size. Rectangles stop shrinking once a side is small enough,
// after which further passes would repeat without end.
constexpr int kShrinkStepLimit = 99;
// Tested before a shrink step, and both sides must exceed it. A 64x4 strip is never shrunk, while
// a side of 5 can still go down to 5 * 3 / 4 = 3.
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
    AtlasPlacement placement;
};

// The core's power of two, at least 1 and at most 2^30 for the atlas's 64-bit areas.
int AtlasSideFor(int64_t value)
{
    if (value <= 1)
        return 1;
    if (value >= (int64_t(1) << 30))
        return 1 << 30;
    return static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(value)));
}

bool IsDXTAtlasFormat(int32_t format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT5;
}

// The level images of the texture, each scaled into its node's rectangle of the atlas level.
void BlitIntoAtlas(Texture2D& atlas, const AtlasEntry& entry, int padding, Image& staging)
{
    Texture2D& texture = *entry.texture;
    const AtlasPlacement& placed = entry.placement;
    int x = static_cast<int>(placed.x);
    int y = static_cast<int>(placed.y);
    // The copied size leaves the node's padding untouched and is at least one pixel, even where
    // the padding takes up the whole node.
    int copyWidth = std::min(placed.width, std::max(static_cast<int>(placed.nodeWidth) - padding, 1));
    int copyHeight = std::min(placed.height, std::max(static_cast<int>(placed.nodeHeight) - padding, 1));
    int width = placed.width;
    int height = placed.height;
    const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
    for (int level = 0; level < levels; ++level)
    {
        ImageReference source;
        if (!texture.GetImageReference(0, level, source))
        {
            // Used when the level cannot be referenced in place. The staging image is resized to
            // this level's placed size and shared between textures, so its content lasts only
            // until the next extraction.
            staging.ReformatImage(width, height, kTexFormatRGBA32, false);
            if (!texture.ExtractImage(staging, kImageBlitBilinear, true, 0))
                return;
            source = staging;
        }
        ImageReference atlasLevel;
        if (!atlas.GetImageReference(0, level, atlasLevel))
            return;
        ImageReference destination = atlasLevel.ClipImage(x, y, copyWidth, copyHeight);
        // Equal sizes need only a format conversion; filtering is for textures that were halved or
        // shrunk to fit.
        const bool sameSize =
            source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight();
        destination.BlitImage(source, sameSize ? kImageBlitConvert : kImageBlitBilinear);
        // Positions halve with truncation, so 5 becomes 2, while sizes stop at 1 to keep at least
        // one pixel of the texture in each level.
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
    // An unreadable texture is reported but does not fail the pack: its rectangle stays zeroed and
    // the others are still copied.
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
    // A 4x4 block takes 8 bytes in DXT1 and 16 in DXT5, the two formats in which the atlas is
    // built for this path.
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const uint8_t* sourceLevel = source->GetData();
    const uint8_t* sourceEnd = sourceLevel + source->GetDataSize();
    uint8_t* atlasLevel = destination.GetData();
    const uint8_t* atlasEnd = atlasLevel + destination.GetDataSize();
    const AtlasPlacement& placed = entry.placement;
    int x = static_cast<int>(placed.x);
    int y = static_cast<int>(placed.y);
    int nodeWidth = static_cast<int>(placed.nodeWidth);
    int nodeHeight = static_cast<int>(placed.nodeHeight);
    int levelWidth = atlasWidth;
    int levelHeight = atlasHeight;
    int sourceWidth = placed.width;
    int sourceHeight = placed.height;
    const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
    for (int level = 0; level < levels; ++level)
    {
        // Blocks can only start at multiples of 4. A node at x = 8 is at 4 in level 1 and at 2 in
        // level 2, where copying stops; the remaining levels keep their zeroes.
        if (x % 4 != 0 || y % 4 != 0 || nodeWidth < 4 || nodeHeight < 4)
            break;
        const int64_t sourceBytes = ComputeTextureSize(sourceWidth, sourceHeight, sourceFormat);
        const int64_t levelBytes = ComputeTextureSize(levelWidth, levelHeight, atlasFormat);
        // Whole rows of blocks, then blocks within the row: x = 8, y = 4 in a DXT1 level 64 wide
        // gives (1 * 16 + 2) * 8 = 144 bytes.
        uint8_t* target = atlasLevel + (int64_t(y / 4) * (levelWidth / 4) + x / 4) * blockBytes;
        // The node lies inside the level and the source holds its level: both are checked, so a
        // texture whose data is shorter than its size claims stops instead of reading past it.
        const int64_t lastRow = int64_t((sourceHeight + 3) / 4 - 1) * (levelWidth / 4) * blockBytes;
        const int64_t rowBytes = int64_t((sourceWidth + 3) / 4) * blockBytes;
        if (sourceLevel + sourceBytes > sourceEnd || atlasLevel + levelBytes > atlasEnd ||
            target + lastRow + rowBytes > atlasLevel + levelBytes)
            break;
        // The formats differ only for a DXT1 source in a DXT5 atlas, because a single DXT5 texture
        // makes the whole atlas DXT5. That is why source sizes use sourceFormat and target offsets
        // use the atlas's block size.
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
        // Level sizes stop at 4 because a smaller level still occupies a full block. The node
        // sizes have no such floor, so they end the loop.
        levelWidth = std::max(levelWidth / 2, 4);
        levelHeight = std::max(levelHeight / 2, 4);
        sourceWidth = std::max(sourceWidth / 2, 4);
        sourceHeight = std::max(sourceHeight / 2, 4);
    }
}
} // namespace

// Fills in the position and node size of each placement, visiting them in the given order, and may
// reduce their width and height. The maximum must be at least 1, as the area is divided by the
// atlas width. On false the placements hold the state of the last failed pass.
bool PlaceAtlasRectangles(AtlasPlacement* placements, const int* order, int count, int maximum, int padding,
                          bool& alignTo4, int& atlasWidth, int& atlasHeight)
{
    int64_t area = 0;
    for (int i = 0; i < count; ++i)
        area += int64_t(placements[i].width) * placements[i].height;
    // Starts from a near-square guess by area. Three 100x100 rectangles have area 30000, whose
    // root 173 gives a width of 256, and 30000 / 256 = 117 gives a height of 128. That fails for
    // want of room, and the next pass tries 256x256.
    atlasWidth = std::min(AtlasSideFor(static_cast<int64_t>(std::sqrt(static_cast<double>(area)))), maximum);
    atlasHeight = std::min(AtlasSideFor(area / atlasWidth), maximum);
    int shrinkSteps = 0;
    const float pad = static_cast<float>(padding);
    std::deque<AtlasNode> pool;
    for (;;)
    {
        // Each pass starts with an empty tree. Clearing the deque destroys the old nodes, and the
        // old root is already gone at this point.
        pool.clear();
        // The root carries no border flags, so padding is demanded at the atlas edges too: a
        // rectangle 64 wide with padding 2 does not fit an atlas 64 wide.
        AtlasNode root(0.0f, 0.0f, static_cast<float>(atlasWidth), static_cast<float>(atlasHeight), 0u, &pool);
        // More area than the atlas has fails whatever the tree does: no need to build it.
        bool placed = area <= int64_t(atlasWidth) * atlasHeight;
        for (int i = 0; i < count && placed; ++i)
        {
            AtlasPlacement& placement = placements[order[i]];
            // Copies, because Insert takes the request by reference.
            float width = static_cast<float>(placement.width);
            float height = static_cast<float>(placement.height);
            const AtlasNode* node = root.Insert(width, height, pad, pad, alignTo4, false);
            if (node == nullptr)
            {
                placed = false;
                break;
            }
            placement.x = node->x;
            placement.y = node->y;
            placement.nodeWidth = node->width;
            placement.nodeHeight = node->height;
        }
        if (placed)
            return true;
        // Doubling stops at the maximum even when it is not a power of two, so the sides never
        // pass it and a set that does not fit shrinks instead.
        if (atlasWidth >= maximum && atlasHeight >= maximum)
        {
            if (++shrinkSteps > kShrinkStepLimit)
                return false;
            area = 0;
            for (int i = 0; i < count; ++i)
            {
                AtlasPlacement& placement = placements[i];
                if (placement.width > kSmallestShrunkSide && placement.height > kSmallestShrunkSide)
                {
                    // Integer steps, 100 to 75 to 56, applied to the whole set at once so that
                    // textures keep their relative sizes. The area is summed again for the early
                    // check of the next pass.
                    placement.width = placement.width * 3 / 4;
                    placement.height = placement.height * 3 / 4;
                }
                area += int64_t(placement.width) * placement.height;
            }
            // Shrunk textures have to be resampled, so block alignment no longer serves a purpose;
            // the caller reads this to give up copying blocks.
            alignTo4 = false;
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
}

// Needs non-null textures and room for count rectangles. The rectangles are written before the
// atlas is created, so they may be filled in even when the result is false.
bool PackTextureAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                      int padding, int32_t extraTextureFlags)
{
    const int maximum = std::max(maximumSize, 8);
    dynamic_array<AtlasEntry> entries(kMemTempAlloc);
    entries.reserve(static_cast<size_t>(std::max(count, 0)));
    // Only moves one way: from DXT1 to DXT5 at the first DXT5 texture, and to blitting for good at
    // the first texture that is resized or not DXT.
    int directCopy = kCopyDXT1Blocks;
    bool allSixteenBit = true;
    bool someMipmapped = false;
    bool someNotMipmapped = false;
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = textures[i];
        AtlasEntry entry{texture, {}};
        AtlasPlacement& size = entry.placement;
        size.width = texture->GetDataWidth();
        size.height = texture->GetDataHeight();
        // Each side is halved on its own, so the aspect ratio can change: 4096x1024 under a
        // maximum of 1024 becomes 1024x1024.
        while (size.width > maximum && size.width > 4)
        {
            size.width /= 2;
            directCopy = kBlitImages;
        }
        while (size.height > maximum && size.height > 4)
        {
            size.height /= 2;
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
    // Block copying would leave the lower levels empty where a texture has none, and compressed
    // atlases do not get them rebuilt. The blitted atlas is uncompressed, so FinishAtlasTexture
    // can rebuild its levels.
    if (someMipmapped && someNotMipmapped)
        directCopy = kBlitImages;

    // Largest first; equal areas keep their order.
    dynamic_array<int> order(kMemTempAlloc);
    dynamic_array<AtlasPlacement> placements(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        order.push_back(i);
        placements.push_back(entries[i].placement);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Widened to 64 bits before multiplying, so large sides do not overflow.
        return int64_t(placements[a].width) * placements[a].height >
               int64_t(placements[b].width) * placements[b].height;
    });
    bool alignTo4 = directCopy != kBlitImages;
    int atlasWidth = 0;
    int atlasHeight = 0;
    if (!PlaceAtlasRectangles(placements.data(), order.data(), count, maximum, padding, alignTo4, atlasWidth,
                              atlasHeight))
        return false;
    if (!alignTo4)
        directCopy = kBlitImages;

    const float fullWidth = static_cast<float>(atlasWidth);
    const float fullHeight = static_cast<float>(atlasHeight);
    for (int i = 0; i < count; ++i)
    {
        AtlasPlacement& placed = placements[i];
        entries[i].placement = placed;
        const float w = static_cast<float>(placed.width);
        const float h = static_cast<float>(placed.height);
        // Covers the texture without its padding. A texture 64 wide at x = 128 in an atlas 256
        // wide gets x 0.5 and width 0.25.
        rectangles[i] = Rectf(placed.x / fullWidth, placed.y / fullHeight,
                              (w + placed.x) / fullWidth - placed.x / fullWidth,
                              (h + placed.y) / fullHeight - placed.y / fullHeight);
    }

    int32_t format = kTexFormatARGB32;
    if (directCopy == kCopyDXT1Blocks)
        format = kTexFormatDXT1;
    else if (directCopy == kCopyDXT5Blocks)
        format = kTexFormatDXT5;
    else if (allSixteenBit && count > 0)
    {
        // A set made only of 4444 textures keeps 16 bits per pixel if the device supports one of
        // the two layouts.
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
    // Padding, textures that could not be read and levels that were not copied show these zeroes.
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
    // Compressed levels were copied as blocks and stay as they are. The rebuild comes before the
    // texture is marked unreadable.
    if (!IsCompressedTextureFormat(texture.GetFormat()))
        texture.RebuildMipMap();
    if (makeNoLongerReadable)
        texture.MarkMadeUnreadable();
    texture.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Null inputs get an empty rectangle, and repeated textures share one place. If no texture is
// left, the atlas is not created anew and the result is still true. If packing fails, only the
// rectangles of null inputs have been written.
bool PackTextures(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                  int padding, bool apply, bool makeNoLongerReadable)
{
    maximumSize = std::min(maximumSize, GetGraphicsCaps().maxTextureSize);
    // A negative padding from a script would let neighbours overlap.
    padding = std::max(padding, 0);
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
            // emplace leaves an existing entry alone and returns it, so a repeat gets its first
            // index: A, null, B, A gives slots 0, -1, 1, 0 and the distinct textures A, B.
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
        // Spreads the results from distinct textures back to the inputs, skipping nulls, whose
        // rectangles are already set.
        for (int i = 0; i < count; ++i)
            if (slots[i] >= 0)
                rectangles[i] = packed[slots[i]];
    }
    if (apply)
        FinishAtlasTexture(atlas, makeNoLongerReadable);
    return true;
}
