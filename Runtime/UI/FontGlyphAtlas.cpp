// The dynamic font's glyph atlas: glyphs rasterized by FreeType on request, packed into square
// tiles of one 8-bit alpha texture by a corner-point packer, and the texture cleared and grown
// when a request no longer fits.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/RichText.h"
#include "Runtime/UI/TextFormatStack.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The rasterizer's bitmap for glyphs that are not 8-bit gray; shared by all fonts.
FT_Bitmap s_ConversionBitmap;
// True once FT_Bitmap_New has prepared the bitmap above, which FT_Bitmap_Convert needs. Clearing
// it makes the next conversion prepare the bitmap anew.
bool s_ConversionBitmapMade = false;
// How many rebuilds are inside their mesh refresh at the moment. A refresh can lead to another
// request that rebuilds too, and the rebuilt callback waits until this is back at zero.
int s_RebuildNesting = 0;
// The face and character height last set, so that runs of glyphs of one size set it once.
const FT_FaceRec_* s_SizedFace = nullptr;
// In 26.6 fixed point, 64 units to the pixel. It counts only while s_SizedFace is not null.
FT_F26Dot6 s_SizedHeight = 0;

// Glyphs above this many pixels are not rendered: no text asks for them and their bitmaps would
// outgrow the largest atlas anyway.
constexpr float kMaxGlyphPixels = float(kFontAtlasMaxSide);
// Padding and spacing are stored data; beyond this they are taken as this.
constexpr int32_t kMaxGlyphMargin = 64;

// Stamps glyph records and tells which were used in this frame. Without a time manager every call
// gives 0, so records made that way all count as used now.
int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

int32_t ClampMargin(int32_t value)
{
    return std::clamp(value, int32_t(0), kMaxGlyphMargin);
}

// Longest atlas side allowed, in texels. A device that reports no positive maximum gives 0, and
// ResetCachedTexture then refuses any size above that.
uint32_t AtlasLimit()
{
    const int deviceMax = GetGraphicsCaps().maxTextureSize;
    return std::min<uint32_t>(kFontAtlasMaxSide, deviceMax > 0 ? uint32_t(deviceMax) : 0u);
}

// Chooses between the two ways of writing texels. When true, glyphs are blitted into the texture's
// CPU image and sent together by UpdateImageData; when false, each glyph goes straight to the
// device as a sub-rectangle.
bool UpdatesThroughCPUImage()
{
    return GetGraphicsCaps().updatesTexturesThroughCPUImage;
}

bool IsOpenGLRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// The type must match exactly: null, or a texture of a class derived from Texture2D, gives null.
Texture2D* AsTexture2D(Texture* texture)
{
    if (texture == nullptr || texture->GetTypeRecord() != TypeOf<Texture2D>())
        return nullptr;
    return static_cast<Texture2D*>(texture);
}

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
int64_t RoundHalfUp(double v)
{
    return int64_t(std::floor(v + 0.5));
}

// The key a request holds: what the character map is searched with.
CharacterInfo RequestKey(int index, int size, int style, float scale)
{
    // Just the four key fields are filled in. They have to be formed as AddCharacterInfo forms
    // them, or a stored glyph would not be found again.
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    key.scale = scale;
    return key;
}

// A glyph as the atlas stores it (stood up if wide, rows packed), before its padding is added.
struct RenderedGlyph
{
    // Start of the glyph's bytes in RequestScratch::pixels. It is an offset and not a pointer
    // because that vector may move its storage as it grows.
    size_t offset = 0;
    unsigned width = 0;
    unsigned rows = 0;
    Rectf vert;
    float advance = 0.0f;
    bool flipped = false;
    // False for a space or a glyph that could not be rendered; such an entry still carries the box
    // and the advance.
    bool hasPixels = false;
};

// The glyphs one request has rendered, so that an atlas rebuild inside it places them again
// without asking FreeType for the same bitmaps twice. Bounded: past the cap glyphs are rendered again.
struct RequestScratch
{
    std::vector<uint8_t> pixels;
    std::vector<RenderedGlyph> glyphs;
};
// 8 MiB, counted over the pixels of one request.
constexpr size_t kMaxScratchBytes = size_t(8) << 20;
// Set by a request around each glyph it adds (main thread only): where the glyph's render is kept.
RequestScratch* s_Scratch = nullptr;
// Points at the slot of the request entry being added: -1 while no render is kept, otherwise an
// index into RequestScratch::glyphs. Null means that nothing is to be kept.
int32_t* s_ScratchSlot = nullptr;

struct RequestEntry
{
    CharacterInfo key;
    // Travels with its key when the entries are sorted or merged, so a kept render stays tied to
    // the right glyph.
    int32_t slot = -1;
};

// Compares keys alone; the slot plays no part in the order or in what counts as equal.
bool EntryLess(const RequestEntry& a, const RequestEntry& b)
{
    return CharacterKeyLess(a.key, b.key);
}
} // namespace

// Needed whenever a face is closed or given a size elsewhere. FreeType could hand out a new face
// at the same address, and RenderGlyph would then take it as already sized.
void ForgetGlyphFaceSize()
{
    s_SizedFace = nullptr;
}

