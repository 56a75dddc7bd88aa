#pragma once
// Drawing and measuring a GUIStyle record for the immediate-mode GUI: the process-wide GUI
// materials and fonts, the choice of the state to draw, backgrounds, images and text clipped by
// the GUI clip texture, sizes of contents, and the text cursor, selection and composition
// underline of text fields. Text comes from the text module's cached generators, so the same
// request in every pass reuses one layout. Rectangles, indices and sizes come from scripts: a
// rectangle that is not finite draws nothing and measures nothing, indices are clamped to the
// text. Main thread only; drawing goes to the current device.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/GUIStyle.h"

#include <cstdint>

class Font;
class Object;
class Material;
class Texture;
class TextMeshGenerator;
class UTF16String;
struct DisplayGUIState;
struct GUIContent;

namespace IMGUI
{
// The three GUI materials (hide flags 61), each made on first use from its shader through the
// script mapper together with the GUI clip texture; null while the shader is missing.
Material* GetGUIBlitMaterial();
Material* GetGUIClipMaterial();
Material* GetGUIClipTextMaterial();
// Forgets the materials (tests that destroy the objects they were made from).
void ForgetGUIMaterials();

// The built-in "Arial.ttf"; null (and the log message written) when it cannot be loaded.
Font* GetDefaultGUIFont();
// The built-in skin's behaviour ("GameSkin/GameSkin.guiskin") for skin 0, the game skin; null
// for any other skin and while the built-in resources lack it.
Object* GetDefaultGUISkin(int32_t skin);
// The font a style without its own font takes before the built-in one ("GUIStyle::SetDefaultFont").
void SetDefaultFont(Font* font);
Font* GetStyleFont(const GUIStyle& style);
float GetLineHeight(const GUIStyle& style);

// A state is usable only when its background resolves to a texture; the result always is one of
// the style's states.
const GUIStyleState& SelectStyleState(const GUIStyle& style, const DisplayGUIState& state, bool isHover,
                                      bool isActive, bool on, bool hasKeyboardFocus);

void Draw(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
          bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
void DrawWithControl(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                     int32_t controlId, bool on);
void DrawStyleBackground(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect,
                         const GUIStyleState& styleState);
void DrawStyleContent(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                      const GUIStyleState& styleState);

struct StyleContentLayout
{
    Rectf image{0.0f, 0.0f, 0.0f, 0.0f};
    Rectf text{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f total{0.0f, 0.0f}; // the laid-out content's size
};
StyleContentLayout LayoutStyleContent(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize,
                                      int32_t imagePosition, int32_t alignment, Vector2f contentOffset);

// Null for empty text, for image-only styles and without a font.
TextMeshGenerator* GetTextGenerator(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect,
                                    const GUIContent& content, ColorRGBA32 color);
void DrawTextMesh(const GUIStyle& style, const Rectf& textRect, TextMeshGenerator& generator);

// ---- measuring, cursor and selection

// The normal state's text colour under the GUI colours, as every measure requests its generator.
ColorRGBA32 MeasuringColor(const GUIStyle& style, const DisplayGUIState& state);

Vector2f CalcSize(const GUIStyle& style, const DisplayGUIState& state, const GUIContent& content);
// A limit of 0 (or less) on an axis means none.
Vector2f CalcSizeWithConstraints(const GUIStyle& style, const DisplayGUIState& state, const GUIContent& content,
                                 Vector2f maxSize);
float CalcHeight(const GUIStyle& style, const DisplayGUIState& state, const GUIContent& content, float width);
void CalcMinMaxWidth(const GUIStyle& style, const DisplayGUIState& state, const GUIContent& content,
                     float& minWidth, float& maxWidth);
Vector2f GetCursorPixelPosition(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect,
                                const GUIContent& content, int32_t index);
int32_t GetCursorStringIndex(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect,
                             const GUIContent& content, Vector2f point);
int32_t GetNumCharactersThatFitWithinWidth(const GUIStyle& style, const UTF16String& text, float width);
void DrawCursor(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                int32_t index, const ColorRGBAf& cursorColor);
void DrawWithTextSelection(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect,
                           const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                           bool drawSelectionAsComposition, int32_t firstSelected, int32_t lastSelected,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
} // namespace IMGUI
