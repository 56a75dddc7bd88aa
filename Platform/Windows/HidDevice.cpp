/*
 * Opens a HID controller, turns its capabilities into a table from data index to button, axis or
 * hat, and decodes input reports through that table into a JoystickState. Open builds the table
 * and starts the first read; Poll then finishes a read, hands a full report to ParseReport and
 * starts the next one. Both share m_Report as the read buffer, so a report must be decoded before
 * the next read begins. Close undoes all of this and is the common way out for failed opens, lost
 * devices and destruction.
 */
#include "Platform/Windows/HidDevice.h"

#include "Platform/Host/HostSystemError.h"
#include "Platform/Windows/GamePadTriggers.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace
{
// One over the square root of two, so that a diagonal hat direction has length 1 like the straight
// ones.
constexpr float kDiagonal = 0.70710677f;
// Indexed by hat position, clockwise in steps of 45 degrees from up: 0 is (0, 1), 2 is (1, 0) and
// 7 is up and left.
constexpr float kHatDirections[8][2] = {{0, 1},  {kDiagonal, kDiagonal},   {1, 0},  {kDiagonal, -kDiagonal},
                                        {0, -1}, {-kDiagonal, -kDiagonal}, {-1, 0}, {-kDiagonal, kDiagonal}};

std::string SystemText(int error)
{
    return FormatSystemErrorMessage(error).c_str();
}
} // namespace

bool IsJoystickUsage(uint16_t usagePage, uint16_t usage)
{
    return (usagePage == 1 && (usage == 4 || usage == 5)) || usagePage == 2;
}

bool IsSystemOrConsumerControl(uint16_t usagePage, uint16_t usage)
{
    return (usagePage == 1 && usage == 0x80) || (usagePage == 12 && usage == 1);
}

HidDevice::HidDevice(int32_t number) : m_Number(number) {}

HidDevice::~HidDevice()
{
    Close();
}

std::vector<uint16_t> HidDevice::GetHatAxes() const
{
    std::vector<uint16_t> axes;
    for (const auto& entry : m_Hats)
        axes.push_back(entry.first);
    return axes;
}

// Callers write their message before calling this, since Close clears the product name the
// messages use.
bool HidDevice::Fail()
{
    Close();
    return false;
}

// Sorts one value control into kind 0, 1 or 2 with an index within that kind. Usages that match no
// branch add nothing, so their data index gets no handler and ParseReport skips it.
void HidDevice::AddAxisDescriptor(std::vector<AxisDescriptor>& list, uint16_t page, uint16_t usage,
                                  uint16_t dataIndex, int32_t logicalMin, int32_t logicalMax)
{
    // The number of entries of a kind so far serves as the next index, so sliders and hats are
    // numbered in the order they are reported, not by usage.
    const auto count = [&list](uint16_t kind) {
        return uint16_t(std::count_if(list.begin(), list.end(), [kind](const AxisDescriptor& d) { return d.kind == kind; }));
    };
    // Axes and sliders keep the device's own logical range: signed ranges and maxima past 16
    // bits scale correctly that way, and the usual 0-based ranges read as before.
    if (page == 1 && usage >= 0x30 && usage <= 0x35)
        list.push_back({0, uint16_t(usage - 0x30), dataIndex, logicalMin, logicalMax});
    else if ((page == 1 && usage >= 0x36 && usage <= 0x38) || (page == 2 && usage == 0xBB))
    {
        const uint16_t sliders = count(1);
        if (sliders < 2)
            list.push_back({1, sliders, dataIndex, logicalMin, logicalMax});
    }
    else if (page == 1 && usage == 0x39)
    {
        const uint16_t hats = count(2);
        // Only hats with exactly eight positions fit the direction table: ranges 0 to 7 and 1 to 8
        // pass, 0 to 3 does not. The 64-bit sum cannot overflow at the ends of the 32-bit range.
        if (hats < 4 && int64_t(logicalMax) - int64_t(logicalMin) + 1 == 8)
            list.push_back({2, hats, dataIndex, logicalMin, logicalMax});
    }
    else if (page == 2 && usage == 0xBA)
        list.push_back({0, 2, dataIndex, logicalMin, logicalMax});
}

