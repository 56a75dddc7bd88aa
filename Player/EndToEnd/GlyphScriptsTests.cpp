// The player executable in batch mode on a builder-written folder whose resources hold the
// dynamic font "Fonts/Dyn" (DejaVu Sans embedded, size 32) with its texture: the script puts
// glyphs into the atlas and reads them back, with the font's metrics and the installed fonts.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void DescribeGlyphScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "GlyphProbe");
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    texture->SetName("Dyn Texture");
    auto* font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    font->Reset();
    font->SetName("Dyn");
    font->SetFontSize(32);
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontNames = {"Dyn"};
    std::ifstream in(kDejaVuSans, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    font->SetTexture(PPtr<Texture>(texture));
    description.resources = {{"fonts/dyn", font}, {"fonts/dyn texture", texture}};
}

// What the player must log, computed from the same face through FreeType at 32 pixels.
struct ExpectedLines
{
    std::string glyph;
    std::string metrics;
};

ExpectedLines ExpectedFromFreeType()
{
    ExpectedLines lines;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kDejaVuSans, 0, &face) != 0)
        return lines;
    FT_Set_Char_Size(face, 0, 32 * 64, 72, 72);
    FT_Load_Glyph(face, FT_Get_Char_Index(face, 'A'), FT_LOAD_NO_HINTING);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_GlyphSlot slot = face->glyph;
    const long advance = long(std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5));
    // The vert rectangle with the padding of 1 around the bitmap.
    lines.glyph = "glyph A advance " + std::to_string(advance) + " vert " + std::to_string(slot->bitmap_left - 1) + " " +
                  std::to_string(slot->bitmap_top + 1) + " " + std::to_string(int(slot->bitmap.width) + 2) + " " +
                  std::to_string(-(int(slot->bitmap.rows) + 2));
    FT_Set_Pixel_Sizes(face, 32, 0);
    const double ppem = face->size->metrics.y_ppem;
    const int ascent = int(float(ppem * face->ascender / face->units_per_EM));
    const int line = int(float(ppem * face->height / face->units_per_EM));
    lines.metrics = "metrics ascent " + std::to_string(ascent) + " line " + std::to_string(line);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return lines;
}

// Each test starts from its own batch-mode run of the player on the folder.
class GlyphScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RunBatchPlayer(m_Run, TemporaryPath("nimbo-glyph-scripts-XXXXXX"), PLAYER_EXECUTABLE,
                                   &DescribeGlyphScene));
    }
    BatchPlayerRun m_Run;
};
} // namespace

TEST_F(GlyphScripts, AScriptPutsGlyphsIntoADynamicFontAndReadsThemWithTheFontsMetricsAndTheInstalledFonts)
{
    const ExpectedLines expected = ExpectedFromFreeType();
    ASSERT_FALSE(expected.glyph.empty());
    ASSERT_EQ(m_Run.exitCode, 0) << m_Run.output << m_Run.log;
    const std::string& text = m_Run.log;
    EXPECT_NE(text.find("\n" + expected.glyph + "\n"), std::string::npos) << expected.glyph << "\n" << text;
    EXPECT_NE(text.find("\n" + expected.metrics + "\n"), std::string::npos) << expected.metrics << "\n" << text;
    EXPECT_NE(text.find("\ninstalled DejaVu Sans True\n"), std::string::npos) << text;
    for (const char* error : {"Failed to load font from memory", "Failed to update dynamic font", "Exception",
                              "Unable to find method", "Font does not contain font names!"})
        EXPECT_EQ(text.find(error), std::string::npos) << error << "\n" << text;
}
