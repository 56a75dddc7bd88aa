/*
 * Finds the version block inside a PE file and turns it into version numbers and UTF-8 strings.
 * Both constructors wrap their input in a Source and pass it to Read, which follows the headers,
 * the section table and the three-level resource tree to the block and copies it into m_Data.
 * ReadStrings then queries that copy, a tree of nested nodes, through Query and ParseNode. Each
 * early return leaves m_Valid false, and the Source is needed only while the constructor runs.
 */
#include "Platform/Windows/FileVersionInfo.h"

#include "Runtime/Core/Utilities/UnicodeCodec.h"

#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr uint32_t kResourceTypeVersion = 16;
constexpr uint32_t kMaxSections = 96;          // the PE limit
constexpr uint32_t kMaxVersionBlock = 1 << 20; // far above any real version resource
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// Assembled byte by byte, so the pointer needs no alignment and the host's byte order does not
// matter.
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Rounds up to a multiple of 4: 30 becomes 32, and 32 stays 32. Node padding is counted from the
// start of the block, so this takes offsets, not addresses.
size_t Align4(size_t value)
{
    return (value + 3) & ~static_cast<size_t>(3);
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One node of the version block: its bounds, key, value and children.
struct Node
{
    size_t begin = 0, end = 0;
    size_t keyBegin = 0, keyUnits = 0;
    size_t valueBegin = 0, valueBytes = 0;
    bool text = false;
    size_t childrenBegin = 0;
};

// Reads a node's 6-byte header (length, value length, type), its NUL-terminated UTF-16 key, and
// the padded starts of value and children. A CompanyName node at 0 with a 16-unit text has its key
// at 6, its value at 32 and its end at 64. The limit is the parent's end, so a child cannot reach
// outside its parent.
bool ParseNode(const uint8_t* block, size_t limit, size_t at, Node& node)
{
    if (at + 6 > limit)
        return false;
    const size_t length = Le16(block + at);
    // The lower bound also guarantees progress: a node of length 0 would keep the sibling walk in
    // Query at the same place.
    if (length < 6 || at + length > limit)
        return false;
    node.begin = at;
    node.end = at + length;
    const size_t valueLength = Le16(block + at + 2);
    node.text = Le16(block + at + 4) == 1;
    node.keyBegin = at + 6;
    size_t p = node.keyBegin;
    while (true)
    {
        // A key without a terminator inside the node makes the node invalid.
        if (p + 2 > node.end)
            return false;
        if (Le16(block + p) == 0)
            break;
        p += 2;
    }
    node.keyUnits = (p - node.keyBegin) / 2;
    node.valueBegin = Align4(p + 2);
    // Padding after the key can point past a node that has no value. Without the clamp, the
    // unsigned subtraction below would wrap to a huge size.
    if (node.valueBegin > node.end)
        node.valueBegin = node.end;
    // Text nodes give their value length in UTF-16 units, binary nodes in bytes.
    node.valueBytes = node.text ? valueLength * 2 : valueLength;
    if (node.valueBytes > node.end - node.valueBegin)
        node.valueBytes = node.end - node.valueBegin;
    node.childrenBegin = Align4(node.valueBegin + node.valueBytes);
    if (node.childrenBegin > node.end)
        node.childrenBegin = node.end;
    return true;
}

// Compares without regard to ASCII case. Units above 0x7F are refused before the narrowing cast,
// which could otherwise turn them into a matching letter.
bool KeyEquals(const uint8_t* block, const Node& node, const char* name, size_t nameLength)
{
    if (node.keyUnits != nameLength)
        return false;
    for (size_t i = 0; i < nameLength; ++i)
    {
        const uint16_t unit = Le16(block + node.keyBegin + i * 2);
        if (unit > 0x7F || LowerAscii(static_cast<char>(unit)) != LowerAscii(name[i]))
            return false;
    }
    return true;
}

// Walks a "\"-separated path down from the root, as the system's value query does; the root's
// own key is not part of the path.
bool Query(const uint8_t* block, size_t size, const char* path, Node& found)
{
    Node node;
    if (!ParseNode(block, size, 0, node))
        return false;
    const char* p = path;
    // A path of backslashes alone has no parts, so the root itself is the result.
    while (*p == '\\')
        ++p;
    while (*p != '\0')
    {
        const char* part = p;
        while (*p != '\0' && *p != '\\')
            ++p;
        const size_t partLength = static_cast<size_t>(p - part);
        while (*p == '\\')
            ++p;
        bool matched = false;
        // Every child is at least 6 bytes, so the walk ends within the node.
        for (size_t at = node.childrenBegin; at < node.end;)
        {
            Node child;
            // One damaged child fails the whole query, since its length is needed to find the next
            // sibling.
            if (!ParseNode(block, node.end, at, child))
                return false;
            if (KeyEquals(block, child, part, partLength))
            {
                // The first match is final: if a later part is missing below it, siblings with the
                // same key are not tried.
                node = child;
                matched = true;
                break;
            }
            at = Align4(child.end);
        }
        if (!matched)
            return false;
    }
    found = node;
    return true;
}

// UTF-16 value text to UTF-8, cut to fit out (size bytes with the NUL), never inside a character.
void CopyUtf16Text(const uint8_t* text, size_t bytes, char* out, size_t size)
{
    std::u16string units;
    // An odd last byte is ignored, as it cannot form a unit.
    for (size_t i = 0; i + 2 <= bytes; i += 2)
    {
        const uint16_t unit = Le16(text + i);
        if (unit == 0)
            break;
        units.push_back(char16_t(unit));
    }
    size_t used = 0;
    bool full = false;
    unicode::DecodeUtf16(units.data(), units.size(), unicode::Utf16Unpaired::Encode, [&](uint32_t cp) {
        unicode::CharacterBuffer<char, 4> encoded;
        unicode::AppendUtf8(cp, encoded);
        // The extra 1 keeps room for the NUL. Once a character does not fit, full drops all that
        // follow: with size 4 and 2 bytes used, a 3-byte character is refused, and so is a later
        // "a" that would have fitted.
        if (full || used + encoded.size + 1 > size)
        {
            full = true;
            return;
        }
        memcpy(out + used, encoded.units, encoded.size);
        used += encoded.size;
    });
    out[used] = '\0';
}
} // namespace