// Has to run while the FreeType library is still open, since FT_Bitmap_Done needs it to free the
// buffer. Calling it twice does no harm, because the flag is cleared the first time.
void ReleaseGlyphConversionBitmap()
{
    if (s_ConversionBitmapMade)
    {
        if (FT_Library library = GetFreeTypeLibrary())
            FT_Bitmap_Done(library, &s_ConversionBitmap);
        s_ConversionBitmapMade = false;
    }
}

// ---- TextFormatStack

void TextFormatStack::ApplyTag(const RichTextTag& tag)
{
    if ((tag.flags & kRichTextClosing) != 0)
    {
        // Balanced lists never pop the first entry; an unbalanced one keeps it all the same.
        if (m_Formats.size() > 1)
            m_Formats.pop_back();
        return;
    }
    // An opening tag copies the current format and changes what it names, so nested tags inherit
    // the rest and the closing tag gets the outer format back by popping. Style bits are added and
    // never removed: bold (1) inside italic (2) gives 3.
    TextFormat format = m_Formats.back();
    if ((tag.flags & kRichTextBold) != 0)
        format.style |= 1;
    if ((tag.flags & kRichTextItalic) != 0)
        format.style |= 2;
    if ((tag.flags & kRichTextColor) != 0)
        format.color = tag.color;
    if ((tag.flags & kRichTextSize) != 0)
        format.size = tag.size;
    if ((tag.flags & kRichTextMaterial) != 0)
        format.material = tag.material;
    m_Formats.push_back(format);
}

// ---- Rendering one glyph

const uint8_t* Font::RenderGlyph(int ch, int size, float scale, int style, unsigned& width, unsigned& rows,
                                 unsigned& pitch, Rectf& vert, float& advance)
{
    // The outputs are zeroed first so that every early return leaves an empty glyph with no
    // advance.
    width = rows = pitch = 0;
    vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    advance = 0.0f;
    FontImpl& impl = *m_Impl;
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr || ch < 0)
        return nullptr;
    if (size == 0)
        size = m_FontSize;
    const uint32_t code = uint32_t(ch);
    // The font's own names and fallbacks are tried first, then those of the built-in font, unless
    // this is that font and the search would just be repeated.
    FT_Face face = impl.m_FaceCache.FindFaceForCharacter(impl.m_FontNames, impl.m_FallbackFonts, uint32_t(style), code);
    if (face == nullptr)
        if (auto* builtin = static_cast<Font*>(GetBuiltinResource(*TypeOf<Font>(), "Arial.ttf")))
            if (builtin != this)
            {
                FontImpl& other = builtin->GetImpl();
                face = other.m_FaceCache.FindFaceForCharacter(other.m_FontNames, other.m_FallbackFonts, uint32_t(style),
                                                              code);
            }
    if (face == nullptr)
        return nullptr;

    // Bold and italic are imitated only where the face lacks them; a face that is already bold
    // must not be widened again.
    const uint32_t faceStyle = ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 2u : 0u) |
                               ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1u : 0u);
    FT_Matrix matrix;
    // The matrix is in 16.16 fixed point: 0x14000 stretches the outline to 1.25 times its width
    // for bold, and 0x4000 leans it by a quarter of its height for italic. It is set for plain
    // glyphs too, because a face keeps the transform of the glyph before.
    matrix.xx = (style & 1) != 0 && (faceStyle & 1) == 0 ? 0x14000 : 0x10000;
    matrix.xy = (style & 2) != 0 && (faceStyle & 2) == 0 ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    FT_Set_Transform(face, &matrix, nullptr);

    const float pixels = float(size) * scale;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(pixels > 0.0f) || pixels > kMaxGlyphPixels)
        return nullptr;
    // At 72 dpi a point is a pixel, so the height is the pixel size in 64ths: size 20 at scale 1.5
    // is 30 pixels, or 1920.
    const FT_F26Dot6 height = FT_F26Dot6(int(pixels * 64.0f));
    if (face != s_SizedFace || height != s_SizedHeight)
    {
        // Forgotten before the call, so that if it fails the next glyph sets the size again and
        // does not trust a half-changed face.
        s_SizedFace = nullptr;
        if (FT_Set_Char_Size(face, 0, height, 72, 72) != 0)
            return nullptr;
        s_SizedFace = face;
        s_SizedHeight = height;
    }
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    // Index 0 is the face's missing-glyph box, which is not wanted in the atlas.
    if (glyph == 0)
        return nullptr;
    const int flags = FontRenderingModeToLoadFlags(size, impl.m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // Embedded bitmaps come out of the load already rendered; outlines still need it. Bits 16 to
    // 19 of the load flags hold the render mode, as in FT_LOAD_TARGET_MODE.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>((flags >> 16) & 15)) != 0)
        return nullptr;
    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConversionBitmapMade)
        {
            FT_Bitmap_New(&s_ConversionBitmap);
            s_ConversionBitmapMade = true;
        }
        if (FT_Bitmap_Convert(library, bitmap, &s_ConversionBitmap, 4) != 0)
            return nullptr;
        bitmap = &s_ConversionBitmap;
        // A converted bitmap holds gray levels from 0 to num_grays - 1 and has to be spread over 0
        // to 255. With two levels the factor is 255, so a set pixel becomes 255.
        const int grays = bitmap->num_grays;
        if (grays != 256 && grays > 1 && bitmap->pitch > 0)
        {
            const float factor = float(1.0 / double(grays - 1) * 255.0);
            const size_t bytes = size_t(bitmap->rows) * size_t(bitmap->pitch);
            for (size_t i = 0; i < bytes; ++i)
                bitmap->buffer[i] = uint8_t(int(float(bitmap->buffer[i]) * factor));
        }
    }
    // Rows running bottom-up are no glyph of any face we open.
    if (bitmap->pitch < 0)
        return nullptr;
    width = bitmap->width;
    rows = bitmap->rows;
    pitch = unsigned(bitmap->pitch);
    // Box and advance are given in unscaled text units: at scale 2 a bitmap 24 pixels wide gets a
    // box 12 wide.
    const float inverse = float(1.0 / double(scale));
    // The box starts at the top left corner and its height is negative, as y points up here while
    // bitmap rows run down.
    vert = Rectf(float(slot->bitmap_left) * inverse, float(slot->bitmap_top) * inverse, float(width) * inverse,
                 -float(rows) * inverse);
    // Rounded to a whole unit after the scale is taken out: horiAdvance 1000 at scale 2 is 7.8125
    // and becomes 8.
    advance = float(std::floor(double(slot->metrics.horiAdvance) / 64.0 * double(inverse) + 0.5));
    // Null with the metrics filled in is the normal result for a space. The returned buffer
    // belongs to the face's glyph slot or to the shared conversion bitmap, so it must be used or
    // copied before the next glyph is rendered.
    return rows * width != 0 ? bitmap->buffer : nullptr;
}

