#pragma once
// Texture atlas packing: copies a set of CPU-readable Texture2D images into one atlas Texture2D
// and reports where each landed as a rectangle in [0, 1] of the atlas. A two-child tree packer
// places the textures, largest first, in an atlas that grows by powers of two up to the maximum
// side and shrinks the inputs by 3/4 when even that is too small. DXT1/DXT5 inputs that agree in
// size limits and mip presence are copied block by block; everything else is blitted through CPU
// images. Main thread.
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>
#include <deque>

class Texture2D;

// One node of the packing tree: a leaf is free or taken; an inner node has two children that
// split its rectangle. Owns its children, unless the tree takes its nodes from a pool, which
// then frees them all at once (the packer rebuilds a tree per attempt).
struct AtlasNode
{
    enum BorderFlags : uint32_t
    {
        kBorderLeft = 1,
        kBorderRight = 2,
        kBorderTop = 4,
        kBorderBottom = 8,
    };

    AtlasNode(float inX, float inY, float inWidth, float inHeight, uint32_t inBorders,
              std::deque<AtlasNode>* nodePool = nullptr)
        : x(inX), y(inY), width(inWidth), height(inHeight), borders(inBorders), pool(nodePool),
          freeWidth(inWidth), freeHeight(inHeight)
    {
    }
    ~AtlasNode();
    AtlasNode(const AtlasNode&) = delete;
    AtlasNode& operator=(const AtlasNode&) = delete;

    // The taken leaf for a request of width x height, or null. With alignTo4 the splits fall on
    // multiples of 4 pixels; shrinkToBorder scales a request too large for a full-width or
    // full-height leaf down to fit (width and height then hold the scaled request).
    AtlasNode* Insert(float& requestWidth, float& requestHeight, float paddingX, float paddingY, bool alignTo4,
                      bool shrinkToBorder);

    AtlasNode* child[2] = {nullptr, nullptr};
    float x, y, width, height;
    bool taken = false;
    uint32_t borders;
    std::deque<AtlasNode>* pool;
    // The widest and the tallest free leaf below (-1 when none), so full subtrees are not walked.
    float freeWidth;
    float freeHeight;

private:
    AtlasNode* Place(float& requestWidth, float& requestHeight, float paddingX, float paddingY, bool alignTo4,
                     bool shrinkToBorder);
    AtlasNode* MakeChild(float childX, float childY, float childWidth, float childHeight, uint32_t childBorders);
};

// One rectangle to place: its size in pixels (reduced in place by shrink steps) and, once placed,
// its position and the size of the tree node it took.
struct AtlasPlacement
{
    int width = 0;
    int height = 0;
    float x = 0.0f;
    float y = 0.0f;
    float nodeWidth = 0.0f;
    float nodeHeight = 0.0f;
};

// The packing step of PackTextureAtlas: places count rectangles largest first (order gives the
// order taken, count entries) in an atlas that starts near the total area and doubles its
// smaller side up to the maximum, then shrinks every rectangle with both sides above 4 to 3/4.
// A shrink step clears alignTo4. False when a 100th shrink step would be needed.
bool PlaceAtlasRectangles(AtlasPlacement* placements, const int* order, int count, int maximum, int padding,
                          bool& alignTo4, int& atlasWidth, int& atlasHeight);

// The native of the script's Texture2D.PackTextures: the maximum side is the smaller of the
// requested one and the device's; null entries get (0, 0, 0, 0), a texture given twice shares
// its first rectangle. With apply the atlas is finished (FinishAtlasTexture). False when packing
// failed, with the rectangles of non-null inputs unwritten.
bool PackTextures(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                  int padding, bool apply, bool makeNoLongerReadable);

// Packs count distinct non-null textures into the atlas, which is re-initialised to the atlas
// size and format (extraTextureFlags added to its creation flags). False when the atlas cannot
// be initialised ("Unable to init atlas texture") or a 100th shrink step would be needed.
bool PackTextureAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                      int padding, int32_t extraTextureFlags);

// Rebuilds the mipmaps of an uncompressed atlas, drops its CPU readability when asked, and
// uploads it as loading does.
void FinishAtlasTexture(Texture2D& texture, bool makeNoLongerReadable);
