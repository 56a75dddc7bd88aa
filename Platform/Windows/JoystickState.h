#pragma once
// What the per-frame input update reads of one joystick: its 28 axis values and the button
// changes since the last applied update. Shared by the device that fills it and the input
// object's map, so it is reference-counted; the last release frees it. Main thread only.
#include <cstdint>
#include <vector>

struct JoystickButtonEvent
{
    int32_t button;
    bool down;
};

class JoystickState
{
public:
    static constexpr int kAxisCount = 28;
    static constexpr int kButtonCount = 20;

    void AddRef() { ++m_References; }
    void Release()
    {
        if (--m_References == 0)
            delete this;
    }

    float axes[kAxisCount] = {};
    std::vector<JoystickButtonEvent> buttonEvents;

private:
    ~JoystickState() = default;
    int m_References = 1;
};
