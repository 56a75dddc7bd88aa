#pragma once
// A version-1 line record as older data stores it (start and end width and colour), for the
// conversion tests and the fuzz seeds. Fields flagged off in 'present' are left out.
#include "Runtime/Core/Math/Color.h"

#include <cstdint>

struct StoredLineParametersV1
{
    enum : uint32_t
    {
        kStartWidth = 1,
        kEndWidth = 2,
        kStartColor = 4,
        kEndColor = 8,
        kAll = 15
    };
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    ColorRGBA32 startColor{255, 255, 255, 255};
    ColorRGBA32 endColor{255, 255, 255, 255};
    uint32_t present = kAll;

    static constexpr const char* GetTypeString() { return "LineParameters"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        if (present & kStartWidth)
            transfer.Transfer(startWidth, "startWidth");
        if (present & kEndWidth)
            transfer.Transfer(endWidth, "endWidth");
        if (present & kStartColor)
            transfer.Transfer(startColor, "m_StartColor");
        if (present & kEndColor)
            transfer.Transfer(endColor, "m_EndColor");
    }
};
