/*
 * Checks the order of the face search, the index of installed fonts and the loading of embedded
 * ones, using real DejaVu files and a few made-up or broken ones. The fonts a test writes into
 * m_Folder are what the search then sees as installed. That index is built once and shared by the
 * process, so files are written before the first query, and tests that change its content by hand
 * destroy it first. The search order is read through the observer hook, which records the
 * requested keys in one list that the fixture empties before each test.
 */
#include "Runtime/UI/FontTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::vector<std::pair<std::string, uint32_t>>& SearchedKeys()
{
    // The observer is a plain function pointer and cannot carry state, so the recorded keys live
    // in a function static.
    static std::vector<std::pair<std::string, uint32_t>> keys;
    return keys;
}

void RecordKey(const FontFaceKey& key)
{
    SearchedKeys().emplace_back(key.name.c_str(), key.style);
}

using Keys = std::vector<std::pair<std::string, uint32_t>>;

FontFaceKey K(const char* name, uint32_t style)
{
    return FontFaceKey{core::string(name), style};
}

class FontFaceTest : public FontFolderTest
{
protected:
    void SetUp() override
    {
        FontFolderTest::SetUp();
        SearchedKeys().clear();
    }
};
} // namespace

// No font here has the character, so the search runs to its end and reports every key it would
// try.
TEST_F(FontFaceTest, TheSearchTriesEachNameWithItsSuffixesAsStylesThenTheTenFallbackNames)
{
    const std::vector<std::string> fallbacks = {"Arial",      "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif",
                                                "Microsoft YaHei", "Gulim",       "Malgun Gothic",  "MS Gothic",
                                                "Nirmala UI", "LastResort"};
    EXPECT_EQ(GetFallbackFontNames(), fallbacks);

    struct Case
    {
        uint32_t style;
        Keys named;
    };
    // Style 0 is not retried, so the full name gives one key and the stripped one two, as its
    // suffix adds bold. With style 2 both are retried at 0: "Verdana" gets 2 | 1 = 3 and then 0.
    const Case cases[] = {
        {0, {{"Verdana Bold", 0}, {"Verdana", 1}, {"Verdana", 0}}},
        {2, {{"Verdana Bold", 2}, {"Verdana Bold", 0}, {"Verdana", 3}, {"Verdana", 0}}},
    };
    for (const Case& c : cases)
    {
        // A new cache for each case, so no face or null entry of the previous one can answer.
        FontFaceCache cache;
        SearchedKeys().clear();
        SetFontFaceSearchObserverForTests(&RecordKey);
        EXPECT_EQ(cache.FindFaceForCharacter({"Verdana Bold"}, {}, c.style, 'A'), nullptr);
        SetFontFaceSearchObserverForTests(nullptr);
        Keys expected = c.named;
        for (const std::string& name : fallbacks)
        {
            // A fallback name is asked for once at style 0 and twice otherwise, so the full lists
            // hold 3 + 10 = 13 keys and 4 + 20 = 24 keys.
            expected.emplace_back(name, c.style);
            if (c.style != 0)
                expected.emplace_back(name, 0);
        }
        EXPECT_EQ(SearchedKeys(), expected) << "style " << c.style;
    }

    // Only the first " Bold" and " Italic" become style bits.
    FontFaceCache cache;
    SearchedKeys().clear();
    SetFontFaceSearchObserverForTests(&RecordKey);
    cache.FindFaceForCharacter({"A Bold Italic Bold"}, {}, 0, 'A');
    SetFontFaceSearchObserverForTests(nullptr);
    ASSERT_GE(SearchedKeys().size(), 3u);
    // Taking out the first " Bold" leaves "A Italic Bold", and taking out " Italic" leaves "A
    // Bold" with style 1 | 2 = 3. Key 0 is the untouched name, key 2 the retry at style 0.
    EXPECT_EQ(SearchedKeys()[1], std::make_pair(std::string("A Bold"), 3u));
}

