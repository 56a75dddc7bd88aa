#pragma once
// Fixture devices and scripted reports in place of the joystick back-end. Tests and fuzzers link it;
// the player never does.
#include "Platform/Host/HostHid.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace host
{
// ---- The fake: fixture devices and scripted reports.

constexpr uint16_t kFailingReport = 0xFFFF;

struct FakeHidDevice
{
    std::string path;
    std::string product = "Fake Pad";
    uint16_t usagePage = 1, usage = 5;
    int openError = 0;           // OpenDevice fails with it
    bool preparsedFails = false; // with the last error preparsedError
    int preparsedError = 0;
    uint32_t capsStatus = HIDP_STATUS_SUCCESS;
    uint32_t buttonCapsStatus = HIDP_STATUS_SUCCESS;
    uint32_t valueCapsStatus = HIDP_STATUS_SUCCESS;
    uint32_t maxDataListLength = 64;
    uint16_t reportLength = 64;
    std::vector<HIDP_BUTTON_CAPS> buttons;
    std::vector<HIDP_VALUE_CAPS> values;
    // Each report is its items, encoded into reportLength bytes; a report holding an item of
    // data index kFailingReport makes GetData fail.
    std::deque<std::vector<HIDP_DATA>> reports;
    bool connected = true;
    bool hasTriggers = false;
    bool listed = true; // appears in the raw-input device list
    bool deviceInfoFails = false;
    bool deviceNameFails = false;
};

class FakeHid final : public Hid
{
public:
    std::vector<FakeHidDevice> devices;
    int deviceCountError = 0; // GetRawInputDeviceList without a buffer fails with it
    int deviceListError = 0;  // with a buffer
    int registerError = 0;    // RegisterRawInputDevices fails with it
    bool gameControllersAvailable = true;
    bool gameControllersStarted = false;
    std::map<uint32_t, std::pair<uint8_t, uint8_t>> triggers; // connected user index -> (left, right)
    std::map<HRAWINPUT, std::vector<uint8_t>> rawRecords;
    std::vector<RAWINPUTDEVICE> registered;
    std::vector<std::string> calls;
    uint32_t reportsDecoded = 0;

    // Queues a report for the device with the path.
    void QueueReport(const std::string& path, const std::vector<HIDP_DATA>& items);
    // The fake's report layout: a 16-bit item count, then 6 bytes per item; bounds-checked.
    static uint32_t DecodeFakeReport(const uint8_t* report, uint32_t length, HIDP_DATA* list,
                                     uint32_t* count);
    HRAWINPUT AddRawRecord(const RAWINPUT& record, size_t extraBytes = 0);
    FakeHidDevice* Find(const std::string& path);

    bool GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count) override;
    bool GetRawInputDeviceInfo(HANDLE device, UINT command, void* data, UINT* size) override;
    bool RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count) override;
    int GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize) override;
    HDEVNOTIFY RegisterDeviceNotification(HWND window, const DEV_BROADCAST_DEVICEINTERFACE& filter,
                                          UINT flags) override;
    bool UnregisterDeviceNotification(HDEVNOTIFY notification) override;
    bool GetDeviceBroadcast(LPARAM lParam, DEV_BROADCAST_DEVICEINTERFACE& out) override;
    HIDFILE OpenDevice(const char* path, bool overlapped) override;
    void CloseDevice(HIDFILE file) override;
    bool GetPreparsedData(HIDFILE file) override;
    bool GetProductString(HIDFILE file, std::string& out) override;
    uint32_t GetCaps(HIDFILE file, HIDP_CAPS& caps) override;
    uint32_t GetButtonCaps(HIDFILE file, HIDP_BUTTON_CAPS* caps, uint16_t* count) override;
    uint32_t GetValueCaps(HIDFILE file, HIDP_VALUE_CAPS* caps, uint16_t* count) override;
    uint32_t MaxDataListLength(HIDFILE file) override;
    uint32_t GetData(HIDFILE file, HIDP_DATA* list, uint32_t* count, const uint8_t* report,
                     uint32_t length) override;
    int StartRead(HIDFILE file, uint8_t* buffer, uint32_t size, uint32_t* bytes) override;
    int FinishRead(HIDFILE file, uint32_t* bytes) override;
    bool StartGameControllers() override;
    void StopGameControllers() override;
    int GetTriggers(uint32_t userIndex, uint8_t& left, uint8_t& right) override;
    bool HasTriggers(const char* path) override;

    // A broadcast a test posts itself; answers the lParam to send with WM_DEVICECHANGE.
    LPARAM AddBroadcast(const std::string& path, const GUID& classGuid);

private:
    FakeHidDevice* DeviceOf(HIDFILE file);
    struct File
    {
        size_t device;
        uint8_t* buffer;
        uint32_t size;
    };
    std::map<HIDFILE, File> m_Files;
    HIDFILE m_NextFile = 1;
    HRAWINPUT m_NextRecord = 1;
    std::map<LPARAM, DEV_BROADCAST_DEVICEINTERFACE> m_Broadcasts;
    LPARAM m_NextBroadcast = 1;
};

class ScopedFakeHid
{
public:
    ScopedFakeHid() : m_Previous(SetHid(&hid)) {}
    ~ScopedFakeHid() { SetHid(m_Previous); }
    ScopedFakeHid(const ScopedFakeHid&) = delete;
    ScopedFakeHid& operator=(const ScopedFakeHid&) = delete;

    FakeHid hid;

private:
    Hid* m_Previous;
};
} // namespace host
