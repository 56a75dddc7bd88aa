#pragma once
// The text layout pass: a UTF-16 string, a font and layout settings become one quad of four
// UIVertex per code unit (tags and white space get invisible quads), one index list per material,
// the cursor position and advance of every character, a record per line and the text's vertical
// bounds. Lines break at "\n", words wrap at a width, tabs stop at multiples of a tab width, pairs
// are kerned and rich-text tags format runs. Layout space has x right and y down; the owners flip
// and anchor the result. One pass per generation, on the main thread.
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/RichText.h"
#include "Runtime/UI/TextFormatStack.h"

#include <cstdint>

class Font;

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo crosses to scripts as 12 bytes");

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
};
static_assert(sizeof(UILineInfo) == 12, "UILineInfo crosses to scripts as 12 bytes");

inline constexpr int kTextMaxMaterials = 8;
inline constexpr int kTextMaxCharacters = 16382; // 4 vertices each and the final break under 65536

struct TextLayoutSettings
{
    uint32_t color = 0xFFFFFFFFu; // RGBA32 bytes r, g, b, a
    int size = 0;                 // 0: the font's
    float scaleFactor = 1.0f;
    float wrapWidth = 0.0f; // > 0 wraps words
    float maxHeight = 3.402823466e+38f;
    bool richText = false;
    int fontStyle = 0;
    float lineSpacing = 1.0f;
    int alignment = 0; // 0 left, 1 centre, 2 right
    int tabSize = 4;
    bool pixelSnap = false;
    float pixelScale = 1.0f;
    float sizeScale = 1.0f;
    bool deviceColorOrder = false;
    bool keepOutOfBounds = false;
    bool alignByGeometry = false;
};

class TextLayoutPass
{
public:
    TextLayoutPass(const UTF16String& text, Font& font, const TextLayoutSettings& settings,
                   dynamic_array<UIVertex>& output);
    ~TextLayoutPass();
    TextLayoutPass(const TextLayoutPass&) = delete;
    TextLayoutPass& operator=(const TextLayoutPass&) = delete;

    bool Prepare();
    // True when everything fitted; errorFlags takes the font lookups' size and style bits.
    bool Generate(int* errorFlags);
    Rectf GetTextRect() const;
    int GetVertexCount() const { return int(m_Write - m_WriteStart); }

    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_Cursor; }
    const dynamic_array<float>& GetAdvances() const { return m_Advance; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    dynamic_array<uint16_t>& GetIndices(int material) { return m_Indices[material]; }
    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    int GetCharacterLimit() const { return m_CharLimit; }

private:
    float Snap(float v) const;
    float Scaled(float metric, int size) const;
    float AscentOf(int size) const { return Snap(Scaled(m_Ascent, size)); }
    float DescentOf(int size) const { return Snap(Scaled(m_Descent, size)); }
    float LineHeightOf(int size) const { return Snap(Scaled(m_FontLineSpacing, size)); }
    uint32_t DeviceColor(uint32_t rgba, bool convert) const;
    UIVertex* QuadAt(int charIndex) { return m_Output.data() + 4 * size_t(charIndex); }
    void WriteFlatQuad(float x0, float x1);
    void AppendQuadIndices(int material);
    void MoveCharacters(int first, int last, float dx, float dy);

    bool ApplyTags();
    bool PlaceImageQuad(const RichTextTag& tag);
    bool PlaceGlyph(int c);
    void PlaceSpace();
    bool PlaceTab();
    bool BreakLine();
    bool WrapWord();
    bool FinishLine(int first, int end, float& dy);
    void AlignLine(int first, int last, int shiftLast);
    bool AdvanceWord(float advance); // steps 12 to 14 of a glyph, without prevChar

    UTF16String m_Text;
    Font& m_Font;
    TextLayoutSettings m_Settings;
    dynamic_array<UIVertex>& m_Output;
    int m_BasePx = 0;
    int m_FontSize = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    float m_FontLineSpacing = 0.0f;
    bool m_DeviceBGRA = false;
    TextFormatStack m_Formats;
    dynamic_array<RichTextTag> m_Tags;
    size_t m_NextTag = 0;
    int m_CharIndex = 0;
    int m_CharLimit = 0;
    int m_MaterialCount = 1;
    float m_PenX = 0.0f, m_PenY = 0.0f, m_PenZ = 0.0f;
    int m_LineStart = 0, m_LineEnd = 0, m_WordStart = 0;
    float m_WordStartX = 0.0f, m_WordWidth = 0.0f, m_LineWidth = 0.0f, m_MaxLineWidth = 0.0f;
    int m_WhitespaceRun = 0;
    int m_PrevChar = -1;
    float m_PrevDescent = 0.0f;
    float m_MinY = 3.402823466e+38f;
    float m_MaxY = 0.0f;
    float m_TabWidth = 0.0f;
    bool m_Success = true;
    int* m_ErrorFlags = nullptr;
    // The ascent and space advance of the last format size (and style) asked for.
    int m_AscentSize = -1;
    float m_AscentOfSize = 0.0f;
    int m_SpaceSize = -1;
    int m_SpaceStyle = -1;
    float m_SpaceAdvance = 0.0f;
    dynamic_array<Vector2f> m_Cursor;
    dynamic_array<float> m_Advance;
    dynamic_array<float> m_Size;
    dynamic_array<UILineInfo> m_Lines;
    dynamic_array<uint16_t> m_Indices[kTextMaxMaterials];
    size_t m_Write = 0;
    size_t m_WriteStart = 0;
};

// Sizes the array to charCount x 4 + 4 vertices; new ones get the canvas vertex defaults.
void ResizeVertexArray(dynamic_array<UIVertex>& vertices, int charCount);
// Where the text rectangle goes inside extents for an anchor 0..8 (rows top, middle, bottom;
// columns left, centre, right) and a pivot.
Vector3f ComputeAnchorOffset(const Vector2f& extents, const Rectf& textRect, int anchor, const Vector2f& pivot,
                             bool roundToPixels);
