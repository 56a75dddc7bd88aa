// The text layout pass beside a shaper, and the text mesh cache beside a plain key search, each
// pair in the same run:
// - TextLayoutPass::Prepare + Generate on 100, 1,000 and 16,000 characters of prose, plain and
//   wrapped at 300 px, and with rich-text tags, beside HarfBuzz 6.0 shaping the same text on the
//   same DejaVu face (hb_shape) followed by a greedy line breaker over its advances. Figure:
//   at least the shaper's characters per second (the pass does no shaping).
// - GetTextMeshGenerator finding the last of 10, 100 and 1,000 cached generators, beside a loop
//   comparing the same keys held in a vector. Figure: within 1.5 times.
#include "Benchmarks/UI/UIBenchmarkSupport.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextLayoutPass.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <benchmark/benchmark.h>

#include <hb.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
Font* LayoutBenchFont()
{
    static Font* font = uibench::MakeDejaVuFont("Layout");
    return font;
}

// Prose of n characters; with tags, every fourth word is bold or coloured (the tags count).
std::string Prose(size_t n, bool rich)
{
    static const char* words[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog."};
    std::string text;
    for (size_t i = 0; text.size() < n; ++i)
    {
        const char* w = words[i % 9];
        if (rich && i % 8 == 3)
            text += std::string("<b>") + w + "</b> ";
        else if (rich && i % 8 == 7)
            text += std::string("<color=#ff8800>") + w + "</color> ";
        else
            text += std::string(w) + " ";
    }
    text.resize(n);
    return text;
}

void BM_TextLayoutPass(benchmark::State& state)
{
    Font* font = LayoutBenchFont();
    const bool wrap = state.range(1) != 0;
    const bool rich = state.range(2) != 0;
    const std::string text = Prose(size_t(state.range(0)), rich);
    const UTF16String units(text.c_str(), kMemUTF16String);
    dynamic_array<UIVertex> vertices(kMemDynamicArray);
    ResizeVertexArray(vertices, int(units.GetLength()));
    TextLayoutSettings settings;
    settings.wrapWidth = wrap ? 300.0f : 0.0f;
    settings.richText = rich;
    settings.pixelSnap = true;
    for (auto _ : state)
    {
        TextLayoutPass pass(units, *font, settings, vertices);
        pass.Prepare();
        benchmark::DoNotOptimize(pass.Generate(nullptr));
        benchmark::DoNotOptimize(pass.GetTextRect());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(units.GetLength()));
}

struct ShaperPeer
{
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    ShaperPeer()
    {
        blob = hb_blob_create(uibench::DejaVuSansBytes().data(), unsigned(uibench::DejaVuSansBytes().size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        hb_font_set_scale(font, 16 * 64, 16 * 64);
    }
    ~ShaperPeer()
    {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

// The peer: shape the text (tags left in as text), then break lines greedily at spaces.
void BM_HarfBuzzShapeAndBreak(benchmark::State& state)
{
    static ShaperPeer peer;
    const bool wrap = state.range(1) != 0;
    const std::string text = Prose(size_t(state.range(0)), state.range(2) != 0);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state)
    {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(peer.font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const float limit = wrap ? 300.0f : 3.4e38f;
        float x = 0.0f, wordX = 0.0f;
        int lines = 1;
        for (unsigned i = 0; i < count; ++i)
        {
            const float advance = float(positions[i].x_advance) / 64.0f;
            if (text[infos[i].cluster] == ' ')
                wordX = x + advance;
            else if (x + advance > limit)
            {
                ++lines;
                x -= wordX;
                wordX = 0.0f;
            }
            x += advance;
        }
        benchmark::DoNotOptimize(lines);
    }
    hb_buffer_destroy(buffer);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void LayoutArgs(benchmark::internal::Benchmark* b)
{
    for (int n : {100, 1000, 16000})
        for (int wrap : {0, 1})
            for (int rich : {0, 1})
                b->Args({n, wrap, rich});
}

BENCHMARK(BM_TextLayoutPass)->Apply(LayoutArgs);
BENCHMARK(BM_HarfBuzzShapeAndBreak)->Apply(LayoutArgs);

std::vector<std::string> CachedTexts(int count)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back("Label number " + std::to_string(i));
    return texts;
}

void BM_TextMeshGeneratorLookup(benchmark::State& state)
{
    Font* font = LayoutBenchFont();
    FlushTextMeshGenerators();
    const std::vector<std::string> texts = CachedTexts(int(state.range(0)));
    TextMeshGeneratorSettings settings;
    for (const std::string& t : texts)
        GetTextMeshGenerator(UTF16String(t.c_str(), kMemUTF16String), font, settings);
    const UTF16String last(texts.back().c_str(), kMemUTF16String);
    for (auto _ : state)
        benchmark::DoNotOptimize(GetTextMeshGenerator(last, font, settings));
    FlushTextMeshGenerators();
}

// The peer: the same keys (font, the settings and the UTF-16 text) in a vector, compared in order.
struct PlainTextKey
{
    int32_t font;
    TextMeshGeneratorSettings settings;
    std::u16string text;
};

void BM_PlainKeyVectorLookup(benchmark::State& state)
{
    const std::vector<std::string> texts = CachedTexts(int(state.range(0)));
    std::vector<PlainTextKey> keys;
    for (const std::string& t : texts)
        keys.push_back(PlainTextKey{7, TextMeshGeneratorSettings{}, std::u16string(t.begin(), t.end())});
    const PlainTextKey wanted = keys.back();
    for (auto _ : state)
    {
        const PlainTextKey* found = nullptr;
        for (const PlainTextKey& k : keys)
        {
            const TextMeshGeneratorSettings& a = k.settings;
            const TextMeshGeneratorSettings& b = wanted.settings;
            if (k.font == wanted.font && a.anchor == b.anchor && a.alignment == b.alignment &&
                a.wrapWidth == b.wrapWidth && a.tabSize == b.tabSize && a.lineSpacing == b.lineSpacing &&
                a.fontSize == b.fontSize && a.pixelScale == b.pixelScale && a.fontStyle == b.fontStyle &&
                a.richText == b.richText && a.pixelCorrect == b.pixelCorrect && a.color == b.color &&
                k.text.size() == wanted.text.size() &&
                std::memcmp(k.text.data(), wanted.text.data(), k.text.size() * 2) == 0)
            {
                found = &k;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_TextMeshGeneratorLookup)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_PlainKeyVectorLookup)->Arg(10)->Arg(100)->Arg(1000);
} // namespace
