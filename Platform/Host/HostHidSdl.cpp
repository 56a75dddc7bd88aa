// The real device back-end over SDL's joystick and game-controller API.
#include "Platform/Host/HostHid.h"

#include "Platform/Host/HostSystemError.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

namespace host
{
namespace
{
constexpr size_t kQueuedReportLimit = 4096; // per file; the oldest go first
constexpr size_t kRecordLimit = 256;        // raw records and broadcasts kept for late readers

// One opened joystick, shared by every file on the same device. `files` counts them, and the
// handles close when the last file does; `removed` outlives the unplugging so that later reads can
// answer ENODEV.
struct Device
{
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
    int axes = 0, hats = 0, buttons = 0;
    int files = 0;
    bool removed = false;
};

// `instance` is the key into State::open. `buffer` belongs to the caller: StartRead notes it and
// Deliver writes into it, possibly in a much later call.
struct File
{
    SDL_JoystickID instance;
    std::deque<std::vector<uint8_t>> queue;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
};

// Handle counters start at 1 because 0 means none, and they only grow. In the ordered maps the
// lowest key is therefore the oldest entry, which Trim relies on.
struct State
{
    bool joysticks = false;
    bool controllers = false;
    std::map<SDL_JoystickID, std::string> known; // listed or announced devices and their paths
    std::map<SDL_JoystickID, Device> open;
    std::map<HIDFILE, File> files;
    HIDFILE nextFile = 1;
    std::map<SDL_JoystickID, SDL_GameController*> triggerControllers;
    HWND rawMouseWindow = nullptr;
    HWND notifyWindow = nullptr;
    HDEVNOTIFY nextNotification = 1;
    std::map<HRAWINPUT, RAWINPUT> records;
    HRAWINPUT nextRecord = 1;
    std::map<LPARAM, DEV_BROADCAST_DEVICEINTERFACE> broadcasts;
    LPARAM nextBroadcast = 1;
};

State& S()
{
    static State state;
    return state;
}

// Starts the joystick subsystem once. A failure leaves the flag false, so the next call tries
// again.
bool EnsureJoysticks()
{
    if (S().joysticks)
        return true;
    // Whether the window has the focus is the input object's business (it deactivates itself).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return false;
    S().joysticks = true;
    return true;
}

// Virtual joysticks are named by their GUID instead of a device path. Where SDL knows no path the
// answer is empty, not null, so the result can be compared and copied freely.
std::string PathOfIndex(int index)
{
    if (SDL_JoystickIsVirtual(index))
    {
        char guid[64] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof(guid));
        return std::string("virtual:") + guid;
    }
    const char* path = SDL_JoystickPathForIndex(index);
    return path != nullptr ? path : "";
}

// SDL's device indices shift as devices come and go while instance ids stay, so the state is keyed
// by instance and the index is looked up afresh for each call. Answers -1 once the device is gone.
int IndexOfInstance(SDL_JoystickID instance)
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance)
            return i;
    return -1;
}

int IndexOfPath(const char* path)
{
    if (path == nullptr)
        return -1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (PathOfIndex(i) == path)
            return i;
    return -1;
}

// Drops the lowest handles first: storing a 257th record removes the oldest one. A reader that
// comes too late finds nothing, and GetRawInputData then fails with EINVAL and GetDeviceBroadcast
// with false.
template <typename Map>
void Trim(Map& map)
{
    while (map.size() > kRecordLimit)
        map.erase(map.begin());
}

