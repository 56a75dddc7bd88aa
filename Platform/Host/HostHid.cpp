/*
 * Keeps the replaceable pointer behind GetHid and the arithmetic of the real back-end's report
 * layout. SetHid only swaps the pointer, so the caller still owns the object it installed.
 * SdlReportLength fixes the one length DecodeSdlReport accepts, so a layout change must reach both
 * of them and SnapshotReport.
 */
#include "Platform/Host/HostHid.h"

#include "Platform/Host/HostSystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host
{
namespace
{
Hid* s_Override = nullptr;

uint16_t Get16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}
} // namespace

Hid& RealHid();

Hid& GetHid()
{
    return s_Override != nullptr ? *s_Override : RealHid();
}

Hid* SetHid(Hid* hid)
{
    Hid* previous = s_Override;
    s_Override = hid;
    return previous;
}

GUID HidClassGuid()
{
    return GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}

uint32_t SdlReportLength(int axes, int hats, int buttons)
{
    if (axes < 0 || hats < 0 || buttons < 0)
        return 0;
    // Six axes, one hat and ten buttons take 12 + 1 + 2 = 15 bytes; a device with no inputs still
    // gets one byte.
    const uint32_t length = uint32_t(axes) * 2 + uint32_t(hats) + (uint32_t(buttons) + 7) / 8;
    return std::max<uint32_t>(length, 1);
}

uint32_t DecodeSdlReport(int axes, int hats, int buttons, const uint8_t* report, uint32_t length, HIDP_DATA* list,
                         uint32_t* count)
{
    if (report == nullptr || count == nullptr || axes < 0 || hats < 0 || buttons < 0 || axes > 0xFFFF ||
        hats > 0xFFFF || buttons > 0xFFFF)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (length != SdlReportLength(axes, hats, buttons))
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    const uint64_t items = uint64_t(axes) + uint64_t(hats) + uint64_t(buttons);
    if (items > *count || (items != 0 && list == nullptr))
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    // Buttons lie last in the report but are listed first, so each DataIndex equals its place in
    // the list.
    uint32_t written = 0;
    const uint8_t* bits = report + axes * 2 + hats;
    for (int b = 0; b < buttons; ++b)
        list[written++] = HIDP_DATA{uint16_t(b), uint32_t((bits[b / 8] >> (b % 8)) & 1)};
    for (int a = 0; a < axes; ++a)
        list[written++] = HIDP_DATA{uint16_t(buttons + a), Get16(report + a * 2)};
    for (int h = 0; h < hats; ++h)
        list[written++] = HIDP_DATA{uint16_t(buttons + axes + h), report[axes * 2 + h]};
    *count = written;
    return HIDP_STATUS_SUCCESS;
}
} // namespace host
