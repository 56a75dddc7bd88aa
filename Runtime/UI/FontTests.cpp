/*
 * Checks a font's stored form, the reading of older layouts, character lookups and the rules for
 * dynamic fonts. The tests build fonts in memory, with glyph records put straight into the font's
 * data and a character map made from them. For serialization they write a form, look at its type
 * tree and byte count, and read it back into a new font; the Former structs write earlier layouts
 * for the same reader. The fixture deletes whatever was handed to Keep after each test, so the
 * tests hand over the fonts, textures and materials they create or receive.
 */
#include "Runtime/UI/Font.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Makes an object with instance ID 0 and gives it its default values through Reset. Nothing
// records it for deletion here, so callers wrap the call in Keep.
template <typename T>
T* NewLoose()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

// Lists the direct children of a node as "name:type", in stored order. Comparing the whole list
// therefore catches a field that was added, dropped, moved or given another type; grandchildren
// need a call of their own.
std::vector<std::string> ChildFields(const TypeTreeIterator& node)
{
    std::vector<std::string> fields;
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    return fields;
}

// The index is the character code less the font's ASCII start offset: with an offset of 32, 'A'
// (65) is record 33. The quad is as wide as the advance, so a test can tell the raw width from an
// advance scaled by tracking. A size of 0 stands for the font's own size once the character map is
// built.
CharacterInfo Glyph(int index, float advance, int size = 0, int style = 0)
{
    CharacterInfo glyph;
    glyph.index = index;
    glyph.advance = advance;
    glyph.vert = Rectf(0.0f, 0.0f, advance, -advance);
    glyph.size = size;
    glyph.style = style;
    return glyph;
}

// A CharacterInfo of version 1, whose advance was stored as "width".
struct FormerCharacterInfo
{
    uint32_t index = 5;
    Rectf uv{0.0f, 0.0f, 0.5f, 0.5f};
    // The quad's width (7) and the stored width (9) differ on purpose, so a test can see which of
    // them ends up as the advance.
    Rectf vert{0.0f, 0.0f, 7.0f, -7.0f};
    float width = 9.0f;
    bool flipped = false;

    // Reports the current record's type name, so the old and new layouts differ in version and
    // fields but not in type.
    static const char* GetTypeString() { return "CharacterInfo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(width, "width");
        // The flag pads the one-byte bool to four bytes, so the next record in the vector starts
        // aligned.
        transfer.Transfer(flipped, "flipped", kMetaFlagAlignBytes);
    }
};

// The older font layouts: version 1 (line spacing one less), version 3 with a grid, version 4
// without a stored descent.
struct FormerFontLayout
{
    // Selects both the version written to the type tree and, at 3 or below, the extra grid fields.
    // A test that changes it gets the matching set of fields without further settings, except for
    // the convert case.
    int version = 4;
    core::string name = "Former";
    float lineSpacing = 10.0f;
    float fontSize = 16.0f;
    PPtr<Texture> texture;
    std::vector<FormerCharacterInfo> rects;
    float ascent = 12.0f;
    bool gridFont = false;
    int32_t countX = 16;
    int32_t countY = 16;
    // One grid kerning entry: a cell number and the share of the cell's width that becomes its
    // advance.
    struct Kerning
    {
        int32_t first = 0;
        float second = 0.0f;
        static const char* GetTypeString() { return "pair"; }
        template <typename TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };
    std::vector<Kerning> kerning;
    // Written with version 5 layouts: a dynamic font's convert case.
    bool withConvertCase = false;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(texture, "m_Texture");
        // Written ahead of the character records, in the same place as in the current layout,
        // where m_ConvertCase also comes before m_CharacterRects.
        if (withConvertCase)
        {
            int32_t dynamic = kFontConvertCaseDynamic;
            transfer.Transfer(dynamic, "m_ConvertCase");
        }
        TransferStdVector<4>(transfer, rects, "m_CharacterRects", "vector");
        transfer.Transfer(ascent, "m_Ascent");
        // These fields are written for version 1 as well, with m_GridFont false unless the test
        // sets it.
        if (version <= 3)
        {
            transfer.Transfer(gridFont, "m_GridFont", kMetaFlagAlignBytes);
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
            TransferStdVector<8>(transfer, kerning, "m_PerCharacterKerning", "vector");
        }
    }
};

