// The text module's two hot lookups, each beside a plain peer in the same run:
// - ParseRichTextTags on 1 KB of UTF-16 text without tags and with dense tags, beside a plain
//   loop that finds every "<" and its ">" in the same text. Target: within 4 times the loop on
//   tag-free text; the dense ratio is reported.
// - Font::GetCharacterInfo over the 95 printable ASCII keys of a 500-glyph map, beside
//   std::lower_bound over the same sorted keys. Target: within 1.5 times.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/RichText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Widens one byte to one 16-bit unit, which is correct only for ASCII. A multi-byte UTF-8
// character would become several units, sign-extended where char is signed, so the sample texts
// below stay within ASCII.
std::vector<uint16_t> TextOf(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

std::vector<uint16_t> PlainText()
{
    std::string text;
    // The sentence is 45 characters with its trailing space, so 23 copies give 1035 and the resize
    // cuts them to exactly 1024 units.
    while (text.size() < 1024)
        text += "The quick brown fox jumps over the lazy dog. ";
    text.resize(1024);
    return TextOf(text);
}

std::vector<uint16_t> DenseText()
{
    std::string text;
    // One copy is 53 characters with eight tags, so the loop stops after 19 copies at 1007 units
    // and 152 tags. The text is not trimmed to a round size, since a cut could leave a tag without
    // its ">".
    while (text.size() < 1000)
        text += "<b>a</b><i>b</i><color=red>c</color><size=12>d</size>";
    return TextOf(text);
}

void ParseTags(benchmark::State& state, const std::vector<uint16_t>& units)
{
    // Declared outside the timed loop, so its construction is not measured.
    dynamic_array<RichTextTag> tags(kMemTempAlloc);
    const RichTextInput text{units.data(), static_cast<int>(units.size())};
    for (auto _ : state)
    {
        ParseRichTextTags(text, tags);
        benchmark::DoNotOptimize(tags.data());
    }
    // Two bytes per UTF-16 unit. FindBrackets uses the same formula, which keeps the two
    // throughput figures comparable.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(units.size() * 2));
}

void FindBrackets(benchmark::State& state, const std::vector<uint16_t>& units)
{
    for (auto _ : state)
    {
        int pairs = 0;
        for (size_t i = 0; i < units.size(); ++i)
            if (units[i] == '<')
                for (size_t j = i + 1; j < units.size(); ++j)
                    if (units[j] == '>')
                    {
                        ++pairs;
                        // Resumes after the closing bracket: in "<b>a</b>" the first pair ends at
                        // 2, the scan continues at 3, and the second pair is 4 to 7. A "<" with no
                        // ">" would leave i unchanged and rescan the tail for each such bracket,
                        // but neither text contains one.
                        i = j;
                        break;
                    }
        benchmark::DoNotOptimize(pairs);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(units.size() * 2));
}

void BM_ParseRichTextTagsPlainText(benchmark::State& state)
{
    // The temporary vector lives until ParseTags returns, so the pointer held in its RichTextInput
    // stays valid throughout the timed loop.
    ParseTags(state, PlainText());
}
BENCHMARK(BM_ParseRichTextTagsPlainText);
void BM_PlainBracketLoopPlainText(benchmark::State& state)
{
    FindBrackets(state, PlainText());
}
BENCHMARK(BM_PlainBracketLoopPlainText);
void BM_ParseRichTextTagsDenseTags(benchmark::State& state)
{
    ParseTags(state, DenseText());
}
BENCHMARK(BM_ParseRichTextTagsDenseTags);
void BM_PlainBracketLoopDenseTags(benchmark::State& state)
{
    FindBrackets(state, DenseText());
}
BENCHMARK(BM_PlainBracketLoopDenseTags);

Font* FiveHundredGlyphFont()
{
    // The library may call a benchmark function several times while choosing an iteration count.
    // The static runs engine start-up and the font's construction once, and later calls reuse the
    // same font.
    static Font* font = [] {
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        auto* made =
            static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->Reset();
        made->SetFontSize(16);
        for (int i = 0; i < 500; ++i)
        {
            CharacterInfo glyph;
            glyph.index = i;
            glyph.advance = static_cast<float>(i % 13);
            made->GetImpl().m_CharacterRects.push_back(glyph);
        }
        // Runs after the last push_back, so that the map is built from all 500 glyphs.
        made->BuildCharacterMap();
        return made;
    }();
    return font;
}

void BM_FontGetCharacterInfoPrintableAscii(benchmark::State& state)
{
    // Fetched before the loop, because timing begins when the loop does and first-time set-up must
    // stay out of it.
    Font* font = FiveHundredGlyphFont();
    for (auto _ : state)
        for (int ch = 32; ch < 127; ++ch)
        {
            Rectf vert, uv;
            bool flipped = false;
            font->GetCharacterInfo(ch, 0, 0, 1.0f, vert, uv, flipped);
            benchmark::DoNotOptimize(vert);
        }
    state.SetItemsProcessed(state.iterations() * 95);
}
BENCHMARK(BM_FontGetCharacterInfoPrintableAscii);

struct PlainGlyphKey
{
    uint32_t index;
    int32_t size;
    uint32_t style;
    float scale;
    Rectf vert;
};

void BM_PlainLowerBoundPrintableAscii(benchmark::State& state)
{
    std::vector<PlainGlyphKey> keys;
    // Ascending indices with all other key fields equal leave the vector already sorted under the
    // comparator below, as std::lower_bound requires.
    for (int i = 0; i < 500; ++i)
        keys.push_back({static_cast<uint32_t>(i), 16, 0, 1.0f, Rectf(0.0f, 0.0f, 1.0f, 1.0f)});
    // Orders by index, then size, style and scale; vert is payload and takes no part. When a probe
    // meets its equal, all four fields are examined.
    const auto less = [](const PlainGlyphKey& a, const PlainGlyphKey& b) {
        if (a.index != b.index)
            return a.index < b.index;
        if (a.size != b.size)
            return a.size < b.size;
        if (a.style != b.style)
            return a.style < b.style;
        return a.scale < b.scale;
    };
    for (auto _ : state)
        for (uint32_t ch = 32; ch < 127; ++ch)
        {
            const PlainGlyphKey key{ch, 16, 0, 1.0f, {}};
            auto at = std::lower_bound(keys.begin(), keys.end(), key, less);
            // lower_bound returns the first key not less than the probe, so a match also needs the
            // reverse test. The end check comes first because end must not be dereferenced. Here
            // 65 lands on keys[65], while 500 would give end and the zero rectangle.
            Rectf vert = at != keys.end() && !less(key, *at) ? at->vert : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            benchmark::DoNotOptimize(vert);
        }
    state.SetItemsProcessed(state.iterations() * 95);
}
BENCHMARK(BM_PlainLowerBoundPrintableAscii);
} // namespace
