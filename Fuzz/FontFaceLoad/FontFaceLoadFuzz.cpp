// A dynamic font's embedded font file, as scene and bundle files carry it: the input becomes the
// font's data, which its load opens with FreeType (the family and style names it reads may be
// missing) before glyphs of a few characters are put into its atlas at two sizes and styles and
// measured. The face search stays on the input: the installed fonts are taken from a folder that
// does not exist. The seeds are the faces the builder embeds: DejaVu Sans and its bold face.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
template <typename T>
T* NewObject()
{
    auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

void StartFontEngineForFuzzing()
{
    InitializeObjectModelForFuzzing();
    if (!IsFontEngineStarted())
        InitializeFontEngine();
    static const bool folders = [] {
        SetOSFontFoldersForTests({"/nonexistent/fuzz-font-folder"});
        return true;
    }();
    (void)folders;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
    {
        std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + name, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!bytes.empty())
            WriteSeedFile(folder, name, bytes);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFontEngineForFuzzing();
    Font* font = NewObject<Font>();
    Texture2D* texture = NewObject<Texture2D>();
    font->SetName("Fuzz");
    font->SetFontSize(16);
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontNames = {"Fuzz"};
    impl.m_FontData.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    font->SetTexture(PPtr<Texture>(texture));
    font->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
    const uint16_t text[] = {'A', 'g', ' ', 0xE9, 0x3A9, 0x416, 0x4E2D, '\t', 0xFFFF};
    const int count = int(sizeof(text) / sizeof(text[0]));
    font->RequestCharactersInTexture(text, count, 16, 1.0f, 0);
    font->RequestCharactersInTexture(text, count, 40, 1.0f, 3);
    (void)font->GetCharacterCountThatFits(text, count, 100.0f, 24, 1);
    DeleteObjectImmediate(font);
    DeleteObjectImmediate(texture);
    return 0;
}
