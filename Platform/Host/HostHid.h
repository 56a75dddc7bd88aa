#pragma once
// The device side of the host's input: the raw-input device list and side records (relative mouse
// motion and wheels), device arrival and removal notices, HID-shaped device files with their
// capabilities and queued input reports, and the trigger state of game controllers. The real
// back-end presents SDL's joysticks: a device's report is a snapshot of its state queued on each
// of its SDL events, reading never blocks. The fake serves fixture capabilities and scripted
// reports for what SDL cannot present. Errors are the host's errno values: ENOBUFS for a short
// buffer, ENODEV for a device that is gone, EINPROGRESS for a read still pending (EAGAIN when its
// completion is asked for too early). Main thread only.
#include "Platform/Host/HostTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace host
{
using HRAWINPUT = uintptr_t;
using HANDLE = uintptr_t;  // a raw-input device handle
using HIDFILE = uintptr_t; // an open device file; 0 is none
using HDEVNOTIFY = uintptr_t;

enum : uint32_t
{
    RIM_TYPEMOUSE = 0,
    RIM_TYPEKEYBOARD = 1,
    RIM_TYPEHID = 2,
    RIDI_DEVICENAME = 0x20000007,
    RIDI_DEVICEINFO = 0x2000000b,
    RID_INPUT = 0x10000003,
    RIDEV_INPUTSINK = 0x00000100,
    MOUSE_MOVE_RELATIVE = 0,
    MOUSE_MOVE_ABSOLUTE = 1,
    RI_MOUSE_WHEEL = 0x0400,
    RI_MOUSE_HWHEEL = 0x0800,
    DBT_DEVICEARRIVAL = 0x8000,
    DBT_DEVICEREMOVECOMPLETE = 0x8004,
    DBT_DEVTYP_DEVICEINTERFACE = 5,
    DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4,
    HIDP_STATUS_SUCCESS = 0x00110000,
    HIDP_STATUS_INVALID_PREPARSED_DATA = 0xC0110001,
    HIDP_STATUS_BUFFER_TOO_SMALL = 0xC0110007,
    HIDP_STATUS_INVALID_REPORT_LENGTH = 0xC0110003,
};

struct GUID
{
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
    bool operator==(const GUID&) const = default;
};

struct RAWINPUTDEVICELIST
{
    HANDLE hDevice;
    uint32_t dwType;
};

struct RAWINPUTDEVICE
{
    uint16_t usUsagePage;
    uint16_t usUsage;
    uint32_t dwFlags;
    HWND hwndTarget;
};

struct RID_DEVICE_INFO_HID
{
    uint32_t dwVendorId, dwProductId, dwVersionNumber;
    uint16_t usUsagePage, usUsage;
};

struct RID_DEVICE_INFO
{
    uint32_t cbSize;
    uint32_t dwType;
    RID_DEVICE_INFO_HID hid;
    uint32_t reserved[2];
};

struct RAWINPUTHEADER
{
    uint32_t dwType;
    uint32_t dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};

struct RAWMOUSE
{
    uint16_t usFlags;
    uint16_t usButtonFlags;
    uint16_t usButtonData;
    uint16_t reserved;
    uint32_t ulRawButtons;
    int32_t lLastX, lLastY;
    uint32_t ulExtraInformation;
};

struct RAWINPUT
{
    RAWINPUTHEADER header;
    RAWMOUSE mouse;
};

constexpr size_t kDevicePathCapacity = 1024;

// Paths are UTF-8 here, as every string at the host boundary.
struct DEV_BROADCAST_DEVICEINTERFACE
{
    uint32_t dbcc_size;
    uint32_t dbcc_devicetype;
    uint32_t dbcc_reserved;
    GUID dbcc_classguid;
    char dbcc_name[kDevicePathCapacity];
};

struct HIDP_CAPS
{
    uint16_t Usage, UsagePage;
    uint16_t InputReportByteLength;
    uint16_t NumberInputButtonCaps, NumberInputValueCaps, NumberInputDataIndices;
};

struct HIDP_BUTTON_CAPS
{
    uint16_t UsagePage;
    bool IsRange;
    uint16_t UsageMin, UsageMax;
    uint16_t DataIndexMin, DataIndexMax;
};

struct HIDP_VALUE_CAPS
{
    uint16_t UsagePage;
    bool IsRange;
    uint16_t UsageMin, UsageMax;
    uint16_t DataIndexMin, DataIndexMax;
    int32_t LogicalMin, LogicalMax;
};

struct HIDP_DATA
{
    uint16_t DataIndex;
    uint32_t RawValue; // also the On state of a button (non-zero)
};

// The class every joystick's device interface belongs to.
GUID HidClassGuid();

class Hid
{
public:
    virtual ~Hid() = default;

    // ---- Raw input. list null: only the count. A short count fails with ENOBUFS and the count needed.
    virtual bool GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count) = 0;
    // RIDI_DEVICEINFO fills an RID_DEVICE_INFO; RIDI_DEVICENAME a zero-ended path of at most
    // *size bytes. False with the last error set.
    virtual bool GetRawInputDeviceInfo(HANDLE device, UINT command, void* data, UINT* size) = 0;
    virtual bool RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count) = 0;
    // data null: *size = the record's size, answers 0. Else the bytes copied, or -1 with the last
    // error (ENOBUFS and *size = the size needed when the buffer is short).
    virtual int GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize) = 0;
    virtual HDEVNOTIFY RegisterDeviceNotification(HWND window, const DEV_BROADCAST_DEVICEINTERFACE& filter,
                                                  UINT flags) = 0;
    virtual bool UnregisterDeviceNotification(HDEVNOTIFY notification) = 0;
    // The broadcast a WM_DEVICECHANGE record's lParam names; false when it is unknown.
    virtual bool GetDeviceBroadcast(LPARAM lParam, DEV_BROADCAST_DEVICEINTERFACE& out) = 0;

    // ---- Device files. 0 with the last error when the path cannot be opened.
    virtual HIDFILE OpenDevice(const char* path, bool overlapped) = 0;
    virtual void CloseDevice(HIDFILE file) = 0;
    virtual bool GetPreparsedData(HIDFILE file) = 0;
    virtual bool GetProductString(HIDFILE file, std::string& out) = 0;
    virtual uint32_t GetCaps(HIDFILE file, HIDP_CAPS& caps) = 0;
    virtual uint32_t GetButtonCaps(HIDFILE file, HIDP_BUTTON_CAPS* caps, uint16_t* count) = 0;
    virtual uint32_t GetValueCaps(HIDFILE file, HIDP_VALUE_CAPS* caps, uint16_t* count) = 0;
    virtual uint32_t MaxDataListLength(HIDFILE file) = 0;
    // Decodes one report of the file's device; *count in: capacity, out: items written.
    virtual uint32_t GetData(HIDFILE file, HIDP_DATA* list, uint32_t* count, const uint8_t* report, uint32_t length) = 0;
    // Starts a read into the buffer: 0 when a report was there (*bytes set), else the error
    // (EINPROGRESS: pending, ENODEV: the device is gone).
    virtual int StartRead(HIDFILE file, uint8_t* buffer, uint32_t size, uint32_t* bytes) = 0;
    // Completes the pending read without waiting: 0 with *bytes, EAGAIN while nothing came, or the error.
    virtual int FinishRead(HIDFILE file, uint32_t* bytes) = 0;

    // ---- Game controllers (the pads' triggers).
    virtual bool StartGameControllers() = 0;
    virtual void StopGameControllers() = 0;
    // 0 with both triggers as bytes 0 to 255, else ENODEV (no connected controller at that index).
    virtual int GetTriggers(uint32_t userIndex, uint8_t& left, uint8_t& right) = 0;
    // Whether the device at the path is a game controller with trigger axes.
    virtual bool HasTriggers(const char* path) = 0;
};

Hid& GetHid();
// Null restores the real back-end; answers the one before.
Hid* SetHid(Hid* hid);

// ---- The real back-end: SDL's joystick events become reports, device notices and raw records.

// Called for every SDL event the pump reads (raw bytes of SDL's event union); appends WM_INPUT and
// WM_DEVICECHANGE records for the windows registered for them.
size_t TranslateDeviceEventBytes(const void* bytes, size_t size, std::vector<MSG>& out);
// Stores one raw-input record (header type and size are filled in); answers its handle.
HRAWINPUT StoreRawInputRecord(const RAWINPUT& record);
// Test seam: forgets registrations, records, broadcasts and listed devices; stops the subsystems.
void ResetHostHidForTests();

// The real back-end's report layout for a device with the given counts: axes as 16-bit values
// (the SDL value + 32768), hats as bytes (0 to 7, 8 centred), buttons as bits.
uint32_t SdlReportLength(int axes, int hats, int buttons);
// Decodes such a report into data items (buttons 0.., then axes, then hats); bounds-checked.
uint32_t DecodeSdlReport(int axes, int hats, int buttons, const uint8_t* report, uint32_t length, HIDP_DATA* list,
                         uint32_t* count);
} // namespace host
