// One record as the single-instance listener and asker read it from the socket. A record that
// decodes must encode back to the same bytes: nothing is accepted that the player would not send.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/SingleInstance.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SingleInstanceRecord record;
    if (!DecodeSingleInstanceRecord(data, size, record))
        return 0;
    uint8_t again[SingleInstanceRecord::kSize];
    EncodeSingleInstanceRecord(record, again);
    if (size != sizeof(again) || std::memcmp(again, data, size) != 0)
        std::abort();
    return 0;
}
