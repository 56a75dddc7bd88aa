/*
 * Turns one text into quads, four vertices per UTF-16 unit plus one quad for a closing newline,
 * along with cursor positions, line records and index lists per material. Prepare must run first:
 * it parses tags, requests glyphs and sizes the per-character arrays. Generate then walks the
 * characters, and the Place methods write quads at the pen. Y grows downwards, and a line is
 * written at the previous line's baseline, then moved down by FinishLine once its tallest size is
 * known. Alignment and wrapping likewise shift quads already written, so positions are final when
 * their line is finished. GetTextRect reads the extents gathered on the way.
 */
#include "Runtime/UI/TextLayoutPass.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Font.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace
{
// Upper limit shared by tag sizes, the base size and Scaled, so a size stored in a format and the
// metrics computed from it are capped alike.
constexpr int kMaxTagSize = 500;

// Swaps the lowest byte with the third and keeps the other two: 0x11223344 becomes 0x11443322.
// Applying it twice gives the input back.
uint32_t SwapLayoutRedBlue(uint32_t rgba)
{
    return (rgba & 0xFF00FF00u) | ((rgba & 0xFFu) << 16) | ((rgba >> 16) & 0xFFu);
}

// A tag size times the scales, kept within what the metrics take (0 stays the font's size).
int ConvertTagSize(double value)
{
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // sizes.
    if (!(value > 0.0))
        return 0;
    // The limit is applied while the value is still a double, because converting an out-of-range
    // double to int is undefined.
    return int(std::min(value, double(kMaxTagSize)));
}
// The size the text starts at: the requested (or the font's) size times the best-fit scale.
int BasePixelSize(const Font& font, const TextLayoutSettings& settings)
{
    // Rounds halves up: size 15 at scale 0.5 gives 7.5 and so 8 pixels. The result is kept between
    // 0 and kMaxTagSize before the conversion to int.
    const int size = settings.size != 0 ? settings.size : font.GetFontSize();
    const double px = std::floor(double(size) * double(settings.sizeScale) + 0.5);
    return px > double(kMaxTagSize) ? kMaxTagSize : (px < 0.0 ? 0 : int(px));
}
} // namespace

// m_Formats is built from m_BasePx, and members are initialized in declaration order, so m_BasePx
// must stay declared ahead of m_Formats in the class.
TextLayoutPass::TextLayoutPass(const UTF16String& text, Font& font, const TextLayoutSettings& settings,
                               dynamic_array<UIVertex>& output)
    : m_Text(text, kMemUTF16String),
      m_Font(font),
      m_Settings(settings),
      m_Output(output),
      m_BasePx(BasePixelSize(font, settings)),
      m_Formats(settings.fontStyle, m_BasePx, settings.color),
      m_Tags(kMemDynamicArray),
      m_Cursor(kMemDynamicArray),
      m_Advance(kMemDynamicArray),
      m_Size(kMemDynamicArray),
      m_Lines(kMemDynamicArray)
{
    m_FontSize = font.GetFontSize();
    m_Ascent = font.GetImpl().m_Ascent;
    m_Descent = font.GetImpl().m_Descent;
    m_FontLineSpacing = font.GetLineSpacing();
    m_DeviceBGRA = GetGraphicsCaps().vertexColorsBGRA;
}

TextLayoutPass::~TextLayoutPass() = default;

// Rounds to the nearest step of 1 / pixelScale, halves upwards: at pixelScale 2, 1.3 becomes 2.6,
// then 3, then 1.5. With pixelSnap on, pixelScale must not be zero.
float TextLayoutPass::Snap(float v) const
{
    if (!m_Settings.pixelSnap)
        return v;
    return std::floor(v * m_Settings.pixelScale + 0.5f) / m_Settings.pixelScale;
}

// Converts a metric given at the font's own size to another size: 18 at font size 16 becomes 36 at
// size 32. A zero on either side means there is no ratio to apply, so the metric is returned as it
// is.
float TextLayoutPass::Scaled(float metric, int size) const
{
    if (size == 0 || m_FontSize == 0)
        return metric;
    return metric * float(std::min(size, kMaxTagSize)) / float(m_FontSize);
}

uint32_t TextLayoutPass::DeviceColor(uint32_t rgba, bool convert) const
{
    return convert && m_DeviceBGRA ? SwapLayoutRedBlue(rgba) : rgba;
}