// ---- Packing

bool Font::IsRectFree(const FontAtlasRect& rect) const
{
    // Coordinates are relative to the current tile, and rectangles that merely touch do not
    // overlap. The sums against the tile side are 64-bit so that a huge rectangle cannot wrap
    // round and seem to fit.
    const FontImpl& impl = *m_Impl;
    const int64_t side = impl.m_TileSide;
    if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > side || int64_t(rect.y) + rect.height > side)
        return false;
    // Newest first: the last placed rectangles lie nearest the corner being tried.
    for (auto used = impl.m_UsedRects.rbegin(); used != impl.m_UsedRects.rend(); ++used)
        if (used->x + used->width > rect.x && used->y + used->height > rect.y && used->x < rect.x + rect.width &&
            used->y < rect.y + rect.height)
            return false;
    return true;
}

// Starts an empty tile with a single corner point. The tile index is left alone: PlaceGlyph has
// moved it on before calling, and ResetCachedTexture sets it to 0 afterwards.
void Font::ResetPacker()
{
    FontImpl& impl = *m_Impl;
    impl.m_CornerPoints.clear();
    impl.m_UsedRects.clear();
    impl.m_CornerPoints.push_back(FontAtlasPoint{});
    impl.m_CurrentPoint = 0;
}

// Doubles the shorter side, or the height when they are equal: 256x256 goes to 256x512, then
// 512x512. Just the wanted sizes change here; ResetCachedTexture must follow to give the texture
// those sizes and restart the packer.
void Font::GrowTexture(int glyphPixelSize)
{
    FontImpl& impl = *m_Impl;
    if (impl.m_TextureWidth < impl.m_TextureHeight)
        impl.m_TextureWidth *= 2;
    else
        impl.m_TextureHeight *= 2;
    // Clamped first so that four times the value cannot overflow. Tiles are to hold several of the
    // largest glyphs: 100 pixels ask for 400, which makes a side of 512 if the atlas is that wide.
    const uint32_t glyph = uint32_t(std::clamp(glyphPixelSize, 0, int(kFontAtlasMaxSide)));
    impl.m_TileSide = std::min(impl.m_TextureWidth, std::max(impl.m_TileSide, NextPowerOfTwo(4 * glyph)));
}

// Copies one glyph to its place in the atlas. The pitch also serves as the width, so rows must be
// packed without gaps; AddCharacterToTexture sees to that.
void Font::UploadGlyph(const uint8_t* pixels, unsigned pitch, unsigned rows, unsigned x, unsigned y)
{
    Texture2D* texture = AsTexture2D(GetTexture());
    if (texture == nullptr)
        return;
    // Nothing is written outside the texture the device has.
    if (uint64_t(x) + pitch > uint64_t(texture->GetDataWidth()) || uint64_t(y) + rows > uint64_t(texture->GetDataHeight()))
        return;
    // On this path the device sees nothing yet; RequestCharactersInTexture calls UpdateImageData
    // once after its last glyph.
    if (UpdatesThroughCPUImage())
    {
        ImageReference image;
        if (!texture->GetImageReference(0, 0, image))
            return;
        ImageReference source{int32_t(pitch), int32_t(rows), int32_t(pitch), kTexFormatAlpha8, const_cast<uint8_t*>(pixels)};
        ImageReference target = image.ClipImage(int32_t(x), int32_t(y), int32_t(pitch), int32_t(rows));
        target.BlitImage(source, 0);
        return;
    }
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    const uint32_t colorSpace = GetActiveColorSpace() == 1 ? uint32_t(texture->GetStoredColorSpace()) : 0u;
    device->UploadTextureSubData2D(texture->GetTextureID(), pixels, size_t(pitch) * rows, 0, int(x), int(y), int(pitch),
                                   int(rows), kTexFormatAlpha8, colorSpace);
}

