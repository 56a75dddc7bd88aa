/*
 * Streams fonts, turns their glyph records into a sorted lookup table and answers questions about
 * single characters. Transfer moves the fields and lifts older layouts to the current one;
 * AwakeFromLoad then finishes grid fonts, builds m_CharacterMap from m_CharacterRects and, for
 * dynamic fonts, loads the face and resets the cached texture. The character getters go through
 * FindCharacter, which searches that map, so a change to the records shows only after
 * BuildCharacterMap has run again. Most of the state sits in the FontImpl that each Font creates
 * and deletes.
 */
#include "Runtime/UI/Font.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

TypeRecord Font::s_TypeRecord{};

namespace
{
// A grid font's cells: more than this many is taken as corrupt data.
constexpr int64_t kMaxGridFontCells = 65536;

// Bounds a count read from a stream (44 bytes a streamed record, 8 a kerning entry, 4 a name,
// 12 a fallback reference).
constexpr size_t kMinCharacterInfoBytes = 44;
constexpr size_t kMinKerningBytes = 8;
constexpr size_t kMinNameBytes = 4;
constexpr size_t kMinFontReferenceBytes = 12;

// A legacy grid font's per-character advance.
struct GridFontKerning
{
    // The character code before the start offset is taken off, and the advance in cell widths,
    // where 1 is a full cell.
    int32_t first = 0;
    float second = 0.0f;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Folds ASCII letters only: 1 turns 'a' into 'A', 2 turns 'A' into 'a'. Any other mode, and any
// other character, passes through unchanged.
int ConvertCharacterCase(int ch, int convertCase)
{
    if (convertCase == 1 && ch >= 'a' && ch <= 'z')
        return ch - 'a' + 'A';
    if (convertCase == 2 && ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 'a';
    return ch;
}

// A float size as the integer it is stored for: truncated, NaN and out-of-range values pinned.
int32_t TruncatedFontSize(float value)
{
    if (std::isnan(value))
        return 0;
    // Floats just below 2^31 are 128 apart, so 2147483520 is the last one that fits an int32_t.
    // Casting anything larger would be undefined behaviour, while 12.9 simply becomes 12.
    if (value >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void FontError(const core::string& message, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}

int32_t CurrentFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// A character's index below the stored start offset, which can be any int: taken wide, so a
// hostile offset gives an index no character has instead of an overflow.
int64_t CharacterIndexFrom(int64_t character, int32_t asciiStartOffset)
{
    // With an offset of 32, 'A' (65) gives 33. Character 0 with the offset INT32_MIN gives
    // 2147483648, which no int32_t index can equal.
    return character - int64_t(asciiStartOffset);
}
} // namespace

// Orders by index, size, style and scale, in that sequence. BuildCharacterMap and FindCharacter
// must both use this order, or the binary search misses entries. Index and style compare as
// unsigned, so negative values sort after the positive ones.
bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return static_cast<uint32_t>(a.index) < static_cast<uint32_t>(b.index);
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return static_cast<uint32_t>(a.style) < static_cast<uint32_t>(b.style);
    return a.scale < b.scale;
}

template <typename TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The index is streamed as unsigned with its bits kept: -1 travels as 4294967295 and comes
    // back as -1, which BuildCharacterMap treats as "use the position in the list".
    uint32_t storedIndex = static_cast<uint32_t>(index);
    transfer.Transfer(storedIndex, "index");
    index = static_cast<int32_t>(storedIndex);
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    // The padding after this flag completes the 44-byte record: 4 for the index, 16 for each
    // rectangle, 4 for the advance and 4 for the padded flag. Size, style and scale are not
    // streamed.
    transfer.Transfer(flipped, "flipped", kMetaFlagAlignBytes);
    // Version 1 records take their advance from the glyph width, so this has to follow the read of
    // vert.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(1))
            advance = vert.width;
}

FontImpl::FontImpl(Font& owner) : m_Owner(owner) {}

// Restores these three values only; glyph records, names and font data keep what they hold.
void FontImpl::Reset()
{
    m_Tracking = 1.0f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

Font::Font(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_Impl = NIMBO_NEW(FontImpl, label, *this);
}

Font::~Font()
{
    NIMBO_DELETE(m_Impl, GetMemoryLabel());
}

void Font::Reset()
{
    NamedObject::Reset();
    m_Impl->Reset();
    m_LineSpacing = 0.1f;
}

template <typename TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    FontImpl& impl = *m_Impl;
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // The size is a float in the stream but an integer in memory, so it goes through a local, and
    // only a reading transfer copies it back.
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize");
    if constexpr (TransferFunction::IsReading())
        m_FontSize = TruncatedFontSize(fontSize);
    transfer.Transfer(m_Texture, "m_Texture", kMetaFlagAlignBytes);
    transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.m_Tracking, "m_Tracking");
    transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
    // Must come before the glyph records, because both the write and the read below use it to
    // decide whether the font is dynamic.
    transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");

