// Module files are outside data: any bytes must read as valid or not, never past the file, and
// the texts must stay inside their fields.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/FileVersionInfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FileVersionInfo info(data, size);
    char text[FileVersionInfo::kTextSize];
    for (auto getter : {&FileVersionInfo::GetCompanyName, &FileVersionInfo::GetProductName,
                        &FileVersionInfo::GetFileDescription})
    {
        const bool got = (info.*getter)(text, sizeof(text));
        if (got != info.IsValid() || std::memchr(text, '\0', sizeof(text)) == nullptr)
            std::abort();
    }
    return 0;
}