// Reads the joystick's present state rather than the event's value, and writes exactly the layout
// DecodeSdlReport reads. The sizes come from the counts stored at opening, so a device's reports
// all have the same length.
std::vector<uint8_t> SnapshotReport(const Device& device)
{
    std::vector<uint8_t> report(SdlReportLength(device.axes, device.hats, device.buttons), 0);
    for (int a = 0; a < device.axes; ++a)
    {
        // Shifts the signed range to an unsigned one: -32768 becomes 0, 0 becomes 32768 (bytes
        // 0x00, 0x80) and 32767 becomes 65535. The low byte goes first, as Get16 expects.
        const uint16_t value = uint16_t(int(SDL_JoystickGetAxis(device.joystick, a)) + 32768);
        report[a * 2] = uint8_t(value & 0xFF);
        report[a * 2 + 1] = uint8_t(value >> 8);
    }
    for (int h = 0; h < device.hats; ++h)
    {
        // Stays 8 for a centred hat and for any combination not listed. That lies outside the 0 to
        // 7 that GetValueCaps declares, which is how a reader can tell that no direction is held.
        uint8_t value = 8;
        switch (SDL_JoystickGetHat(device.joystick, h))
        {
        case SDL_HAT_UP: value = 0; break;
        case SDL_HAT_RIGHTUP: value = 1; break;
        case SDL_HAT_RIGHT: value = 2; break;
        case SDL_HAT_RIGHTDOWN: value = 3; break;
        case SDL_HAT_DOWN: value = 4; break;
        case SDL_HAT_LEFTDOWN: value = 5; break;
        case SDL_HAT_LEFT: value = 6; break;
        case SDL_HAT_LEFTUP: value = 7; break;
        default: break;
        }
        report[device.axes * 2 + h] = value;
    }
    uint8_t* bits = report.data() + device.axes * 2 + device.hats;
    // Button 10 sets bit 2 of the second byte; the report starts zeroed, so only held buttons need
    // writing.
    for (int b = 0; b < device.buttons; ++b)
        if (SDL_JoystickGetButton(device.joystick, b) != 0)
            bits[b / 8] |= uint8_t(1u << (b % 8));
    return report;
}

// Gives each file on the device its own copy, so one reader cannot use up another's reports.
// Devices that nobody has opened are not in the map and are skipped.
void QueueSnapshot(SDL_JoystickID instance)
{
    auto device = S().open.find(instance);
    if (device == S().open.end())
        return;
    const std::vector<uint8_t> report = SnapshotReport(device->second);
    for (auto& [handle, file] : S().files)
    {
        if (file.instance != instance)
            continue;
        file.queue.push_back(report);
        // One report goes in and at most one comes out, so a file that is not being read keeps the
        // newest 4096.
        if (file.queue.size() > kQueuedReportLimit)
            file.queue.pop_front();
    }
}

// Stores the notice and sends only its handle in lParam, which GetDeviceBroadcast turns back into
// the notice. Answers the number of messages appended: 0 when no window is registered or the
// registered one no longer exists.
size_t PostBroadcast(const std::string& path, bool arrived, std::vector<MSG>& out)
{
    if (S().notifyWindow == nullptr || !IsWindow(S().notifyWindow))
        return 0;
    DEV_BROADCAST_DEVICEINTERFACE broadcast{};
    broadcast.dbcc_size = sizeof(broadcast);
    broadcast.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast.dbcc_classguid = HidClassGuid();
    // Copies at most 1023 bytes into a zeroed array, so the name stays zero-ended and a longer
    // path is cut.
    std::strncpy(broadcast.dbcc_name, path.c_str(), sizeof(broadcast.dbcc_name) - 1);
    const LPARAM handle = S().nextBroadcast++;
    S().broadcasts[handle] = broadcast;
    Trim(S().broadcasts);
    out.push_back(MSG{WM_DEVICECHANGE, arrived ? WPARAM(DBT_DEVICEARRIVAL) : WPARAM(DBT_DEVICEREMOVECOMPLETE), handle,
                      S().notifyWindow, SDL_GetTicks(), 0});
    return 1;
}

