/*
 * Simulates HID devices, raw input and trigger queries from fixture data. Calls find their device
 * in two ways: raw-input handles are list positions plus one, while opened files map to a device
 * index in m_Files. Reports wait as item lists in a queue per device; StartRead or FinishRead
 * encodes the front one into the caller's buffer, and GetData decodes those bytes again. Failures
 * come from fields of the fixture and, for many calls, surface through SetLastError. Devices may
 * be added to the list later but not removed or reordered, since handles depend on position.
 */
#include "Platform/Host/Fakes/FakeHid.h"

#include "Platform/Host/HostSystemError.h"
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host
{
namespace
{
// Low byte first: 0x0102 is stored as 02 01. Get16 reads the same order back.
void Put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t(value >> 8);
}

uint16_t Get16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}
} // namespace

// On entry count is the capacity of list, on success the number of items written. Two items need 2
// + 2 * 6 = 14 bytes; a shorter length is rejected before any item is read. On failure count keeps
// its value, though list may already be partly filled.
uint32_t FakeHid::DecodeFakeReport(const uint8_t* report, uint32_t length, HIDP_DATA* list, uint32_t* count)
{
    if (report == nullptr || count == nullptr || length < 2)
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    const uint32_t items = Get16(report);
    if (2 + uint64_t(items) * 6 > length)
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    if (items > *count || (items != 0 && list == nullptr))
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    for (uint32_t i = 0; i < items; ++i)
    {
        const uint8_t* at = report + 2 + i * 6;
        uint32_t raw = 0;
        // Each item is a 16-bit index followed by a 32-bit value. The value is copied bytewise
        // because its address need not be aligned for a 32-bit read.
        std::memcpy(&raw, at + 2, 4);
        list[i] = HIDP_DATA{Get16(at), raw};
        if (list[i].DataIndex == kFailingReport)
            return HIDP_STATUS_INVALID_REPORT_LENGTH;
    }
    *count = items;
    return HIDP_STATUS_SUCCESS;
}

// The pointer goes into the devices vector, so adding a device can invalidate it.
FakeHidDevice* FakeHid::Find(const std::string& path)
{
    for (FakeHidDevice& device : devices)
        if (device.path == path)
            return &device;
    return nullptr;
}

// A report for an unknown path is dropped silently.
void FakeHid::QueueReport(const std::string& path, const std::vector<HIDP_DATA>& items)
{
    if (FakeHidDevice* device = Find(path))
        device->reports.push_back(items);
}

// Stores the record followed by extraBytes zeros, and returns the handle that GetRawInputData
// accepts.
HRAWINPUT FakeHid::AddRawRecord(const RAWINPUT& record, size_t extraBytes)
{
    std::vector<uint8_t> bytes(sizeof(RAWINPUT) + extraBytes, 0);
    std::memcpy(bytes.data(), &record, sizeof(RAWINPUT));
    RAWINPUT header = record;
    // The stored header states the full size including the extra bytes, whatever dwSize the caller
    // had set.
    header.header.dwSize = uint32_t(bytes.size());
    std::memcpy(bytes.data(), &header, sizeof(RAWINPUT));
    const HRAWINPUT handle = m_NextRecord++;
    rawRecords[handle] = std::move(bytes);
    return handle;
}

LPARAM FakeHid::AddBroadcast(const std::string& path, const GUID& classGuid)
{
    DEV_BROADCAST_DEVICEINTERFACE broadcast{};
    broadcast.dbcc_size = sizeof(broadcast);
    broadcast.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast.dbcc_classguid = classGuid;
    // The structure starts zeroed and its last byte is never written, so a path that is too long
    // is cut but stays terminated.
    std::strncpy(broadcast.dbcc_name, path.c_str(), sizeof(broadcast.dbcc_name) - 1);
    const LPARAM handle = m_NextBroadcast++;
    m_Broadcasts[handle] = broadcast;
    return handle;
}

bool FakeHid::GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count)
{
    std::vector<RAWINPUTDEVICELIST> listed;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].listed && devices[i].connected)
            listed.push_back(RAWINPUTDEVICELIST{HANDLE(i + 1), RIM_TYPEHID});
    // The size query and the fetch have separate errors, so a test can let the first pass and fail
    // the second.
    const int error = list == nullptr ? deviceCountError : deviceListError;
    if (error != 0)
    {
        SetLastError(error);
        return false;
    }
    if (list == nullptr)
    {
        *count = UINT(listed.size());
        return true;
    }
    // The list may have grown since the size query: with room for 1 and 2 listed, count becomes 2
    // and the caller can retry.
    if (*count < listed.size())
    {
        *count = UINT(listed.size());
        SetLastError(ENOBUFS);
        return false;
    }
    std::copy(listed.begin(), listed.end(), list);
    *count = UINT(listed.size());
    return true;
}