bool TextLayoutPass::Prepare()
{
    const uint16_t* text = m_Text.GetData();
    // The cap keeps later products such as four vertices per character within a 32-bit int.
    const int length = int(std::min<size_t>(m_Text.GetLength(), size_t(INT32_MAX / 8)));
    if (m_Settings.richText)
        ParseRichTextTags(RichTextInput{text, length}, m_Tags);

    m_MaterialCount = 1;
    for (RichTextTag& tag : m_Tags)
    {
        if ((tag.flags & kRichTextSize) != 0)
        {
            // A tag with its own size needs both scales. m_BasePx already contains sizeScale, so a
            // tag without a size takes scaleFactor alone; using both would apply the best-fit
            // scale twice.
            const double scaled = tag.size != 0
                                      ? double(tag.size) * m_Settings.scaleFactor * m_Settings.sizeScale
                                      : double(m_BasePx) * m_Settings.scaleFactor;
            tag.size = ConvertTagSize(std::trunc(scaled));
        }
        if ((tag.flags & (kRichTextMaterial | kRichTextQuad)) != 0)
        {
            // The material number later indexes m_Indices, so one out of range is reported and
            // sent to material 0 instead.
            if (tag.material >= kTextMaxMaterials || tag.material < 0)
            {
                char message[96];
                std::snprintf(message, sizeof(message), "Only %d materials are allowed per TextMesh.",
                              kTextMaxMaterials);
                WarningString(message);
                tag.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }

    {
        const uint32_t previous = SetRestrictedOperations(1);
        const uint16_t space = ' ';
        // The space is requested on its own because the tab width below is measured from it, even
        // when the text contains no space.
        m_Font.RequestCharactersInTexture(&space, 1, m_BasePx, m_Settings.pixelScale, m_Settings.fontStyle);
        m_Font.RequestCharactersInTexture(text, length, m_BasePx, m_Settings.pixelScale, m_Settings.fontStyle,
                                          m_Tags.data(), int(m_Tags.size()));
        SetRestrictedOperations(previous);
    }

    float spaceAdvance = m_Font.GetCharacterAdvance(' ', m_BasePx, m_Settings.fontStyle, m_Settings.pixelScale);
    // The fallback keeps tab stops apart when the font reports no width for a space. With tabSize
    // 4 it gives a tab width of 16.
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    m_TabWidth = std::trunc(float(m_Settings.tabSize) * spaceAdvance);

    m_PenX = m_PenY = m_PenZ = 0.0f;
    m_PrevDescent = 0.0f;
    m_MaxY = 0.0f;
    // Starts at the largest float so that the first finished line sets the minimum.
    m_MinY = FLT_MAX;

    // The caller sized the output; a smaller one is sized here so that no quad lands outside it.
    if (m_Output.size() < 4)
        ResizeVertexArray(m_Output, 0);
    // Four vertices are held back for the closing newline, so an output of 44 vertices takes 10
    // characters. A text longer than the output has room for is cut here.
    m_CharLimit = std::min(length, int((m_Output.size() - 4) / 4));
    // Indices are 16 bits wide. The highest limit that passes is 16382 characters, which needs
    // 65532 vertices.
    if (int64_t(m_CharLimit) * 4 + 4 > 65535)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharLimit = kTextMaxCharacters;
    }
    // The extra entry in these three arrays belongs to the closing newline at index m_CharLimit.
    m_Cursor.resize_uninitialized(size_t(m_CharLimit) + 1);
    m_Advance.resize_uninitialized(size_t(m_CharLimit) + 1);
    m_Size.resize_uninitialized(size_t(m_CharLimit) + 1);
    m_WriteStart = m_Write = 0;
    m_Success = true;
    return true;
}

// False means either that layout stopped early or that it ran to the end but something did not
// fit, as when a word had to be split. errorFlags may be null; otherwise glyph lookup flags are
// ORed into it, so the caller sets its starting value.
bool TextLayoutPass::Generate(int* errorFlags)
{
    m_ErrorFlags = errorFlags;
    const uint16_t* text = m_Text.GetData();
    // The bound is inclusive: at m_CharLimit a newline is made up, so the last line is aligned and
    // finished by the same BreakLine as the others.
    for (m_CharIndex = 0; m_CharIndex <= m_CharLimit; ++m_CharIndex)
    {
        // May move m_CharIndex past markup, at most to m_CharLimit, so the character must be read
        // after this call.
        if (!ApplyTags())
            return false;
        if (m_CharIndex > m_CharLimit)
            break;
        const int c = m_CharIndex == m_CharLimit ? '\n' : int(text[m_CharIndex]);
        const int size = m_Formats.Current().size;
        if (size != m_AscentSize)
        {
            m_AscentSize = size;
            m_AscentOfSize = AscentOf(size);
        }
        // Stored before the character is placed, because a wrap during placing moves this entry
        // together with its word.
        m_Cursor[size_t(m_CharIndex)] = Vector2f(m_PenX, m_PenY - m_AscentOfSize);
        bool placed = true;
        switch (c)
        {
            case '\t': placed = PlaceTab(); break;
            case '\n': placed = BreakLine(); break;
            case ' ': PlaceSpace(); break;
            default: placed = PlaceGlyph(c); break;
        }
        if (!placed)
            return false;
    }
    return m_Success;
}

// Gives a character without a visible glyph its four vertices, with no height and no indices.
// Leaving the quad out would shift later characters away from vertex 4 * index. Colour and uv keep
// whatever the buffer held.
void TextLayoutPass::WriteFlatQuad(float x0, float x1)
{
    UIVertex* v = m_Output.data() + m_Write;
    v[0].position = Vector3f(x0, m_PenY, m_PenZ);
    v[1].position = Vector3f(x1, m_PenY, m_PenZ);
    v[2].position = Vector3f(x1, m_PenY, m_PenZ);
    v[3].position = Vector3f(x0, m_PenY, m_PenZ);
    m_Write += 4;
}

void TextLayoutPass::AppendQuadIndices(int material)
{
    dynamic_array<uint16_t>& list = m_Indices[material];
    // One allocation for the whole text instead of a doubling series (a list the caller pointed
    // at its own buffer already has room).
    if (list.capacity() == 0 && list.owns_data())
        list.reserve(6 * (size_t(m_CharLimit) + 1));
    // Derived from the character index, not from a count of visible quads. Character 2 starts at
    // vertex 8 and gives 9, 10, 8 and 10, 11, 8. The limit set in Prepare keeps these values
    // within 16 bits.
    const uint16_t b = uint16_t(4 * m_CharIndex);
    const uint16_t quad[6] = {uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b};
    for (uint16_t index : quad)
        list.push_back(index);
}

// Both ends are inclusive and the quads must already be written. A range with first above last
// moves nothing, which is how empty lines pass through.
void TextLayoutPass::MoveCharacters(int first, int last, float dx, float dy)
{
    for (int i = first; i <= last; ++i)
    {
        UIVertex* v = QuadAt(i);
        for (int k = 0; k < 4; ++k)
        {
            v[k].position.x += dx;
            v[k].position.y += dy;
        }
        m_Cursor[size_t(i)].x += dx;
        m_Cursor[size_t(i)].y += dy;
    }
}

bool TextLayoutPass::ApplyTags()
{
    // A loop, because one tag may directly follow another; the character after the last of them is
    // the one Generate places.
    while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= m_CharIndex)
    {
        const RichTextTag& tag = m_Tags[m_NextTag];
        // Kept from before an image quad advances the index, since tag.length counts from the
        // tag's start. A quad tag at 5 with length 10 puts the image at 5 and flat quads at 6 to
        // 14.
        const int first = m_CharIndex;
        m_Formats.ApplyTag(tag);
        if ((tag.flags & (kRichTextClosing | kRichTextQuad)) == kRichTextQuad && m_CharIndex < m_CharLimit)
        {
            if (!PlaceImageQuad(tag))
                return false;
            ++m_CharIndex;
        }
        const int64_t end = std::min<int64_t>(int64_t(first) + tag.length, m_CharLimit);
        while (m_CharIndex < end)
        {
            WriteFlatQuad(m_PenX, m_PenX);
            m_Cursor[size_t(m_CharIndex)] = Vector2f(m_PenX, m_PenY);
            m_Advance[size_t(m_CharIndex)] = 0.0f;
            // Size zero keeps markup from raising the height that FinishLine takes from the
            // largest entry.
            m_Size[size_t(m_CharIndex)] = 0.0f;
            ++m_CharIndex;
        }
        ++m_NextTag;
    }
    // Records the size for the character about to be placed, the closing newline included; this is
    // what gives an empty line its height.
    if (m_CharIndex <= m_CharLimit)
        m_Size[size_t(m_CharIndex)] = float(m_Formats.Current().size);
    return true;
}

