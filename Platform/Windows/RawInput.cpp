/*
 * Tracks joysticks found through the HID layer and adds up mouse motion and wheel steps from raw
 * input records. Initialize lists the devices, passes each joystick to AddDevice and then
 * registers the mouse for the window; later, window messages bring mouse records and device
 * arrivals or removals, and polling reads the joysticks. The device list owns one reference to
 * each device, and the joystick map holds a counted reference to each state. An unplugged device
 * stays in the list, closed, so that it can return under its old number. Shutdown releases all of
 * this and also serves as the cleanup when initialization fails.
 */
#include "Platform/Windows/RawInput.h"

#include "Platform/Host/HostSystemError.h"
#include "Platform/Windows/GamePadTriggers.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// The one device notification registration of the process; 0 means there is none.
host::HDEVNOTIFY s_Notification = 0;

std::string SystemTextRawInput(int error)
{
    return FormatSystemErrorMessage(error).c_str();
}

// Paths that differ only in letter case name the same device. The casts are needed because tolower
// is undefined for negative char values.
bool SamePath(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::string NormalizeDevicePath(const char* devicePath)
{
    std::string path = devicePath != nullptr ? devicePath : "";
    // Cut to one less than the capacity, so the path and its terminator fit a buffer of that size.
    if (path.size() >= host::kDevicePathCapacity)
        path.resize(host::kDevicePathCapacity - 1);
    if (path.compare(0, 3, "\\??") == 0)
        path[1] = '\\';
    return path;
}

RawInput::~RawInput()
{
    // The qualified name states which version runs: during destruction, overrides in derived
    // classes can no longer be reached.
    RawInput::Shutdown();
}

// Returns a borrowed pointer, or null for an unknown number; no reference is added for the caller.
JoystickState* RawInput::GetJoystick(int32_t number) const
{
    auto found = m_Joysticks.find(number);
    return found != m_Joysticks.end() ? found->second : nullptr;
}

bool RawInput::RegisterRawMouse(HWND window)
{
    // Usage page 1 with usage 2 is the mouse in the HID usage tables. RIDEV_INPUTSINK delivers
    // input even while the window is in the background and requires a target window.
    const host::RAWINPUTDEVICE mouse{1, 2, host::RIDEV_INPUTSINK, window};
    if (host::GetHid().RegisterRawInputDevices(&mouse, 1))
        return true;
    ErrorString(Format("<RI> Failed to register devices:\r\n%s", SystemTextRawInput(host::GetLastError()).c_str()));
    return false;
}

bool RawInput::Initialize(HWND window)
{
    PlatformInput::Initialize(window);
    host::Hid& hid = host::GetHid();

    UINT count = 0;
    // With no buffer the call only reports how many devices there are.
    if (!hid.GetRawInputDeviceList(nullptr, &count))
    {
        ErrorString(Format("<RI> Failed to get device count:\r\n%s", SystemTextRawInput(host::GetLastError()).c_str()));
        Shutdown();
        return false;
    }
    LoadXInput();

    std::vector<host::RAWINPUTDEVICELIST> list(count);
    while (true)
    {
        // The set of devices can change after the count was taken. On ENOBUFS the list is resized
        // to the count handed back in asked and read again; on success it shrinks to the entries
        // really filled.
        UINT asked = UINT(list.size());
        if (hid.GetRawInputDeviceList(list.data(), &asked))
        {
            list.resize(std::min<size_t>(asked, list.size()));
            break;
        }
        const int error = host::GetLastError();
        if (error != ENOBUFS)
        {
            ErrorString(Format("<RI> Failed to get devices:\r\n%s", SystemTextRawInput(error).c_str()));
            Shutdown();
            return false;
        }
        list.assign(asked, host::RAWINPUTDEVICELIST{0, 0});
    }

    for (const host::RAWINPUTDEVICELIST& entry : list)
    {
        if (entry.dwType != host::RIM_TYPEHID)
            continue;
        host::RID_DEVICE_INFO info{};
        info.cbSize = sizeof(info);
        UINT size = sizeof(info);
        if (!hid.GetRawInputDeviceInfo(entry.hDevice, host::RIDI_DEVICEINFO, &info, &size))
        {
            // A device that cannot be queried costs only itself; the loop goes on with the others.
            WarningString(Format("<RI> Failed to get device info:\r\n%s", SystemTextRawInput(host::GetLastError()).c_str()));
            continue;
        }
        if (!IsJoystickUsage(info.hid.usUsagePage, info.hid.usUsage))
            continue;
        char name[host::kDevicePathCapacity] = {};
        // One byte is held back from the zero-filled buffer, so the name is terminated even when
        // it fills the rest.
        UINT nameSize = sizeof(name) - 1;
        if (!hid.GetRawInputDeviceInfo(entry.hDevice, host::RIDI_DEVICENAME, name, &nameSize))
        {
            WarningString(Format("<RI> Failed to get device name:\r\n%s", SystemTextRawInput(host::GetLastError()).c_str()));
            continue;
        }
        AddDevice(name, false);
    }

    // The mouse is essential: if this fails, the joysticks already opened are released as well.
    if (!RegisterRawMouse(window))
    {
        Shutdown();
        return false;
    }
    PrintToConsole("<RI> Input initialized.\r\n");
    return true;
}

bool RawInput::SetWindow(bool fullScreen, HWND window)
{
    PlatformInput::SetWindow(fullScreen, window);
    // The registration names a window, so it must be repeated whenever the window changes.
    return RegisterRawMouse(window);
}

void RawInput::ReadRecord(const uint8_t* bytes, size_t size)
{
    // The size must cover the header before its type can be read, and the whole record before the
    // mouse part is. Copying with memcpy puts no alignment demand on bytes.
    if (size < sizeof(host::RAWINPUTHEADER))
        return;
    host::RAWINPUTHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    if (header.dwType != host::RIM_TYPEMOUSE || size < sizeof(host::RAWINPUT))
        return;
    host::RAWMOUSE mouse;
    std::memcpy(&mouse, bytes + offsetof(host::RAWINPUT, mouse), sizeof(mouse));
    // Other records add no motion, but their wheel flags still count below.
    if (mouse.usFlags == host::MOUSE_MOVE_RELATIVE)
    {
        m_MouseMotionX += float(mouse.lLastX);
        m_MouseMotionY += float(mouse.lLastY);
    }
    // One record moves a wheel by one step whatever its delta.
    const float step = float(std::clamp<int>(int16_t(mouse.usButtonData), -1, 1));
    // The delta arrives unsigned, so it is read as a signed 16-bit value first: 65416 is -120 and
    // gives a step of -1.
    if ((mouse.usButtonFlags & host::RI_MOUSE_WHEEL) != 0)
        m_WheelY += step;
    if ((mouse.usButtonFlags & host::RI_MOUSE_HWHEEL) != 0)
        m_WheelX += step;
}

LRESULT RawInput::OnRawInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)window, (void)message, (void)wParam;
    host::Hid& hid = host::GetHid();
    alignas(8) uint8_t stack[kStackRecordSize];
    std::unique_ptr<uint8_t[]> heap;
    UINT heapSize = 0;
    // The first read uses the stack buffer, and a heap buffer is made only when ENOBUFS asks for
    // more room. The attempt limit keeps a size that never fits from looping forever; the message
    // is then dropped.
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt)
    {
        uint8_t* buffer = heap != nullptr ? heap.get() : stack;
        UINT size = heap != nullptr ? heapSize : kStackRecordSize;
        const int read = hid.GetRawInputData(host::HRAWINPUT(lParam), host::RID_INPUT, buffer, &size,
                                             sizeof(host::RAWINPUTHEADER));
        if (read >= 0)
        {
            // The length is capped at the buffer's own size, so parsing cannot run past it
            // whatever the call reports.
            ReadRecord(buffer, std::min<size_t>(size_t(read), heap != nullptr ? heapSize : kStackRecordSize));
            return 0;
        }
        const int error = host::GetLastError();
        if (error != ENOBUFS)
        {
            ErrorString(Format("<RI> Failed to get input data:\r\n%s", SystemTextRawInput(error).c_str()));
            return 0;
        }
        if (size > heapSize)
        {
            heap.reset(new (std::nothrow) uint8_t[size]);
            if (heap == nullptr)
            {
                ErrorString("<RI> Out of memory.");
                return 0;
            }
            heapSize = size;
        }
    }
    return 0;
}