// The window is checked before anything is stored, so a record without a receiver does not push an
// older one out of the limited store.
size_t PostRawMouse(const RAWMOUSE& mouse, std::vector<MSG>& out)
{
    if (S().rawMouseWindow == nullptr || !IsWindow(S().rawMouseWindow))
        return 0;
    RAWINPUT record{};
    record.mouse = mouse;
    const HRAWINPUT handle = StoreRawInputRecord(record);
    out.push_back(MSG{WM_INPUT, 0, LPARAM(handle), S().rawMouseWindow, SDL_GetTicks(), 0});
    return 1;
}

// Each wheel step counts 120. The clamp keeps the product within 16 signed bits: 273 * 120 = 32760
// fits, 274 * 120 = 32880 would not. Negative steps travel as two's complement, so -1 gives -120,
// stored as 65416.
uint16_t WheelData(int steps)
{
    return uint16_t(int16_t(std::clamp(steps, -273, 273) * 120));
}

// Routes one event and answers how many messages it appended. Joystick input fills the file queues
// and appends none; arrivals, removals and mouse input become messages for the registered windows.
size_t TranslateDevice(const SDL_Event& event, std::vector<MSG>& out)
{
    switch (event.type)
    {
    case SDL_JOYDEVICEADDED:
    {
        if (!S().joysticks)
            return 0;
        // In this event `which` is a device index; in the removal and input events below it is
        // already the instance id. Mixing the two would address the wrong device.
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(event.jdevice.which);
        if (instance < 0 || S().known.count(instance) != 0)
            return 0; // already in the device list
        const std::string path = PathOfIndex(event.jdevice.which);
        S().known[instance] = path;
        return PostBroadcast(path, true, out);
    }
    case SDL_JOYDEVICEREMOVED:
    {
        auto known = S().known.find(event.jdevice.which);
        if (known == S().known.end())
            return 0;
        // Copied before the entry is erased, because the notice below still needs the path and SDL
        // no longer lists the device.
        const std::string path = known->second;
        S().known.erase(known);
        auto device = S().open.find(event.jdevice.which);
        // Only flagged here: open files still refer to this entry, so its joystick handle stays
        // until CloseDevice releases the last of them.
        if (device != S().open.end())
            device->second.removed = true;
        // The controllers opened for trigger polling have no files counting on them, so this one
        // is closed at once. A device plugged in again gets a new instance id and is opened anew
        // by TriggerController.
        auto controller = S().triggerControllers.find(event.jdevice.which);
        if (controller != S().triggerControllers.end())
        {
            SDL_GameControllerClose(controller->second);
            S().triggerControllers.erase(controller);
        }
        return PostBroadcast(path, false, out);
    }
    case SDL_JOYAXISMOTION:
        QueueSnapshot(event.jaxis.which);
        return 0;
    case SDL_JOYHATMOTION:
        QueueSnapshot(event.jhat.which);
        return 0;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        QueueSnapshot(event.jbutton.which);
        return 0;
    case SDL_MOUSEMOTION:
    {
        // Mouse events that SDL makes up from touches are left out, as are events without relative
        // movement.
        if (event.motion.which == SDL_TOUCH_MOUSEID || (event.motion.xrel == 0 && event.motion.yrel == 0))
            return 0;
        RAWMOUSE mouse{};
        mouse.usFlags = MOUSE_MOVE_RELATIVE;
        mouse.lLastX = event.motion.xrel;
        mouse.lLastY = event.motion.yrel;
        return PostRawMouse(mouse, out);
    }
    case SDL_MOUSEWHEEL:
    {
        if (event.wheel.which == SDL_TOUCH_MOUSEID)
            return 0;
        // With a flipped direction SDL delivers the amounts reversed; multiplying by -1 turns them
        // back to the usual sense.
        const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        // One event can move both wheels, and each gets its own record: y = 1 with x = -2 appends
        // two messages, carrying 120 and -240.
        size_t appended = 0;
        if (event.wheel.y != 0)
        {
            RAWMOUSE mouse{};
            mouse.usButtonFlags = RI_MOUSE_WHEEL;
            mouse.usButtonData = WheelData(event.wheel.y * sign);
            appended += PostRawMouse(mouse, out);
        }
        if (event.wheel.x != 0)
        {
            RAWMOUSE mouse{};
            mouse.usButtonFlags = RI_MOUSE_HWHEEL;
            mouse.usButtonData = WheelData(event.wheel.x * sign);
            appended += PostRawMouse(mouse, out);
        }
        return appended;
    }
    default:
        return 0;
    }
}