bool FakeHid::GetRawInputDeviceInfo(HANDLE device, UINT command, void* data, UINT* size)
{
    // Valid handles run from 1 to devices.size(); subtracting one below gives the index.
    if (device == 0 || device > devices.size() || data == nullptr || size == nullptr)
    {
        SetLastError(EINVAL);
        return false;
    }
    const FakeHidDevice& found = devices[device - 1];
    if (command == RIDI_DEVICEINFO)
    {
        if (found.deviceInfoFails || *size < sizeof(RID_DEVICE_INFO))
        {
            SetLastError(EIO);
            return false;
        }
        RID_DEVICE_INFO info{};
        info.cbSize = sizeof(info);
        info.dwType = RIM_TYPEHID;
        info.hid.usUsagePage = found.usagePage;
        info.hid.usUsage = found.usage;
        std::memcpy(data, &info, sizeof(info));
        return true;
    }
    // Strictly smaller leaves room for the terminator: a path of 10 characters needs a size of at
    // least 11.
    if (command == RIDI_DEVICENAME && !found.deviceNameFails && found.path.size() < *size)
    {
        std::memcpy(data, found.path.c_str(), found.path.size() + 1);
        return true;
    }
    SetLastError(EIO);
    return false;
}

bool FakeHid::RegisterRawInputDevices(const RAWINPUTDEVICE* list, UINT count)
{
    calls.push_back("RegisterRawInputDevices");
    if (registerError != 0)
    {
        SetLastError(registerError);
        return false;
    }
    // Replaces the earlier registrations rather than adding to them; a failed call leaves them
    // untouched.
    registered.assign(list, list + count);
    return true;
}

// With null data it stores the needed size and returns 0; otherwise it returns the bytes copied,
// or -1 with the last error set. A buffer that is too small also gets the needed size back.
int FakeHid::GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize)
{
    calls.push_back("GetRawInputData");
    auto found = rawRecords.find(input);
    if (found == rawRecords.end() || command != RID_INPUT || size == nullptr ||
        headerSize != sizeof(RAWINPUTHEADER))
    {
        SetLastError(EINVAL);
        return -1;
    }
    const UINT needed = UINT(found->second.size());
    if (data == nullptr)
    {
        *size = needed;
        return 0;
    }
    if (*size < needed)
    {
        *size = needed;
        SetLastError(ENOBUFS);
        return -1;
    }
    if (needed > 0) // an empty record has no bytes to copy from
        std::memcpy(data, found->second.data(), needed);
    return int(needed);
}

HDEVNOTIFY FakeHid::RegisterDeviceNotification(HWND window, const DEV_BROADCAST_DEVICEINTERFACE& filter,
                                               UINT flags)
{
    (void)window, (void)filter, (void)flags;
    calls.push_back("RegisterDeviceNotification");
    return 1;
}

bool FakeHid::UnregisterDeviceNotification(HDEVNOTIFY notification)
{
    (void)notification;
    calls.push_back("UnregisterDeviceNotification");
    return true;
}

bool FakeHid::GetDeviceBroadcast(LPARAM lParam, DEV_BROADCAST_DEVICEINTERFACE& out)
{
    auto found = m_Broadcasts.find(lParam);
    if (found == m_Broadcasts.end())
        return false;
    out = found->second;
    return true;
}

// Looks the device up by stored index, so open files survive growth of the devices vector. It does
// not check connected, so capability queries still answer after an unplug.
FakeHidDevice* FakeHid::DeviceOf(HIDFILE file)
{
    auto found = m_Files.find(file);
    return found != m_Files.end() ? &devices[found->second.device] : nullptr;
}

HIDFILE FakeHid::OpenDevice(const char* path, bool overlapped)
{
    calls.push_back(overlapped ? "OpenDevice overlapped" : "OpenDevice");
    for (size_t i = 0; i < devices.size(); ++i)
    {
        // A disconnected device is passed over as if its path did not exist, ending in ENOENT.
        if (path == nullptr || devices[i].path != path || !devices[i].connected)
            continue;
        if (devices[i].openError != 0)
        {
            SetLastError(devices[i].openError);
            return 0;
        }
        const HIDFILE file = m_NextFile++;
        // Each open gets its own handle and read buffer, but files on one device share its report
        // queue, so a report reaches only one of them.
        m_Files[file] = File{i, nullptr, 0};
        return file;
    }
    SetLastError(ENOENT);
    return 0;
}

void FakeHid::CloseDevice(HIDFILE file)
{
    m_Files.erase(file);
}

bool FakeHid::GetPreparsedData(HIDFILE file)
{
    FakeHidDevice* device = DeviceOf(file);
    if (device == nullptr || device->preparsedFails)
    {
        SetLastError(device != nullptr ? device->preparsedError : EBADF);
        return false;
    }
    return true;
}

bool FakeHid::GetProductString(HIDFILE file, std::string& out)
{
    FakeHidDevice* device = DeviceOf(file);
    if (device == nullptr || device->product.empty())
        return false;
    out = device->product;
    return true;
}

