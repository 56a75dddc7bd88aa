#pragma once
// One joystick, game pad or simulation controller: its device file, a table of handlers keyed by
// HID data index built from the device's capabilities, one read of input reports kept pending,
// and the decoding of each report into axis values and button changes of its JoystickState.
// Reference-counted: the input object's device list holds one reference. Main thread only.
#include "Platform/Host/HostHid.h"
#include "Platform/Windows/JoystickState.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

bool IsJoystickUsage(uint16_t usagePage, uint16_t usage);
bool IsSystemOrConsumerControl(uint16_t usagePage, uint16_t usage);

class HidDevice
{
public:
    // At most this many reports are decoded per poll; the rest wait for the next one.
    static constexpr int kMaxReportsPerPoll = 1000;

    explicit HidDevice(int32_t number);
    virtual ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    virtual void AddRef() { ++m_References; }
    virtual void Release()
    {
        if (--m_References == 0)
            delete this;
    }

    // (Re)opens the device at the path; false leaves it closed.
    bool Open(const std::string& path, uint32_t takenXInputMask);
    void Close();
    // False when the device was lost or a read cannot be started.
    bool Poll();
    bool ParseReport(const uint8_t* report, uint32_t length);
    bool ResetInputState(bool active);

    bool IsOpen() const { return m_File != 0; }
    int32_t GetNumber() const { return m_Number; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetProductName() const { return m_ProductName; }
    JoystickState* GetState() const { return m_State; }
    size_t GetButtonBitCount() const { return m_Buttons.size(); }
    // The first axis number of every hat, ascending.
    std::vector<uint16_t> GetHatAxes() const;

private:
    enum class HandlerKind : uint8_t
    {
        Button,
        Axis,
        Hat,
    };
    struct Handler
    {
        HandlerKind kind;
        int32_t number;
        int32_t minimum;
        int32_t maximum;
    };
    struct AxisDescriptor
    {
        uint16_t kind; // 0 axis, 1 slider, 2 hat
        uint16_t index;
        uint16_t dataIndex;
        int32_t minimum;
        int32_t maximum;
    };

    static void AddAxisDescriptor(std::vector<AxisDescriptor>& list, uint16_t page, uint16_t usage,
                                  uint16_t dataIndex, int32_t logicalMin, int32_t logicalMax);
    bool Fail();
    bool StartRead(bool& completed);

    int m_References = 1;
    int32_t m_Number;
    host::HIDFILE m_File = 0;
    std::string m_Path;
    std::string m_ProductName;
    std::vector<uint8_t> m_Report;
    std::map<uint16_t, Handler> m_Handlers;
    std::vector<host::HIDP_DATA> m_DataList;
    std::vector<bool> m_Buttons, m_PreviousButtons;
    std::map<uint16_t, int32_t> m_Hats, m_PreviousHats;
    JoystickState* m_State = nullptr;
    bool m_ReadPending = false;
    bool m_ReadDone = false; // the pending read completed when it was started
    uint32_t m_ReadBytes = 0;
};
