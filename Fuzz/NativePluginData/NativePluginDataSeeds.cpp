// The native plug-in fuzzer's seeds: hand-made PE and ELF headers (selector 0) and the data-folder
// builder's "globalgamemanagers" with initialize-on-load lists (selector 1).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The vector is one selector byte and 128 file bytes, so file offset n sits at index n + 1. The
// offset of the PE header is stored at file offset 60, where a DOS header keeps it, in the byte
// order of the host.
std::vector<uint8_t> PE(uint32_t headerOffset, uint16_t machine)
{
    std::vector<uint8_t> bytes(1 + 128, 0);
    bytes[0] = 0; // selector
    bytes[1] = 'M';
    bytes[2] = 'Z';
    std::memcpy(bytes.data() + 1 + 60, &headerOffset, 4);
    // The signature and machine field take 6 bytes together, so 122 is the last header offset that
    // fits. With 64 the signature fills file bytes 64 to 67 and the machine 68 and 69.
    if (headerOffset + 6 <= 128)
    {
        std::memcpy(bytes.data() + 1 + headerOffset, "PE\0\0", 4);
        std::memcpy(bytes.data() + 1 + headerOffset + 4, &machine, 2);
    }
    return bytes;
}

// Sized as a 64-bit ELF header behind the selector, which the zero fill leaves at 0. The ident
// bytes after the magic mean 64-bit, little-endian, version 1; the machine field is at file offset
// 18.
std::vector<uint8_t> ELF(uint16_t machine)
{
    std::vector<uint8_t> bytes(1 + 64, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(bytes.data() + 1, ident, sizeof(ident));
    std::memcpy(bytes.data() + 1 + 18, &machine, 2);
    return bytes;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    InitializeFileSystemForFuzzing();
    WriteSeedFile(folder, "pe-x86", PE(64, 0x014c));
    WriteSeedFile(folder, "pe-x64", PE(64, 0x8664));
    WriteSeedFile(folder, "pe-odd", PE(64, 0x1234));
    WriteSeedFile(folder, "elf-x64", ELF(62));
    WriteSeedFile(folder, "elf-arm", ELF(183));

    DataFolderDescription description;
    // The rows refer to each other by position: Boot owns methods 0 and 1, EngineBoot method 2.
    // The order lists hold method positions, so [0, 1, 0] names First twice and covers a repeated
    // entry.
    description.describedManagers = {R"({"class": "RuntimeInitializeOnLoadManager",
        "m_AssemblyNames": ["Assembly - Scripts.dll", "NimboEngine.dll"], "m_NamespaceNames": ["", "Game"],
        "m_ClassInfos": [
            {"m_AssemblyNameIndex": 0, "m_NamespaceIndex": 1, "m_ClassName": "Boot",
             "m_NumOfMethods": 2, "m_MethodIndex": 0, "m_IsNimboClass": false},
            {"m_AssemblyNameIndex": 1, "m_NamespaceIndex": 0, "m_ClassName": "EngineBoot",
             "m_NumOfMethods": 1, "m_MethodIndex": 2, "m_IsNimboClass": true}],
        "m_ClassMethodInfos": [
            {"m_ClassIndex": 0, "m_MethodName": "First", "m_OrderNumber": 1},
            {"m_ClassIndex": 0, "m_MethodName": "Second", "m_OrderNumber": 2},
            {"m_ClassIndex": 1, "m_MethodName": "Engine", "m_OrderNumber": 0}],
        "m_BeforeNimboMethodExecutionOrders": [2], "m_BeforeMethodExecutionOrders": [0, 1, 0],
        "m_AfterMethodExecutionOrders": [1]})"};
    const std::string built = MakeScratchFolderForFuzzing("native-plugins-seeds");
    if (!WriteDataFolder(built.c_str(), description))
        std::exit(1);
    std::vector<uint8_t> file = ReadFileForFuzzing(built + "/globalgamemanagers");
    // Stopping here keeps a failed build from leaving a seed that is nothing but its selector.
    if (file.empty())
        std::exit(1);
    file.insert(file.begin(), uint8_t{1});
    WriteSeedFile(folder, "globalgamemanagers.seed", file);
}