// Starts the engine before each test and holds the raw pointers that TearDown deletes. An object
// may be kept only once, since a second entry would delete it twice.
class FontTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(StartCanvasEngineOnce()); }
    void TearDown() override
    {
        // Goes from the newest object to the oldest, so in the grid test the fonts are deleted
        // before the texture they point to.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DeleteObjectImmediate(*it);
    }
    template <typename T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    // Builds a font around the given records. Despite the name, it is dynamic when convertCase is
    // kFontConvertCaseDynamic. The size and records must be set before BuildCharacterMap, which
    // fills in missing record values from them; a test that changes the records later has to build
    // the map again.
    Font* StaticFont(int asciiStart, int convertCase, int size, std::vector<CharacterInfo> glyphs)
    {
        Font* font = Keep(NewLoose<Font>());
        font->SetFontSize(size);
        font->GetImpl().m_AsciiStartOffset = asciiStart;
        font->GetImpl().m_ConvertCase = convertCase;
        font->GetImpl().m_CharacterRects = std::move(glyphs);
        font->BuildCharacterMap();
        return font;
    }
    // Writes the old layout under the root name "Font" and reads it into a new current font, so
    // the version handling of Font's own transfer runs.
    Font* ReadFormer(const FormerFontLayout& layout)
    {
        // Transfer takes its fields by non-const reference even when writing, so the const layout
        // is copied first.
        FormerFontLayout copy = layout;
        RenderingStoredForm form =
            WriteRenderingStoredForm([&](auto& transfer) { TransferObjectRoot(transfer, copy, "Font"); });
        Font* font = Keep(NewLoose<Font>());
        SafeReadRenderingStoredForm(form, *font);
        return font;
    }
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(FontTest, TheStoredFormHasTheTwentyFieldsInOrderAndCharacterRecordsOfVersionTwo)
{
    Font* font = StaticFont(32, 0, 16, {Glyph(1, 8.0f)});
    // Two pairs, "AV" (65, 86) and "To" (84, 111), with different values, so a swapped order would
    // show when they are read back.
    font->GetImpl().m_KerningValues = {FontKerningEntry{{65, 86}, -1.5f}, FontKerningEntry{{84, 111}, -0.5f}};
    RenderingStoredForm form = WriteRenderingStoredForm([&](auto& transfer) { font->VirtualTransfer(transfer); });
    const TypeTreeIterator root = form.tree->Root();
    EXPECT_EQ(root.GetNode().m_Version, 5);
    EXPECT_EQ(ChildFields(root),
              (std::vector<std::string>{"m_Name:string", "m_LineSpacing:float", "m_DefaultMaterial:PPtr<Material>",
                                        "m_FontSize:float", "m_Texture:PPtr<Texture>", "m_AsciiStartOffset:int",
                                        "m_Tracking:float", "m_CharacterSpacing:int", "m_CharacterPadding:int",
                                        "m_ConvertCase:int", "m_CharacterRects:vector", "m_KerningValues:map",
                                        "m_PixelScale:float", "m_FontData:vector", "m_Ascent:float", "m_Descent:float",
                                        "m_DefaultStyle:unsigned int", "m_FontNames:vector",
                                        "m_FallbackFonts:vector", "m_FontRenderingMode:int"}));
    // Either flag passes, because the alignment can be set on the field itself or on something
    // inside it, such as a vector's array.
    for (const char* aligned : {"m_Texture", "m_PixelScale", "m_FontData", "m_FallbackFonts"})
        EXPECT_NE(root.FindChildByPath(aligned).GetNode().m_MetaFlags & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns),
                  0u)
            << aligned;
    // The path goes through the vector's array to its element, which describes one record. The
    // size and style of a CharacterInfo are absent from it: they are not stored.
    const TypeTreeIterator record = root.FindChildByPath("m_CharacterRects.Array.data");
    ASSERT_FALSE(record.IsNull());
    EXPECT_EQ(record.GetNode().m_Version, 2);
    EXPECT_EQ(ChildFields(record), (std::vector<std::string>{"index:unsigned int", "uv:Rectf", "vert:Rectf",
                                                             "advance:float", "flipped:bool"}));
    const TypeTreeIterator pair = root.FindChildByPath("m_KerningValues.Array.data.first");
    ASSERT_FALSE(pair.IsNull());
    EXPECT_EQ(ChildFields(pair), (std::vector<std::string>{"first:UInt16", "second:UInt16"}));

    // One record of 44 bytes and two kerning entries of 8 bytes each: the form grows by them.
    Font* bare = StaticFont(32, 0, 16, {});
    RenderingStoredForm bareForm = WriteRenderingStoredForm([&](auto& transfer) { bare->VirtualTransfer(transfer); });
    // A record is 4 (index) + 16 (uv) + 16 (vert) + 4 (advance) + 1 (flipped) + 3 padding = 44
    // bytes. A kerning entry is two 2-byte codes and a 4-byte float, 8 bytes. The difference is
    // 60; both forms hold the vector and map counts, so these cancel out.
    EXPECT_EQ(form.bytes.size() - bareForm.bytes.size(), 44u + 2u * 8u);

    Font* read = Keep(NewLoose<Font>());
    SafeReadRenderingStoredForm(form, *read);
    ASSERT_EQ(read->GetImpl().m_KerningValues.size(), 2u);
    EXPECT_EQ(read->GetImpl().m_KerningValues[0].first.second, 86);
    EXPECT_EQ(read->GetFontSize(), 16);
    ASSERT_EQ(read->GetImpl().m_CharacterRects.size(), 1u);
    EXPECT_EQ(read->GetImpl().m_CharacterRects[0].advance, 8.0f);
}