bool HidDevice::Open(const std::string& path, uint32_t takenXInputMask)
{
    // Reopening starts from an empty device. Close leaves m_Path alone, so the string returned by
    // GetPath can be passed in here.
    Close();
    m_Path = path;
    host::Hid& hid = host::GetHid();

    m_File = hid.OpenDevice(path.c_str(), false);
    if (m_File == 0)
    {
        const int error = host::GetLastError();
        if (error != EACCES) // another program holds the device exclusively: nothing to report
            ErrorString(Format("<RI.Hid> Failed to create device file:\r\n %x %s", error, SystemText(error).c_str()));
        return false;
    }
    if (!hid.GetPreparsedData(m_File))
    {
        const int error = host::GetLastError();
        // These two errors close the device without a message; the caller still gets false.
        if (error != ENOSYS && error != EINVAL)
            ErrorString(Format("<RI.Hid> Failed to get preparsed data: %s", SystemText(error).c_str()));
        return Fail();
    }
    std::string product;
    // The name is optional: without one the device opens all the same, with an empty name in its
    // messages.
    if (hid.GetProductString(m_File, product))
        m_ProductName = product.substr(0, 511);

    host::HIDP_CAPS caps{};
    const uint32_t capsStatus = hid.GetCaps(m_File, caps);
    if (capsStatus != host::HIDP_STATUS_SUCCESS)
    {
        ErrorString(Format("<RI.Hid> Failed to get device caps (0x%.8x) for %s.", capsStatus, m_ProductName.c_str()));
        return Fail();
    }
    if (IsSystemOrConsumerControl(caps.UsagePage, caps.Usage) || !IsJoystickUsage(caps.UsagePage, caps.Usage))
        return Fail();
    // The buffer has the exact length of one input report, and Poll compares the bytes read with
    // this size to recognise a complete one.
    m_Report.assign(caps.InputReportByteLength, 0);

    int32_t buttonCount = 0;
    if (caps.NumberInputButtonCaps > 0)
    {
        std::vector<host::HIDP_BUTTON_CAPS> buttons(caps.NumberInputButtonCaps);
        uint16_t count = caps.NumberInputButtonCaps;
        const uint32_t status = hid.GetButtonCaps(m_File, buttons.data(), &count);
        if (status != host::HIDP_STATUS_SUCCESS)
        {
            ErrorString(Format("<RI.Hid> Failed to get button caps (0x%.8x) for %s.", status, m_ProductName.c_str()));
            return Fail();
        }
        // The call may lower or raise count, so the list is cut to what was filled and never grown
        // past what was allocated.
        buttons.resize(std::min<size_t>(count, buttons.size()));
        for (const host::HIDP_BUTTON_CAPS& button : buttons)
        {
            const uint32_t first = button.DataIndexMin;
            const uint32_t last = button.IsRange ? button.DataIndexMax : button.DataIndexMin;
            // A range stands for several buttons: data indices 0 to 9 give ten handlers. The
            // 32-bit counter lets the loop end even when last is 65535, where a 16-bit one would
            // wrap. If an index is repeated, emplace keeps its first handler.
            for (uint32_t index = first; index <= last; ++index)
                m_Handlers.emplace(uint16_t(index), Handler{HandlerKind::Button, buttonCount++, 0, 0});
        }
    }
    // There are at least kButtonCount flags even on a device with fewer buttons. The previous
    // flags are copied so that both lists have the same size, which the comparison in ParseReport
    // relies on.
    m_Buttons.assign(size_t(std::max(buttonCount, JoystickState::kButtonCount)), false);
    m_PreviousButtons = m_Buttons;

    if (caps.NumberInputValueCaps > 0)
    {
        std::vector<host::HIDP_VALUE_CAPS> values(caps.NumberInputValueCaps);
        uint16_t count = caps.NumberInputValueCaps;
        const uint32_t status = hid.GetValueCaps(m_File, values.data(), &count);
        if (status != host::HIDP_STATUS_SUCCESS)
        {
            ErrorString(Format("<RI.Hid> Failed to get value caps (0x%.8x) for %s.", status, m_ProductName.c_str()));
            return Fail();
        }
        values.resize(std::min<size_t>(count, values.size()));
        std::vector<AxisDescriptor> descriptors;
        for (const host::HIDP_VALUE_CAPS& value : values)
        {
            const uint32_t first = value.DataIndexMin;
            const uint32_t last = value.IsRange ? value.DataIndexMax : value.DataIndexMin;
            uint32_t usage = value.IsRange ? value.UsageMin : value.UsageMin;
            for (uint32_t index = first; index <= last; ++index)
            {
                // The top-level page counts, not the capability's own.
                AddAxisDescriptor(descriptors, caps.UsagePage, uint16_t(usage), uint16_t(index), value.LogicalMin,
                                  value.LogicalMax);
                // The usage advances together with the data index but stops at UsageMax, so
                // surplus indices repeat the last usage.
                if (value.IsRange && usage < value.UsageMax)
                    ++usage;
            }
        }
        // Axis numbers come from this order, not from the order of the capabilities: axes, then
        // sliders, then hats. Numbers are given without gaps, so two axes, one slider and one hat
        // get 0, 1, 2 and 3, with the hat also using 4.
        std::stable_sort(descriptors.begin(), descriptors.end(), [](const AxisDescriptor& a, const AxisDescriptor& b) {
            return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
        });
        int32_t axis = 0;
        for (const AxisDescriptor& descriptor : descriptors)
        {
            const bool hat = descriptor.kind == 2;
            m_Handlers.emplace(descriptor.dataIndex, Handler{hat ? HandlerKind::Hat : HandlerKind::Axis, axis,
                                                             descriptor.minimum, descriptor.maximum});
            if (hat)
            {
                // -1 means centred. Both maps must hold the same keys, because ParseReport looks
                // up each hat in both.
                m_Hats[uint16_t(axis)] = -1;
                m_PreviousHats[uint16_t(axis)] = -1;
            }
            // A hat fills two axes, x at its own number and y at the next.
            axis += hat ? 2 : 1;
        }
    }

    const uint32_t maxData = hid.MaxDataListLength(m_File);
    if (maxData == 0)
    {
        ErrorString("<RI.Hid> Failed to get maximum data list length.");
        return Fail();
    }
    // Sized once for the largest number of items a report can yield, so decoding does not allocate
    // this list again.
    m_DataList.assign(maxData, host::HIDP_DATA{0, 0});

    JoystickState* state = new (std::nothrow) JoystickState(m_Number);
    if (state == nullptr)
    {
        ErrorString("<RI.Hid> Out of memory.");
        return Fail();
    }
    // The state is reference-counted, so Close gives it back with Release and must not delete it.
    m_State = state;
    uint32_t userIndex = 0;
    // Binding needs both a path the host recognises and a connected user index not yet taken by
    // another pad. Failing that, the device still opens, with its axes coming from the reports
    // alone.
    if (IsXInputDevicePath(path.c_str()) && FindFreeXInputUserIndex(takenXInputMask, userIndex))
    {
        m_State->xinputBound = 1;
        m_State->xinputUserIndex = int32_t(userIndex);
    }

    // The capability queries are done, so the first handle is swapped for an asynchronous one. If
    // that fails, m_File is 0 and Close has no handle left to close.
    hid.CloseDevice(m_File);
    m_File = hid.OpenDevice(path.c_str(), true);
    if (m_File == 0)
    {
        ErrorString(Format("<RI.Hid> Failed to open asynchronous device handle:\r\n%s",
                           SystemText(host::GetLastError()).c_str()));
        return Fail();
    }
    bool completed = false;
    // StartRead also returns false for a read that is still running, so failure is recognised by
    // m_ReadPending being unset as well.
    if (!StartRead(completed) && !m_ReadPending)
    {
        ErrorString(Format("<RI.Hid> Failed to start reading input report for %s:\r\n%s", m_ProductName.c_str(),
                           SystemText(host::GetLastError()).c_str()));
        return Fail();
    }
    // A read that completed at once is marked pending too; m_ReadDone then tells Poll to take its
    // bytes without calling FinishRead.
    m_ReadPending = true;
    return true;
}

