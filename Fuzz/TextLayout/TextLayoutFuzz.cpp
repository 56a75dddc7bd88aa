// Text a scene or script lays out: the input as UTF-8 goes through the canvas generator (rich
// text on, wrapping on, best fit off and on) and the cached mesh generator, on a dynamic font over
// DejaVu Sans (the built-in font's face). Whatever the input, the outputs stay within 16382
// characters and the arrays the layout was given. The seeds are the layout's edge cases: an empty
// text, a word wider than the wrap width, tabs, nested and broken tags, huge and negative sizes,
// too many materials, image quads and a text past the character limit.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
template <typename T>
T* NewLayoutObject()
{
    auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

Font* LayoutFont()
{
    static Font* font = [] {
        InitializeObjectModelForFuzzing();
        if (!IsFontEngineStarted())
            InitializeFontEngine();
        SetOSFontFoldersForTests({"/nonexistent/fuzz-font-folder"});
        Font* f = NewLayoutObject<Font>();
        Texture2D* texture = NewLayoutObject<Texture2D>();
        f->SetName("Layout");
        f->SetFontSize(16);
        FontImpl& impl = f->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        impl.m_FontNames = {"Layout"};
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        f->SetTexture(PPtr<Texture>(texture));
        f->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
        return f;
    }();
    return font;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    const std::pair<const char*, std::string> seeds[] = {
        {"empty", ""},
        {"wrap", "aaa bbb ccccccccccccccccccccccccccccc"},
        {"tabs-breaks", "a\tb\t\tc\n\nd \t e\r\n"},
        {"nested-tags", "<b><i><color=#ff000080>red</color></i></b> <size=40>big</size>"},
        {"broken-tags", "<b>open <i>cross</b></i> <size=>x</size> <color=zz>y"},
        {"sizes", "<size=-5>a</size><size=99999999999>b</size><size=0>c</size>"},
        {"materials", "<material=9>a</material><material=3>b</material><material=-1>c</material>"},
        {"quads", "x<quad material=2 size=20 x=0.1 y=0.1 width=0.5 height=0.5>y<quad height=0>z"},
        {"non-ascii", "\xC3\xA9\xCE\xA9\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80 \xEF\xBF\xBF"},
        {"too-long", std::string(16400, 'w')},
    };
    for (const auto& seed : seeds)
        WriteSeedFile(folder, seed.first, seed.second);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Font* font = LayoutFont();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TextGenerator generator;
    TextGenerator::Settings s;
    s.fontSize = 16;
    s.richText = true;
    s.extents = Vector2f(120.0f, 60.0f);
    for (bool bestFit : {false, true})
    {
        s.bestFit = bestFit;
        s.minSize = 8;
        s.maxSize = 40;
        uint32_t error = 0;
        generator.Populate(text.c_str(), font, s, &error);
        if (generator.characters.size() > size_t(kTextMaxCharacters) + 1 ||
            generator.vertices.size() > size_t(kTextMaxCharacters) * 4 + 4 || !generator.valid)
            std::abort();
        for (const UILineInfo& line : generator.lines)
            if (line.startCharIdx < 0 || size_t(line.startCharIdx) > generator.characters.size())
                std::abort();
    }
    const UTF16String units(text.c_str(), kMemUTF16String);
    TextMeshGeneratorSettings m;
    m.richText = true;
    m.wrapWidth = 100.0f;
    m.anchor = 4;
    m.alignment = 3;
    if (TextMeshGenerator* mesh = GetTextMeshGenerator(units, font, m))
    {
        if (mesh->cursorPositions.size() > size_t(kTextMaxCharacters) + 1)
            std::abort();
        (void)mesh->GetCursorIndexAtPosition(Rectf(0.0f, 0.0f, 100.0f, 100.0f), Vector2f(50.0f, 50.0f));
        (void)mesh->GetCursorPosition(Rectf(0.0f, 0.0f, 100.0f, 100.0f), int(size));
    }
    FlushTextMeshGenerators();
    return 0;
}
