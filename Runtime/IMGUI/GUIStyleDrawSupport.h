#pragma once
// Small helpers the style drawing and measuring share: resolving a state's background and a
// content's image, colour products, the content rectangle and finiteness of script rectangles.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

class TextMeshGenerator;
class UTF16String;
struct DisplayGUIState;

namespace IMGUI
{
// The style's generator for text with the colour and wrap width (0 no wrap); null without the
// text module, a font or text.
TextMeshGenerator* RequestStyleText(const GUIStyle& style, const DisplayGUIState& state, const UTF16String& text,
                                    ColorRGBA32 color, float wrapWidth);

inline Texture* StateBackground(const GUIStyleState& state)
{
    if (state.background.GetInstanceID() == 0)
        return nullptr;
    return dynamic_cast<Texture*>(static_cast<Object*>(state.background));
}

inline Texture* ContentImage(const GUIContent& content)
{
    return content.image != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(content.image)) : nullptr;
}

inline ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

inline Rectf MinusPadding(const Rectf& r, const RectOffset& p)
{
    return Rectf(r.x + float(p.left), r.y + float(p.top), r.width - float(p.left) - float(p.right),
                 r.height - float(p.top) - float(p.bottom));
}

// Sizes not below 0.
inline Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

inline bool IsFiniteRect(const Rectf& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}
} // namespace IMGUI