// True when the read completed at once (its bytes are kept for the next completion); false with
// m_ReadPending set while it runs, or false with the error as the last error.
bool HidDevice::StartRead(bool& completed)
{
    uint32_t bytes = 0;
    const int result = host::GetHid().StartRead(m_File, m_Report.data(), uint32_t(m_Report.size()), &bytes);
    completed = result == 0;
    m_ReadDone = completed;
    m_ReadBytes = completed ? bytes : 0;
    if (completed)
        return true;
    if (result == EINPROGRESS)
    {
        m_ReadPending = true;
        return false;
    }
    m_ReadPending = false;
    // Open and Poll fetch the reason through GetLastError, so the returned code is stored there.
    host::SetLastError(result);
    return false;
}

// Drains the reports that are ready, up to the limit per call. A closed device counts as success
// with nothing to do.
bool HidDevice::Poll()
{
    host::Hid& hid = host::GetHid();
    for (int pass = 0; pass < kMaxReportsPerPoll; ++pass)
    {
        if (!IsOpen())
            return true;
        uint32_t bytes = 0;
        if (m_ReadPending)
        {
            if (m_ReadDone)
            {
                bytes = m_ReadBytes;
            }
            else
            {
                const int result = hid.FinishRead(m_File, &bytes);
                // The read is still running and stays pending for a later poll.
                if (result == EAGAIN)
                    return true;
                if (result != 0)
                {
                    if (result != ENODEV)
                        ErrorString(Format("<RI.Hid> Failed to read input report:\r\n%s", SystemText(result).c_str()));
                    // With zero bytes the buffer is not decoded, and the code goes on to start a
                    // new read. That attempt decides whether the device is gone, which is why
                    // ENODEV is not reported here.
                    bytes = 0;
                }
            }
            m_ReadPending = false;
            m_ReadDone = false;
        }
        // Short reads are dropped. Decoding has to come before StartRead, which hands the same
        // buffer back to the host.
        if (bytes == m_Report.size())
            ParseReport(m_Report.data(), uint32_t(m_Report.size()));

        bool completed = false;
        if (StartRead(completed))
        {
            m_ReadPending = true;
            continue;
        }
        if (m_ReadPending)
            return true;
        const int error = host::GetLastError();
        if (error == ENODEV)
        {
            // Copied first, because Close clears the name the warning needs.
            const std::string name = m_ProductName;
            Close();
            WarningString(Format("Joystick disconnected (\"%s\").", name.c_str()));
            return false;
        }
        // Unlike a disconnect, this leaves the device open with no read pending, so the next Poll
        // tries to start one again.
        ErrorString(Format("<RI.Hid> Failed to start reading input report:\r\n%s", SystemText(error).c_str()));
        return false;
    }
    return true;
}

