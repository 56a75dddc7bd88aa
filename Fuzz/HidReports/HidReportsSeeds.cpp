// Seeds of the device-bytes fuzzer, written with the back-ends' own layouts: an SDL report of two
// axes, a hat and four buttons; a pad of two axes and a hat with an item report; and raw mouse
// records of relative motion and a wheel notch.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/HostHid.h"

#include <cstring>
#include <vector>

namespace
{
template <typename T>
void Append(std::vector<uint8_t>& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

std::vector<uint8_t> RawMouse(uint16_t flags, uint16_t buttons, int16_t data, int32_t x, int32_t y)
{
    host::RAWINPUT record{};
    record.header.dwType = host::RIM_TYPEMOUSE;
    record.header.dwSize = sizeof(record);
    record.mouse.usFlags = flags;
    record.mouse.usButtonFlags = buttons;
    record.mouse.usButtonData = uint16_t(data);
    record.mouse.lLastX = x;
    record.mouse.lLastY = y;
    std::vector<uint8_t> bytes{2};
    const auto* raw = reinterpret_cast<const uint8_t*>(&record);
    bytes.insert(bytes.end(), raw, raw + sizeof(record));
    return bytes;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    std::vector<uint8_t> sdl{0, 2, 1, 4};
    Append<uint16_t>(sdl, 0);
    Append<uint16_t>(sdl, 65535);
    sdl.push_back(1);
    sdl.push_back(0x05);
    WriteSeedFile(folder, "sdl_report", sdl);

    std::vector<uint8_t> pad{1, 3, 4};
    for (uint8_t usage : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x09)})
    {
        pad.push_back(usage);
        pad.push_back(0);
        pad.push_back(uint8_t(4 + usage));
        Append<int32_t>(pad, usage == 0x09 ? 0 : -127);
        Append<int32_t>(pad, usage == 0x09 ? 7 : 127);
    }
    Append<uint16_t>(pad, 3);
    for (uint16_t index : {uint16_t(1), uint16_t(4), uint16_t(13)})
    {
        Append<uint16_t>(pad, index);
        Append<uint32_t>(pad, index == 13 ? 2u : uint32_t(-100));
    }
    WriteSeedFile(folder, "pad_report", pad);

    WriteSeedFile(folder, "raw_motion", RawMouse(host::MOUSE_MOVE_RELATIVE, 0, 0, 4, -2));
    WriteSeedFile(folder, "raw_wheel", RawMouse(0, host::RI_MOUSE_WHEEL, 120, 0, 0));
}