bool TextLayoutPass::PlaceImageQuad(const RichTextTag& tag)
{
    const TextFormat& f = m_Formats.Current();
    float s = Snap(float(f.size));
    if (s == 0.0f)
        s = Snap(m_FontSize != 0 ? float(m_FontSize) : m_Ascent);
    // The image is as tall as the current size and keeps the tag's aspect: width 2, height 1 and
    // size 16 give 32. A zero height gives zero width instead of a division by zero.
    const float width = tag.height != 0.0f ? Snap(tag.width / tag.height * s) : 0.0f;
    UIVertex* v = m_Output.data() + m_Write;
    v[0].position = Vector3f(m_PenX, m_PenY - s, 0.0f);
    v[1].position = Vector3f(m_PenX + width, m_PenY - s, 0.0f);
    v[2].position = Vector3f(m_PenX + width, m_PenY, 0.0f);
    v[3].position = Vector3f(m_PenX, m_PenY, 0.0f);
    v[0].uv0 = Vector2f(tag.x, tag.y + tag.height);
    v[1].uv0 = Vector2f(tag.x + tag.width, tag.y + tag.height);
    v[2].uv0 = Vector2f(tag.x + tag.width, tag.y);
    v[3].uv0 = Vector2f(tag.x, tag.y);
    const ColorRGBA32 color = ColorRGBA32::FromUInt32(DeviceColor(f.color, true));
    for (int k = 0; k < 4; ++k)
        v[k].color = color;
    m_Write += 4;
    AppendQuadIndices(f.material);
    m_Cursor[size_t(m_CharIndex)] = Vector2f(m_PenX, m_PenY);
    m_Advance[size_t(m_CharIndex)] = width;
    m_Size[size_t(m_CharIndex)] = s;
    const bool ok = AdvanceWord(width);
    // Keeps the next glyph from being kerned against the character in front of the image.
    m_PrevChar = 0;
    return ok;
}

