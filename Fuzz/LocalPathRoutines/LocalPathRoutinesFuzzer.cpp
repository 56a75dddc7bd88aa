// Paths come from data, scripts and the command line: the handler's routines that only look at
// the text must answer for any bytes, and never touch the disk for them.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/LocalFileSystemHandler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LocalFileSystemHandler* s_Handler = new LocalFileSystemHandler();
    const std::string path(reinterpret_cast<const char*>(data), size);
    const char* text = path.c_str(); // stops at the first NUL, as the engine's paths do

    const char* name = s_Handler->GetFileName(text);
    if (name < text || name > text + std::strlen(text))
        std::abort();
    core::string parent;
    s_Handler->GetParentDirectory(text, &parent);
    if (parent.size() > std::strlen(text))
        std::abort();
    s_Handler->IsAbsolutePath(text);
    const core::string canonical = CanonicalizePathText(text);
    if (canonical.size() > std::strlen(text))
        std::abort();
    // Folding twice changes nothing more.
    if (CanonicalizePathText(canonical.c_str()) != canonical)
        std::abort();

    FileEnumerationEntry record;
    SetFileEnumerationEntry(record, text, 0, false, false, name[0] == '.');
    if (std::strlen(record.path) > static_cast<size_t>(kMaxPathLength))
        std::abort();
    return 0;
}
