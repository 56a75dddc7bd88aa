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
    // The pad triggers read through the game-controller API.
    static constexpr int kLeftTriggerAxis = 8;
    static constexpr int kRightTriggerAxis = 9;

    // The creator holds the first reference.
    explicit JoystickState(int32_t joystickNumber = 0) : number(joystickNumber) { buttonEvents.reserve(256); }

    void AddRef() { ++m_References; }
    void Release()
    {
        if (--m_References == 0)
            delete this;
    }

    // Empties the button events; zeroAxes also sets every axis to 0.
    void ClearFrame(bool zeroAxes)
    {
        buttonEvents.clear();
        if (zeroAxes)
            for (float& axis : axes)
                axis = 0.0f;
    }

    int32_t number;
    int32_t xinputBound = 0;
    int32_t xinputUserIndex = 0;
    float axes[kAxisCount] = {};
    std::vector<JoystickButtonEvent> buttonEvents;

private:
    ~JoystickState() = default;
    int m_References = 1;
};