// Call it after the quad, cursor and advance of m_CharIndex are stored, since a wrap moves
// everything from the word's start up to and including that character. The advance is added
// afterwards, so the pen is already on the new line when it grows.
bool TextLayoutPass::AdvanceWord(float advance)
{
    // The first glyph after whitespace opens a new word; its start is where a later wrap will cut
    // the line.
    if (m_WhitespaceRun > 0)
    {
        m_WordStartX = m_PenX;
        m_WhitespaceRun = 0;
        m_WordStart = m_CharIndex;
    }
    if (m_Settings.wrapWidth > 0.0f && m_PenX + advance > m_Settings.wrapWidth)
    {
        if (!WrapWord())
            return false;
    }
    m_WordWidth += advance;
    m_PenX += advance;
    m_LineWidth += advance;
    return true;
}

bool TextLayoutPass::PlaceGlyph(int c)
{
    const TextFormat& f = m_Formats.Current();
    Rectf vert, uv;
    bool flipped = false;
    int lookupFlags = 0;
    const float advance =
        Snap(m_Font.GetCharacterInfoAndAdvance(c, f.size, f.style, m_Settings.pixelScale, vert, uv, flipped, &lookupFlags));
    if (m_ErrorFlags != nullptr)
        *m_ErrorFlags |= lookupFlags;
    m_Advance[size_t(m_CharIndex)] = advance;
    // A glyph without width gets a flat quad spanning its advance, so geometry-based alignment
    // still sees the room it takes.
    if (vert.width == 0.0f)
    {
        vert.width = advance;
        vert.height = 0.0f;
    }
    float left = Snap(vert.x);
    float top = Snap(-vert.y);
    float bottom = Snap(-(vert.y + vert.height));
    float right = Snap(vert.x + vert.width);

    const std::vector<FontKerningEntry>& kerning = m_Font.GetImpl().m_KerningValues;
    // The binary search needs the table sorted by first character, then by second. A previous
    // character of -1 means there is nothing to kern against.
    if (!kerning.empty() && m_PrevChar != -1)
    {
        const FontKerningPair key{uint16_t(m_PrevChar), uint16_t(c)};
        auto it = std::lower_bound(kerning.begin(), kerning.end(), key,
                                   [](const FontKerningEntry& e, const FontKerningPair& k) {
                                       return e.first.first != k.first ? e.first.first < k.first
                                                                       : e.first.second < k.second;
                                   });
        if (it != kerning.end() && it->first.first == key.first && it->first.second == key.second)
        {
            // Kerning is stored at the font's own size: -1 at font size 16 becomes -2 at size 32.
            // The pen moves before the vertices are written, so the glyph lands in its kerned
            // place.
            float amount = it->second;
            if (m_BasePx != 0 && f.size != 0 && m_FontSize != 0)
                amount *= float(f.size) / float(m_FontSize);
            amount = Snap(amount);
            m_PenX += amount;
            m_LineWidth += amount;
            m_WordWidth += amount;
        }
    }

    // Without padding in the atlas, the quad grows by half a pixel on each side and the uv by half
    // a texel, so edge pixels are not cut off.
    if (m_Font.GetImpl().m_CharacterPadding == 0)
    {
        if (Texture* texture = m_Font.GetTexture())
        {
            const float half = 0.5f / m_Settings.pixelScale;
            left -= half;
            top -= half;
            right += half;
            bottom += half;
            const float w = float(std::max(1, texture->GetDataWidth()));
            const float h = float(std::max(1, texture->GetDataHeight()));
            // The step takes the sign of the uv extent so that a mirrored rectangle also grows
            // outwards. With a negative width in a 256-wide texture, x moves up by 1/512 while the
            // width becomes more negative by 1/256.
            const float du = (uv.width < 0.0f ? -1.0f : 1.0f) / w;
            const float dv = (uv.height < 0.0f ? -1.0f : 1.0f) / h;
            uv.x -= du / 2.0f;
            uv.width += du;
            uv.y -= dv / 2.0f;
            uv.height += dv;
        }
    }

    UIVertex* v = m_Output.data() + m_Write;
    v[0].position = Vector3f(m_PenX + left, m_PenY + top, 0.0f);
    v[1].position = Vector3f(m_PenX + right, m_PenY + top, 0.0f);
    v[2].position = Vector3f(m_PenX + right, m_PenY + bottom, 0.0f);
    v[3].position = Vector3f(m_PenX + left, m_PenY + bottom, 0.0f);
    v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    v[3].uv0 = Vector2f(uv.x, uv.y);
    // Corners 1 and 3 are the same either way; exchanging the uvs of 0 and 2 turns the glyph for
    // entries stored rotated in the atlas.
    if (!flipped)
    {
        v[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
    }
    else
    {
        v[0].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[2].uv0 = Vector2f(uv.x, uv.y + uv.height);
    }
    const ColorRGBA32 color = ColorRGBA32::FromUInt32(DeviceColor(f.color, m_Settings.deviceColorOrder));
    for (int k = 0; k < 4; ++k)
        v[k].color = color;
    m_Write += 4;
    AppendQuadIndices(f.material);
    if (!AdvanceWord(advance))
        return false;
    m_PrevChar = c;
    return true;
}

// Never wraps by itself: spaces may run past the wrap width, and the next glyph then takes its
// word to a new line.
void TextLayoutPass::PlaceSpace()
{
    const TextFormat& f = m_Formats.Current();
    // The atlas does not change while a text is laid out, so a run of one format asks once.
    if (f.size != m_SpaceSize || f.style != m_SpaceStyle)
    {
        m_SpaceSize = f.size;
        m_SpaceStyle = f.style;
        m_SpaceAdvance = Snap(m_Font.GetCharacterAdvance(' ', f.size, f.style, m_Settings.pixelScale));
    }
    const float advance = m_SpaceAdvance;
    WriteFlatQuad(m_PenX, m_PenX + advance);
    m_Advance[size_t(m_CharIndex)] = advance;
    // Marks the last character before the run, so that on a wrap the trailing spaces do not count
    // towards the aligned width.
    if (m_WhitespaceRun == 0)
        m_LineEnd = m_CharIndex - 1;
    ++m_WhitespaceRun;
    m_LineWidth += advance;
    m_WordWidth = 0.0f;
    m_PenX += advance;
}

bool TextLayoutPass::PlaceTab()
{
    if (m_WhitespaceRun == 0)
        m_LineEnd = m_CharIndex;
    ++m_WhitespaceRun;
    const int64_t tab = int64_t(m_TabWidth);
    int64_t stop = 0;
    // Picks the next multiple strictly beyond the pen: with a tab width of 16, both 16 and 20 go
    // to 32.
    if (tab != 0)
        stop = tab * (int64_t(std::floor(double(m_PenX) / double(tab))) + 1);
    const float x = Snap(float(stop));
    m_Advance[size_t(m_CharIndex)] = x - m_PenX;
    m_PenX = x;
    m_LineWidth = x;
    WriteFlatQuad(m_PenX, m_PenX);
    m_WordWidth = 0.0f;
    if (m_Settings.wrapWidth > 0.0f && float(stop) > m_Settings.wrapWidth)
        return WrapWord();
    return true;
}

bool TextLayoutPass::BreakLine()
{
    WriteFlatQuad(m_PenX, m_PenX);
    m_Advance[size_t(m_CharIndex)] = 0.0f;
    // The line is measured up to the character before the newline, but the newline moves along
    // with it so that its cursor stays at the line's end.
    AlignLine(m_LineStart, m_CharIndex - 1, m_CharIndex);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_LineWidth);
    float dy = 0.0f;
    if (!FinishLine(m_LineStart, m_CharIndex + 1, dy))
    {
        m_Success = false;
        return false;
    }
    // m_WordStartX and m_WordWidth may keep old values: WrapWord sets them for a line's first
    // word, and whitespace leads to fresh ones for later words.
    m_LineStart = m_LineEnd = m_WordStart = m_CharIndex + 1;
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_WhitespaceRun = 0;
    return true;
}