// Finds room for a glyph of w by h texels and gives the top left corner of its padded rectangle in
// the atlas. False means that the last tile is full too, and the caller has to clear or grow the
// atlas before trying again.
bool Font::PlaceGlyph(unsigned w, unsigned h, uint32_t& x, uint32_t& y)
{
    FontImpl& impl = *m_Impl;
    // Padding lies on both sides of a glyph and spacing is added once, so padding 2 and spacing 1
    // make each rectangle 5 larger than its glyph.
    const int32_t s = ClampMargin(impl.m_CharacterSpacing) + 2 * ClampMargin(impl.m_CharacterPadding);
    const int32_t rectWidth = int32_t(w) + s;
    const int32_t rectHeight = int32_t(h) + s;
    std::vector<FontAtlasPoint>& points = impl.m_CornerPoints;
    auto search = [&](size_t from) {
        for (size_t i = from; i < points.size(); ++i)
            if (IsRectFree(FontAtlasRect{points[i].x, points[i].y, rectWidth, rectHeight}))
                return i;
        return points.size();
    };
    size_t taken = points.size();
    for (;;)
    {
        // The search goes on from the current point, as the earlier ones were tried for recent
        // glyphs. A tile counts as full only when a search from the first point has failed as
        // well.
        const bool fromFirst = impl.m_CurrentPoint == 0;
        taken = search(impl.m_CurrentPoint);
        if (taken < points.size())
            break;
        if (!fromFirst)
        {
            impl.m_CurrentPoint = 0;
            continue;
        }
        const uint32_t side = std::max(impl.m_TileSide, 1u);
        // Tiles are numbered from 0: a 512x1024 atlas with side 256 has 8, and index 7 is the
        // last. A glyph too large for a tile runs through the remaining ones and also ends here.
        const uint64_t tiles = uint64_t(impl.m_TextureHeight / side) * uint64_t(impl.m_TextureWidth / side);
        if (uint64_t(impl.m_TileIndex) + 1 >= tiles)
            return false;
        impl.m_TileIndex += 1;
        // The finished tile's rectangles are dropped, since coordinates start again at the new
        // tile's corner and full tiles are not visited again before a reset.
        ResetPacker();
    }
    // Slid left as far as it stays free, then up: in one pass each, to the nearest edge in the way.
    FontAtlasRect rect{points[taken].x, points[taken].y, rectWidth, rectHeight};
    // Stays 0, the tile's edge, when nothing lies to the left in the same rows. The upward pass
    // comes second because it depends on the new x.
    int32_t left = 0;
    for (const FontAtlasRect& used : impl.m_UsedRects)
        if (used.y < rect.y + rect.height && used.y + used.height > rect.y && used.x + used.width <= rect.x)
            left = std::max(left, used.x + used.width);
    rect.x = left;
    int32_t top = 0;
    for (const FontAtlasRect& used : impl.m_UsedRects)
        if (used.x < rect.x + rect.width && used.x + used.width > rect.x && used.y + used.height <= rect.y)
            top = std::max(top, used.y + used.height);
    rect.y = top;
    impl.m_UsedRects.push_back(rect);
    // The point after the used one becomes the current point; points added before it keep it there.
    points.erase(points.begin() + std::ptrdiff_t(taken));
    // The erase moved the following point into this index. It may now be one past the end, in
    // which case the next search finds nothing and starts over from the first point.
    impl.m_CurrentPoint = taken;
    // Keeps the points sorted and without duplicates, which the binary search relies on.
    auto addPoint = [&](FontAtlasPoint point) {
        auto at = std::lower_bound(points.begin(), points.end(), point);
        if (at != points.end() && !(point < *at))
            return;
        const size_t index = size_t(at - points.begin());
        points.insert(at, point);
        if (index <= impl.m_CurrentPoint)
            impl.m_CurrentPoint += 1;
    };
    const uint32_t side = impl.m_TileSide;
    // The new corners are right of and below the rectangle: 10 by 12 placed at 0,0 adds 10,0 and
    // 0,12. A point on the tile's far edge has no room behind it and is left out.
    if (uint32_t(rect.x + rect.width) < side)
        addPoint(FontAtlasPoint{rect.x + rect.width, rect.y});
    if (uint32_t(rect.y + rect.height) < side)
        addPoint(FontAtlasPoint{rect.x, rect.y + rect.height});

    // Tiles run from left to right, then down. With width 512, side 256 and tile index 3 the
    // offset is 768, which puts the tile at x 256, y 256.
    const uint64_t offset = uint64_t(side) * impl.m_TileIndex;
    x = uint32_t(rect.x) + uint32_t(offset % impl.m_TextureWidth);
    y = uint32_t(rect.y) + uint32_t(side * (offset / impl.m_TextureWidth));
    return true;
}