// Bytes of the file at an offset: a descriptor or memory.
struct FileVersionInfo::Source
{
    // Used only when data is null.
    int file = -1;
    const uint8_t* data = nullptr;
    uint64_t size = 0;

    bool ReadAt(uint64_t offset, void* out, size_t count) const
    {
        // Written as a subtraction after the offset test, so that a large offset plus count cannot
        // wrap round and pass.
        if (offset > size || count > size - offset)
            return false;
        if (data != nullptr)
        {
            memcpy(out, data + offset, count);
            return true;
        }
        size_t done = 0;
        while (done < count)
        {
            // pread may return fewer bytes than asked, hence the loop. A result of 0 means the
            // file ended early, for instance because it shrank after its size was taken.
            const ssize_t got = pread(file, static_cast<uint8_t*>(out) + done, count - done,
                                      static_cast<off_t>(offset + done));
            if (got <= 0)
                return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }
};

FileVersionInfo::FileVersionInfo(const char* path)
{
    if (path != nullptr)
    {
        size_t i = 0;
        // Stops at 1039 characters to leave room for the NUL; a longer path is cut, and the cut
        // path is the one opened.
        for (; path[i] != '\0' && i + 1 < kTextSize; ++i)
            m_Path[i] = path[i];
        m_Path[i] = '\0';
    }
    if (m_Path[0] == '\0')
        return;
    const int file = open(m_Path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    struct stat status = {};
    // Only a regular file has a st_size that can serve as the bound for ReadAt.
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode))
    {
        Source source;
        source.file = file;
        source.size = static_cast<uint64_t>(status.st_size);
        Read(source);
    }
    close(file);
}

// The caller's bytes need to live only until the constructor returns, because the version block is
// copied.
FileVersionInfo::FileVersionInfo(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return;
    Source source;
    source.data = data;
    source.size = size;
    Read(source);
}

FileVersionInfo::~FileVersionInfo()
{
    delete[] m_Data;
}

bool FileVersionInfo::CopyText(const char* text, char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return false;
    // Done before the validity test, so a failed call still leaves an empty string. It also
    // supplies the terminator, as the loop stops one short of size.
    memset(buffer, 0, size);
    if (!m_Valid)
        return false;
    size_t i = 0;
    for (; text[i] != '\0' && i + 1 < size; ++i)
        buffer[i] = text[i];
    return true;
}

