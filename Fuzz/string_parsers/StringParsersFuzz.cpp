// The string and number parsers: numbers, hex, 128-bit hashes and the text splitters.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/Word.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str(); // stops at the first NUL, as C-string callers do
    StringToInt(c);
    StringToUInt64(c);
    int consumed = 0;
    StringToFloat(c, &consumed);
    int stop = 0;
    IsNumber(c, &stop);
    // As many bytes as the digits before the NUL can give, and then one more than they can.
    const size_t digits = std::char_traits<char>::length(c);
    std::vector<uint8_t> bytes(digits / 2 + 1);
    HexToBytes(c, digits / 2, bytes.data());
    HexToBytes(c, digits / 2 + 1, bytes.data());
    ParseHash128(text.data(), text.size());
    HashString(c);
    std::vector<core::string> parts;
    SplitString(core::string(c), size > 0 ? static_cast<char>(data[0]) : ',', parts,
                static_cast<int>(size % 5));
    Trim(core::string(c), " \t");
    core::string replaced(c);
    if (size > 2)
        ReplaceAll(replaced, core::string(c, 1), core::string(c + 1, 1), 0);
    ToLower(core::string(c));
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    WriteSeedFile(folder, "int", IntToString(-2147483647 - 1).c_str());
    WriteSeedFile(folder, "uint64", UInt64ToString(18446744073709551615ull).c_str());
    WriteSeedFile(folder, "double", DoubleToString(-1.25e-7).c_str());
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(i * 17);
    WriteSeedFile(folder, "hash", FormatHash128AsHex(hash).c_str());
    WriteSeedFile(folder, "list", ",a,,b, c ,");
}