// Clears the pointers after closing, so calling it again on the same device does nothing.
void CloseDeviceHandles(Device& device)
{
    if (device.controller != nullptr)
        SDL_GameControllerClose(device.controller);
    if (device.joystick != nullptr)
        SDL_JoystickClose(device.joystick);
    device.controller = nullptr;
    device.joystick = nullptr;
}

// Has no data members: everything lives in S(), which the event translation above shares. The
// event path fills the queues and maps, and these methods hand their contents out.
class SdlHid final : public Hid
{
public:
    bool GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count) override
    {
        if (count == nullptr)
        {
            SetLastError(EINVAL);
            return false;
        }
        if (!EnsureJoysticks())
        {
            SetLastError(ENODEV);
            return false;
        }
        // Lets SDL notice devices plugged in or pulled out since its last update, so that the
        // count and the list below are current.
        SDL_JoystickUpdate();
        const int total = std::max(SDL_NumJoysticks(), 0);
        if (list == nullptr)
        {
            *count = UINT(total);
            return true;
        }
        if (*count < UINT(total))
        {
            *count = UINT(total);
            SetLastError(ENOBUFS);
            return false;
        }
        for (int i = 0; i < total; ++i)
        {
            const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
            // Noting the path here has two effects: a later "added" event for the same device is
            // not announced as an arrival, and its removal can still be reported by path.
            S().known[instance] = PathOfIndex(i);
            // Instance ids start at 0 while handle 0 means no device, so instance 0 becomes handle
            // 1. GetRawInputDeviceInfo takes the 1 off again.
            list[i] = RAWINPUTDEVICELIST{HANDLE(instance) + 1, RIM_TYPEHID};
        }
        *count = UINT(total);
        return true;
    }

    bool GetRawInputDeviceInfo(HANDLE device, UINT command, void* data, UINT* size) override
    {
        const int index = device != 0 ? IndexOfInstance(SDL_JoystickID(device - 1)) : -1;
        if (index < 0 || data == nullptr || size == nullptr)
        {
            // A device that is gone takes precedence over bad arguments, so a caller walking an
            // old list sees ENODEV.
            SetLastError(index < 0 ? ENODEV : EINVAL);
            return false;
        }
        if (command == RIDI_DEVICEINFO)
        {
            if (*size < sizeof(RID_DEVICE_INFO))
            {
                *size = sizeof(RID_DEVICE_INFO);
                SetLastError(ENOBUFS);
                return false;
            }
            RID_DEVICE_INFO info{};
            info.cbSize = sizeof(info);
            info.dwType = RIM_TYPEHID;
            info.hid.dwVendorId = SDL_JoystickGetDeviceVendor(index);
            info.hid.dwProductId = SDL_JoystickGetDeviceProduct(index);
            info.hid.dwVersionNumber = SDL_JoystickGetDeviceProductVersion(index);
            info.hid.usUsagePage = 1;
            // On usage page 1, generic desktop, 5 is a game pad and 4 a joystick. GetCaps derives
            // its usage in the same way, so the two agree while the device is connected.
            info.hid.usUsage = SDL_IsGameController(index) ? 5 : 4;
            std::memcpy(data, &info, sizeof(info));
            return true;
        }
        if (command == RIDI_DEVICENAME)
        {
            const std::string path = PathOfIndex(index);
            // The size includes the closing zero: a path of 20 bytes needs a buffer of 21.
            if (path.size() + 1 > *size)
            {
                *size = UINT(path.size() + 1);
                SetLastError(ENOBUFS);
                return false;
            }
            std::memcpy(data, path.c_str(), path.size() + 1);
            return true;
        }
        SetLastError(EINVAL);
        return false;
    }

    bool RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count) override
    {
        if (devices == nullptr || count == 0)
        {
            SetLastError(EINVAL);
            return false;
        }
        // All entries are checked before anything is stored, so one bad entry leaves the earlier
        // registration as it was.
        for (UINT i = 0; i < count; ++i)
        {
            if (devices[i].usUsagePage != 1 || devices[i].usUsage != 2)
            {
                SetLastError(ENOTSUP); // only the mouse is offered
                return false;
            }
            if (devices[i].hwndTarget != nullptr && !IsWindow(devices[i].hwndTarget))
            {
                SetLastError(EBADF);
                return false;
            }
        }
        // There is a single mouse target, so the last entry decides. A null window there turns raw
        // mouse records off, since PostRawMouse then appends nothing.
        S().rawMouseWindow = devices[count - 1].hwndTarget;
        return true;
    }

    int GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize) override
    {
        auto found = S().records.find(input);
        if (found == S().records.end() || command != RID_INPUT || size == nullptr ||
            headerSize != sizeof(RAWINPUTHEADER))
        {
            SetLastError(EINVAL);
            return -1;
        }
        if (data == nullptr)
        {
            *size = sizeof(RAWINPUT);
            return 0;
        }
        if (*size < sizeof(RAWINPUT))
        {
            *size = sizeof(RAWINPUT);
            SetLastError(ENOBUFS);
            return -1;
        }
        // The record stays stored after being read, so a caller can ask for the size first and
        // fetch the data with the same handle. It leaves only through Trim or the test reset.
        std::memcpy(data, &found->second, sizeof(RAWINPUT));
        return int(sizeof(RAWINPUT));
    }

    HDEVNOTIFY RegisterDeviceNotification(HWND window, const DEV_BROADCAST_DEVICEINTERFACE& filter,
                                          UINT flags) override
    {
        (void)flags;
        if (window == nullptr || !IsWindow(window) || filter.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        {
            SetLastError(EINVAL);
            return 0;
        }
        // Arrivals are ignored until the joystick subsystem runs, so it is started here. The
        // result is not checked: the window is registered either way, and GetRawInputDeviceList
        // tries the start again.
        EnsureJoysticks();
        S().notifyWindow = window;
        return S().nextNotification++;
    }

    bool UnregisterDeviceNotification(HDEVNOTIFY notification) override
    {
        if (notification == 0)
            return false;
        S().notifyWindow = nullptr;
        return true;
    }

    bool GetDeviceBroadcast(LPARAM lParam, DEV_BROADCAST_DEVICEINTERFACE& out) override
    {
        auto found = S().broadcasts.find(lParam);
        if (found == S().broadcasts.end())
            return false;
        out = found->second;
        return true;
    }

    HIDFILE OpenDevice(const char* path, bool overlapped) override
    {
        (void)overlapped;
        // Opening does not start the subsystem. Until a device listing or a notice registration
        // has done so, every path fails with ENOENT.
        const int index = S().joysticks ? IndexOfPath(path) : -1;
        if (index < 0)
        {
            SetLastError(ENOENT);
            return 0;
        }
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        // Creates the entry when the device is not open yet, which is why a failed open below has
        // to erase it again. A second file on the device finds the joystick already there and
        // shares it.
        Device& device = S().open[instance];
        if (device.joystick == nullptr)
        {
            device.joystick = SDL_JoystickOpen(index);
            if (device.joystick == nullptr)
            {
                S().open.erase(instance);
                SetLastError(EIO);
                return 0;
            }
            // The counts are read once, and every report, capability and decode for this device
            // uses them, so the layout cannot change while a file is open. SDL's negative error
            // values become 0.
            device.axes = std::max(SDL_JoystickNumAxes(device.joystick), 0);
            device.hats = std::max(SDL_JoystickNumHats(device.joystick), 0);
            device.buttons = std::max(SDL_JoystickNumButtons(device.joystick), 0);
        }
        ++device.files;
        const HIDFILE file = S().nextFile++;
        // The queue starts empty, so the first read stays pending until the device sends an event,
        // even if a button is already held.
        S().files[file] = File{instance, {}, nullptr, 0};
        return file;
    }

    void CloseDevice(HIDFILE file) override
    {
        auto found = S().files.find(file);
        if (found == S().files.end())
            return;
        // Looked up before the file is erased, because the instance id is stored in the file's
        // entry.
        auto device = S().open.find(found->second.instance);
        S().files.erase(found);
        if (device != S().open.end() && --device->second.files <= 0)
        {
            CloseDeviceHandles(device->second);
            S().open.erase(device);
        }
    }

    // Nothing is parsed or kept: the layout follows from the stored counts, so this only confirms
    // that the file is open.
    bool GetPreparsedData(HIDFILE file) override
    {
        if (DeviceOf(file) == nullptr)
        {
            SetLastError(EBADF);
            return false;
        }
        return true;
    }

    bool GetProductString(HIDFILE file, std::string& out) override
    {
        Device* device = DeviceOf(file);
        const char* name = device != nullptr ? SDL_JoystickName(device->joystick) : nullptr;
        if (name == nullptr)
            return false;
        out = name;
        return true;
    }

    uint32_t GetCaps(HIDFILE file, HIDP_CAPS& caps) override
    {
        Device* device = DeviceOf(file);
        if (device == nullptr)
            return HIDP_STATUS_INVALID_PREPARSED_DATA;
        // DeviceOf has just found this file, so the subscript adds no entry. Once the device is
        // unplugged the index is -1 and the usage falls back to 4.
        const int index = IndexOfInstance(S().files[file].instance);
        const bool pad = index >= 0 && SDL_IsGameController(index);
        // With six axes, one hat and ten buttons this gives a 15-byte report, one button range,
        // seven value entries and 17 data indices.
        caps = HIDP_CAPS{uint16_t(pad ? 5 : 4), 1,
                         uint16_t(SdlReportLength(device->axes, device->hats, device->buttons)),
                         uint16_t(device->buttons > 0 ? 1 : 0), uint16_t(device->axes + device->hats),
                         uint16_t(device->buttons + device->axes + device->hats)};
        return HIDP_STATUS_SUCCESS;
    }

    uint32_t GetButtonCaps(HIDFILE file, HIDP_BUTTON_CAPS* caps, uint16_t* count) override
    {
        Device* device = DeviceOf(file);
        if (device == nullptr || count == nullptr)
            return HIDP_STATUS_INVALID_PREPARSED_DATA;
        const uint16_t needed = device->buttons > 0 ? 1 : 0;
        if (*count < needed || (needed != 0 && caps == nullptr))
            return HIDP_STATUS_BUFFER_TOO_SMALL;
        // A single range covers all buttons: ten of them have usages 1 to 10 on the button page
        // and data indices 0 to 9. Without buttons nothing is written, since buttons - 1 would
        // wrap to 65535.
        if (needed != 0)
            caps[0] = HIDP_BUTTON_CAPS{9, true, 1, uint16_t(device->buttons), 0, uint16_t(device->buttons - 1)};
        *count = needed;
        return HIDP_STATUS_SUCCESS;
    }

    uint32_t GetValueCaps(HIDFILE file, HIDP_VALUE_CAPS* caps, uint16_t* count) override
    {
        Device* device = DeviceOf(file);
        if (device == nullptr || count == nullptr)
            return HIDP_STATUS_INVALID_PREPARSED_DATA;
        const int needed = device->axes + device->hats;
        if (*count < needed || (needed != 0 && caps == nullptr))
            return HIDP_STATUS_BUFFER_TOO_SMALL;
        for (int a = 0; a < device->axes; ++a)
        {
            // Axes 0 to 5 get the HID usages X, Y, Z, Rx, Ry and Rz (0x30 to 0x35). Further axes
            // share 0x36, slider, and only their data index tells them apart.
            const uint16_t usage = uint16_t(a < 6 ? 0x30 + a : 0x36);
            // Data indices must follow the order DecodeSdlReport writes: buttons, axes, hats. With
            // ten buttons and six axes, axis 2 has index 12 and the first hat 16.
            const uint16_t index = uint16_t(device->buttons + a);
            caps[a] = HIDP_VALUE_CAPS{1, false, usage, usage, index, index, 0, 65535};
        }
        for (int h = 0; h < device->hats; ++h)
        {
            const uint16_t index = uint16_t(device->buttons + device->axes + h);
            caps[device->axes + h] = HIDP_VALUE_CAPS{1, false, 0x39, 0x39, index, index, 0, 7};
        }
        *count = uint16_t(needed);
        return HIDP_STATUS_SUCCESS;
    }

    // This is also the exact number of items each decoded report yields, because released buttons
    // are listed too, with value 0.
    uint32_t MaxDataListLength(HIDFILE file) override
    {
        Device* device = DeviceOf(file);
        return device != nullptr ? uint32_t(device->buttons + device->axes + device->hats) : 0;
    }

    uint32_t GetData(HIDFILE file, HIDP_DATA* list, uint32_t* count, const uint8_t* report, uint32_t length) override
    {
        Device* device = DeviceOf(file);
        if (device == nullptr)
            return HIDP_STATUS_INVALID_PREPARSED_DATA;
        return DecodeSdlReport(device->axes, device->hats, device->buttons, report, length, list, count);
    }

    int StartRead(HIDFILE file, uint8_t* buffer, uint32_t size, uint32_t* bytes) override
    {
        auto found = S().files.find(file);
        if (found == S().files.end())
            return EBADF;
        // Checked ahead of the queue, so reports still waiting when the device went away are no
        // longer handed out.
        if (S().open[found->second.instance].removed)
            return ENODEV;
        // Noted before the queue is looked at, so that FinishRead can fill it later. The caller
        // must keep the buffer alive until the read completes.
        found->second.buffer = buffer;
        found->second.size = size;
        if (found->second.queue.empty())
            return EINPROGRESS;
        return Deliver(found->second, bytes);
    }

    int FinishRead(HIDFILE file, uint32_t* bytes) override
    {
        auto found = S().files.find(file);
        if (found == S().files.end())
            return EBADF;
        if (S().open[found->second.instance].removed)
            return ENODEV;
        // A null buffer means no read was started on this file, so there is nowhere to put a
        // report even if one is queued.
        if (found->second.queue.empty() || found->second.buffer == nullptr)
            return EAGAIN;
        return Deliver(found->second, bytes);
    }

    // SDL brings up its joystick support along with this, but State::joysticks stays as it was, so
    // OpenDevice and arrival notices still depend on EnsureJoysticks.
    bool StartGameControllers() override
    {
        if (S().controllers)
            return true;
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        S().controllers = true;
        return true;
    }

    void StopGameControllers() override
    {
        if (!S().controllers)
            return;
        // The controllers are closed and forgotten before the subsystem goes down; otherwise the
        // map would keep pointers SDL no longer honours.
        for (auto& [instance, controller] : S().triggerControllers)
            SDL_GameControllerClose(controller);
        S().triggerControllers.clear();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        S().controllers = false;
    }

    int GetTriggers(uint32_t userIndex, uint8_t& left, uint8_t& right) override
    {
        if (!S().controllers || userIndex > 3)
            return ENODEV;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            // Matches SDL's player index rather than the device's place in the list. A controller
            // without a player has -1 and therefore never matches.
            if (!SDL_IsGameController(i) || SDL_JoystickGetDevicePlayerIndex(i) != int(userIndex))
                continue;
            SDL_GameController* controller = TriggerController(i);
            if (controller == nullptr)
                continue;
            left = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
            right = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
            return 0;
        }
        return ENODEV;
    }

    bool HasTriggers(const char* path) override
    {
        const int index = S().controllers ? IndexOfPath(path) : -1;
        if (index < 0 || !SDL_IsGameController(index))
            return false;
        SDL_GameController* controller = TriggerController(index);
        return controller != nullptr && SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) &&
               SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    }

