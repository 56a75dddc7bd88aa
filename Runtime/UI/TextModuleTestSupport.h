#pragma once
// The text module's interface over the real generators and fonts, for tests and fuzz targets that
// run without the module the engine's start publishes (or after a test stopped it). Install it
// with ScopedTextModule, which puts back what was there.
#include "Runtime/Objects/TextRenderingInterface.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <algorithm>
#include <cstdint>

class ForwardingTextModule final : public TextRenderingInterface
{
public:
    TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Font& font,
                                            const TextMeshGeneratorSettings& settings) override
    {
        return ::GetTextMeshGenerator(text, &font, settings);
    }
    Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) override
    {
        return generator.GetCursorPosition(rect, index);
    }
    int GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) override
    {
        return generator.GetCursorIndexAtPosition(rect, point);
    }
    void FlushTextMeshGenerators() override { ::FlushTextMeshGenerators(); }
    int GetCharacterCountThatFits(Font& font, const UTF16String& text, float width, int size, int style) override
    {
        const int count = int(std::min<size_t>(text.GetLength(), size_t(INT32_MAX)));
        return font.GetCharacterCountThatFits(text.GetData(), count, width, size, style);
    }
};

// Installs a forwarding module while none is published.
class ScopedTextModule
{
public:
    ScopedTextModule()
    {
        if (GetTextRenderingInterface() == nullptr)
        {
            m_Installed = true;
            SetTextRenderingInterface(&m_Module);
        }
    }
    ~ScopedTextModule()
    {
        if (m_Installed && GetTextRenderingInterface() == &m_Module)
            SetTextRenderingInterface(nullptr);
    }
    ScopedTextModule(const ScopedTextModule&) = delete;
    ScopedTextModule& operator=(const ScopedTextModule&) = delete;

private:
    ForwardingTextModule m_Module;
    bool m_Installed = false;
};