    // These defaults describe the current layout. Only SafeReadTransfer can meet an older version
    // and change them.
    bool version1 = false;
    bool descentStored = true;
    bool gridLayout = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        version1 = transfer.IsFileVersionAtMost(1);
        descentStored = !transfer.IsFileVersionAtMost(4);
        gridLayout = transfer.IsFileVersionAtMost(3);
    }

    // The remap transfer skips the glyph, kerning and name lists, and further down visits the
    // fallback fonts in place, one reference at a time.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // Rasterized glyphs of a dynamic font never persist.
        if constexpr (TransferFunction::IsWriting())
        {
            // An empty list is written in place of the glyphs, so the field itself stays in the
            // stream layout.
            std::vector<CharacterInfo> none;
            TransferStdVector<kMinCharacterInfoBytes>(transfer, impl.m_ConvertCase == kFontConvertCaseDynamic ? none : impl.m_CharacterRects,
                                                      "m_CharacterRects", "vector");
        }
        else
        {
            TransferStdVector<kMinCharacterInfoBytes>(transfer, impl.m_CharacterRects, "m_CharacterRects", "vector");
            // The records are read first and dropped afterwards, so that the stream position is
            // right for the fields that follow.
            if constexpr (TransferFunction::IsReading())
                if (impl.m_ConvertCase == kFontConvertCaseDynamic)
                    impl.m_CharacterRects.clear();
        }
        TransferStdVector<kMinKerningBytes>(transfer, impl.m_KerningValues, "m_KerningValues", "map");
    }
    transfer.Transfer(impl.m_PixelScale, "m_PixelScale", kMetaFlagAlignBytes);
    // Faces opened from memory read the font data: they go before the data is read again.
    if constexpr (TransferFunction::IsReading())
        impl.m_FaceCache.Clear();
    transfer.Transfer(impl.m_FontData, "m_FontData", kMetaFlagAlignBytes);
    transfer.Transfer(impl.m_Ascent, "m_Ascent");
    if (descentStored)
        transfer.Transfer(impl.m_Descent, "m_Descent");
    transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle");
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
        TransferStdVector<kMinNameBytes>(transfer, impl.m_FontNames, "m_FontNames", "vector");
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        for (PPtr<Font>& fallback : impl.m_FallbackFonts)
            transfer.Transfer(fallback, "data");
    }
    else
    {
        TransferStdVector<kMinFontReferenceBytes>(transfer, impl.m_FallbackFonts, "m_FallbackFonts", "vector");
        transfer.Align();
    }
    transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");

    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (version1)
            m_LineSpacing += 1.0f;
        // Older layouts have no descent, so it is derived: ascent 12 and line spacing 16 give -4.
        // The version 1 correction above must already be in m_LineSpacing.
        if (!descentStored)
            impl.m_Descent = impl.m_Ascent - m_LineSpacing;
        if (gridLayout)
        {
            bool gridFont = false;
            transfer.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                int32_t countX = 0;
                int32_t countY = 0;
                std::vector<GridFontKerning> kerning;
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                TransferStdVector<8>(transfer, kerning, "m_PerCharacterKerning", "vector");
                // A corrupt count would ask for up to 2^62 cells: such a grid keeps none.
                if (countX <= 0 || countY <= 0 || static_cast<int64_t>(countX) * countY > kMaxGridFontCells)
                    FontError(Format("The grid font '%s' has %d x %d cells, which cannot be right; it keeps no glyphs.",
                                     GetName(), countX, countY),
                              this);
                else
                {
                    // A negative scale marks a grid font still measured in cells. It carries the
                    // column count to AwakeFromLoad, which calls ConvertGridFont to turn the cells
                    // into pixels.
                    impl.m_PixelScale = -static_cast<float>(countX);
                    const float w = 1.0f / static_cast<float>(countX);
                    const float h = 1.0f / static_cast<float>(countY);
                    const int32_t cells = countX * countY;
                    for (int32_t i = 0; i < cells; ++i)
                    {
                        CharacterInfo cell;
                        cell.index = i;
                        // The cell limit keeps i at 65535 or below, so the narrowing to 16 bits
                        // loses nothing.
                        const float c = static_cast<float>(static_cast<uint16_t>(i % countX));
                        const float r = static_cast<float>(static_cast<uint16_t>(i / countX));
                        cell.uv.x = w * c;
                        cell.uv.width = (cell.uv.x + w) - cell.uv.x;
                        // Row 0 lies at the top of the texture, where v is 1. In a 16 x 8 grid,
                        // cell 17 is column 1, row 1: x is 0.0625, y is 1 - 0.125 - 0.125 = 0.75
                        // and the height is 0.125.
                        cell.uv.y = 1.0f - h * r - h;
                        cell.uv.height = (1.0f - h * r) - cell.uv.y;
                        cell.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
                        cell.advance = 1.0f;
                        // Entries name characters while cells count from the start offset: with
                        // offset 32, an entry for 65 sets cell 33. If several entries match, the
                        // last one wins; without a match the advance stays 1.
                        for (const GridFontKerning& entry : kerning)
                            if (CharacterIndexFrom(entry.first, impl.m_AsciiStartOffset) == int64_t(i))
                                cell.advance = entry.second;
                        impl.m_CharacterRects.push_back(cell);
                    }
                }
            }
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Font, "Font")

