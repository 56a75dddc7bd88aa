#pragma once
// The label, button and toggle that run natively: each reads the current event of the display
// state, handles it and draws with the style in the repaint. The button takes its control id
// with the hint kButtonHint; the toggle's id comes from its caller. Main thread only.
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>

class GUIStyle;
struct DisplayGUIState;
struct GUIContent;

namespace IMGUI
{
inline constexpr int32_t kButtonHint = 2001146706;

void DoLabel(DisplayGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoButton(DisplayGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoToggle(DisplayGUIState& state, const Rectf& rect, int32_t controlId, bool value, const GUIContent& content,
              const GUIStyle& style);
} // namespace IMGUI
