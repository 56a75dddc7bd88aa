// Decoding pad reports and the per-frame input update with four virtual pads (SDL's dummy video
// driver), beside SDL's own joystick update reading the same four pads through its API.
#include "Platform/Host/HostHid.h"
#include "Platform/Windows/RawInput.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kPads = 4;

struct Pads
{
    std::vector<SDL_Joystick*> joysticks;
    RawInput* input = nullptr;
};

// The static is built on the first call only, so all cases share the same four pads and the state
// an earlier case left in them.
Pads& Setup()
{
    static Pads pads = [] {
        Pads made;
        // Both variables must be set before SDL_Init, which picks its drivers from them.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Lets SDL deliver joystick events even when no window of the process has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
        for (int i = 0; i < kPads; ++i)
        {
            SDL_VirtualJoystickDesc desc;
            SDL_zero(desc);
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            // Six axes, one hat and eleven buttons: the report length in BM_ParseReport and the
            // query loops of the SDL case repeat these numbers and must change with them.
            desc.naxes = 6;
            desc.nhats = 1;
            desc.nbuttons = 11;
            desc.vendor_id = 0x1234;
            desc.product_id = Uint16(0x100 + i);
            const std::string name = "Bench Pad " + std::to_string(i);
            desc.name = name.c_str();
            const int index = SDL_JoystickAttachVirtualEx(&desc);
            made.joysticks.push_back(SDL_JoystickOpen(index));
        }
        made.input = new RawInput();
        made.input->Initialize(nullptr);
        made.input->SetActive(true);
        return made;
    }();
    return pads;
}

// Axis 0 changes on every step and differs between pads: step 1 gives pad 2 the value 99. The
// remainder stays below 30000 and so fits Sint16. Buttons take turns, pressed on odd steps and
// released on even ones. As 11 is odd, each button alternates: button 0 is released at step 0,
// pressed at 11 and released at 22. SDL applies the new values only at its next joystick update.
void MovePads(Pads& pads, int64_t step)
{
    for (int i = 0; i < kPads; ++i)
    {
        SDL_JoystickSetVirtualAxis(pads.joysticks[i], 0, Sint16((step * 97 + i) % 30000));
        SDL_JoystickSetVirtualButton(pads.joysticks[i], int(step % 11), Uint8(step & 1));
    }
}

void BM_ParseReport(benchmark::State& state)
{
    Pads& pads = Setup();
    HidDevice* device = pads.input->GetDevices().empty() ? nullptr : pads.input->GetDevices()[0];
    // With no device there is nothing to parse, so the case reports an error instead of a time.
    if (device == nullptr)
    {
        state.SkipWithError("no pad opened");
        return;
    }
    std::vector<uint8_t> report(host::SdlReportLength(6, 1, 11), 0);
    int64_t step = 0;
    for (auto _ : state)
    {
        // Changing two bytes makes successive reports differ. The increment comes between the two
        // writes, so the first report has 0 in byte 0 and 1 in byte 12.
        report[0] = uint8_t(step++);
        report[12] = uint8_t(step % 9);
        benchmark::DoNotOptimize(device->ParseReport(report.data(), uint32_t(report.size())));
        device->GetState()->ClearFrame(false);
    }
}
BENCHMARK(BM_ParseReport);

void BM_InputUpdateFourPads(benchmark::State& state)
{
    Pads& pads = Setup();
    int64_t step = 0;
    for (auto _ : state)
    {
        MovePads(pads, step++);
        // Pumping makes SDL read the moved pads and queue their events. The loop below empties the
        // queue every frame, so events do not pile up from one iteration to the next.
        SDL_PumpEvents();
        SDL_Event event;
        std::vector<MSG> records;
        while (SDL_PollEvent(&event) == 1)
            host::TranslateDeviceEventBytes(&event, sizeof(event), records);
        benchmark::DoNotOptimize(pads.input->Update(false));
    }
}
BENCHMARK(BM_InputUpdateFourPads);

// The peer: SDL's own update and its state queries for the same pads.
void BM_SdlJoystickUpdateFourPads(benchmark::State& state)
{
    Pads& pads = Setup();
    int64_t step = 0;
    for (auto _ : state)
    {
        MovePads(pads, step++);
        SDL_JoystickUpdate();
        float sum = 0;
        for (SDL_Joystick* joystick : pads.joysticks)
        {
            for (int axis = 0; axis < 6; ++axis)
                sum += SDL_JoystickGetAxis(joystick, axis) / 32767.0f;
            for (int button = 0; button < 11; ++button)
                sum += SDL_JoystickGetButton(joystick, button);
            sum += SDL_JoystickGetHat(joystick, 0);
        }
        // This case never polls, so it discards the queued axis, ball, hat and button events
        // itself. Otherwise the queue would grow over the iterations.
        SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBUTTONUP);
        // Gives the summed reads a use, so the compiler cannot drop them.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SdlJoystickUpdateFourPads);
} // namespace