// Renders a glyph or takes it from the request's scratch, then places, uploads and records it.
// False means that the atlas is full; no record is made, but a kept render stays in the scratch
// for the next attempt.
bool Font::AddCharacterToTexture(int ch, int size, float scale, int style)
{
    FontImpl& impl = *m_Impl;
    unsigned w = 0;
    unsigned h = 0;
    unsigned pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    bool flipped = false;
    const uint8_t* pixels = nullptr;
    if (s_ScratchSlot != nullptr && *s_ScratchSlot >= 0)
    {
        // Kept glyphs are already packed and stood up, so the pitch is the width and the copying
        // below is skipped.
        const RenderedGlyph& kept = s_Scratch->glyphs[size_t(*s_ScratchSlot)];
        w = pitch = kept.width;
        h = kept.rows;
        vert = kept.vert;
        advance = kept.advance;
        flipped = kept.flipped;
        pixels = kept.hasPixels ? s_Scratch->pixels.data() + kept.offset : nullptr;
    }
    else
    {
        // The font's default style is added for rendering only. The record is stored under the
        // style that was asked for, because lookups use that one.
        pixels = RenderGlyph(ch, size, scale, style | int(impl.m_DefaultStyle), w, h, pitch, vert, advance);
        // A glyph without pixels still goes through the packer and takes just its margins, so it
        // gets a record and an advance like any other.
        if (pixels == nullptr)
            w = h = pitch = 0;
        const size_t bytes = size_t(w) * h;
        const bool keep = s_ScratchSlot != nullptr && s_Scratch->pixels.size() + bytes <= kMaxScratchBytes;
        static std::vector<uint8_t> copy; // main thread only, reused
        std::vector<uint8_t>& target = keep ? s_Scratch->pixels : copy;
        const size_t offset = keep ? target.size() : 0;
        // A glyph that is neither wide, padded at the row ends nor to be kept is uploaded straight
        // from FreeType's buffer.
        if (pixels != nullptr && (w > h || pitch > w || keep))
        {
            target.resize(offset + bytes);
            uint8_t* out = target.data() + offset;
            if (w > h)
            {
                // Wide glyphs are stored standing up: source column x, row y goes to row w-1-x, column h-1-y.
                for (unsigned x = 0; x < w; ++x)
                {
                    // Points at the last byte of the output row, which is then filled backwards.
                    // For a glyph 3 wide and 2 high, source pixel 0,0 lands on row 2, column 1,
                    // the last of the 6 bytes.
                    uint8_t* row = out + size_t(w - 1 - x) * h + (h - 1);
                    for (unsigned y = 0; y < h; ++y)
                        row[-ptrdiff_t(y)] = pixels[size_t(y) * pitch + x];
                }
                // From here w and h describe the glyph as it lies in the atlas, while vert keeps
                // the upright box; the flipped flag tells users of the record to turn the texture
                // coordinates.
                std::swap(w, h);
                flipped = true;
            }
            else if (pitch > w)
                for (unsigned y = 0; y < h; ++y)
                    std::memcpy(out + size_t(y) * w, pixels + size_t(y) * pitch, w);
            else
                std::memcpy(out, pixels, bytes);
            pitch = w;
            pixels = out;
        }
        // Glyphs without pixels are kept as well, so a rebuild does not ask FreeType for them
        // again.
        if (keep)
        {
            RenderedGlyph kept;
            kept.offset = offset;
            kept.width = w;
            kept.rows = h;
            kept.vert = vert;
            kept.advance = advance;
            kept.flipped = flipped;
            kept.hasPixels = pixels != nullptr;
            *s_ScratchSlot = int32_t(s_Scratch->glyphs.size());
            s_Scratch->glyphs.push_back(kept);
        }
    }

    const int32_t padding = ClampMargin(impl.m_CharacterPadding);
    // Padding is in texels and the box in text units. Padding 2 at scale 2 moves each edge out by
    // 1, so a box 10 wide and -8 high becomes 12 wide and -10 high.
    const float p = float(padding) / scale;
    vert.x -= p;
    vert.y += p;
    vert.width += 2.0f * p;
    vert.height -= 2.0f * p;

    uint32_t x = 0;
    uint32_t y = 0;
    if (!PlaceGlyph(w, h, x, y))
        return false;
    // The border of padding is not written and keeps the zeros from the last clear, so filtering
    // at the glyph's edge blends into empty texels.
    if (pixels != nullptr)
        UploadGlyph(pixels, pitch, h, x + uint32_t(padding), y + uint32_t(padding));

    const float W = float(impl.m_TextureWidth);
    const float H = float(impl.m_TextureHeight);
    const float P = float(2 * padding);
    Rectf uv;
    uv.x = float(x) / W;
    // The texture box covers glyph and padding but not the spacing, and starts at the bottom row
    // with a negative height to match vert. With H 256, y 16, padding 2 and h 12, uv.y is 32/256
    // and uv.height is -16/256.
    uv.y = (float(y) + P + float(h)) / H;
    uv.width = (P + float(w)) / W;
    uv.height = -((P + float(h)) / H);
    AddCharacterInfo(uv, vert, advance, ch, flipped, size, style, scale);
    return true;
}

