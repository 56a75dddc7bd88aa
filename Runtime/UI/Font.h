#pragma once
// The font asset. A static font is a texture that holds every glyph with a table of character
// records (where each glyph lies in the texture and relative to the pen, how far the pen
// advances), optional pair kerning and a line spacing. A dynamic font (convert case -2)
// rasterizes its glyphs on demand from its embedded font file or the installed fonts into a
// texture it owns. Every glyph query of the text code goes through the lookups here, keyed by
// (index, size, style, scale). Main thread only.
#include "Runtime/UI/UIClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/UI/FontFaceCache.h"

#include <cstdint>
#include <set>
#include <vector>

class Font;
class Material;
class Texture;
struct RichTextTag;

// One glyph. Stored with version 2: index, uv, vert, advance, flipped (44 bytes streamed).
struct CharacterInfo
{
    int32_t index = -1;
    Rectf uv{0.0f, 0.0f, 0.0f, 0.0f};
    Rectf vert{0.0f, 0.0f, 0.0f, 0.0f};
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The character key order: index and style unsigned, size signed, scale as a float.
bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b);

struct FontKerningPair
{
    uint16_t first = 0;
    uint16_t second = 0;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct FontKerningEntry
{
    FontKerningPair first;
    float second = 0.0f;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Flags a lookup of a static font sets when it had to drop the request's size or style.
enum FontLookupFlags : int
{
    kFontLookupSizeIgnored = 1 << 1,
    kFontLookupStyleIgnored = 1 << 2,
};

inline constexpr int kFontConvertCaseDynamic = -2;
inline constexpr int kFontMaxDynamicSize = 500;

// A rectangle of the glyph atlas, in pixels of the current tile.
struct FontAtlasRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A corner where the next glyph may go; ordered by x + y, then by x.
struct FontAtlasPoint
{
    int32_t x = 0;
    int32_t y = 0;

    bool operator<(const FontAtlasPoint& other) const
    {
        const int64_t a = int64_t(x) + y;
        const int64_t b = int64_t(other.x) + other.y;
        return a != b ? a < b : x < other.x;
    }
};

// The state the font's lookups, face cache and atlas share.
class FontImpl
{
public:
    explicit FontImpl(Font& owner);

    void Reset();

    // Sorted by (first, second).
    std::vector<FontKerningEntry> m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    std::vector<CharacterInfo> m_CharacterRects;
    // Sorted by the character key, one record per key.
    std::vector<CharacterInfo> m_CharacterMap;
    Font& m_Owner;
    dynamic_array<char> m_FontData{kMemFont};
    std::vector<core::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    // The atlas state: the used rectangles of the current tile in placement order, the corner
    // points and the one the next search starts at.
    std::vector<FontAtlasRect> m_UsedRects;
    std::vector<FontAtlasPoint> m_CornerPoints{FontAtlasPoint{}}; // sorted, no two equal
    size_t m_CurrentPoint = 0; // an index into m_CornerPoints; its size when past the last
    uint32_t m_TextureWidth = 256;
    uint32_t m_TextureHeight = 256;
    uint32_t m_TileSide = 1;
    uint32_t m_TileIndex = 0;
    // Set when the atlas overflowed: its sides are the limit, the texture and the packer still
    // the old size, so the next request starts the atlas again first.
    bool m_AtlasOverflowed = false;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int32_t m_FontRenderingMode = 0;
    // Declared after the font data, so that it closes its faces before the bytes they read go.
    FontFaceCache m_FaceCache;
};

class Font : public NamedObject
{
public:
    static constexpr int32_t kPersistentTypeID = UIClassPersistentID("Font");

    Font(MemoryLabel label, ObjectCreationMode mode);
    ~Font() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // Version 5; older layouts are read through the tolerant reader.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The font engine's start and stop (the class hooks).
    static void InitializeClass();
    static void CleanupClass();

    static Font* CreateDynamicFont(const std::vector<core::string>& names, int size);

    PPtr<Texture> GetTexture() const;
    PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    float GetAscent() const { return m_Impl->m_Ascent; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float value) { m_LineSpacing = value; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    bool IsDynamic() const { return m_Impl->m_ConvertCase == kFontConvertCaseDynamic; }
    FontImpl& GetImpl() { return *m_Impl; }
    const FontImpl& GetImpl() const { return *m_Impl; }

    void SetFontNames(const std::vector<core::string>& names);
    void BuildCharacterMap();
    static bool IsRenderableCharacter(int ch) { return ch >= 32; }
    bool HasCharacter(int ch);
    bool IsCharacterCached(int ch, int size, int style, float scale, int* flags = nullptr);
    void GetCharacterInfo(int ch, int size, int style, float scale, Rectf& vert, Rectf& uv, bool& flipped,
                          int* flags = nullptr);
    float GetCharacterAdvance(int ch, int size, int style, float scale, int* flags = nullptr);
    // Both of the above from one lookup (the layout's per-glyph query).
    float GetCharacterInfoAndAdvance(int ch, int size, int style, float scale, Rectf& vert, Rectf& uv, bool& flipped,
                                     int* flags = nullptr);
    // The glyph atlas of a dynamic font starts again; true when it did.
    bool ResetCachedTexture();
    // Puts every glyph of the characters (UTF-16, count units) at that size, scale and style, with
    // the styles and sizes of the rich-text tags, into the atlas; false when they do not fit the
    // largest texture. Always true for a static font.
    bool RequestCharactersInTexture(const uint16_t* characters, int count, int size, float scale, int style,
                                    const RichTextTag* tags = nullptr, int tagCount = 0);
    // How many characters of the text fit in width (all when they do), -1 when one has no advance.
    int GetCharacterCountThatFits(const uint16_t* text, int count, float width, int size, int style);
    void GrowTexture(int glyphPixelSize);
    bool AddCharacterToTexture(int ch, int size, float scale, int style);
    // The glyph's pixels (rows of pitch bytes, 8-bit coverage) or null; valid until the next render.
    const uint8_t* RenderGlyph(int ch, int size, float scale, int style, unsigned& width, unsigned& rows,
                               unsigned& pitch, Rectf& vert, float& advance);
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int ch, bool flipped, int size,
                          int style, float scale);
    // Packs a glyph of w x h pixels (its spacing and padding added) into the current tile or the
    // next; its corner in the texture, false when no tile has room.
    bool PlaceGlyph(unsigned w, unsigned h, uint32_t& x, uint32_t& y);
    bool IsRectFree(const FontAtlasRect& rect) const;
    void ResetPacker();
    void InvokeTextureRebuilt();

    static TypeRecord s_TypeRecord;

private:
    // The map record of the normalized key, or null.
    CharacterInfo* FindCharacter(int ch, int size, int style, float scale, int* flags);
    void ConvertGridFont();
    void UploadGlyph(const uint8_t* pixels, unsigned pitch, unsigned rows, unsigned x, unsigned y);

    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    FontImpl* m_Impl; // owned, under the font's label
};

// The largest side of a glyph atlas, whatever the device allows.
inline constexpr uint32_t kFontAtlasMaxSide = 4096;

// The rasterizer sets a face's size again before its next glyph (after another size was set on
// a face, or a face was closed).
void ForgetGlyphFaceSize();
// Releases the glyph rasterizer's conversion bitmap (the font engine's stop).
void ReleaseGlyphConversionBitmap();