// False comes back only when a known device fails to reopen. A new device that cannot be opened,
// or a lack of memory, leaves the list unchanged and returns true.
bool RawInput::AddDevice(const std::string& devicePath, bool notify)
{
    const std::string path = NormalizeDevicePath(devicePath.c_str());

    // One bit for each XInput user index in use, handed to Open: index 2 sets the value 4. Masking
    // with 31 keeps the shift within the 32-bit range.
    uint32_t taken = 0;
    for (const auto& entry : m_Joysticks)
    {
        const int32_t number = entry.first;
        const JoystickState* state = entry.second;
        if (state->xinputBound == 0)
            continue;
        const auto device = std::find_if(m_Devices.begin(), m_Devices.end(),
                                         [number](const HidDevice* d) { return d->GetNumber() == number; });
        if (device != m_Devices.end() && !(*device)->IsOpen())
            continue; // an unplugged pad's index is free again
        taken |= 1u << (uint32_t(state->xinputUserIndex) & 31);
    }

    // An arriving device is first looked up by path, so a returning joystick keeps its number. The
    // listing at startup skips this search.
    if (notify)
    {
        for (HidDevice* device : m_Devices)
        {
            if (!SamePath(device->GetPath(), path))
                continue;
            if (!device->Open(path, taken))
                return false;
            JoystickState*& entry = m_Joysticks[device->GetNumber()];
            // The map gives back its reference to the replaced state before it takes one on the
            // new state.
            if (entry != nullptr)
                entry->Release();
            entry = device->GetState();
            entry->AddRef();
            LogString(Format("Joystick reconnected (\"%s\").", device->GetProductName().c_str()));
            return true;
        }
    }

    HidDevice* device = new (std::nothrow) HidDevice(m_NextJoystickNumber);
    if (device == nullptr)
    {
        WarningString("<RI> Out of memory.");
        return true;
    }
    if (!device->Open(path, taken))
    {
        // The failed device was never listed, so this drops its only owner here; its number is
        // still free for the next device.
        device->Release();
        return true;
    }
    m_Devices.push_back(device);
    JoystickState*& entry = m_Joysticks[device->GetNumber()];
    if (entry != nullptr)
        entry->Release();
    entry = device->GetState();
    entry->AddRef();
    // Advanced only after success, so failed devices leave no gaps in the numbering.
    ++m_NextJoystickNumber;
    if (notify)
        LogString(Format("Joystick connected (\"%s\").", device->GetProductName().c_str()));
    return true;
}