// Ends the line before the current word and carries that word over. If the word began at x 60 and
// the pen is at 95, its characters move left by 60 and the pen continues at 35.
bool TextLayoutPass::WrapWord()
{
    // The word already fills the line from its start, so no earlier break exists. It is split
    // before the current character, and the result is marked as not fitting.
    if (m_WordStart == m_LineStart)
    {
        m_WordStartX = m_PenX;
        m_WordStart = m_CharIndex;
        m_WordWidth = 0.0f;
        m_LineEnd = m_CharIndex - 1;
        m_Success = false;
    }
    AlignLine(m_LineStart, m_LineEnd, m_WordStart - 1);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_WordStartX);
    float dy = 0.0f;
    if (!FinishLine(m_LineStart, m_WordStart, dy))
        return false;
    // FinishLine moved just the characters of the finished line, so the carried word needs the
    // same dy to stay level with the new pen.
    MoveCharacters(m_WordStart, m_CharIndex, -m_WordStartX, dy);
    m_LineWidth = m_WordWidth;
    m_PenX -= m_WordStartX;
    m_LineStart = m_LineEnd = m_WordStart;
    m_WordStartX = 0.0f;
    return true;
}

// Works on characters from first up to but not including end, and returns the baseline step in dy
// so that WrapWord can apply it to the carried word. False means the line did not fit and layout
// must stop.
bool TextLayoutPass::FinishLine(int first, int end, float& dy)
{
    float largest = 0.0f;
    for (int i = first; i < end; ++i)
        largest = std::max(largest, m_Size[size_t(i)]);
    const int s = int(std::trunc(largest));
    const float a = AscentOf(s);
    const float d = DescentOf(s);
    const float h = LineHeightOf(s);
    if (m_Lines.empty())
        dy = a;
    else
        dy = Snap(((a - m_PrevDescent) + (h - (a - d))) * m_Settings.lineSpacing);
    MoveCharacters(first, end - 1, 0.0f, dy);
    m_PenY += dy;

    // Compares the line's bottom edge with the limit. With keepOutOfBounds the line stays and
    // layout goes on, but the pass still reports failure.
    if (m_Settings.maxHeight < m_PenY - d)
    {
        m_Success = false;
        if (!m_Settings.keepOutOfBounds)
        {
            m_Write -= 4 * size_t(m_CharIndex - first);
            // Cutting the arrays at first leaves entries just for the characters of earlier lines.
            m_Cursor.resize_uninitialized(size_t(first));
            m_Advance.resize_uninitialized(size_t(first));
            m_Size.resize_uninitialized(size_t(first));
            return false;
        }
    }

    if (!m_Settings.alignByGeometry)
    {
        m_MinY = std::min(m_MinY, m_PenY - a);
        m_MaxY = std::max(m_MaxY, m_PenY - d);
    }
    else
    {
        for (int i = first; i < end; ++i)
        {
            const UIVertex* v = QuadAt(i);
            for (int k = 0; k < 4; ++k)
            {
                m_MinY = std::min(m_MinY, v[k].position.y);
                m_MaxY = std::max(m_MaxY, v[k].position.y);
            }
        }
    }
    m_PrevDescent = d;
    // Must come after the step is computed, since an empty list is what identifies the first line.
    // The stored y is the line's top, not its baseline.
    m_Lines.push_back(UILineInfo{m_LineStart, int32_t(std::trunc(Scaled(m_FontLineSpacing, s))), m_PenY - a});
    return true;
}