// ---- Lookups

PPtr<Texture> Font::GetTexture() const
{
    // The font's own texture takes precedence; the material's "_MainTex" is the fallback, and
    // without either the reference is null.
    if (static_cast<Texture*>(m_Texture) != nullptr)
        return m_Texture;
    if (Material* material = m_DefaultMaterial)
    {
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        return PPtr<Texture>(material->GetTexture(mainTexture));
    }
    return PPtr<Texture>();
}

// Rebuilds the sorted map from scratch, which ends the life of pointers FindCharacter returned
// earlier. When two records share a key, the first in the list is kept.
void Font::BuildCharacterMap()
{
    FontImpl& impl = *m_Impl;
    impl.m_CharacterMap.clear();
    for (size_t i = 0; i < impl.m_CharacterRects.size(); ++i)
    {
        CharacterInfo& record = impl.m_CharacterRects[i];
        // The defaults are written back into the record itself, before the search, because index
        // and size are part of the sort key.
        if (record.index == -1)
            record.index = static_cast<int32_t>(i);
        if (record.size == 0)
            record.size = m_FontSize;
        auto at = std::lower_bound(impl.m_CharacterMap.begin(), impl.m_CharacterMap.end(), record, &CharacterKeyLess);
        if (at == impl.m_CharacterMap.end() || CharacterKeyLess(record, *at))
            impl.m_CharacterMap.insert(at, record);
    }
}