TEST_F(FontTest, ADynamicFontNeverStoresItsGlyphs)
{
    Font* font = StaticFont(0, kFontConvertCaseDynamic, 16, {Glyph(40, 8.0f), Glyph(41, 9.0f)});
    RenderingStoredForm form = WriteRenderingStoredForm([&](auto& transfer) { font->VirtualTransfer(transfer); });
    Font* staticOne = StaticFont(0, 0, 16, {Glyph(40, 8.0f), Glyph(41, 9.0f)});
    RenderingStoredForm staticForm =
        WriteRenderingStoredForm([&](auto& transfer) { staticOne->VirtualTransfer(transfer); });
    // Both fonts hold the same two glyphs and differ only in the convert case, a field of fixed
    // size. The 88 missing bytes are thus the two records the dynamic font left out.
    EXPECT_EQ(staticForm.bytes.size() - form.bytes.size(), 2u * 44u);
    // Stored glyphs of a dynamic font are discarded.
    FormerFontLayout withGlyphs;
    withGlyphs.version = 5;
    withGlyphs.withConvertCase = true;
    withGlyphs.rects.resize(3);
    Font* read = ReadFormer(withGlyphs);
    EXPECT_TRUE(read->IsDynamic());
    EXPECT_TRUE(read->GetImpl().m_CharacterRects.empty());
}