void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int ch, bool flipped, int size,
                            int style, float scale)
{
    FontImpl& impl = *m_Impl;
    CharacterInfo record;
    // Characters are stored relative to the font's start offset, just as requests form their keys.
    record.index = int32_t(int64_t(ch) - impl.m_AsciiStartOffset);
    record.uv = uv;
    record.vert = vert;
    record.advance = advance;
    record.flipped = flipped;
    // Size 0 stands for the font's own size and is resolved here as in a request, so that both
    // lead to one key.
    record.size = size == 0 ? m_FontSize : size;
    record.style = style;
    record.scale = scale;
    record.lastUsedFrame = CurrentFrame();
    impl.m_CharacterRects.push_back(record);
    // The map stays sorted by key without duplicates; an entry already present is not replaced.
    auto at = std::lower_bound(impl.m_CharacterMap.begin(), impl.m_CharacterMap.end(), record, &CharacterKeyLess);
    if (at == impl.m_CharacterMap.end() || CharacterKeyLess(record, *at))
        impl.m_CharacterMap.insert(at, record);
}

// ---- The texture

bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    FontImpl& impl = *m_Impl;
    const uint32_t limit = AtlasLimit();
    if (impl.m_TextureWidth > limit || impl.m_TextureHeight > limit)
    {
        ReportLogMessage(Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a "
                                "single texture (max size %i). Try using less text or a smaller font size.",
                                GetName(), int(limit)),
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        impl.m_TextureWidth = limit;
        impl.m_TextureHeight = limit;
        // Tells the next request to start with a reset. This return comes before the records are
        // cleared, so those present at this point remain.
        impl.m_AtlasOverflowed = true;
        return false;
    }
    impl.m_CharacterRects.clear();
    impl.m_CharacterMap.clear();
    Texture2D* texture = AsTexture2D(GetTexture());
    if (texture == nullptr)
        return false;
    const bool throughImage = UpdatesThroughCPUImage();
    texture->SetIsReadable(throughImage);
    GfxDevice* device = GetCurrentGfxDevice();
    const int renderer = device != nullptr ? int(device->GetRenderer()) : 0;
    const int width = int(impl.m_TextureWidth);
    const int height = int(impl.m_TextureHeight);
    // A texture that already has the size and has been uploaded is normally just cleared; on the
    // OpenGL renderers it is created anew each time.
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded() ||
        IsOpenGLRenderer(renderer) || renderer == 16)
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1, -1, 0))
            return false;
        texture->UpdateImageData();
    }
    const size_t bytes = size_t(width) * size_t(height);
    uint8_t onStack[2000];
    uint8_t* zeros = onStack;
    // Small atlases are cleared from the stack: 32x32 needs 1024 bytes, while 64x64 needs 4096 and
    // takes a temporary allocation, which is freed below.
    if (bytes >= sizeof(onStack))
        zeros = static_cast<uint8_t*>(AllocateWithLabel(bytes, kMemTempAlloc, 16, __FILE__, __LINE__));
    std::memset(zeros, 0, bytes);
    if (throughImage)
    {
        ImageReference image;
        if (texture->GetImageReference(0, 0, image))
            image.BlitImage(ImageReference(width, height, width, kTexFormatAlpha8, zeros), 0);
        texture->UpdateImageData();
    }
    else if (device != nullptr)
    {
        const uint32_t colorSpace = GetActiveColorSpace() == 1 ? uint32_t(texture->GetStoredColorSpace()) : 0u;
        device->UploadTextureSubData2D(texture->GetTextureID(), zeros, bytes, 0, 0, 0, width, height, kTexFormatAlpha8,
                                       colorSpace);
    }
    if (zeros != onStack)
        FreeWithLabel(zeros, kMemTempAlloc);
    ResetPacker();
    impl.m_TileIndex = 0;
    // About eight font sizes to a tile: font size 20 asks for 160, which makes a side of 256. A
    // larger side set by GrowTexture is kept, and the atlas width is the upper bound.
    const uint64_t wanted = std::min<uint64_t>(8ull * uint64_t(std::max(m_FontSize, 0)), kFontAtlasMaxSide);
    impl.m_TileSide = std::min(impl.m_TextureWidth, std::max(impl.m_TileSide, NextPowerOfTwo(uint32_t(wanted))));
    impl.m_AtlasOverflowed = false;
    return true;
}