// Returns the map entry for a character, or null. With case mode 1 and offset 32, 'a' becomes 'A'
// (65) and is looked up as 33. Bits are only added to flags, so the caller has to clear it first.
// The scale must match exactly.
CharacterInfo* Font::FindCharacter(int ch, int size, int style, float scale, int* flags)
{
    FontImpl& impl = *m_Impl;
    CharacterInfo key;
    const int64_t index = CharacterIndexFrom(ConvertCharacterCase(ch, impl.m_ConvertCase), impl.m_AsciiStartOffset);
    const bool indexable = index >= INT32_MIN && index <= INT32_MAX;
    key.index = indexable ? static_cast<int32_t>(index) : 0;
    if (size == 0)
        size = m_FontSize;
    size = std::min(size, kFontMaxDynamicSize);
    // A font that is not dynamic is looked up at its own size and in style 0; the flags tell the
    // caller which part of the request was replaced.
    if (!IsDynamic())
    {
        if (size != m_FontSize)
        {
            size = m_FontSize;
            if (flags != nullptr)
                *flags |= kFontLookupSizeIgnored;
        }
        if (style != 0)
        {
            style = 0;
            if (flags != nullptr)
                *flags |= kFontLookupStyleIgnored;
        }
    }
    key.size = size;
    key.style = style;
    key.scale = scale;
    // An index outside the int range is rejected only here, so that the flags are set as for any
    // other character.
    if (!indexable)
        return nullptr;
    auto at = std::lower_bound(impl.m_CharacterMap.begin(), impl.m_CharacterMap.end(), key, &CharacterKeyLess);
    // The search yields the first entry not less than the key, which may be a different character;
    // the second comparison rules that out.
    if (at == impl.m_CharacterMap.end() || CharacterKeyLess(key, *at))
        return nullptr;
    return &*at;
}

// A dynamic font answers without consulting the map, since a glyph need not be cached yet to be
// available.
bool Font::HasCharacter(int ch)
{
    if (IsDynamic())
        return IsRenderableCharacter(ch);
    return IsCharacterCached(ch, 0, 0, 1.0f, nullptr);
}

bool Font::IsCharacterCached(int ch, int size, int style, float scale, int* flags)
{
    CharacterInfo* found = FindCharacter(ch, size, style, scale, flags);
    if (found == nullptr)
        return false;
    // Marks the map entry as used in this frame. The three getters below leave the mark alone.
    found->lastUsedFrame = CurrentFrameCount();
    return true;
}

void Font::GetCharacterInfo(int ch, int size, int style, float scale, Rectf& vert, Rectf& uv, bool& flipped,
                            int* flags)
{
    const CharacterInfo* found = FindCharacter(ch, size, style, scale, flags);
    // A missing character gives empty rectangles and no flip, with no other sign to the caller.
    vert = found != nullptr ? found->vert : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    uv = found != nullptr ? found->uv : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    flipped = found != nullptr && found->flipped;
}

float Font::GetCharacterInfoAndAdvance(int ch, int size, int style, float scale, Rectf& vert, Rectf& uv,
                                       bool& flipped, int* flags)
{
    const CharacterInfo* found = FindCharacter(ch, size, style, scale, flags);
    vert = found != nullptr ? found->vert : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    uv = found != nullptr ? found->uv : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    flipped = found != nullptr && found->flipped;
    // Tracking scales the stored advance: 10 with a tracking of 1.5 gives 15. A missing character
    // advances by 0.
    return found != nullptr ? found->advance * m_Impl->m_Tracking : 0.0f;
}

float Font::GetCharacterAdvance(int ch, int size, int style, float scale, int* flags)
{
    const CharacterInfo* found = FindCharacter(ch, size, style, scale, flags);
    return found != nullptr ? found->advance * m_Impl->m_Tracking : 0.0f;
}

void Font::SetFontNames(const std::vector<core::string>& names)
{
    if (!IsDynamic())
    {
        FontError("Font.names can only be set for dynamic fonts.", this);
        return;
    }
    // Setting the same names again returns early and so keeps the cached texture.
    if (names == m_Impl->m_FontNames)
        return;
    m_Impl->m_FontNames = names;
    ResetCachedTexture();
}

// ---- Loading