// Shifts a line so that its left edge, centre or right edge lies at x 0: a centred line from 0 to
// 80 moves to -40 to 40. The width is measured up to last, while characters up to shiftLast move,
// which lets trailing spaces follow without counting.
void TextLayoutPass::AlignLine(int first, int last, int shiftLast)
{
    if (first > last)
        return;
    float left, right;
    if (!m_Settings.alignByGeometry)
    {
        left = m_Cursor[size_t(first)].x;
        right = m_Cursor[size_t(last)].x + m_Advance[size_t(last)];
    }
    else
    {
        left = QuadAt(first)[0].position.x;
        right = QuadAt(last)[1].position.x;
    }
    float anchor;
    switch (m_Settings.alignment)
    {
        case 0: anchor = left; break;
        case 1: anchor = (left + right) * 0.5f; break;
        case 2: anchor = right; break;
        default: return;
    }
    MoveCharacters(first, shiftLast, -Snap(anchor), 0.0f);
}

// Mirrors AlignLine: a right-aligned width of 80 spans -80 to 0. Meaningful once a line has been
// finished, because until then m_MinY still holds its starting value.
Rectf TextLayoutPass::GetTextRect() const
{
    Rectf r(0.0f, 0.0f, 0.0f, 0.0f);
    const float y = Snap(m_MinY);
    const float height = Snap(m_MaxY) - y;
    switch (m_Settings.alignment)
    {
        case 0: r = Rectf(0.0f, y, Snap(m_MaxLineWidth), height); break;
        case 1: r = Rectf(-Snap(m_MaxLineWidth * 0.5f), y, Snap(m_MaxLineWidth), height); break;
        case 2:
        {
            const float x = -Snap(m_MaxLineWidth);
            r = Rectf(x, y, std::fabs(x), height);
            break;
        }
        default: break;
    }
    return r;
}

