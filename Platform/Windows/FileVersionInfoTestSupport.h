/*
 * Builds the byte layout that FileVersionInfo parses, from the inside out. Node serialises one
 * tree node around finished children, VersionBlock nests those nodes into a complete version
 * block, and PeFile wraps the block in a resource tree, one section and the PE headers. The
 * offsets are fixed by hand and depend on one another, so a change to one table's size moves all
 * that follows it.
 */
#pragma once
// Writes small PE files with a version resource, as a plug-in's module file would hold one: the
// fixtures of the version reader's tests and the seeds of its fuzz target.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace versionfixture
{
using Bytes = std::vector<uint8_t>;

// Overwrites bytes in little-endian order and does not grow the buffer, so the caller must have
// sized it.
inline void Put16(Bytes& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void Put32(Bytes& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void Pad4(Bytes& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}
// Widens each character with a zero high byte, which is correct for ASCII only, and adds the NUL
// unit that the parser needs to find a key's end.
inline void AppendUtf16(Bytes& out, const std::string& ascii)
{
    for (char c : ascii)
    {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
}

// One node of a version block: header, key, value, children.
inline Bytes Node(const std::string& key, const Bytes& value, uint16_t valueLength, bool text,
                  const std::vector<Bytes>& children)
{
    // The header stays zero until the end, because the length is known only once the children are
    // in.
    Bytes out(6, 0);
    AppendUtf16(out, key);
    Pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const Bytes& child : children)
    {
        // Padding goes before a child, not after it, so the node's length excludes trailing
        // padding. As each child starts at a multiple of 4, the padding inside it stays right in
        // the parent too.
        Pad4(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    // The length field has 16 bits, so a node with its children must stay below 65536 bytes.
    Put16(out, 0, static_cast<uint16_t>(out.size()));
    Put16(out, 2, valueLength);
    Put16(out, 4, text ? 1 : 0);
    return out;
}

inline Bytes TextNode(const std::string& key, const std::string& text)
{
    Bytes value;
    AppendUtf16(value, text);
    // The value length counts UTF-16 units including the NUL, so a 15-character text gives 16.
    return Node(key, value, static_cast<uint16_t>(text.size() + 1), true, {});
}

// Strings for one language and code page; the two numbers become the table's hex key and its
// translation pair.
struct Table
{
    uint16_t language;
    uint16_t codePage;
    std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionResource
{
    uint16_t fileVersion[4] = {1, 2, 3, 4};
    uint16_t productVersion[4] = {5, 6, 7, 8};
    uint32_t fileFlags = 0, fileOS = 0x40004, fileType = 2, fileSubtype = 0;
    std::vector<Table> tables = {{0x0409,
                                  0x04b0,
                                  {{"CompanyName", "Example Company"},
                                   {"ProductName", "Example Product"},
                                   {"FileDescription", "Example plug-in"}}}};
};

inline Bytes VersionBlock(const VersionResource& resource)
{
    Bytes fixed(52, 0);
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 8, (uint32_t(resource.fileVersion[0]) << 16) | resource.fileVersion[1]);
    Put32(fixed, 12, (uint32_t(resource.fileVersion[2]) << 16) | resource.fileVersion[3]);
    Put32(fixed, 16, (uint32_t(resource.productVersion[0]) << 16) | resource.productVersion[1]);
    Put32(fixed, 20, (uint32_t(resource.productVersion[2]) << 16) | resource.productVersion[3]);
    Put32(fixed, 24, 0x3F);
    Put32(fixed, 28, resource.fileFlags);
    Put32(fixed, 32, resource.fileOS);
    Put32(fixed, 36, resource.fileType);
    Put32(fixed, 40, resource.fileSubtype);
    std::vector<Bytes> tables;
    Bytes translations;
    static const char kHex[] = "0123456789abcdef";
    // One pass fills both lists, so the first translation pair names the first string table, the
    // one the reader looks up.
    for (const Table& table : resource.tables)
    {
        std::vector<Bytes> strings;
        for (const auto& entry : table.strings)
            strings.push_back(TextNode(entry.first, entry.second));
        std::string key;
        const uint32_t id = (uint32_t(table.language) << 16) | table.codePage;
        for (int shift = 28; shift >= 0; shift -= 4)
            key += kHex[(id >> shift) & 15];
        tables.push_back(Node(key, {}, 0, true, strings));
        // The pair is stored as two little-endian 16-bit values, language first, while the key
        // above spells the same numbers with the highest digit first.
        translations.push_back(static_cast<uint8_t>(table.language));
        translations.push_back(static_cast<uint8_t>(table.language >> 8));
        translations.push_back(static_cast<uint8_t>(table.codePage));
        translations.push_back(static_cast<uint8_t>(table.codePage >> 8));
    }
    const Bytes stringInfo = Node("StringFileInfo", {}, 0, true, tables);
    const Bytes var =
        Node("Translation", translations, static_cast<uint16_t>(translations.size()), false, {});
    const Bytes varInfo = Node("VarFileInfo", {}, 0, true, {var});
    return Node("VS_VERSION_INFO", fixed, 52, false, {stringInfo, varInfo});
}

// A 32-bit PE file with one ".rsrc" section; without a resource its directory entry is empty.
inline Bytes PeFile(const VersionResource* resource)
{
    constexpr uint32_t kSectionRva = 0x1000;
    constexpr uint32_t kRawOffset = 0x200;
    Bytes section;
    if (resource != nullptr)
    {
        // Three directories of 24 bytes (a 16-byte header and one entry) start at 0, 0x18 and
        // 0x30. The 16-byte data entry at 0x48 follows, and the block begins at 0x58.
        section.assign(0x58, 0);
        Put16(section, 0x0E, 1); // root: one id entry, the version type
        Put32(section, 0x10, 16);
        Put32(section, 0x14, 0x80000000u | 0x18);
        Put16(section, 0x18 + 0x0E, 1); // names: resource 1
        Put32(section, 0x28, 1);
        Put32(section, 0x2C, 0x80000000u | 0x30);
        Put16(section, 0x30 + 0x0E, 1); // languages: 0x409
        Put32(section, 0x40, 0x409);
        // The high bit is clear because this target is the data entry, not another directory.
        Put32(section, 0x44, 0x48);
        const Bytes block = VersionBlock(*resource);
        // The data entry holds an image address, so the section's address is added, unlike in the
        // tree's offsets.
        Put32(section, 0x48, kSectionRva + 0x58);
        Put32(section, 0x4C, static_cast<uint32_t>(block.size()));
        section.insert(section.end(), block.begin(), block.end());
    }
    else
    {
        // Filler only: the directory entry stays zero, and the reader stops there before it looks
        // at the section.
        section.assign(0x40, 0x90);
    }
    while (section.size() % 0x200 != 0)
        section.push_back(0);

    Bytes file(kRawOffset, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, 0x40);
    file[0x40] = 'P';
    file[0x41] = 'E';
    const size_t coff = 0x44;
    Put16(file, coff, 0x14C);
    Put16(file, coff + 2, 1);
    // 96 bytes of fields plus 16 directories of 8 bytes make 224; the directory count written
    // below must agree.
    Put16(file, coff + 16, 224);
    Put16(file, coff + 18, 0x2102);
    const size_t optional = coff + 20;
    Put16(file, optional, 0x10B);
    Put32(file, optional + 92, 16);
    if (resource != nullptr)
    {
        // Directories start at 96, so entry 2 has its address at 112 and its size at 116.
        Put32(file, optional + 96 + 16, kSectionRva);
        Put32(file, optional + 96 + 20, static_cast<uint32_t>(section.size()));
    }
    // The section header runs from 0x138 to 0x160, which fits below the section's bytes at 0x200.
    const size_t header = optional + 224;
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        file[header + i] = static_cast<uint8_t>(name[i]);
    Put32(file, header + 8, static_cast<uint32_t>(section.size()));
    Put32(file, header + 12, kSectionRva);
    Put32(file, header + 16, static_cast<uint32_t>(section.size()));
    Put32(file, header + 20, kRawOffset);
    // The headers fill exactly kRawOffset bytes, so appending puts the section where its header
    // says it is.
    file.insert(file.end(), section.begin(), section.end());
    return file;
}
} // namespace versionfixture