TEST_F(FontFaceTest, ANullCachedFaceEndsTheSearchForItsKeyAndFallbackFontsAreSearchedOneLevelDeep)
{
    // Put in place before the searches below, since a table that is already built would not notice
    // the file.
    std::filesystem::copy_file(DejaVuPath("DejaVuSans.ttf"), m_Folder + "/DejaVuSans.ttf");
    Font* deep = DynamicFont("Deep", 16, DejaVuPath("DejaVuSansMono.ttf"));
    Font* near = DynamicFont("Near", 16, DejaVuPath("DejaVuSerif.ttf"));
    near->GetImpl().m_FallbackFonts = {PPtr<Font>(deep)};
    // Without this entry the first comparison below could pass with null on both sides, because
    // operator[] adds a missing key as null.
    ASSERT_NE(near->GetImpl().m_FaceCache.GetFaces().count(K("DejaVu Serif", 0)), 0u);
    // The empty reference in front has to be skipped without ending the walk over the fallbacks.
    const std::vector<PPtr<Font>> fallbacks = {PPtr<Font>(), PPtr<Font>(near)};

    FontFaceCache cache;
    // Found in the fallback's cache, not opened again.
    EXPECT_EQ(cache.FindFace(K("DejaVu Serif", 0), fallbacks), near->GetImpl().m_FaceCache.GetFaces()[K("DejaVu Serif", 0)]);
    EXPECT_TRUE(cache.IsEmpty());
    // The fallback's own fallback is not visited, and the installed fonts have no Mono face.
    EXPECT_EQ(cache.FindFace(K("DejaVu Sans Mono", 0), fallbacks), nullptr);
    // An installed face is opened into this cache.
    FT_FaceRec_* installed = cache.FindFace({"DejaVu Sans", 0}, fallbacks);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(cache.GetFaces()[K("DejaVu Sans", 0)], installed);

    // A key held as null ends there: neither the fallback's face nor the installed one is tried.
    FontFaceCache blocked;
    // Both keys could be answered elsewhere, one by the fallback and one by the installed file, so
    // a null result can only come from these entries.
    blocked.GetFaces()[FontFaceKey{"DejaVu Serif", 0}] = nullptr;
    blocked.GetFaces()[FontFaceKey{"DejaVu Sans", 0}] = nullptr;
    EXPECT_EQ(blocked.FindFace(K("DejaVu Serif", 0), fallbacks), nullptr);
    EXPECT_EQ(blocked.FindFace(K("DejaVu Sans", 0), fallbacks), nullptr);
    EXPECT_EQ(blocked.GetFaces().size(), 2u);
    // With the character: a styled key without a face retries at style 0.
    EXPECT_EQ(cache.FindFaceWithCharacter(K("DejaVu Sans", 2), fallbacks, 'A'), installed);
    // U+E000 starts the private use area, and this face has no glyph for it. The key is already at
    // style 0, so no retry follows.
    EXPECT_EQ(cache.FindFaceWithCharacter(K("DejaVu Sans", 0), fallbacks, 0xE000), nullptr);
}

TEST_F(FontFaceTest, TheInstalledFontTableIndexesScalableFacesOfFontFilesInPathOrder)
{
    WriteFontBytes(m_Folder + "/sub/DejaVuSans.ttf", ReadFontBytes(DejaVuPath("DejaVuSans.ttf")));
    WriteFontBytes(m_Folder + "/sub/DejaVuSans-Bold.ttf", ReadFontBytes(DejaVuPath("DejaVuSans-Bold.ttf")));
    // The upper-case extension has to be accepted. The name also sorts before "broken.otf",
    // because the order is by bytes and capitals come first.
    WriteFontBytes(m_Folder + "/MONO.TTF", ReadFontBytes(DejaVuPath("DejaVuSansMono.ttf")));
    WriteFontBytes(m_Folder + "/three.ttc", MakeFontCollection({DejaVuPath("DejaVuSerif.ttf"), DejaVuPath("DejaVuSerif-Bold.ttf"),
                                                                DejaVuPath("DejaVuSansMono-Bold.ttf")}));
    // A font with a valid extension but only bitmap glyphs: it is listed as a file and left out of
    // the table.
    WriteFontBytes(m_Folder + "/pixel.ttf", MakeBitmapFont());
    // A real font under another extension. Were it read, the table would gain a DejaVu Serif entry
    // with style 2.
    WriteFontBytes(m_Folder + "/notes.txt", ReadFontBytes(DejaVuPath("DejaVuSerif-Italic.ttf")));
    WriteFontBytes(m_Folder + "/broken.otf", std::vector<char>(100, 'x'));

    std::vector<core::string> files;
    GetOSFontFiles(files);
    // The listing goes by extension alone, so the broken and the bitmap file are still in it; they
    // drop out when the faces are read.
    const std::vector<core::string> expectedFiles = {
        core::string((m_Folder + "/MONO.TTF").c_str()), core::string((m_Folder + "/broken.otf").c_str()),
        core::string((m_Folder + "/pixel.ttf").c_str()), core::string((m_Folder + "/sub/DejaVuSans-Bold.ttf").c_str()),
        core::string((m_Folder + "/sub/DejaVuSans.ttf").c_str()), core::string((m_Folder + "/three.ttc").c_str())};
    EXPECT_EQ(files, expectedFiles);
    ASSERT_NE(GetOSFontFolderList(), nullptr);
    EXPECT_EQ(*GetOSFontFolderList(), std::vector<std::string>{m_Folder});

    std::map<std::string, std::string> table;
    // Each entry is flattened to "family/style" and "path#face" with the folder cut off, so the
    // expected table does not depend on where the folder lies.
    for (const auto& entry : GetOSFontTable())
        table[std::string(entry.first.name.c_str()) + "/" + std::to_string(entry.first.style)] =
            std::string(entry.second.path.c_str()).substr(m_Folder.size()) + "#" + std::to_string(entry.second.faceIndex);
    // The number after # is the face's place in its file: the collection's third face is Mono
    // Bold, hence "#2".
    const std::map<std::string, std::string> expected = {
        {"DejaVu Sans Mono/0", "/MONO.TTF#0"},  {"DejaVu Sans Mono/1", "/three.ttc#2"},
        {"DejaVu Sans/0", "/sub/DejaVuSans.ttf#0"}, {"DejaVu Sans/1", "/sub/DejaVuSans-Bold.ttf#0"},
        {"DejaVu Serif/0", "/three.ttc#0"},     {"DejaVu Serif/1", "/three.ttc#1"}};
    EXPECT_EQ(table, expected);
    EXPECT_TRUE(FindOSFontFile(K("Pixel", 0)).path.empty());
    EXPECT_EQ(FindOSFontFile(K("DejaVu Serif", 1)).faceIndex, 1);

    std::vector<core::string> names;
    GetOSInstalledFontNames(names);
    // Keys sort by name before style, so "DejaVu Sans Bold" comes ahead of "DejaVu Sans Mono".
    EXPECT_EQ(names, (std::vector<core::string>{"DejaVu Sans", "DejaVu Sans Bold", "DejaVu Sans Mono", "DejaVu Sans Mono Bold",
                                                "DejaVu Serif", "DejaVu Serif Bold"}));
}

