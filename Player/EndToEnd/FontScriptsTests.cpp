// The player executable in batch mode on a builder-written folder whose resources hold two fonts:
// a dynamic font stored without names (its load names it "Arial" with an error and tells the
// scripts its texture was rebuilt) and a static font with three glyphs.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/UI/Font.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
Font* MakeProbeFont(const char* name)
{
    auto* font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    font->Reset();
    font->SetName(name);
    return font;
}

void DescribeFontScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "FontProbe");
    Font* noNames = MakeProbeFont("NoNames");
    noNames->GetImpl().m_ConvertCase = kFontConvertCaseDynamic;
    Font* fixed = MakeProbeFont("Static");
    fixed->SetFontSize(16);
    fixed->GetImpl().m_AsciiStartOffset = 32;
    for (int i = 0; i < 3; ++i)
    {
        CharacterInfo glyph;
        glyph.index = 33 + i;
        glyph.advance = 8.0f + static_cast<float>(i);
        fixed->GetImpl().m_CharacterRects.push_back(glyph);
    }
    // Stored lower case, as the editor stores resource paths; the script asks in any case.
    description.resources = {{"fonts/nonames", noNames}, {"fonts/static", fixed}};
}

// Each test starts from its own batch-mode run of the player on the folder.
class FontScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RunBatchPlayer(m_Run, TemporaryPath("nimbo-font-scripts-XXXXXX"), PLAYER_EXECUTABLE,
                                   &DescribeFontScene));
    }
    BatchPlayerRun m_Run;
};

size_t CountOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}
} // namespace

TEST_F(FontScripts, ADynamicFontWithoutNamesIsNamedArialAndTheScriptHearsItsTextureRebuilt)
{
    ASSERT_EQ(m_Run.exitCode, 0) << m_Run.output << m_Run.log;
    const std::string& text = m_Run.log;
    const size_t error = text.find("Font does not contain font names!");
    const size_t rebuilt = text.find("\nrebuilt NoNames\n");
    const size_t loaded = text.find("\nloaded NoNames Static\n");
    ASSERT_NE(error, std::string::npos) << text;
    ASSERT_NE(rebuilt, std::string::npos) << text;
    ASSERT_NE(loaded, std::string::npos) << text;
    EXPECT_LT(error, rebuilt);
    EXPECT_LT(rebuilt, loaded);
    EXPECT_EQ(CountOf(text, "Font does not contain font names!"), 1u) << text;
    EXPECT_EQ(text.find("Unable to find method"), std::string::npos) << text;
}