// Decodes one report into m_State: buttons become events when they change, axes are written
// directly, and hats are written when their position changes.
bool HidDevice::ParseReport(const uint8_t* report, uint32_t length)
{
    if (!IsOpen() || m_State == nullptr)
        return false;
    uint32_t count = uint32_t(m_DataList.size());
    const uint32_t status = host::GetHid().GetData(m_File, m_DataList.data(), &count, report, length);
    if (status != host::HIDP_STATUS_SUCCESS)
    {
        ErrorString(Format("<RI.Hid> Failed to get report data (0x%.8x).", status));
        return false;
    }
    count = std::min<uint32_t>(count, uint32_t(m_DataList.size()));

    // Buttons and hats missing from the data list count as released and centred, so both are reset
    // before the items are applied. Axes are not reset and keep their last value.
    m_PreviousButtons = m_Buttons;
    std::fill(m_Buttons.begin(), m_Buttons.end(), false);
    for (auto& [axis, value] : m_Hats)
    {
        m_PreviousHats[axis] = value;
        value = -1;
    }

    for (uint32_t i = 0; i < count; ++i)
    {
        const host::HIDP_DATA& item = m_DataList[i];
        auto found = m_Handlers.find(item.DataIndex);
        if (found == m_Handlers.end())
            continue;
        const Handler& handler = found->second;
        switch (handler.kind)
        {
        case HandlerKind::Button:
            if (handler.number >= 0 && size_t(handler.number) < m_Buttons.size())
                m_Buttons[size_t(handler.number)] = item.RawValue != 0;
            break;
        case HandlerKind::Axis:
        {
            if (handler.number < 0 || handler.number >= JoystickState::kAxisCount)
                break;
            const int64_t lo = handler.minimum, hi = handler.maximum;
            // A signed range reports its values in two's complement.
            const int64_t raw = lo < 0 ? int64_t(int32_t(item.RawValue)) : int64_t(item.RawValue);
            const int64_t span = hi - lo;
            // Maps the logical range onto -1 to 1. For 0 to 255, raw 0 gives -1, 255 gives (510 -
            // 255) / 255 = 1, and 128 gives about 0.004. The 64-bit values keep the doubling from
            // overflowing, and an empty range gives 0 instead of dividing by zero.
            m_State->axes[handler.number] =
                span == 0 ? 0.0f : float(double(2 * (raw - lo) - span) / double(span));
            break;
        }
        case HandlerKind::Hat:
        {
            auto hat = m_Hats.find(uint16_t(handler.number));
            // Makes positions start at 0 whatever the device's minimum: with a range of 1 to 8,
            // raw 1 becomes 0 (up) and raw 0 becomes -1. Values above 7 are kept here and treated
            // as centred below.
            if (hat != m_Hats.end())
                hat->second = int32_t(std::clamp<int64_t>(int64_t(item.RawValue) - handler.minimum, -1, 0x7FFFFFFF));
            break;
        }
        }
    }

    // Runs after the item loop so that the host's triggers replace whatever the report wrote to
    // these two axes. They range from 0 to 1, not from -1 to 1, and fall back to 0 when the read
    // fails, so a trigger does not stick.
    if (m_State->xinputBound != 0)
    {
        XINPUT_STATE pad;
        std::memset(&pad, 0, sizeof(pad));
        if (XInputGetStateSafe(uint32_t(m_State->xinputUserIndex), pad) == 0)
        {
            m_State->axes[JoystickState::kLeftTriggerAxis] = float(pad.Gamepad.bLeftTrigger / 255.0);
            m_State->axes[JoystickState::kRightTriggerAxis] = float(pad.Gamepad.bRightTrigger / 255.0);
        }
        else
        {
            m_State->axes[JoystickState::kLeftTriggerAxis] = 0.0f;
            m_State->axes[JoystickState::kRightTriggerAxis] = 0.0f;
        }
    }

    for (size_t bit = 0; bit < m_Buttons.size(); ++bit)
        if (m_Buttons[bit] != m_PreviousButtons[bit])
            m_State->buttonEvents.push_back(JoystickButtonEvent{int32_t(bit), bool(m_Buttons[bit])});

    for (const auto& [axis, value] : m_Hats)
    {
        // An unchanged hat needs no write, since its axes keep their values between reports.
        if (value == m_PreviousHats[axis])
            continue;
        const bool known = value >= 0 && value < 8;
        const float x = known ? kHatDirections[value][0] : 0.0f;
        const float y = known ? kHatDirections[value][1] : 0.0f;
        if (axis < JoystickState::kAxisCount)
            m_State->axes[axis] = x;
        if (axis + 1 < JoystickState::kAxisCount)
            m_State->axes[axis + 1] = y;
    }
    return true;
}

