// Measuring a label with a GUI style beside a plain peer in the same run:
// - GUIStyle CalcSize of a 20-character label whose layout the text module has cached (as every
//   pass after the first finds it), beside a plain loop summing the same glyphs' advances from
//   the font. Both compute the label's width; the benchmark checks they agree (within the pixel
//   the layout's pixel snapping may add) before timing. The ratio is reported.
#include "Benchmarks/UI/UIBenchmarkSupport.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/UI/TextModuleTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
constexpr const char* kLabel = "Options and settings"; // 20 characters

struct CalcSizeWorld
{
    CalcSizeWorld()
    {
        font = uibench::MakeDejaVuFont("CalcSizeBench");
        IMGUI::SetDefaultFont(font);
        content.text = UTF16String(kLabel, kMemUTF16String);
    }
    Font* font = nullptr;
    ScopedTextModule textModule;
    GUIStyle style;
    GUIContent content;
};

// The clip stack's benchmarks destroy the GUI states they made; each run makes them again.
CalcSizeWorld& World()
{
    static CalcSizeWorld* world = new CalcSizeWorld();
    if (!GUIStatesExist())
        CreateGUIStates();
    return *world;
}

float SumOfAdvances(Font& font)
{
    float width = 0.0f;
    for (const char* c = kLabel; *c != '\0'; ++c)
        width += font.GetCharacterAdvance(static_cast<unsigned char>(*c), 0, 0, 1.0f);
    return width;
}

// Both widths, once, before either is timed.
bool WidthsAgree(benchmark::State& state)
{
    CalcSizeWorld& world = World();
    const float measured = IMGUI::CalcSize(world.style, *GetGUIState(0), world.content).x;
    const float summed = SumOfAdvances(*world.font);
    state.counters["width"] = static_cast<double>(measured);
    state.counters["advances"] = static_cast<double>(summed);
    if (std::fabs(measured - summed) > 1.0f || measured <= 0.0f)
    {
        state.SkipWithError(("CalcSize gives " + std::to_string(measured) + ", the advances sum to " +
                             std::to_string(summed))
                                .c_str());
        return false;
    }
    return true;
}

void BM_GUIStyleCalcSizeCachedLabel(benchmark::State& state)
{
    if (!WidthsAgree(state))
        return;
    CalcSizeWorld& world = World();
    DisplayGUIState& gui = *GetGUIState(0);
    for (auto _ : state)
    {
        const Vector2f size = IMGUI::CalcSize(world.style, gui, world.content);
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GUIStyleCalcSizeCachedLabel);

void BM_PlainLoopSummingGlyphAdvances(benchmark::State& state)
{
    if (!WidthsAgree(state))
        return;
    Font& font = *World().font;
    for (auto _ : state)
    {
        const float width = SumOfAdvances(font);
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainLoopSummingGlyphAdvances);
} // namespace