TEST_F(FontTest, OlderLayoutsAreReadIntoTheCurrentFields)
{
    FormerFontLayout v4;
    v4.rects.push_back(FormerCharacterInfo{});
    Font* four = ReadFormer(v4);
    // Version 4 has no descent, so it is worked out as ascent less line spacing: 12 - 10 = 2.
    EXPECT_EQ(four->GetImpl().m_Descent, 12.0f - 10.0f);
    EXPECT_EQ(four->GetLineSpacing(), 10.0f);
    ASSERT_EQ(four->GetImpl().m_CharacterRects.size(), 1u);
    // Version 1 of the record: "width" is the advance, which then becomes vert's width.
    EXPECT_EQ(four->GetImpl().m_CharacterRects[0].advance, 7.0f);

    FormerFontLayout v1 = v4;
    v1.version = 1;
    // Version 1 stored a line spacing one too small, so 10 is read as 11.
    EXPECT_EQ(ReadFormer(v1)->GetLineSpacing(), 11.0f);

    // A 16 x 16 grid on a 256-wide texture: 16-pixel cells whose advance is 16 times its kerning.
    Texture2D* texture = Keep(NewLoose<Texture2D>());
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatARGB32, 0, 1, 1, 0));
    FormerFontLayout grid;
    grid.version = 3;
    grid.gridFont = true;
    grid.texture = PPtr<Texture>(texture);
    grid.kerning = {{65, 0.5f}, {66, 0.75f}};
    Font* gridFont = ReadFormer(grid);
    ASSERT_EQ(gridFont->GetImpl().m_CharacterRects.size(), 256u);
    // Reading already yields the 256 cells (16 x 16), but their pixel sizes are checked only after
    // this call, by which time the font can use its texture's width.
    gridFont->AwakeFromLoad(kDefaultAwakeFromLoad);
    const CharacterInfo& cell = gridFont->GetImpl().m_CharacterRects[65];
    EXPECT_NEAR(cell.vert.width, 16.0f, 1e-4f);
    EXPECT_NEAR(cell.vert.height, -16.0f, 1e-4f);
    // Cell 65 has a kerning of 0.5 and so advances 8 pixels; cell 66, with 0.75, advances 12.
    EXPECT_NEAR(cell.advance, 16.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(gridFont->GetImpl().m_CharacterRects[66].advance, 16.0f * 0.75f, 1e-4f);
    // Cell 0 is in the top row. With v growing upwards, its lower edge lies one cell below 1, at
    // 0.9375.
    EXPECT_NEAR(gridFont->GetImpl().m_CharacterRects[0].uv.y, 1.0f - 1.0f / 16.0f, 1e-6f);

    // A corrupt grid keeps no cells and says so.
    for (const std::pair<int32_t, int32_t>& counts :
         std::vector<std::pair<int32_t, int32_t>>{{0, 16}, {16, -1}, {2147483647, 2147483647}, {65537, 1}})
    {
        FormerFontLayout broken = grid;
        broken.countX = counts.first;
        broken.countY = counts.second;
        LogCapture log;
        Font* font = ReadFormer(broken);
        EXPECT_TRUE(font->GetImpl().m_CharacterRects.empty()) << counts.first << " x " << counts.second;
        EXPECT_TRUE(log.Contains("grid font 'Former'")) << counts.first;
    }
}

