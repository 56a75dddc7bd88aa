#pragma once
// A 32-bit selection mask (layer masks). Version 2 stores all 32 bits; version 1 data held a
// 16-bit mask, which readers that can tell the stored version widen: a version 1 mask with
// layer 5 selected selects layers 16 to 31 as well (see also the JSON form).
#include <cstdint>

struct BitField
{
    static constexpr uint32_t kBitsMetaFlags = 0x400001;

    uint32_t m_Bits = 0;

    BitField() = default;
    constexpr explicit BitField(uint32_t bits) : m_Bits(bits) {}

    static constexpr const char* GetTypeString() { return "BitField"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", kBitsMetaFlags);
        if constexpr (requires { transfer.IsFileVersion(1); })
            if (transfer.IsFileVersion(1) && (m_Bits & 0x20u) != 0)
                m_Bits |= 0xFFFF0000u;
    }
};