private:
    // Answers null for an unknown file. The pointer refers into a std::map, so opening or closing
    // other devices leaves it valid; it ends when this device's last file is closed.
    static Device* DeviceOf(HIDFILE file)
    {
        auto found = S().files.find(file);
        if (found == S().files.end())
            return nullptr;
        auto device = S().open.find(found->second.instance);
        return device != S().open.end() ? &device->second : nullptr;
    }

    // Needs a non-empty queue and a buffer, which both callers check first. A short buffer gets
    // the start of the report and the rest is lost: 8 bytes of room for a 15-byte report yields 8.
    static int Deliver(File& file, uint32_t* bytes)
    {
        const std::vector<uint8_t>& report = file.queue.front();
        const uint32_t copied = std::min<uint32_t>(file.size, uint32_t(report.size()));
        std::memcpy(file.buffer, report.data(), copied);
        // Must come after the copy, because `report` refers to the element removed here.
        file.queue.pop_front();
        *bytes = copied;
        return 0;
    }

    static uint8_t TriggerByte(int16_t value)
    {
        // Scales 0 to 32767 down to a byte, rounding down: 16384 gives 127, and only 32767 reaches
        // 255. Negative values count as released.
        return uint8_t(std::clamp<int>(value, 0, 32767) * 255 / 32767);
    }

    // Opens a controller on first use and keeps it, so repeated trigger polls do not reopen it.
    // The map owns it until the device is removed or StopGameControllers runs. A failed open is
    // not remembered and is tried again next time.
    static SDL_GameController* TriggerController(int index)
    {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        auto found = S().triggerControllers.find(instance);
        if (found != S().triggerControllers.end())
            return found->second;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller != nullptr)
            S().triggerControllers[instance] = controller;
        return controller;
    }
};
} // namespace

