/*
 * Measures the content of a GUI style, converts between character indices and pixel positions, and
 * draws a style with its caret, selection and composition underline. The measuring functions add
 * text and image extents together according to m_ImagePosition, then add padding unless a fixed
 * size replaces the result. The cursor functions pass the text generator and the padded rect to
 * the text rendering interface, so they depend on that interface being present.
 * DrawWithTextSelection ties the drawing together: it prepares the rect and indices, then layers
 * background, highlight and content. The highlight drawing changes the GUI clip matrix while it
 * runs.
 */
#include "Runtime/IMGUI/GUIStyleDraw.h"

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawSupport.h"
#include "Runtime/Objects/TextRenderingInterface.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/DrawGUITexture.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextGenerator.h"

#include <algorithm>
#include <cmath>

namespace IMGUI
{
namespace
{
Vector2f ImageSize(const GUIStyle& style, const GUIContent& content)
{
    // Position 3 ignores the image even when the content has one. The zero size returned then is
    // what callers test before they divide by width or height.
    Texture* image = style.m_ImagePosition != 3 ? ContentImage(content) : nullptr;
    if (image == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));
}

// A missing generator measures as zero, so callers can pass the result of a text request straight
// in without a check.
Vector2f TextSize(TextMeshGenerator* generator)
{
    return generator != nullptr ? Vector2f(generator->rect.width, generator->rect.height) : Vector2f(0.0f, 0.0f);
}

Vector2f ClipOffset(const GUIStyle& style)
{
    return Vector2f(style.m_ClipOffsetX, style.m_ClipOffsetY);
}

// Before the built-in textures exist (a tool without rendering settings) there is nothing to draw.
void DrawWhite(const Rectf& r, const ColorRGBAf& color)
{
    if (Texture2D* white = GetWhiteTexture())
        DrawGUITexture(r, white, ColorRGBA32(color), GetGUIClipMaterial(), -1);
}

// The clip setup selection and composition drawing share; true when a clip rectangle other than
// the visible one was set.
bool BeginSelectionClip(const GUIStyle& style, const DisplayGUIState& state, const Rectf& c)
{
    // The visible rectangle is set first in every case, so a style without text clipping still
    // draws inside it. After a true result the caller must set the visible rectangle again when it
    // has finished drawing.
    const Rectf visible = state.clip.GetVisibleRect();
    SetGUIClipMatrix(visible);
    if (style.m_TextClipping == 0)
        return false;
    // The intersection is taken before the offsets are added, so the clip rectangle moves together
    // with the shifted content.
    Rectf clip = Intersect(c, visible);
    clip.x += style.m_ContentOffset.x + style.m_ClipOffsetX;
    clip.y += style.m_ContentOffset.y + style.m_ClipOffsetY;
    SetGUIClipMatrix(clip);
    return true;
}

int32_t ClampIndex(int32_t index, const GUIContent& content)
{
    // The length itself is a valid index, the place after the last character: with 5 characters, 9
    // becomes 5 and -1 becomes 0. The length is capped before the cast so that a huge one cannot
    // turn negative.
    return std::clamp<int32_t>(index, 0, int32_t(std::min<size_t>(content.text.GetLength(), INT32_MAX)));
}

void DrawSelection(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                   int32_t firstSelected, int32_t lastSelected, const ColorRGBAf& cursorColor,
                   const ColorRGBAf& selectionColor)
{
    if (state.enabled == 0)
        return;
    const Rectf c = MinusPadding(rect, style.m_Padding);
    const bool clipped = BeginSelectionClip(style, state, c);
    const float lineHeight = GetLineHeight(style);
    const Vector2f clipOffset = ClipOffset(style);
    // Equal indices mean a caret, one pixel wide; different ones mean a highlighted range.
    if (firstSelected == lastSelected)
    {
        // GetCursorPixelPosition includes the clip offset, and drawing here needs the position
        // without it, hence the subtraction.
        Vector2f p = GetCursorPixelPosition(style, state, rect, content, firstSelected) - clipOffset;
        // A caret after the last character that lands on the right edge would fall just outside
        // the rect. With x 10 and width 100, a caret at 110 is drawn at 109.
        if (size_t(firstSelected) == content.text.GetLength() && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        DrawWhite(Rectf(p.x, p.y, 1.0f, lineHeight), Multiply(cursorColor, state.color));
    }
    else
    {
        const ColorRGBAf color = Multiply(selectionColor, state.color);
        // Either index may be the larger one, so they are sorted before the start and end
        // positions are looked up.
        const int32_t a = std::min(firstSelected, lastSelected);
        const int32_t b = std::max(firstSelected, lastSelected);
        const Vector2f p0 = GetCursorPixelPosition(style, state, rect, content, a) - clipOffset;
        const Vector2f p1 = GetCursorPixelPosition(style, state, rect, content, b) - clipOffset;
        // On a single line one bar is enough. The extra pixel covers the end position too: from x
        // 20 to x 50 the bar is 31 wide.
        if (p0.y == p1.y)
            DrawWhite(Rectf(p0.x, p0.y, p1.x - p0.x + 1.0f, lineHeight), color);
        else
        {
            // A range over several lines takes up to three bars: the first line to the right edge,
            // the full-width block between, and the last line up to the end. With line height 16,
            // a start at y 0 and an end at y 32, the middle bar starts at 16 and is 16 high; for
            // neighbouring lines its height is zero.
            DrawWhite(Rectf(p0.x, p0.y, c.x + c.width - p0.x, lineHeight), color);
            DrawWhite(Rectf(c.x, p0.y + lineHeight, c.width, p1.y - p0.y - lineHeight), color);
            // A range that ends at the left edge covers nothing on its last line, so no one-pixel
            // sliver is drawn there.
            if (p1.x != c.x)
                DrawWhite(Rectf(c.x, p1.y, p1.x - c.x + 1.0f, lineHeight), color);
        }
    }
    if (clipped)
        SetGUIClipMatrix(state.clip.GetVisibleRect());
}

void DrawComposition(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                     const GUIStyleState& drawn, int32_t firstSelected, int32_t lastSelected)
{
    if (state.enabled == 0)
        return;
    const Rectf c = MinusPadding(rect, style.m_Padding);
    const bool clipped = BeginSelectionClip(style, state, c);
    const ColorRGBAf color = Multiply(Multiply(drawn.textColor, state.color), state.contentColor);
    const float lineHeight = GetLineHeight(style);
    // The underline is 3% of the line height but at least one pixel, and its lower edge sits at
    // 95% of the line. Line height 100 gives thickness 3 at offset 92; line height 16 gives
    // thickness 1 at offset 14.2.
    const float thickness = std::max(lineHeight * 0.03f, 1.0f);
    const float below = lineHeight * 0.95f - thickness;
    const Vector2f clipOffset = ClipOffset(style);
    const int32_t a = std::min(firstSelected, lastSelected);
    const int32_t b = std::max(firstSelected, lastSelected);
    Vector2f at = GetCursorPixelPosition(style, state, rect, content, a) - clipOffset;
    const Vector2f p1 = GetCursorPixelPosition(style, state, rect, content, b) - clipOffset;
    // A line step of at least a pixel, and no more lines than the text has characters: a font
    // without line spacing must not loop for ever.
    const float step = std::max(std::ceil(lineHeight), 1.0f);
    // Underlines each line before the last one to the right edge, then moves to the left edge of
    // the next. The 0.01 margin keeps a tiny rounding difference in y from adding a line.
    for (size_t lines = 0; p1.y - 0.01f > at.y && lines <= content.text.GetLength(); ++lines)
    {
        DrawWhite(Rectf(at.x, at.y + below, c.x + c.width + 1.0f - at.x, thickness), color);
        at.y += step;
        at.x = c.x;
    }
    // The last line ends at the end position. When the range is on one line the loop does not run
    // and this is the whole underline.
    DrawWhite(Rectf(at.x, at.y + below, p1.x + 1.0f - at.x, thickness), color);
    if (clipped)
        SetGUIClipMatrix(state.clip.GetVisibleRect());
}
} // namespace

ColorRGBA32 MeasuringColor(const GUIStyle& style, const DisplayGUIState& state)
{
    // Uses the normal state's text colour whatever state is drawn, with alpha halved when the GUI
    // is disabled. Size, height and cursor lookups all request their text with this one colour.
    ColorRGBAf color = Multiply(Multiply(style.m_Normal.textColor, state.color), state.contentColor);
    if (state.enabled == 0)
        color.a *= 0.5f;
    return ColorRGBA32(color);
}

Vector2f CalcSize(const GUIStyle& style, const DisplayGUIState& state, const GUIContent& content)
{
    // A limit of zero means unlimited, so this gives the natural size.
    return CalcSizeWithConstraints(style, state, content, Vector2f(0.0f, 0.0f));
}

Vector2f CalcSizeWithConstraints(const GUIStyle& style, const DisplayGUIState& state, const GUIContent& content,
                                 Vector2f maxSize)
{
    // With both dimensions fixed no text is requested, and padding is not added because fixed
    // sizes already stand for the whole element.
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    // A limit that is not a number is no limit.
    const float maxW = std::isfinite(maxSize.x) ? maxSize.x : 0.0f;
    const float maxH = std::isfinite(maxSize.y) ? maxSize.y : 0.0f;
    Vector2f text(0.0f, 0.0f);
    if (style.m_ImagePosition != 2 && content.text.GetLength() != 0)
        text = TextSize(GetTextGenerator(style, state, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content,
                                         MeasuringColor(style, state)));
    const float tw = text.x, th = text.y;
    const Vector2f image = ImageSize(style, content);
    const float W = image.x, H = image.y;
    Vector2f size(0.0f, 0.0f);
    switch (style.m_ImagePosition)
    {
        // Text and image side by side: widths add up and the larger height wins. Text 40x16 with
        // image 100x50 and maxW 100 leaves 60 for the image, which scales to 60x30, giving 100x30.
        case 0:
            size = Vector2f(tw, th);
            if (W > 0.0f && H > 0.0f)
            {
                float w = W, h = H;
                const bool tooWide = maxW > 0.0f && tw + W > maxW;
                // Height decides the scale unless the width limit is at least as tight. In the
                // same example with maxH 20, the ratios are 1.0 for width and 0.4 for height, so
                // the image becomes 40x20.
                if (maxH > 0.0f && H > maxH && !(tooWide && maxW / W <= maxH / H))
                {
                    h = maxH;
                    w = maxH / H * W;
                }
                else if (tooWide)
                {
                    w = std::max(maxW - tw, 0.0f);
                    h = w / W * H;
                }
                size = Vector2f(tw + w, std::max(h, th));
            }
            break;
        // Text and image stacked: heights add up and the larger width wins. Text 40x16 with image
        // 100x50 and maxH 41 leaves 25 for the image, which becomes 50x25, giving 50x41.
        case 1:
            size = Vector2f(tw, th);
            if (W > 0.0f && H > 0.0f)
            {
                float w = W, h = H;
                if (maxH > 0.0f && th + H > maxH)
                {
                    if (maxW > 0.0f && W > maxW && maxW / W <= maxH / H)
                    {
                        w = maxW;
                        h = w / W * H;
                    }
                    else
                    {
                        h = std::max(maxH - th, 0.0f);
                        w = h / H * W;
                    }
                }
                else if (maxW > 0.0f && tw > maxW)
                {
                    w = maxW;
                    h = w / W * H;
                }
                size = Vector2f(std::max(w, tw), th + h);
            }
            break;
        case 2: size = Vector2f(W, H); break;
        case 3: size = Vector2f(tw, th); break;
        default: break;
    }
    // Empty content still gets the height of one line, so an empty field does not collapse to its
    // padding.
    if (content.text.GetLength() == 0 && ContentImage(content) == nullptr && style.m_ImagePosition != 2)
        size.y = GetLineHeight(style);
    const RectOffset& p = style.m_Padding;
    return Vector2f(style.m_FixedWidth != 0.0f ? style.m_FixedWidth : float(p.left) + float(p.right) + size.x,
                    style.m_FixedHeight != 0.0f ? style.m_FixedHeight : float(p.top) + float(p.bottom) + size.y);
}

float CalcHeight(const GUIStyle& style, const DisplayGUIState& state, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    // The image counts with its full pixel height here; it is not scaled to the given width. Image
    // height 50 and text height 32 give 50 side by side and 82 stacked, before padding.
    const float H = ImageSize(style, content).y;
    float th = 0.0f;
    if (style.m_ImagePosition != 2)
        th = TextSize(GetTextGenerator(style, state, Rectf(0.0f, 0.0f, width, 1000.0f), content,
                                       MeasuringColor(style, state)))
                 .y;
    float h = 0.0f;
    switch (style.m_ImagePosition)
    {
        case 0: h = std::max(H, th); break;
        case 1: h = H + th; break;
        case 2: h = H; break;
        case 3: h = th; break;
        default: break;
    }
    return float(style.m_Padding.top) + h + float(style.m_Padding.bottom);
}

void CalcMinMaxWidth(const GUIStyle& style, const DisplayGUIState& state, const GUIContent& content,
                     float& minWidth, float& maxWidth)
{
    // The fixed width is returned as it is, without padding, for both results.
    if (style.m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    if (GetTextRenderingInterface() == nullptr)
    {
        minWidth = maxWidth = 0.0f;
        return;
    }
    const float w =
        TextSize(RequestStyleText(style, state, content.text, ColorRGBA32(255, 255, 255, 255), 0.0f)).x;
    maxWidth = w;
    // Wrapping text can shrink to 32 pixels, or to its own width if that is less. Text 200 wide
    // gives 32 and 200; an image 50 wide beside it makes that 82 and 250, and padding is then
    // added to both.
    minWidth = style.m_WordWrap ? std::min(w, 32.0f) : w;
    const float W = ImageSize(style, content).x;
    if (W > 0.0f)
        switch (style.m_ImagePosition)
        {
            case 0: minWidth += W; maxWidth += W; break;
            case 1: minWidth = std::max(minWidth, W); maxWidth = std::max(maxWidth, W); break;
            case 2: minWidth = maxWidth = W; break;
            default: break;
        }
    const float padding = float(style.m_Padding.left) + float(style.m_Padding.right);
    minWidth += padding;
    maxWidth += padding;
}

Vector2f GetCursorPixelPosition(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect,
                                const GUIContent& content, int32_t index)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    TextMeshGenerator* generator = GetTextGenerator(style, state, rect, content, MeasuringColor(style, state));
    // Without the text interface or a generator the result is the origin, with no offsets applied.
    if (module == nullptr || generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p =
        module->GetCursorPosition(*generator, MinusPadding(rect, style.m_Padding), ClampIndex(index, content));
    // The result includes both the content and the clip offset. Drawing code that wants it without
    // the clip offset must subtract that itself.
    return Vector2f(p.x + style.m_ContentOffset.x + style.m_ClipOffsetX,
                    p.y + style.m_ContentOffset.y + style.m_ClipOffsetY);
}

int32_t GetCursorStringIndex(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect,
                             const GUIContent& content, Vector2f point)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    TextMeshGenerator* generator = GetTextGenerator(style, state, rect, content, MeasuringColor(style, state));
    if (module == nullptr || generator == nullptr || !std::isfinite(point.x) || !std::isfinite(point.y))
        return 0;
    // Undoes the offsets that GetCursorPixelPosition adds, so both directions agree. With a
    // content offset of 5 and a clip offset of 2, x 50 is looked up at 43.
    const Vector2f local(point.x - (style.m_ContentOffset.x + style.m_ClipOffsetX),
                         point.y - (style.m_ContentOffset.y + style.m_ClipOffsetY));
    return module->GetCursorIndexAtPosition(*generator, MinusPadding(rect, style.m_Padding), local);
}

int32_t GetNumCharactersThatFitWithinWidth(const GUIStyle& style, const UTF16String& text, float width)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    Font* font = GetStyleFont(style);
    // A width that is not finite fits no characters, and neither does a style without a font.
    if (module == nullptr || font == nullptr || !std::isfinite(width))
        return 0;
    // The given width is that of the whole element, so padding is taken off first: 100 with
    // padding 4 on each side leaves 92 for characters.
    return module->GetCharacterCountThatFits(*font, text,
                                             width - (float(style.m_Padding.left) + float(style.m_Padding.right)),
                                             style.m_FontSize, style.m_FontStyle);
}

