// The immediate-mode GUI's per-control records, each beside a plain peer in the same run:
// - GUIClipStack::Push and Pop of 1,000 rectangles (a third of them partly outside their parent)
//   in a mouse event, each push and pop applying the event as a pass does, beside a plain loop
//   doing the same intersection, scroll cut, offset sums and mouse mapping over the same
//   rectangles into a std::vector stack. Both count the pushes whose rectangle holds the mouse and
//   sum the mapped positions (the "inside" and "sum" counters agree). Figure: within 2 times.
// - GetControlID over a pass of 1,000 controls, a Layout pass then the event pass as the GUI
//   manager runs them, beside a plain linear search of the same hints in a std::vector from the
//   last match on. Both sum the ids. Figure: within 1.5 times.
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/InputEvent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int kRects = 1000;
constexpr int kControls = 1000;

struct PushArguments
{
    Rectf rect;
    Vector2f scroll;
};

// Deterministic rectangles in and around a 640 x 480 group.
const std::vector<PushArguments>& Rects()
{
    static const std::vector<PushArguments> rects = [] {
        std::vector<PushArguments> out;
        uint32_t seed = 12345;
        auto next = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>((seed >> 8) % static_cast<uint32_t>(range));
        };
        for (int i = 0; i < kRects; ++i)
        {
            const float offset = i % 3 == 0 ? -100.0f : 0.0f; // a third start left of the group
            out.push_back({Rectf(next(600) + offset, next(440), 20.0f + next(200), 10.0f + next(100)),
                           Vector2f(next(20), next(20))});
        }
        return out;
    }();
    return rects;
}

const Vector2f kMouse(320.0f, 200.0f);
const Vector2f kZero(0.0f, 0.0f);