TEST_F(FontFaceTest, ALaterFaceOfTheSameFamilyAndStyleWinsOnlyWithTheCanonicalStyleName)
{
    struct Case
    {
        const char* first;
        const char* second;
        uint32_t style;
        const char* kept;
    };
    // The first and third pairs replace a non-canonical name with the canonical one. "Heavy" is
    // not canonical for style 1, so the first file stays, and style 5 has no canonical name at
    // all, so even "Bold" does not replace "Bold".
    const Case cases[] = {
        {"Bold Oblique", "Bold", 1, "b.ttf"}, {"Bold Oblique", "Heavy", 1, "a.ttf"}, {"Book", "Regular", 0, "b.ttf"},
        {"Oblique", "Italic", 2, "b.ttf"},    {"Bold", "Bold", 5, "a.ttf"},        {"Heavy Oblique", "Bold Italic", 3, "b.ttf"},
    };
    for (const Case& c : cases)
    {
        // The first entry added afterwards creates a new table, which then counts as built, so no
        // folder is read and it holds just these two files.
        DestroyOSFontTable();
        AddOSFontEntry({"a.ttf", 0}, {"F", c.style}, c.first);
        AddOSFontEntry({"b.ttf", 0}, {"F", c.style}, c.second);
        EXPECT_EQ(GetOSFontTable().at({"F", c.style}).path, c.kept) << c.first << " then " << c.second;
    }
    EXPECT_TRUE(IsCanonicalStyleName("Bold Italic", 3));
    EXPECT_FALSE(IsCanonicalStyleName("bold", 1));

    DestroyOSFontTable();
    // Added out of order on purpose: the names below must come out by style, 0 to 3.
    for (uint32_t style : {3u, 1u, 0u, 2u})
        AddOSFontEntry({"f.ttf", int(style)}, {"F", style}, "");
    std::vector<core::string> names;
    GetOSInstalledFontNames(names);
    EXPECT_EQ(names, (std::vector<core::string>{"F", "F Bold", "F Italic", "F Bold Italic"}));
    EXPECT_EQ(AppendStyleSuffix("F", 4), "F");
}

TEST_F(FontFaceTest, TheSystemFontFoldersHoldDejaVuSans)
{
    SetOSFontFoldersForTests({});
    // A table built from the test folder would otherwise still answer.
    DestroyOSFontTable();
    std::vector<core::string> names;
    GetOSInstalledFontNames(names);
    EXPECT_NE(std::find(names.begin(), names.end(), core::string("DejaVu Sans")), names.end());
    ASSERT_NE(GetOSFontFolderList(), nullptr);
    // The third folder depends on HOME being set, so only the two fixed ones are required.
    ASSERT_GE(GetOSFontFolderList()->size(), 2u);
    EXPECT_EQ((*GetOSFontFolderList())[0], "/usr/share/fonts");
    EXPECT_EQ((*GetOSFontFolderList())[1], "/usr/local/share/fonts");
}

