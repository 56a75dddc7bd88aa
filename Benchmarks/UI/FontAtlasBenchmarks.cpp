// The dynamic font's glyph atlas, each beside a plain peer in the same run:
// - Font::RequestCharactersInTexture on a cold atlas (256 x 256, nothing cached) for the 95
//   printable ASCII characters at 16, 32 and 64 pixels, and for 2000 Latin, Greek and Cyrillic
//   characters DejaVu Sans holds at 16 pixels (its growth and rebuilds included), beside a plain
//   loop of FreeType's FT_Load_Char(FT_LOAD_RENDER) over the same face, sizes and characters
//   (without hinting, as the font's rendering mode 0 loads them). Target: within 1.5 times.
// - The packer alone (Font::PlaceGlyph: the corner-point search and slide over the atlas the
//   request ends with) beside stb_rect_pack packing the same glyph rectangles into a texture of
//   that size. Target: within 2 times per rectangle.
// No device is current: neither side uploads.
#include "Benchmarks/UI/UIBenchmarkSupport.h"
#include "Runtime/UI/Font.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#include <map>
#include <utility>
#include <vector>

namespace
{
struct PeerLibrary
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    PeerLibrary()
    {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(uibench::DejaVuSansBytes().data()),
                           FT_Long(uibench::DejaVuSansBytes().size()), 0, &face);
    }
};

PeerLibrary& Peer()
{
    static PeerLibrary peer;
    return peer;
}

std::vector<uint16_t> Ascii()
{
    std::vector<uint16_t> units;
    for (int ch = 32; ch < 127; ++ch)
        units.push_back(uint16_t(ch));
    return units;
}

// 2000 characters of the Latin, Greek and Cyrillic blocks that DejaVu Sans has.
std::vector<uint16_t> Alphabets()
{
    std::vector<uint16_t> units;
    const std::pair<int, int> blocks[] = {{0x21, 0x2FF},     {0x370, 0x3FF},   {0x400, 0x52F},   {0x1D00, 0x1DBF},
                                          {0x1E00, 0x1FFF},  {0x2C60, 0x2C7F}, {0x2DE0, 0x2DFF}, {0xA640, 0xA69F},
                                          {0xA720, 0xA7FF}, {0x2070, 0x209F}, {0x2100, 0x214F}, {0xFB00, 0xFB06}};
    for (const auto& [first, last] : blocks)
        for (int ch = first; ch <= last && units.size() < 2000; ++ch)
            if (ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) && FT_Get_Char_Index(Peer().face, FT_ULong(ch)) != 0)
                units.push_back(uint16_t(ch));
    return units;
}

// The embedded-face dynamic font with its texture; the engine started once.
Font* AtlasFont()
{
    static Font* font = uibench::MakeDejaVuFont("Bench");
    return font;
}

void ColdAtlas(Font& font)
{
    FontImpl& impl = font.GetImpl();
    impl.m_TextureWidth = 256;
    impl.m_TextureHeight = 256;
    impl.m_TileSide = 1;
    font.ResetCachedTexture();
}

void RequestCold(benchmark::State& state, const std::vector<uint16_t>& units, int size)
{
    Font* font = AtlasFont();
    for (auto _ : state)
    {
        state.PauseTiming();
        ColdAtlas(*font);
        state.ResumeTiming();
        benchmark::DoNotOptimize(font->RequestCharactersInTexture(units.data(), int(units.size()), size, 1.0f, 0));
    }
    state.counters["atlas"] = double(font->GetImpl().m_TextureWidth) * font->GetImpl().m_TextureHeight;
    state.counters["glyphs"] = double(font->GetImpl().m_CharacterMap.size());
    state.SetItemsProcessed(state.iterations() * int64_t(units.size()));
}

void LoadCharLoop(benchmark::State& state, const std::vector<uint16_t>& units, int size)
{
    FT_Face face = Peer().face;
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    for (auto _ : state)
        for (uint16_t ch : units)
        {
            FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(units.size()));
}

void BM_FontRequestCharactersColdAscii(benchmark::State& state)
{
    RequestCold(state, Ascii(), int(state.range(0)));
}
BENCHMARK(BM_FontRequestCharactersColdAscii)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeLoadCharRenderAscii(benchmark::State& state)
{
    LoadCharLoop(state, Ascii(), int(state.range(0)));
}
BENCHMARK(BM_FreeTypeLoadCharRenderAscii)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_FontRequestCharactersColdAlphabets(benchmark::State& state)
{
    RequestCold(state, Alphabets(), 16);
}
BENCHMARK(BM_FontRequestCharactersColdAlphabets)->Unit(benchmark::kMillisecond);