void FileVersionInfo::Read(const Source& source)
{
    uint8_t dos[64];
    if (!source.ReadAt(0, dos, sizeof(dos)) || dos[0] != 'M' || dos[1] != 'Z')
        return;
    const uint64_t peOffset = Le32(dos + 0x3C);
    // The 4-byte signature and the 20-byte COFF header together, which puts the section count at 4
    // + 2 and the optional header's size at 4 + 16.
    uint8_t pe[24];
    if (!source.ReadAt(peOffset, pe, sizeof(pe)) || memcmp(pe, "PE\0\0", 4) != 0)
        return;
    const uint32_t sectionCount = Le16(pe + 6);
    const uint32_t optionalSize = Le16(pe + 20);
    if (sectionCount == 0 || sectionCount > kMaxSections)
        return;
    const uint64_t optional = peOffset + 24;
    uint8_t magic[2];
    if (!source.ReadAt(optional, magic, 2))
        return;
    // Position of the directory count in the optional header, which differs between PE32 (0x10b)
    // and PE32+ (0x20b).
    uint32_t rvaCountAt = 0;
    if (Le16(magic) == 0x10b)
        rvaCountAt = 92;
    else if (Le16(magic) == 0x20b)
        rvaCountAt = 108;
    else
        return;
    // The resource directory is entry 2 of the data directories.
    if (optionalSize < rvaCountAt + 4 + 3 * 8)
        return;
    uint8_t directories[4 + 3 * 8];
    if (!source.ReadAt(optional + rvaCountAt, directories, sizeof(directories)) || Le32(directories) < 3)
        return;
    // Entries are 8 bytes and follow the 4-byte count, so entry 2 has its address at 20 and its
    // size at 24.
    const uint32_t resourceRva = Le32(directories + 4 + 16);
    const uint32_t resourceSize = Le32(directories + 4 + 20);
    if (resourceRva == 0 || resourceSize == 0)
        return;

    struct Section
    {
        uint32_t virtualAddress, span, rawSize, rawOffset;
    };
    Section sections[kMaxSections];
    for (uint32_t i = 0; i < sectionCount; ++i)
    {
        uint8_t header[40];
        if (!source.ReadAt(optional + optionalSize + i * 40ull, header, sizeof(header)))
            return;
        const uint32_t virtualSize = Le32(header + 8);
        sections[i].virtualAddress = Le32(header + 12);
        sections[i].rawSize = Le32(header + 16);
        sections[i].rawOffset = Le32(header + 20);
        // The larger size decides which section an address belongs to; toOffset then separately
        // requires bytes in the file. With virtual size 0x1000 and raw size 0x200, address 0x300
        // falls in the section but is refused.
        sections[i].span = virtualSize > sections[i].rawSize ? virtualSize : sections[i].rawSize;
    }
    // File offset of count bytes at an address, when a section's file bytes hold all of them.
    auto toOffset = [&](uint64_t rva, uint64_t count, uint64_t& offset)
    {
        for (uint32_t i = 0; i < sectionCount; ++i)
        {
            const Section& s = sections[i];
            if (rva < s.virtualAddress || rva - s.virtualAddress >= s.span)
                continue;
            const uint64_t inside = rva - s.virtualAddress;
            if (inside > s.rawSize || count > s.rawSize - inside)
                return false;
            // With a section at 0x1000 stored at file offset 0x200, address 0x1058 gives 0x258.
            offset = s.rawOffset + inside;
            return true;
        }
        return false;
    };

    // A directory entry (id or name, offset) read relative to the resource directory.
    auto readDirectory = [&](uint64_t relative, uint8_t* header) -> bool
    {
        uint64_t offset = 0;
        return relative + 16 <= resourceSize && toOffset(resourceRva + relative, 16, offset) &&
               source.ReadAt(offset, header, 16);
    };
    auto readEntry = [&](uint64_t relative, uint32_t index, uint32_t& name, uint32_t& target) -> bool
    {
        // Entries of 8 bytes follow the 16-byte directory header, so entry 0 of a directory at
        // 0x18 lies at 0x28.
        const uint64_t at = relative + 16 + index * 8ull;
        uint64_t offset = 0;
        uint8_t entry[8];
        if (at + 8 > resourceSize || !toOffset(resourceRva + at, 8, offset) ||
            !source.ReadAt(offset, entry, 8))
            return false;
        name = Le32(entry);
        target = Le32(entry + 4);
        return true;
    };

    // Type level: the version type among the id entries; then the first name, the first language.
    uint8_t header[16];
    if (!readDirectory(0, header))
        return;
    const uint32_t named = Le16(header + 12);
    const uint32_t ids = Le16(header + 14);
    uint32_t target = 0;
    bool found = false;
    for (uint32_t i = 0; i < ids && !found; ++i)
    {
        uint32_t name = 0;
        // Named entries come before id entries, so the search starts after them. The loop stops at
        // the match, which keeps its target from being overwritten.
        if (!readEntry(0, named + i, name, target))
            return;
        // A set high bit means the field refers to a name string and is not an id.
        found = (name & 0x80000000u) == 0 && name == kResourceTypeVersion;
    }
    if (!found)
        return;
    for (int level = 0; level < 2; ++level)
    {
        if ((target & 0x80000000u) == 0)
            return; // a directory is needed here
        // In a target, the high bit marks a subdirectory and the low 31 bits are its offset from
        // the resource directory.
        const uint64_t directory = target & 0x7FFFFFFFu;
        if (!readDirectory(directory, header) || Le16(header + 12) + Le16(header + 14) == 0)
            return;
        uint32_t name = 0;
        if (!readEntry(directory, 0, name, target))
            return;
    }
    // After the language level the target must be a data entry, so here the high bit has to be
    // clear.
    if ((target & 0x80000000u) != 0)
        return;
    uint8_t dataEntry[16];
    uint64_t offset = 0;
    if (target + 16ull > resourceSize || !toOffset(resourceRva + static_cast<uint64_t>(target), 16, offset) ||
        !source.ReadAt(offset, dataEntry, sizeof(dataEntry)))
        return;
    // Unlike the tree's offsets, this address is relative to the image, so resourceRva is not
    // added.
    const uint32_t dataRva = Le32(dataEntry);
    const uint32_t dataSize = Le32(dataEntry + 4);
    // The size is limited and matched to a section before it decides an allocation; offset now
    // points to the block itself.
    if (dataSize == 0 || dataSize > kMaxVersionBlock || !toOffset(dataRva, dataSize, offset))
        return;

    // The nothrow form turns a failed allocation into an invalid object instead of an exception.
    // The destructor frees the block, also when the read below fails.
    m_Data = new (std::nothrow) uint8_t[dataSize + 1]();
    if (m_Data == nullptr)
        return;
    m_DataSize = dataSize;
    if (!source.ReadAt(offset, m_Data, dataSize))
        return;
    m_Valid = ReadStrings();
}