TEST_F(FontTest, LookupsNormalizeTheKey)
{
    Font* font = StaticFont(32, 1, 16, {Glyph(33, 10.0f), Glyph(-1, 3.0f), Glyph(0xE9 - 32, 6.0f)});
    font->GetImpl().m_CharacterRects.push_back(Glyph(33, 99.0f)); // a second record of one key
    font->GetImpl().m_Tracking = 2.0f;
    font->BuildCharacterMap();
    // The record given with index -1 now has index 1, its position in the list, and its size of 0
    // has become the font's 16.
    EXPECT_EQ(font->GetImpl().m_CharacterRects[1].index, 1);
    EXPECT_EQ(font->GetImpl().m_CharacterRects[1].size, 16);
    struct Case
    {
        int ch;
        int size;
        int style;
        float advance;
        int flags;
    };
    // Expected advances are the record's advance times the tracking of 2. 'a' is folded to 'A',
    // record 33, giving 20 and not 198, so the first of two records with one key wins. 0xE9 is not
    // folded and finds its own record (6 x 2 = 12). '!' is 33 - 32 = 1, the renumbered record (3 x
    // 2 = 6). A static font ignores another size or style and reports that in the flags; the
    // missing 'B' gives 0 and no flag.
    for (const Case& c : {Case{'A', 0, 0, 20.0f, 0}, Case{'a', 0, 0, 20.0f, 0}, Case{0xE9, 0, 0, 12.0f, 0},
                          Case{'!', 16, 0, 6.0f, 0}, Case{'A', 20, 0, 20.0f, kFontLookupSizeIgnored},
                          Case{'A', 16, 1, 20.0f, kFontLookupStyleIgnored}, Case{'B', 0, 0, 0.0f, 0}})
    {
        int flags = 0;
        EXPECT_EQ(font->GetCharacterAdvance(c.ch, c.size, c.style, 1.0f, &flags), c.advance) << c.ch;
        EXPECT_EQ(flags, c.flags) << c.ch << " " << c.size << " " << c.style;
    }

    // The cached test marks the record used; the info query does not.
    TimeManager* clock = GetTimeManager();
    // The frame is set before the info query, so a mark wrongly left by that query would show as
    // 42.
    if (clock != nullptr)
        clock->SetClocksForTests(0.0, 0.0, false, 42);
    Rectf vert, uv;
    // Starts as true to prove that the query writes it.
    bool flipped = true;
    font->GetCharacterInfo('A', 0, 0, 1.0f, vert, uv, flipped);
    // The quad keeps its raw width of 10; tracking affects the advance only.
    EXPECT_EQ(vert.width, 10.0f);
    EXPECT_FALSE(flipped);
    const auto used = [&] {
        for (const CharacterInfo& record : font->GetImpl().m_CharacterMap)
            if (record.index == 33)
                return record.lastUsedFrame;
        // Tells a record missing from the map apart from one that was never used, which has frame
        // 0.
        return -1;
    };
    EXPECT_EQ(used(), 0);
    EXPECT_TRUE(font->IsCharacterCached('A', 0, 0, 1.0f));
    EXPECT_EQ(used(), clock != nullptr ? 42 : 0);

    // A dynamic font keeps size and style, up to a size of 500.
    Font* dynamic = StaticFont(0, kFontConvertCaseDynamic, 16, {Glyph('x', 4.0f, 500, 1)});
    int flags = 0;
    // The size of 600 is cut to 500 before the lookup, so it matches the record exactly and no
    // flag is raised.
    EXPECT_EQ(dynamic->GetCharacterAdvance('x', 600, 1, 1.0f, &flags), 4.0f);
    EXPECT_EQ(flags, 0);
    // This font holds only 'x', so for a dynamic font the answer depends on the code being 32 or
    // above and not on its glyphs. The static font below needs a record.
    EXPECT_TRUE(dynamic->HasCharacter(32));
    EXPECT_TRUE(dynamic->HasCharacter(0x10FFFF));
    EXPECT_FALSE(dynamic->HasCharacter(31));
    EXPECT_FALSE(font->HasCharacter('B'));
}

TEST_F(FontTest, FontNamesBelongToDynamicFonts)
{
    Font* staticFont = StaticFont(0, 0, 16, {});
    {
        LogCapture log;
        staticFont->SetFontNames({"Sans"});
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Font.names can only be set for dynamic fonts.");
    }
    EXPECT_TRUE(staticFont->GetImpl().m_FontNames.empty());

    Font* unnamed = StaticFont(0, kFontConvertCaseDynamic, 16, {});
    {
        LogCapture log;
        unnamed->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Font does not contain font names!");
    }
    // The missing list is filled with a default name, so later code finds at least one.
    EXPECT_EQ(unnamed->GetImpl().m_FontNames, std::vector<core::string>{"Arial"});

    Font* made = Font::CreateDynamicFont({"Foo"}, 600);
    ASSERT_NE(made, nullptr);
    Keep(made);
    EXPECT_STREQ(made->GetName(), "Foo");
    // The requested 600 is limited to 500, the same ceiling as for lookups.
    EXPECT_EQ(made->GetFontSize(), 500);
    EXPECT_TRUE(made->IsDynamic());
    EXPECT_EQ(made->GetImpl().m_FontNames, std::vector<core::string>{"Foo"});
    Material* material = made->GetMaterial();
    Texture* texture = static_cast<Texture*>(made->GetTexture());
    ASSERT_NE(material, nullptr);
    ASSERT_NE(texture, nullptr);
    // The material and texture are objects of their own, so the fixture must be given them
    // separately from the font.
    Keep(material);
    Keep(static_cast<Object*>(texture));
    EXPECT_STREQ(material->GetName(), "Foo");
    EXPECT_STREQ(texture->GetName(), "Foo");
    // Without a built-in "Font.shader" in this process the material keeps no shader (a material
    // stores "_MainTex" only for a shader that has it).
    EXPECT_EQ(material->GetShader(), nullptr);
}