void BM_GUIClipPushPop(benchmark::State& state)
{
    GUIClipStack stack;
    InputEvent event;
    event.type = InputEvent::kMouseDown;
    event.mousePosition = kMouse;
    stack.BeginOnGUI(event, 1.0f);
    stack.Push(event, Rectf(0.0f, 0.0f, 640.0f, 480.0f), kZero, kZero, false, 1.0f);
    const std::vector<PushArguments>& rects = Rects();
    int64_t inside = 0;
    double sum = 0.0;
    for (auto _ : state)
    {
        inside = 0;
        sum = 0.0;
        for (const PushArguments& push : rects)
        {
            stack.Push(event, push.rect, push.scroll, kZero, false, 1.0f);
            inside += stack.GetEnabled();
            sum += event.mousePosition.x + event.mousePosition.y;
            stack.Pop(event, 1.0f);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRects);
    state.counters["inside"] = static_cast<double>(inside);
    state.counters["sum"] = sum;
}
BENCHMARK(BM_GUIClipPushPop);

// The peer: the same clip record sums in a plain loop, no matrix.
struct PlainClip
{
    Rectf screen;
    Vector2f scroll;
    Vector2f accumulated;
};

struct PlainMouse
{
    Vector2f position;
    Vector2f delta;
    bool inside;
    Rectf visible;
};

inline void PlainApply(const PlainClip& top, const Vector2f& absolute, const Vector2f& absoluteLast, PlainMouse& mouse)
{
    const Rectf& s = top.screen;
    mouse.inside = absolute.x >= s.x && absolute.x < s.x + s.width && absolute.y >= s.y && absolute.y < s.y + s.height;
    mouse.position = absolute - top.scroll - Vector2f(s.x, s.y);
    mouse.delta = mouse.position - (absoluteLast - top.scroll - Vector2f(s.x, s.y));
    mouse.visible = Rectf(-top.scroll.x, -top.scroll.y, s.width, s.height);
}

void BM_PlainClipPushPop(benchmark::State& state)
{
    std::vector<PlainClip> stack;
    stack.push_back({Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), Vector2f(10000.0f, 10000.0f), kZero});
    stack.push_back({Rectf(0.0f, 0.0f, 640.0f, 480.0f), kZero, kZero});
    PlainMouse mouse{};
    const std::vector<PushArguments>& rects = Rects();
    int64_t inside = 0;
    double sum = 0.0;
    for (auto _ : state)
    {
        inside = 0;
        sum = 0.0;
        for (const PushArguments& push : rects)
        {
            const PlainClip& parent = stack.back();
            const Rectf& p = parent.screen;
            Vector2f scroll = push.scroll;
            float minX = push.rect.x + p.x + parent.scroll.x;
            float maxX = (push.rect.x + push.rect.width) + p.x + parent.scroll.x;
            float minY = push.rect.y + p.y + parent.scroll.y;
            float maxY = (push.rect.y + push.rect.height) + p.y + parent.scroll.y;
            if (p.x > minX)
            {
                scroll.x += minX - p.x;
                minX = p.x;
            }
            if (p.y > minY)
            {
                scroll.y += minY - p.y;
                minY = p.y;
            }
            maxX = std::min(maxX, p.x + p.width);
            maxY = std::min(maxY, p.y + p.height);
            maxX = std::max(maxX, minX);
            maxY = std::max(maxY, minY);
            stack.push_back({Rectf(minX, minY, maxX - minX, maxY - minY), scroll, parent.accumulated + scroll});
            PlainApply(stack.back(), kMouse, kMouse, mouse);
            inside += mouse.inside;
            sum += mouse.position.x + mouse.position.y;
            stack.pop_back();
            PlainApply(stack.back(), kMouse, kMouse, mouse);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(mouse);
    }
    state.SetItemsProcessed(state.iterations() * kRects);
    state.counters["inside"] = static_cast<double>(inside);
    state.counters["sum"] = sum;
}
BENCHMARK(BM_PlainClipPushPop);

// Hints as a pass of mixed controls asks them: a few control kinds, repeated.
const std::vector<int32_t>& Hints()
{
    static const std::vector<int32_t> hints = [] {
        std::vector<int32_t> out;
        for (int i = 0; i < kControls; ++i)
            out.push_back(1000 + (i * 7) % 13);
        return out;
    }();
    return hints;
}

void BM_GetControlIDPass(benchmark::State& state)
{
    CreateGUIStates();
    DisplayGUIState& display = *GetGUIState(0);
    ScriptGUIState script;
    const std::vector<int32_t>& hints = Hints();
    int64_t sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int32_t type : {static_cast<int32_t>(kGUIEventLayout), static_cast<int32_t>(InputEvent::kMouseDown)})
        {
            display.currentEvent->type = type;
            BeginScriptGUI(display, script);
            for (int32_t hint : hints)
                sum += GetControlID(display, hint, 1);
            EndScriptGUI(display);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kControls * 2);
    state.counters["ids"] = static_cast<double>(script.ids.size());
    state.counters["sum"] = static_cast<double>(sum);
    DestroyGUIStates();
}
BENCHMARK(BM_GetControlIDPass);

void BM_PlainHintSearch(benchmark::State& state)
{
    struct Entry
    {
        int32_t hint;
        int32_t id;
    };
    std::vector<Entry> entries;
    int32_t nextId = 1;
    const std::vector<int32_t>& hints = Hints();
    int64_t sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int pass = 0; pass < 2; ++pass)
        {
            size_t cursor = 0;
            for (int32_t hint : hints)
            {
                size_t i = cursor;
                while (i < entries.size() && entries[i].hint != hint)
                    ++i;
                if (i == entries.size())
                    entries.push_back({hint, nextId++});
                cursor = i + 1;
                sum += entries[i].id;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kControls * 2);
    state.counters["ids"] = static_cast<double>(entries.size());
    state.counters["sum"] = static_cast<double>(sum);
}
BENCHMARK(BM_PlainHintSearch);
} // namespace