void Font::ConvertGridFont()
{
    // Converts cell units to pixels. With 16 columns on a texture 256 wide, p is 16 / 256 =
    // 0.0625, so a glyph becomes 16 wide and -16 high, an advance of 1 becomes 16 and a line
    // spacing of 1.1 becomes 17.6.
    FontImpl& impl = *m_Impl;
    Texture* texture = GetTexture();
    const int width = texture != nullptr ? texture->GetDataWidth() : 0;
    // Without a texture, or with one of width 0, p is 1: the metrics stay as they are and nothing
    // is divided by zero.
    const float p = texture != nullptr && width != 0 ? -impl.m_PixelScale / static_cast<float>(width) : 1.0f;
    // The scale is now positive, so a later AwakeFromLoad does not convert the same records twice.
    impl.m_PixelScale = p;
    for (CharacterInfo& record : impl.m_CharacterRects)
    {
        record.vert = Rectf(0.0f, 0.0f, 1.0f / p, -1.0f / p);
        record.advance = record.advance / p;
    }
    m_LineSpacing = m_LineSpacing / p;
}

// Calls the scripting side's rebuild handler for this font. A missing lookup or method means
// nothing is called, and an exception from the script is logged against this font.
void Font::InvokeTextureRebuilt()
{
    const CommonScriptingClassLookups& lookups = GetCommonScriptingClassLookups();
    if (lookups.getMethod == nullptr)
        return;
    const ScriptingMethodHandle method =
        lookups.getMethod(kEngineAssemblyName, kEngineNamespace, "Font", "InvokeTextureRebuilt_Internal", true);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptingWrapperFor(this));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    LogScriptingException(exception, GetInstanceID());
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    FontImpl& impl = *m_Impl;
    // Has to run before the map is built, since the map holds copies of the records and would keep
    // the cell units.
    if (impl.m_PixelScale < 0.0f)
        ConvertGridFont();
    BuildCharacterMap();
    const int bits = static_cast<int>(mode);
    if (IsDynamic())
    {
        // A dynamic font needs at least one name, so an empty list is reported and then given a
        // default.
        if (impl.m_FontNames.empty())
        {
            FontError("Font does not contain font names!", this);
            impl.m_FontNames.push_back("Arial");
        }
        LoadFontFaceFromMemory(impl);
        ResetCachedTexture();
        // Mode 0 runs both this call and the text mesh refresh below; a mode with bit 1 set runs
        // only this one, and a nonzero mode without it only the refresh.
        if (bits == 0 || (bits & 1) != 0)
            InvokeTextureRebuilt();
    }
    if ((bits & 1) == 0)
        RefreshAllTextMeshes();
}

// Builds a font with its own texture and material, tied together by reference. The result can be
// null, and if only the texture or material could not be made, the font comes back without the
// setup below.
Font* Font::CreateDynamicFont(const std::vector<core::string>& names, int size)
{
    auto make = [](const TypeRecord* type) {
        Object* object = Object::Produce(type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
        if (object != nullptr)
            ResetObjectToDefaults(*object);
        return object;
    };
    auto* font = static_cast<Font*>(make(TypeOf<Font>()));
    auto* texture = static_cast<Texture2D*>(make(TypeOf<Texture2D>()));
    auto* material = static_cast<Material*>(make(TypeOf<Material>()));
    if (font == nullptr || texture == nullptr || material == nullptr)
        return font;
    if (!names.empty())
        for (Object* object : {static_cast<Object*>(font), static_cast<Object*>(texture), static_cast<Object*>(material)})
            object->SetName(names[0].c_str());
    font->m_Texture = PPtr<Texture>(texture);
    font->m_DefaultMaterial = PPtr<Material>(material);
    font->m_FontSize = std::min(size, kFontMaxDynamicSize);
    // Marks the font as dynamic; Transfer checks for this same value to keep its glyphs out of the
    // stream.
    font->m_Impl->m_ConvertCase = kFontConvertCaseDynamic;
    if (names != font->m_Impl->m_FontNames)
    {
        font->m_Impl->m_FontNames = names;
        font->ResetCachedTexture();
    }
    LoadFontFaceFromMemory(*font->m_Impl);
    font->ResetCachedTexture();
    // If the built-in shader is not found, the material keeps the shader it already has.
    if (auto* shader = static_cast<Shader*>(GetBuiltinResource(*TypeOf<Shader>(), "Font.shader")))
        material->SetShader(shader);
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    // The material gets the same texture as m_Texture, so both routes in GetTexture lead to one
    // object.
    material->SetTexture(mainTexture, texture);
    return font;
}