uint32_t FakeHid::GetCaps(HIDFILE file, HIDP_CAPS& caps)
{
    FakeHidDevice* device = DeviceOf(file);
    if (device == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    caps = HIDP_CAPS{device->usage,
                     device->usagePage,
                     device->reportLength,
                     uint16_t(device->buttons.size()),
                     uint16_t(device->values.size()),
                     0};
    // The structure is filled even when the scripted status is a failure; callers must go by the
    // status.
    return device->capsStatus;
}

uint32_t FakeHid::GetButtonCaps(HIDFILE file, HIDP_BUTTON_CAPS* caps, uint16_t* count)
{
    FakeHidDevice* device = DeviceOf(file);
    // count comes in as the capacity of caps and leaves as the number copied. An unknown file
    // gives the same status as a short buffer.
    if (device == nullptr || *count < device->buttons.size())
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    std::copy(device->buttons.begin(), device->buttons.end(), caps);
    *count = uint16_t(device->buttons.size());
    return device->buttonCapsStatus;
}

uint32_t FakeHid::GetValueCaps(HIDFILE file, HIDP_VALUE_CAPS* caps, uint16_t* count)
{
    FakeHidDevice* device = DeviceOf(file);
    if (device == nullptr || *count < device->values.size())
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    std::copy(device->values.begin(), device->values.end(), caps);
    *count = uint16_t(device->values.size());
    return device->valueCapsStatus;
}

uint32_t FakeHid::MaxDataListLength(HIDFILE file)
{
    FakeHidDevice* device = DeviceOf(file);
    return device != nullptr ? device->maxDataListLength : 0;
}

uint32_t FakeHid::GetData(HIDFILE file, HIDP_DATA* list, uint32_t* count, const uint8_t* report,
                          uint32_t length)
{
    if (DeviceOf(file) == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    // Counts decode attempts on open files, including those that then fail.
    ++reportsDecoded;
    return DecodeFakeReport(report, length, list, count);
}

namespace
{
// Encodes as many items as fit.
void EncodeFakeReport(const std::vector<HIDP_DATA>& items, uint8_t* buffer, uint32_t size)
{
    // Clearing first leaves zeros behind the last item.
    std::memset(buffer, 0, size);
    if (size < 2)
        return;
    // A 64-byte buffer holds (64 - 2) / 6 = 10 items; with 12 queued, the last two are lost.
    const uint32_t fit = std::min<uint32_t>(uint32_t(items.size()), (size - 2) / 6);
    Put16(buffer, uint16_t(fit));
    for (uint32_t i = 0; i < fit; ++i)
    {
        Put16(buffer + 2 + i * 6, items[i].DataIndex);
        std::memcpy(buffer + 2 + i * 6 + 2, &items[i].RawValue, 4);
    }
}
} // namespace

// Returns 0 when a report was ready, EINPROGRESS when the caller must go on with FinishRead, or
// another errno value on failure.
int FakeHid::StartRead(HIDFILE file, uint8_t* buffer, uint32_t size, uint32_t* bytes)
{
    auto found = m_Files.find(file);
    if (found == m_Files.end())
        return EBADF;
    FakeHidDevice& device = devices[found->second.device];
    if (!device.connected)
        return ENODEV;
    // Remembered before the queue is checked, because FinishRead writes here later. The caller
    // must keep the buffer alive until then.
    found->second.buffer = buffer;
    found->second.size = size;
    if (device.reports.empty())
        return EINPROGRESS;
    EncodeFakeReport(device.reports.front(), buffer, size);
    device.reports.pop_front();
    *bytes = std::min<uint32_t>(size, device.reportLength);
    return 0;
}

int FakeHid::FinishRead(HIDFILE file, uint32_t* bytes)
{
    auto found = m_Files.find(file);
    if (found == m_Files.end())
        return EBADF;
    FakeHidDevice& device = devices[found->second.device];
    if (!device.connected)
        return ENODEV;
    // Nothing has arrived yet, or no read was started. The buffer stays remembered, so the caller
    // can simply ask again.
    if (device.reports.empty() || found->second.buffer == nullptr)
        return EAGAIN;
    EncodeFakeReport(device.reports.front(), found->second.buffer, found->second.size);
    device.reports.pop_front();
    *bytes = std::min<uint32_t>(found->second.size, device.reportLength);
    return 0;
}

bool FakeHid::StartGameControllers()
{
    calls.push_back("StartGameControllers");
    // GetTriggers answers only while this flag is set, so making controllers unavailable here also
    // silences the triggers.
    gameControllersStarted = gameControllersAvailable;
    return gameControllersStarted;
}

void FakeHid::StopGameControllers()
{
    calls.push_back("StopGameControllers");
    gameControllersStarted = false;
}

int FakeHid::GetTriggers(uint32_t userIndex, uint8_t& left, uint8_t& right)
{
    auto found = triggers.find(userIndex);
    if (!gameControllersStarted || found == triggers.end())
        return ENODEV;
    left = found->second.first;
    right = found->second.second;
    return 0;
}

// Goes by the path alone: the device need not be open, connected or started.
bool FakeHid::HasTriggers(const char* path)
{
    const FakeHidDevice* device = path != nullptr ? Find(path) : nullptr;
    return device != nullptr && device->hasTriggers;
}
} // namespace host
