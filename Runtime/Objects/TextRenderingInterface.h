#pragma once
// What other subsystems reach of the text rendering module: its interface object, published in
// the module interface slot GetTextRenderingInterface (the module's own names below), null when
// the module is absent or stopped. Its five operations forward to the text generators and the
// font; callers must accept null. Main thread only.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

#include <cstdint>

class Font;
class TextMeshGenerator;
class UTF16String;
struct TextMeshGeneratorSettings;

class TextRenderingInterface
{
public:
    virtual ~TextRenderingInterface() = default;
    // The cached generator of the text laid out with the font and settings.
    virtual TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Font& font,
                                                    const TextMeshGeneratorSettings& settings) = 0;
    virtual Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int characterIndex) = 0;
    virtual int GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) = 0;
    // Destroys every cached generator.
    virtual void FlushTextMeshGenerators() = 0;
    virtual int GetCharacterCountThatFits(Font& font, const UTF16String& text, float width, int size, int style) = 0;
};

using TextRenderingModule = TextRenderingInterface;

inline TextRenderingModule* GetTextRenderingModule()
{
    return GetTextRenderingInterface();
}
inline void SetTextRenderingModule(TextRenderingModule* module)
{
    SetTextRenderingInterface(module);
}