TEST_F(FontFaceTest, AnEmbeddedFaceIsStoredUnderItsFamilyAndItsMetricsComeFromTheFace)
{
    Font* bar = DynamicFont("Bar", 16, DejaVuPath("DejaVuSans-Bold.ttf"));
    FontFaceCache::Faces& faces = bar->GetImpl().m_FaceCache.GetFaces();
    // The file is bold, so it is stored under style 1 and opened again for style 0.
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NE(faces[K("DejaVu Sans", 1)], nullptr);
    EXPECT_NE(faces[K("DejaVu Sans", 0)], nullptr);
    // Two separate handles: one face under both keys would be closed twice when the cache is
    // cleared.
    EXPECT_NE(faces[K("DejaVu Sans", 0)], faces[K("DejaVu Sans", 1)]);
    EXPECT_EQ(bar->GetImpl().m_FontNames, (std::vector<core::string>{"DejaVu Sans", "Bar"}));

    // The peer: the same face through FreeType's own library.
    FT_Library library = nullptr;
    // A library and face of the test's own, so the expected metrics are worked out without the
    // cache.
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, DejaVuPath("DejaVuSans-Bold.ttf").c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 16, 0), 0);
    const double ppem = face->size->metrics.y_ppem;
    EXPECT_FLOAT_EQ(bar->GetAscent(), float(ppem * face->ascender / face->units_per_EM));
    EXPECT_FLOAT_EQ(bar->GetLineSpacing(), float(ppem * face->height / face->units_per_EM));
    // The face goes before its library, because stopping the library would already have freed it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // A family named as the font's first name is not added again; no second face for a regular one.
    Font* same = DynamicFont("DejaVu Sans", 16, DejaVuPath("DejaVuSans.ttf"));
    EXPECT_EQ(same->GetImpl().m_FontNames, std::vector<core::string>{"DejaVu Sans"});
    EXPECT_EQ(same->GetImpl().m_FaceCache.GetFaces().size(), 1u);
}

TEST_F(FontFaceTest, EmbeddedDataWithoutAFamilyOrThatIsNoFontIsHandled)
{
    const std::string nameless = m_Folder + "/nameless.bin";
    // Without the name table FreeType reports no family, so the placeholder text becomes the first
    // name.
    WriteFontBytes(nameless, WithoutNameTable(ReadFontBytes(DejaVuPath("DejaVuSans.ttf"))));
    Font* unnamed = DynamicFont("Quux", 16, nameless);
    EXPECT_EQ(unnamed->GetImpl().m_FontNames, (std::vector<core::string>{"Unreadeable font name.", "Quux"}));

    const std::string junk = m_Folder + "/junk.bin";
    WriteFontBytes(junk, std::vector<char>(300, '\x7f'));
    // In place before the font is made, since the message is logged while it loads.
    LogCapture log;
    Font* bad = DynamicFont("Junk", 16, junk);
    ASSERT_GE(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Failed to load font from memory");
    // The family is added only after a successful open, so the name list is unchanged.
    EXPECT_EQ(bad->GetImpl().m_FontNames, std::vector<core::string>{"Junk"});
    EXPECT_TRUE(bad->GetImpl().m_FaceCache.IsEmpty());
    // No face for the name, none of the fallback names installed here, no built-in font in this
    // process: the metrics stay unset.
    EXPECT_EQ(bad->GetAscent(), 0.0f);
}

TEST_F(FontFaceTest, AFontThatOutlivesTheFontEnginesStopNeitherUsesNorClosesTheFacesThatWentWithIt)
{
    Font* font = DynamicFont("Outliving", 16, DejaVuPath("DejaVuSans.ttf"));
    ASSERT_FALSE(font->GetImpl().m_FaceCache.IsEmpty());
    CleanupFontEngine();
    // The library runs again, so a null check alone would not show that the old faces are gone;
    // only the generation tells them apart.
    InitializeFontEngine();
    ASSERT_NE(GetFreeTypeLibrary(), nullptr);
    EXPECT_FALSE(font->GetImpl().m_FaceCache.IsCurrent());
    // The face search starts again from nothing: the installed fonts here have no "Outliving".
    EXPECT_EQ(font->GetImpl().m_FaceCache.FindFaceForCharacter({"Outliving"}, {}, 0, 'A'), nullptr);
    // Loading again opens the embedded face in the running library.
    LoadFontFaceFromMemory(font->GetImpl());
    // The search above emptied the stale map, and the load needs an empty map to open the embedded
    // face again.
    EXPECT_NE(font->GetImpl().m_FaceCache.FindFace(K("DejaVu Sans", 0), {}), nullptr);
}
