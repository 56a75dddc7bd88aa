// Bytes a device or the host hands the input layer: the first byte picks the reader. 0: a report
// of the SDL back-end's layout, with the device's axis, hat and button counts from the next three
// bytes; 1: a device whose value and button capabilities come from the next bytes, opened over the
// fake source, then the rest decoded as its report; 2: a raw-input record read by the input object.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/Fakes/FakeHid.h"
#include "Platform/Host/HostHid.h"
#include "Platform/Windows/HidDevice.h"
#include "Platform/Windows/RawInput.h"

#include <cstring>
#include <vector>

namespace
{
host::FakeHid& Fake()
{
    static host::FakeHid fake;
    static bool installed = (host::SetHid(&fake), true);
    (void)installed;
    return fake;
}

int32_t Int32At(const uint8_t* at)
{
    int32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

void SdlReport(const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    const int axes = data[0] % 32, hats = data[1] % 8, buttons = data[2];
    std::vector<host::HIDP_DATA> list(size_t(axes + hats + buttons) + (data[0] >> 7));
    uint32_t count = uint32_t(list.size());
    host::DecodeSdlReport(axes, hats, buttons, data + 3, uint32_t(size - 3), list.data(), &count);
}

void Device(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    host::FakeHid& fake = Fake();
    host::FakeHidDevice device;
    device.path = "fuzz";
    device.usagePage = (data[0] & 1) != 0 ? 2 : 1;
    device.usage = 4;
    if (data[1] % 40 != 0)
        device.buttons.push_back(host::HIDP_BUTTON_CAPS{9, true, 1, 1, uint16_t(data[1] / 40), uint16_t(data[1] % 40)});
    size_t at = 2;
    const size_t values = data[0] % 10;
    for (size_t i = 0; i < values && at + 11 <= size; ++i, at += 11)
    {
        const uint16_t usage = uint16_t((data[at] & 0x80) != 0 ? 0xB0 + (data[at] & 0x0F) : 0x30 + (data[at] & 0x0F));
        device.values.push_back(host::HIDP_VALUE_CAPS{1, (data[at + 1] & 1) != 0, usage, uint16_t(usage + (data[at + 1] >> 6)),
                                                      data[at + 2], uint16_t(data[at + 2] + (data[at + 1] >> 6)),
                                                      Int32At(data + at + 3), Int32At(data + at + 7)});
    }
    device.maxDataListLength = 1 + data[0] % 16;
    fake.devices = {device};
    HidDevice hid(0);
    if (hid.Open("fuzz", 0))
        hid.ParseReport(data + at, uint32_t(size - at));
    hid.Close();
}

void RawRecord(const uint8_t* data, size_t size)
{
    host::FakeHid& fake = Fake();
    static RawInput* input = [] {
        auto* made = new RawInput();
        made->Initialize(nullptr);
        return made;
    }();
    fake.rawRecords.clear();
    fake.rawRecords[1] = std::vector<uint8_t>(data, data + size);
    input->OnRawInputMessage(nullptr, WM_INPUT, 0, 1);
    input->Update(true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3)
    {
    case 0: SdlReport(data + 1, size - 1); break;
    case 1: Device(data + 1, size - 1); break;
    default: RawRecord(data + 1, size - 1); break;
    }
    return 0;
}