LRESULT RawInput::OnDeviceChange(const char* devicePath, bool arrived)
{
    if (arrived)
    {
        AddDevice(devicePath != nullptr ? devicePath : "", true);
        return 1;
    }
    const std::string path = NormalizeDevicePath(devicePath);
    for (HidDevice* device : m_Devices)
    {
        if (!SamePath(device->GetPath(), path))
            continue;
        if (device->IsOpen())
        {
            // Read before Close, so the message does not depend on what closing leaves behind.
            const std::string name = device->GetProductName();
            device->Close();
            WarningString(Format("Joystick disconnected (\"%s\").", name.c_str()));
        }
        break;
    }
    return 1;
}

bool RawInput::GetJoystickNames(std::vector<core::string>& names)
{
    names.clear();
    int32_t largest = -1;
    for (const HidDevice* device : m_Devices)
        largest = std::max(largest, device->GetNumber());
    // Names are indexed by joystick number, and numbers that are closed stay as empty strings:
    // with 0 and 2 open and 1 unplugged there are three entries, the middle one empty. With no
    // devices, -1 + 1 gives an empty list.
    names.resize(size_t(largest + 1));
    for (const HidDevice* device : m_Devices)
        if (device->IsOpen() && device->GetNumber() >= 0)
            names[size_t(device->GetNumber())] = core::string(device->GetProductName().c_str());
    return true;
}

bool RawInput::SetActive(bool active)
{
    bool result = true;
    if (active)
        result = PlatformInput::SetActive(true);
    // The base input is activated before the devices and deactivated after them. Calling the
    // device on the left of && resets each one even after an earlier failure.
    for (HidDevice* device : m_Devices)
        result = device->ResetInputState(active) && result;
    if (!active)
        result = PlatformInput::SetActive(false) && result;
    return result;
}

bool RawInput::PollDevices()
{
    bool result = PlatformInput::PollDevices();
    // The poll stands left of && so that one failing device does not keep the rest from being
    // read.
    for (HidDevice* device : m_Devices)
        result = device->Poll() && result;
    return result;
}

void RawInput::Shutdown()
{
    UnloadXInput();
    ReleaseJoystickStates();
    for (HidDevice* device : m_Devices)
        device->Release();
    // Emptying the list keeps a second Shutdown, such as the destructor's after a failed start,
    // from releasing the devices twice.
    m_Devices.clear();
    m_Window = nullptr;
}

void RegisterDeviceChangeNotification(HWND window)
{
    // Any earlier registration is dropped first, so its handle is not lost when the new one
    // overwrites it.
    UnregisterDeviceChangeNotification();
    host::DEV_BROADCAST_DEVICEINTERFACE filter{};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = host::DBT_DEVTYP_DEVICEINTERFACE;
    // This flag asks for every interface class, which is why the message handler has to pick out
    // HID devices itself.
    s_Notification = host::GetHid().RegisterDeviceNotification(window, filter, host::DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

void UnregisterDeviceChangeNotification()
{
    if (s_Notification != 0)
        host::GetHid().UnregisterDeviceNotification(s_Notification);
    s_Notification = 0;
}

LRESULT HandleDeviceChangeMessage(WPARAM wParam, LPARAM lParam)
{
    PlatformInput* input = GetPlatformInput();
    if (input == nullptr || (wParam != host::DBT_DEVICEARRIVAL && wParam != host::DBT_DEVICEREMOVECOMPLETE))
        return 0;
    host::DEV_BROADCAST_DEVICEINTERFACE broadcast{};
    if (!host::GetHid().GetDeviceBroadcast(lParam, broadcast))
        return 0;
    // Arrivals and removals of other kinds of device are left unhandled with 0.
    if (broadcast.dbcc_devicetype != host::DBT_DEVTYP_DEVICEINTERFACE || !(broadcast.dbcc_classguid == host::HidClassGuid()))
        return 0;
    // Forces an end to the name, so it can be read as a C string even if it fills the array.
    broadcast.dbcc_name[sizeof(broadcast.dbcc_name) - 1] = '\0';
    return input->OnDeviceChange(broadcast.dbcc_name, wParam == host::DBT_DEVICEARRIVAL);
}

void GetJoystickNames(std::vector<core::string>& names)
{
    // Cleared here as well, so without a platform input the caller gets an empty list and not its
    // old contents.
    names.clear();
    if (PlatformInput* input = GetPlatformInput())
        input->GetJoystickNames(names);
}