// Makes sure that the given text has glyph records, counting the styles and sizes set by its tags.
// Missing glyphs are added in place; if the atlas fills up it is cleared, grown if need be, and
// filled again until all fit or the size limit is passed, which gives false.
bool Font::RequestCharactersInTexture(const uint16_t* characters, int count, int size, float scale, int style,
                                      const RichTextTag* tags, int tagCount)
{
    if (!IsDynamic())
        return true;
    FontImpl& impl = *m_Impl;
    if (AsTexture2D(GetTexture()) == nullptr && !ResetCachedTexture())
        return false;
    bool rebuilt = false;
    // After an overflow the atlas sides are the limit while the texture and the packer are not:
    // it starts again at the limit before anything is placed.
    if (impl.m_AtlasOverflowed)
    {
        if (!ResetCachedTexture())
            return false;
        rebuilt = true;
    }
    if (characters == nullptr || count < 0)
        count = 0;
    if (tags == nullptr)
        tagCount = 0;

    // Sorted by key with no two equal, as the map is: glyphs are placed in key order.
    // The key arrays are kept between requests (main thread only); a nested request makes its own.
    static std::vector<RequestEntry> s_KeptRequests;
    static std::vector<int32_t> s_KeptTable;
    static bool s_KeptInUse = false;
    std::vector<RequestEntry> requests;
    std::vector<int32_t> table;
    // Hands the buffers back on every way out of the function, so that their capacity serves the
    // next request.
    struct KeepBuffers
    {
        std::vector<RequestEntry>& requests;
        std::vector<int32_t>& table;
        bool kept;
        ~KeepBuffers()
        {
            if (!kept)
                return;
            requests.swap(s_KeptRequests);
            table.swap(s_KeptTable);
            s_KeptInUse = false;
        }
    } keepBuffers{requests, table, !s_KeptInUse};
    if (keepBuffers.kept)
    {
        s_KeptInUse = true;
        requests.swap(s_KeptRequests);
        table.swap(s_KeptTable);
        requests.clear();
    }
    // Long texts repeat few keys: they are made unique through a small open-addressed table
    // (every key of one request has the same scale) before the sort.
    table.assign(64, -1);
    auto addKey = [&](const CharacterInfo& key) {
        for (;;)
        {
            const size_t mask = table.size() - 1;
            size_t at = (uint32_t(key.index) * 0x9E3779B1u ^ uint32_t(key.size) * 0x85EBCA77u ^ uint32_t(key.style)) & mask;
            for (;; at = (at + 1) & mask)
            {
                const int32_t slot = table[at];
                if (slot < 0)
                    break;
                const CharacterInfo& other = requests[size_t(slot)].key;
                if (other.index == key.index && other.size == key.size && other.style == key.style)
                    return;
            }
            // At most half the table is filled, so probing reaches a free entry. 64 entries take
            // 32 keys; the 33rd doubles the table to 128, puts the known keys back in and then
            // goes round the outer loop to find its place again.
            if (2 * (requests.size() + 1) <= table.size())
            {
                table[at] = int32_t(requests.size());
                requests.push_back(RequestEntry{key});
                return;
            }
            table.assign(table.size() * 2, -1);
            for (size_t i = 0; i < requests.size(); ++i)
            {
                const CharacterInfo& k = requests[i].key;
                size_t j = (uint32_t(k.index) * 0x9E3779B1u ^ uint32_t(k.size) * 0x85EBCA77u ^ uint32_t(k.style)) & (table.size() - 1);
                while (table[j] >= 0)
                    j = (j + 1) & (table.size() - 1);
                table[j] = int32_t(i);
            }
        }
    };
    TextFormatStack stack(style, size, 0xFFFFFFFFu);
    int t = 0;
    for (int64_t i = 0; i < count;)
    {
        while (t < tagCount && i >= tags[t].start)
        {
            // The tag's own characters are stepped over and not requested. Tags must come in order
            // of their start, and several in a row are applied before the next character is read.
            i += std::max(tags[t].length, 0);
            stack.ApplyTag(tags[t]);
            t += 1;
        }
        if (i >= count)
            break;
        int keySize = stack.Current().size;
        if (keySize == 0)
            keySize = m_FontSize;
        keySize = std::min(keySize, kFontMaxDynamicSize);
        // The style here leaves out the font's default style, which is added at rendering.
        addKey(RequestKey(int(int64_t(characters[i]) - impl.m_AsciiStartOffset), keySize, stack.Current().style, scale));
        i += 1;
    }
    // The order is needed below as well, by the binary search and the merge.
    std::sort(requests.begin(), requests.end(), &EntryLess);
    uint64_t area = 0;
    int maxSize = 0;
    for (const RequestEntry& request : requests)
    {
        // Each glyph is estimated as a square of its size. The unit does not matter, since the
        // area is later divided by a density measured in the same way.
        area += uint64_t(int64_t(request.key.size) * request.key.size);
        maxSize = std::max(maxSize, int(request.key.size));
    }

    RequestScratch scratch;
    RequestScratch* const outerScratch = s_Scratch;
    int32_t* const outerSlot = s_ScratchSlot;
    s_Scratch = &scratch;
    // The scratch is a local variable, so the globals must not point to it once the function has
    // returned, whichever way it leaves.
    struct RestoreScratch
    {
        RequestScratch* scratch;
        int32_t* slot;
        ~RestoreScratch()
        {
            s_Scratch = scratch;
            s_ScratchSlot = slot;
        }
    } restore{outerScratch, outerSlot};

    for (;;)
    {
        bool added = false;
        bool full = false;
        for (RequestEntry& request : requests)
        {
            // Turns the key back into the character by undoing the offset, cut to 16 bits like the
            // input text.
            const int ch = int(uint16_t(int64_t(request.key.index) + impl.m_AsciiStartOffset));
            if (!IsRenderableCharacter(ch) || IsCharacterCached(ch, request.key.size, request.key.style, request.key.scale))
                continue;
            s_Scratch = &scratch;
            // Points into the vector, which does not grow during this loop. The slot pointer is
            // cleared again before entries are added further down.
            s_ScratchSlot = &request.slot;
            const bool placed = AddCharacterToTexture(ch, request.key.size, request.key.scale, request.key.style);
            s_ScratchSlot = nullptr;
            if (!placed)
            {
                full = true;
                break;
            }
            added = true;
        }
        if (!full)
        {
            // Restored before the mesh refresh, because requests made from there must not use this
            // request's scratch.
            s_Scratch = outerScratch;
            s_ScratchSlot = outerSlot;
            if (added && UpdatesThroughCPUImage())
                if (Texture2D* texture = AsTexture2D(GetTexture()))
                    texture->UpdateImageData();
            // The reset has made older texture coordinates void, so text meshes are built again
            // even if this request's own glyphs all fitted.
            if (rebuilt)
            {
                s_RebuildNesting += 1;
                RefreshAllTextMeshes();
                s_RebuildNesting -= 1;
                if (s_RebuildNesting == 0)
                    InvokeTextureRebuilt();
            }
            return true;
        }
        // The largest glyph in pixels, which sets the least tile side when the atlas grows: size
        // 30 at scale 1.5 gives 45.
        const int glyph = int(RoundHalfUp(double(maxSize) * double(scale)));
        if (rebuilt)
            GrowTexture(glyph);
        else
        {
            // The first time the atlas is full, glyphs used in this frame join the request, so
            // text already laid out survives the reset; older ones are dropped, and that alone may
            // free enough room at the same size.
            uint64_t cachedArea = 0;
            const int32_t frame = CurrentFrame();
            const size_t known = requests.size();
            for (const CharacterInfo& record : impl.m_CharacterMap)
            {
                cachedArea += uint64_t(int64_t(record.size) * record.size);
                if (record.lastUsedFrame != frame)
                    continue;
                const RequestEntry entry{RequestKey(record.index, record.size, record.style, record.scale)};
                const auto first = requests.begin();
                const auto last = first + std::ptrdiff_t(known);
                if (std::binary_search(first, last, entry, &EntryLess))
                    continue;
                // Appended entries cannot repeat one another, as the map holds each key once; the
                // search therefore needs to cover just the first, sorted part.
                requests.push_back(entry);
                area += uint64_t(int64_t(entry.key.size) * entry.key.size);
                maxSize = std::max(maxSize, int(entry.key.size));
            }
            // The map is sorted by the same key, so the added entries are too.
            std::inplace_merge(requests.begin(), requests.begin() + std::ptrdiff_t(known), requests.end(), &EntryLess);
            const double texels = double(impl.m_TextureWidth) * double(impl.m_TextureHeight);
            // How much glyph area a texel has really held so far, margins and gaps included.
            // Cached area 32768 in 256x256 gives 0.5; a request of 60000 then needs 132000 texels
            // with the tenth added, so the atlas passes 256x512 and stops at 512x512. With nothing
            // cached, 2.0 is assumed.
            const double density = cachedArea > 0 ? double(cachedArea) / texels : 2.0;
            const double needed = double(RoundHalfUp(double(area) / density * 1.1));
            // Past the limit the reset refuses any size, so growing further changes nothing.
            const uint32_t limit = AtlasLimit();
            while (double(impl.m_TextureWidth) * double(impl.m_TextureHeight) < needed &&
                   impl.m_TextureWidth <= limit && impl.m_TextureHeight <= limit)
                GrowTexture(glyph);
        }
        // If the glyphs still do not fit after this, the next round doubles one side. That ends at
        // the latest when a side passes the limit and the reset refuses.
        if (!ResetCachedTexture())
            return false;
        rebuilt = true;
    }
}

// Counts the leading characters whose advances add up to no more than width, measured at scale 1.
// Advances of 10 and a width of 25 give 2, and a sum equal to the width still fits.
int Font::GetCharacterCountThatFits(const uint16_t* text, int count, float width, int size, int style)
{
    if (text == nullptr || count < 0)
        count = 0;
    RequestCharactersInTexture(text, count, size, 1.0f, style);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float w = GetCharacterAdvance(text[i], size, style, 1.0f);
        // A character without an advance makes the count meaningless, so -1 is returned even if
        // earlier characters fitted.
        if (w == 0.0f)
            return -1;
        sum += w;
        if (sum > width)
            return i;
    }
    return count;
}
