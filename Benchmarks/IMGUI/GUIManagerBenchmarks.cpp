// One frame of the immediate-mode GUI as the player runs it: GUIManager::DoGUIEvent of a mouse
// press (its Layout pass, then the press front to back) and of the repaint (Layout, then back to
// front), over 10 native behaviours of 100 buttons each on the recording device, beside Dear
// ImGui 1.86 running 1,000 buttons in one headless frame (NewFrame, Button, Render, no back-end).
// Both count the buttons drawn per frame ("buttons" agrees: 1,000). Our buttons' style has no
// background or text, so our repaint selects and culls but issues no draw; ImGui writes each
// button's frame and label. Managed time is part of neither. Figure: within 2 times.
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kBehaviours = 10;
constexpr int kButtonsEach = 100;

int64_t s_Buttons = 0;

class ButtonBehaviour : public Behaviour
{
public:
    ButtonBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    BehaviourListNode node{this};
    ScriptGUIState script;
    int32_t row = 0;
};

GUIStyle& ButtonStyle()
{
    static GUIStyle style;
    return style;
}

bool ButtonsOnGUI(Behaviour& behaviour, int32_t, int32_t, int32_t display)
{
    ButtonBehaviour& buttons = static_cast<ButtonBehaviour&>(behaviour);
    DisplayGUIState& state = *GetGUIState(display);
    static const GUIContent content;
    BeginScriptGUI(state, buttons.script);
    const bool repaint = state.currentEvent->type == InputEvent::kRepaint;
    for (int i = 0; i < kButtonsEach; ++i)
    {
        const Rectf rect(float(i % 10) * 60.0f, float(buttons.row * 10 + i / 10) * 4.0f, 58.0f, 3.0f);
        IMGUI::DoButton(state, rect, content, ButtonStyle());
        s_Buttons += repaint;
    }
    EndScriptGUI(state);
    return state.currentEvent->type == InputEvent::kUsed;
}

struct GUIFrame
{
    GUIFrame()
    {
        EnsureObjectModelInitialized();
        GUIManager::InitializeModule();
        GUIBehaviourCalls calls;
        calls.doGUI = &ButtonsOnGUI;
        calls.scriptState = [](Behaviour& b) { return &static_cast<ButtonBehaviour&>(b).script; };
        GetGUIManager()->calls = calls;
        for (int i = 0; i < kBehaviours; ++i)
        {
            void* memory = AllocateWithLabel(sizeof(ButtonBehaviour), kMemBaseObject, kDefaultMemoryAlignment,
                                             __FILE__, __LINE__);
            ButtonBehaviour* behaviour = new (memory) ButtonBehaviour(kMemBaseObject, ObjectCreationMode::RegisterLocked);
            Object::AssignNewInstanceID(behaviour);
            behaviour->row = i;
            GetGUIManager()->AddGUIBehaviour(behaviour->node);
            behaviours.push_back(behaviour);
        }
    }
    ~GUIFrame()
    {
        GUIManager::CleanupModule();
        for (ButtonBehaviour* behaviour : behaviours)
            DeleteObjectImmediate(behaviour);
    }
    std::vector<ButtonBehaviour*> behaviours;
};

void BM_GUIManagerFrameOf1000Buttons(benchmark::State& state)
{
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    GUIFrame frame;
    InputEvent press;
    press.Init(0);
    press.type = InputEvent::kMouseDown;
    press.mousePosition = Vector2f(1000.0f, 1000.0f); // outside every button: nothing is used
    int64_t perFrame = 0;
    for (auto _ : state)
    {
        s_Buttons = 0;
        InputEvent input = press;
        GUIManager::DoGUIEvent(input, true);
        GUIManager::RepaintDisplay(0);
        perFrame = s_Buttons;
        device.ClearCalls();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours * kButtonsEach);
    state.counters["buttons"] = static_cast<double>(perFrame);
}
BENCHMARK(BM_GUIManagerFrameOf1000Buttons)->Unit(benchmark::kMicrosecond);

void BM_ImGuiFrameOf1000Buttons(benchmark::State& state)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640.0f, 480.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.MousePos = ImVec2(1000.0f, 1000.0f);
    char labels[kBehaviours * kButtonsEach][8];
    for (int i = 0; i < kBehaviours * kButtonsEach; ++i)
        std::snprintf(labels[i], sizeof(labels[i]), "##%d", i);
    int64_t perFrame = 0;
    for (auto _ : state)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("buttons");
        int64_t drawn = 0;
        for (int i = 0; i < kBehaviours * kButtonsEach; ++i)
        {
            ImGui::SetCursorPos(ImVec2(float(i % 10) * 60.0f, float(i / 10) * 4.0f));
            ImGui::Button(labels[i], ImVec2(58.0f, 3.0f));
            ++drawn;
        }
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
        perFrame = drawn;
    }
    ImGui::DestroyContext();
    state.SetItemsProcessed(state.iterations() * kBehaviours * kButtonsEach);
    state.counters["buttons"] = static_cast<double>(perFrame);
}
BENCHMARK(BM_ImGuiFrameOf1000Buttons)->Unit(benchmark::kMicrosecond);
} // namespace