// Does its work when active is false. It forgets held buttons and hats without queuing events, so
// a button still down in the next report is announced as a new press.
bool HidDevice::ResetInputState(bool active)
{
    if (active || !IsOpen())
        return true;
    std::fill(m_Buttons.begin(), m_Buttons.end(), false);
    std::fill(m_PreviousButtons.begin(), m_PreviousButtons.end(), false);
    for (auto& entry : m_Hats)
        entry.second = -1;
    for (auto& entry : m_PreviousHats)
        entry.second = -1;
    return true;
}

void HidDevice::Close()
{
    if (m_State != nullptr)
    {
        // The state outlives the device in the input object's map: a stick held when the pad went
        // away must not keep steering, and held buttons come up at the next update.
        for (float& axis : m_State->axes)
            axis = 0.0f;
        // Must run before m_Buttons is cleared below, as the flags tell which buttons still need a
        // release event.
        for (size_t bit = 0; bit < m_Buttons.size(); ++bit)
            if (m_Buttons[bit])
                m_State->buttonEvents.push_back(JoystickButtonEvent{int32_t(bit), false});
        m_State->Release();
        m_State = nullptr;
    }
    m_ReadPending = false;
    m_ReadDone = false;
    m_ReadBytes = 0;
    m_Buttons.clear();
    m_PreviousButtons.clear();
    m_Hats.clear();
    m_PreviousHats.clear();
    m_ProductName.clear();
    m_Handlers.clear();
    m_DataList.clear();
    if (m_File != 0)
        host::GetHid().CloseDevice(m_File);
    m_File = 0;
}
