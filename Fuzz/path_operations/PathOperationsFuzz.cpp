// The path operations: the input is two paths split at the first NUL byte.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <cstring>
#include <string>

// Splits the input in two and runs each path helper on the pieces, dropping the results, so
// nothing here checks the returned values. The seed writer stores its starting inputs in the same
// two-part form.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const size_t split = nul ? static_cast<const char*>(nul) - bytes : size;
    const core::string a(bytes, split);
    // Later NULs stay in b: "x\0y\0z" gives a = "x" and the three bytes "y\0z". A trailing NUL,
    // like none at all, leaves b empty.
    const core::string b = split < size ? core::string(bytes + split + 1, size - split - 1) : core::string();

    GetFileNamePart(a);
    GetFileExtension(a);
    StripFileExtension(a);
    GetFileNameWithoutExtension(a);
    AddFileExtension(a, b);
    GetParentPath(a);
    GetParentPathAnySeparator(a);
    JoinPath(a, b);
    JoinPathWithBackslash(a, b);
    StripFirstPathComponent(a);
    StripLeadingSlash(a);
    ReplacePathRoot(a, b, "root");
    SplitString(a.data(), a.size(), '/');
    FindLastPathComponent(a.data(), a.size());
    // Only C strings reach the prefix skip: it reads until the NUL.
    SkipPathPrefix(a.c_str(), b.c_str(), std::strlen(b.c_str()), true);
    // The length is strlen, not b.size(), since b may hold further NULs.
    SkipPathPrefix(a.c_str(), b.c_str(), std::strlen(b.c_str()), false);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    using namespace std::string_literals;
    // The s suffix keeps the leading NUL, making seven characters; a plain literal would append
    // nothing.
    WriteSeedFile(folder, "data", JoinPath("/games/Demo_Data", "Managed/Assembly.dll").c_str() + "\0/games"s);
    WriteSeedFile(folder, "relative", "a/b/../c.tar.gz\0a"s);
    WriteSeedFile(folder, "backslash", JoinPathWithBackslash("C:\\Games", "Demo.exe").c_str() + "\0C:"s);
    WriteSeedFile(folder, "slashes", "//\0/"s);
}