void BM_FreeTypeLoadCharRenderAlphabets(benchmark::State& state)
{
    LoadCharLoop(state, Alphabets(), 16);
}
BENCHMARK(BM_FreeTypeLoadCharRenderAlphabets)->Unit(benchmark::kMillisecond);

// The glyph rectangles (padding included, rotated as the atlas stores them) and the atlas a
// cold request of the characters at that size ends with.
struct PackingCase
{
    std::vector<std::pair<unsigned, unsigned>> glyphs;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t side = 0;
};

PackingCase PackingOf(const std::vector<uint16_t>& units, int size)
{
    PackingCase c;
    Font* font = AtlasFont();
    ColdAtlas(*font);
    font->RequestCharactersInTexture(units.data(), int(units.size()), size, 1.0f, 0);
    const FontImpl& impl = font->GetImpl();
    c.width = impl.m_TextureWidth;
    c.height = impl.m_TextureHeight;
    c.side = impl.m_TileSide;
    FT_Face face = Peer().face;
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    for (uint16_t ch : units)
    {
        FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
        unsigned w = face->glyph->bitmap.width;
        unsigned h = face->glyph->bitmap.rows;
        if (w > h)
            std::swap(w, h);
        c.glyphs.emplace_back(w, h);
    }
    return c;
}

void PlaceOurs(benchmark::State& state, const PackingCase& c)
{
    Font* font = AtlasFont();
    FontImpl& impl = font->GetImpl();
    size_t placed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        impl.m_TextureWidth = c.width;
        impl.m_TextureHeight = c.height;
        impl.m_TileSide = c.side;
        impl.m_TileIndex = 0;
        font->ResetPacker();
        state.ResumeTiming();
        placed = 0;
        for (const auto& [w, h] : c.glyphs)
        {
            uint32_t x = 0;
            uint32_t y = 0;
            placed += font->PlaceGlyph(w, h, x, y);
            benchmark::DoNotOptimize(x);
        }
    }
    state.counters["placed"] = double(placed);
    state.SetItemsProcessed(state.iterations() * int64_t(c.glyphs.size()));
}

void PlaceStb(benchmark::State& state, const PackingCase& c)
{
    std::vector<stbrp_rect> rects(c.glyphs.size());
    std::vector<stbrp_node> nodes(c.width);
    size_t placed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < rects.size(); ++i)
            rects[i] = stbrp_rect{int(i), int(c.glyphs[i].first + 2), int(c.glyphs[i].second + 2), 0, 0, 0};
        stbrp_context context;
        stbrp_init_target(&context, int(c.width), int(c.height), nodes.data(), int(nodes.size()));
        state.ResumeTiming();
        stbrp_pack_rects(&context, rects.data(), int(rects.size()));
        benchmark::DoNotOptimize(rects.data());
        placed = 0;
        for (const stbrp_rect& r : rects)
            placed += r.was_packed != 0;
    }
    state.counters["placed"] = double(placed);
    state.SetItemsProcessed(state.iterations() * int64_t(c.glyphs.size()));
}

const PackingCase& AsciiPacking(int size)
{
    static std::map<int, PackingCase> cases;
    auto found = cases.find(size);
    if (found == cases.end())
        found = cases.emplace(size, PackingOf(Ascii(), size)).first;
    return found->second;
}

const PackingCase& AlphabetPacking()
{
    static const PackingCase c = PackingOf(Alphabets(), 16);
    return c;
}

void BM_AtlasPlaceGlyphsAscii(benchmark::State& state)
{
    PlaceOurs(state, AsciiPacking(int(state.range(0))));
}
BENCHMARK(BM_AtlasPlaceGlyphsAscii)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_StbRectPackAscii(benchmark::State& state)
{
    PlaceStb(state, AsciiPacking(int(state.range(0))));
}
BENCHMARK(BM_StbRectPackAscii)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_AtlasPlaceGlyphsAlphabets(benchmark::State& state)
{
    PlaceOurs(state, AlphabetPacking());
}
BENCHMARK(BM_AtlasPlaceGlyphsAlphabets)->Unit(benchmark::kMicrosecond);

void BM_StbRectPackAlphabets(benchmark::State& state)
{
    PlaceStb(state, AlphabetPacking());
}
BENCHMARK(BM_StbRectPackAlphabets)->Unit(benchmark::kMicrosecond);
} // namespace