// Stands outside the unnamed namespace because GetHid, in another source file, links to it.
Hid& RealHid()
{
    static SdlHid hid;
    return hid;
}

HRAWINPUT StoreRawInputRecord(const RAWINPUT& record)
{
    RAWINPUT stored = record;
    // Overwrites whatever type and size the caller gave; the remaining header fields are kept.
    stored.header.dwType = RIM_TYPEMOUSE;
    stored.header.dwSize = sizeof(RAWINPUT);
    const HRAWINPUT handle = S().nextRecord++;
    S().records[handle] = stored;
    Trim(S().records);
    return handle;
}

size_t TranslateDeviceEventBytes(const void* bytes, size_t size, std::vector<MSG>& out)
{
    SDL_Event event;
    // With null or very short input the type stays 0, which no case handles, so the answer is 0.
    // Copying into a local event also avoids any demand on the alignment of the bytes.
    std::memset(&event, 0, sizeof(event));
    if (bytes != nullptr)
        std::memcpy(&event, bytes, std::min(size, sizeof(event)));
    return TranslateDevice(event, out);
}

void ResetHostHidForTests()
{
    State& state = S();
    RealHid().StopGameControllers();
    // Device has no destructor that closes its handles, so this must happen before the map is
    // cleared, and before the joystick subsystem is stopped below. The handle counters are not
    // reset, so handles from an earlier test do not match new entries.
    for (auto& [instance, device] : state.open)
        CloseDeviceHandles(device);
    state.open.clear();
    state.files.clear();
    state.known.clear();
    state.rawMouseWindow = nullptr;
    state.notifyWindow = nullptr;
    state.records.clear();
    state.broadcasts.clear();
    if (state.joysticks)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    state.joysticks = false;
}
} // namespace host
