// A Font as scene and bundle files store it, read with the stream readers (either byte order) or
// the tolerant reader over a stored tree (native or byte-swapped data) into a fresh font, then
// loaded as a load takes it (grid conversion, character map, a dynamic font's names) and asked
// for glyphs: every lookup, with sizes and styles from the input, and, with a texture of its
// own when it is dynamic, the atlas: a few characters requested and measured. The installed fonts are taken from a
// folder that does not exist, so the face search stays on the input. The first byte picks the reader
// (low two bits: 0 native stream, 1 swapped stream, 2 a tree blob and data, 3 the same with
// swapped data). The seeds are our writer's fonts: a static font with records and kerning, and a
// dynamic font with its names and data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <string>

namespace
{
Font* NewFont()
{
    auto* font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    font->Reset();
    return font;
}

} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    Font* fixed = NewFont();
    fixed->SetName("Static");
    fixed->SetFontSize(16);
    fixed->GetImpl().m_AsciiStartOffset = 32;
    for (int i = 0; i < 3; ++i)
    {
        CharacterInfo glyph;
        glyph.index = 33 + i;
        glyph.vert = Rectf(0.0f, 0.0f, 8.0f, -8.0f);
        glyph.uv = Rectf(0.1f * static_cast<float>(i), 0.0f, 0.1f, 0.1f);
        glyph.advance = 8.0f;
        fixed->GetImpl().m_CharacterRects.push_back(glyph);
    }
    fixed->GetImpl().m_KerningValues = {FontKerningEntry{{65, 86}, -1.0f}};
    WriteObjectFuzzSeeds(folder, "static", *fixed, sizeof(Font));
    Font* dynamic = NewFont();
    dynamic->SetName("Dynamic");
    dynamic->SetFontSize(16);
    dynamic->GetImpl().m_ConvertCase = kFontConvertCaseDynamic;
    dynamic->GetImpl().m_FontNames = {"Arial", "Sans"};
    const char data[] = "\0\1\0\0 not a real face";
    dynamic->GetImpl().m_FontData.assign(data, data + sizeof(data));
    WriteObjectFuzzSeeds(folder, "dynamic", *dynamic, sizeof(Font));
    DeleteObjectImmediate(fixed);
    DeleteObjectImmediate(dynamic);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (!IsFontEngineStarted())
        InitializeFontEngine();
    static const bool folders = [] {
        SetOSFontFoldersForTests({"/nonexistent/fuzz-font-folder"});
        return true;
    }();
    (void)folders;
    if (size == 0)
        return 0;
    Font* font = NewFont();
    FuzzReadObjectEitherOrder(*font, data[0] & 3, data + 1, data + size);
    Texture2D* texture = nullptr;
    if (font->IsDynamic())
    {
        texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        texture->Reset();
        font->SetTexture(PPtr<Texture>(texture));
    }
    font->AwakeFromLoad(static_cast<AwakeFromLoadMode>(data[0] >> 2 & 1));
    const uint16_t text[] = {'A', ' ', 0xE9, 0x4E2D};
    font->RequestCharactersInTexture(text, 4, size > 2 ? static_cast<int8_t>(data[2]) : 0, 1.0f, data[0] >> 5);
    (void)font->GetCharacterCountThatFits(text, 4, 50.0f, 0, 0);
    const int size16 = size > 1 ? static_cast<int8_t>(data[1]) : 0;
    for (int ch : {0, 31, 32, int('A'), int('a'), 0xE9, 0xFFFF})
    {
        int flags = 0;
        Rectf vert, uv;
        bool flipped = false;
        (void)font->HasCharacter(ch);
        (void)font->IsCharacterCached(ch, size16, static_cast<int>(data[0] >> 4), 1.0f, &flags);
        font->GetCharacterInfo(ch, size16 * 40, 0, 1.0f, vert, uv, flipped, &flags);
        (void)font->GetCharacterAdvance(ch, 0, 1, 1.0f, &flags);
    }
    DeleteObjectImmediate(font);
    if (texture != nullptr)
        DeleteObjectImmediate(texture);
    return 0;
}