// Sizes for charCount characters plus the closing newline, so 10 gives 44 and a negative count
// gives 4. Vertices already present keep their contents; new ones get defaults here, which matters
// for normals and tangents because the layout pass does not write them.
void ResizeVertexArray(dynamic_array<UIVertex>& vertices, int charCount)
{
    const size_t old = vertices.size();
    const size_t n = size_t(std::max(charCount, 0)) * 4 + 4;
    vertices.resize_uninitialized(n);
    for (size_t i = old; i < n; ++i)
    {
        UIVertex& v = vertices[i];
        v.position = Vector3f(0.0f, 0.0f, 0.0f);
        v.normal = Vector3f(0.0f, 0.0f, -1.0f);
        v.color = ColorRGBA32::FromUInt32(0xFFFFFFFFu);
        v.uv0 = Vector2f(0.0f, 0.0f);
        v.uv1 = Vector2f(0.0f, 0.0f);
        v.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
    }
}

// Anchors run in rows of three from the top left: 0 to 2 top, 3 to 5 middle, 6 to 8 bottom. Lines
// are already aligned around x 0, so x needs no text width. For extents 200 by 100, text height 20
// at y 0, anchor 4 and a centred pivot, the result is (0, -10).
Vector3f ComputeAnchorOffset(const Vector2f& extents, const Rectf& rect, int anchor, const Vector2f& pivot,
                             bool roundToPixels)
{
    float x = 0.0f;
    switch (anchor)
    {
        case 1: case 4: case 7: x = extents.x * 0.5f; break;
        case 2: case 5: case 8: x = extents.x; break;
        default: break;
    }
    x -= extents.x * pivot.x;
    float y = 0.0f;
    if (anchor >= 0 && anchor <= 2)
        y = -rect.y;
    else if (anchor >= 3 && anchor <= 5)
        y = (extents.y - rect.height) * 0.5f - rect.y;
    else if (anchor >= 6 && anchor <= 8)
        y = extents.y - (rect.height + rect.y);
    // The pivot is measured upwards while layout y grows downwards, hence the 1 - pivot.y.
    y -= (1.0f - pivot.y) * extents.y;
    if (roundToPixels)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector3f(x, y, 0.0f);
}