void DrawCursor(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                int32_t index, const ColorRGBAf& cursorColor)
{
    if (state.enabled == 0 || !IsFiniteRect(rect))
        return;
    // Unlike DrawSelection, this does not set the clip matrix itself and draws with whatever clip
    // is current.
    const Vector2f p = GetCursorPixelPosition(style, state, rect, content, index);
    DrawWhite(Rectf(p.x - style.m_ClipOffsetX, p.y - style.m_ClipOffsetY, 1.0f, GetLineHeight(style)),
              Multiply(cursorColor, state.color));
}

void DrawWithTextSelection(const GUIStyle& style, DisplayGUIState& state, const Rectf& in, const GUIContent& content,
                           bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                           bool drawSelectionAsComposition, int32_t firstSelected, int32_t lastSelected,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    Rectf r = in;
    // Fixed sizes are applied before the finite check, so a fixed dimension also replaces one that
    // is not finite.
    if (style.m_FixedHeight != 0.0f)
        r.height = style.m_FixedHeight;
    if (style.m_FixedWidth != 0.0f)
        r.width = style.m_FixedWidth;
    if (!IsFiniteRect(r))
        return;
    // Rounds to whole pixels, with halves going up: 10.5 becomes 11 and -10.5 becomes -10.
    // Position and size are rounded separately.
    r = Rectf(std::floor(r.x + 0.5f), std::floor(r.y + 0.5f), std::floor(r.width + 0.5f),
              std::floor(r.height + 0.5f));
    // The helpers below use the indices as given and compare them with the text length, so both
    // are clamped before either is called.
    firstSelected = ClampIndex(firstSelected, content);
    lastSelected = ClampIndex(lastSelected, content);
    const GUIStyleState& drawn = SelectStyleState(style, state, isHover, isActive, on, hasKeyboardFocus);
    // The order matters: the highlight goes over the background, and the content comes last so
    // that text stays readable on top of the selection.
    DrawStyleBackground(style, state, r, drawn);
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawComposition(style, state, r, content, drawn, firstSelected, lastSelected);
            // Collapsing the range makes DrawSelection draw only a caret at lastSelected, so the
            // composed text is underlined and not highlighted as well.
            firstSelected = lastSelected;
        }
        DrawSelection(style, state, r, content, firstSelected, lastSelected, cursorColor, selectionColor);
    }
    DrawStyleContent(style, state, r, content, drawn);
}
} // namespace IMGUI