// The fixed information alone decides validity. A missing translation or string leaves that text
// empty, and the result is still true.
bool FileVersionInfo::ReadStrings()
{
    Node fixed;
    if (!Query(m_Data, m_DataSize, "\\", fixed) || fixed.valueBytes < 52)
        return false;
    const uint8_t* info = m_Data + fixed.valueBegin;
    if (Le32(info) != kFixedFileInfoSignature)
        return false;
    // Each 32-bit value holds two parts, high half first: 0x00010002 and 0x00030004 give 1.2.3.4.
    const uint32_t fileMS = Le32(info + 8), fileLS = Le32(info + 12);
    const uint32_t productMS = Le32(info + 16), productLS = Le32(info + 20);
    m_FileVersion = {static_cast<uint16_t>(fileMS >> 16), static_cast<uint16_t>(fileMS),
                     static_cast<uint16_t>(fileLS >> 16), static_cast<uint16_t>(fileLS)};
    m_ProductVersion = {static_cast<uint16_t>(productMS >> 16), static_cast<uint16_t>(productMS),
                        static_cast<uint16_t>(productLS >> 16), static_cast<uint16_t>(productLS)};
    m_FileFlags = Le32(info + 28);
    m_FileOS = Le32(info + 32);
    m_FileType = Le32(info + 36);
    m_FileSubtype = Le32(info + 40);

    struct Field
    {
        const char* name;
        char* out;
    };
    const Field fields[] = {{"CompanyName", m_CompanyName},
                            {"FileDescription", m_FileDescription},
                            {"ProductName", m_ProductName}};
    for (const Field& field : fields)
    {
        Node translation;
        // One translation is a 2-byte language and a 2-byte code page; only the first pair is
        // used.
        if (!Query(m_Data, m_DataSize, "\\VarFileInfo\\Translation", translation) ||
            translation.valueBytes < 4)
            continue;
        const uint8_t* pair = m_Data + translation.valueBegin;
        static const char kHex[] = "0123456789abcdef";
        // The prefix takes 16 characters, the hex key 8, and the separator and NUL one each, so a
        // field name may have at most 70.
        char path[96] = "\\StringFileInfo\\";
        size_t length = strlen(path);
        const uint32_t languageAndPage = (static_cast<uint32_t>(Le16(pair)) << 16) | Le16(pair + 2);
        // Highest digit first: language 0x0409 with code page 0x04b0 gives "040904b0". KeyEquals
        // also accepts upper-case digits in the file.
        for (int shift = 28; shift >= 0; shift -= 4)
            path[length++] = kHex[(languageAndPage >> shift) & 15];
        path[length++] = '\\';
        for (const char* p = field.name; *p != '\0'; ++p)
            path[length++] = *p;
        path[length] = '\0';
        Node value;
        if (Query(m_Data, m_DataSize, path, value))
            CopyUtf16Text(m_Data + value.valueBegin, value.valueBytes, field.out, kTextSize);
    }
    return true;
}
