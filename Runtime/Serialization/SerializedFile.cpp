/*
 * Opens a serialized file through a cached reader, turns its header and metadata into tables of
 * types, objects, scripts and externals, and then fills single objects from it on request. Init
 * fixes the byte range and runs ReadHeader, which picks the byte order, passes the metadata block
 * to ReadMetadataOf and finally lets RemapLegacyTypes redirect objects of renamed classes. Lookups
 * bisect m_Objects by local identifier and follow typeIndex into m_Types, so the objects must stay
 * sorted and type entries must keep their positions. Which fields exist depends on the format
 * version, hence the version tests throughout. A failed load can leave the tables partly filled.
 */
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/ScriptingSerialization.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTree.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace
{
// Type entries of this class carry a script hash, and their script index leads to the script
// behind the object.
constexpr int32_t kBehaviourClassID = 114;
constexpr int32_t kTerrainClassID = 218;
// Bit in a type tree node's meta flags: the data after that node starts at the next multiple of 4.
constexpr uint32_t kAlignMetaFlag = 0x4000;

// Checked for format versions 8 and up; a target outside this list fails the whole metadata read.
constexpr int32_t kAcceptedBuildTargets[] = {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27};

// Classes renamed by older engine versions: stored id -> current id.
struct LegacyClassRemap
{
    int32_t from, to;
};
// No target id appears among the source ids, so a single pass over the table settles every object.
constexpr LegacyClassRemap kLegacyClassRemaps[] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}};

// The header is big-endian whatever byte order the metadata uses. Building the value by shifts
// gives the same result on any host: bytes 00 00 00 11 (hex) give 17.
uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}
} // namespace

bool IsBuildTargetAccepted(int32_t buildTarget)
{
    return std::find(std::begin(kAcceptedBuildTargets), std::end(kAcceptedBuildTargets), buildTarget) !=
           std::end(kAcceptedBuildTargets);
}

// A bounded cursor over the metadata buffer, in the file's byte order. Every read checks the
// bytes that remain; a failed read leaves the cursor where it was.
template <bool kSwap>
class SerializedFile::MetadataCursor
{
public:
    // The cursor only borrows the buffer, which has to outlive it.
    MetadataCursor(const uint8_t* data, size_t size) : m_Begin(data), m_Cursor(data), m_End(data + size) {}

    template <typename T>
    bool Read(T& value)
    {
        if (Remaining() < sizeof(T))
            return false;
        // Copied rather than cast, because fields can sit at any address: after a string the
        // cursor is often not aligned.
        std::memcpy(&value, m_Cursor, sizeof(T));
        if constexpr (kSwap)
            SwapEndianBytes(value);
        m_Cursor += sizeof(T);
        return true;
    }
    // Four 32-bit words, each in the file's byte order.
    bool ReadWords(uint32_t (&words)[4])
    {
        // Checking all 16 bytes first means the four reads below cannot fail halfway, so a short
        // buffer leaves the cursor untouched.
        if (Remaining() < 16)
            return false;
        for (uint32_t& word : words)
            Read(word);
        return true;
    }
    bool ReadHash(Hash128& hash)
    {
        // Going through words means that in a swapped file the bytes of the hash are reversed
        // within each group of four, not across all 16.
        uint32_t words[4];
        if (!ReadWords(words))
            return false;
        std::memcpy(hash.bytes, words, 16);
        return true;
    }
    // Bytes up to a NUL that lies before the end.
    bool ReadString(core::string* out)
    {
        // With nothing left there may be no valid pointer to search, so memchr is skipped and the
        // read fails.
        const void* nul = Remaining() > 0 ? std::memchr(m_Cursor, 0, Remaining()) : nullptr;
        if (nul == nullptr)
            return false;
        const uint8_t* stop = static_cast<const uint8_t*>(nul);
        // Callers pass null to step over a string they have no use for.
        if (out != nullptr)
            out->assign(reinterpret_cast<const char*>(m_Cursor), static_cast<size_t>(stop - m_Cursor));
        m_Cursor = stop + 1;
        return true;
    }
    // Rounds the position, counted from the metadata start, up to a multiple of 4.
    bool Align4()
    {
        const size_t offset = static_cast<size_t>(m_Cursor - m_Begin);
        // Offset 13 gives a padding of 3, offset 16 gives 0.
        const size_t padding = ((offset + 3) & ~size_t(3)) - offset;
        if (Remaining() < padding)
            return false;
        m_Cursor += padding;
        return true;
    }
    bool ReadLocalIdentifier(uint32_t version, int64_t& out)
    {
        // From version 14 on, identifiers are 64-bit and start on a multiple of 4. Before that
        // they are 32-bit with no padding.
        if (version >= 14)
            return Align4() && Read(out);
        int32_t narrow;
        if (!Read(narrow))
            return false;
        // The widening keeps the sign: a stored -5 stays -5.
        out = narrow;
        return true;
    }

    size_t Remaining() const { return static_cast<size_t>(m_End - m_Cursor); }
    // Hands out the position itself, so that a parser given it can move the cursor forward.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
};

void SerializedType::CompareTypeTree(const TypeTree& generated)
{
    // 0 means the stored layout equals the generated one, 1 that it differs. ReadObject takes -1
    // as not compared yet. An entry without a stored tree counts as different.
    m_LayoutDiffers = (m_OldType != nullptr && IsTypeTreeEqual(*m_OldType, generated)) ? 0 : 1;
}

SerializedFile::SerializedFile()
    : m_Types(kMemSerialization), m_Objects(kMemSerialization), m_ScriptTypes(kMemSerialization)
{
}

SerializedFile::~SerializedFile()
{
    if (m_Reader != nullptr)
        NIMBO_DELETE(m_Reader, kMemFile);
    // Each entry owns its stored tree, and the trees are freed here, once per entry. This holds
    // only as long as no two entries share a tree, which is why FindOrAddType clones one instead
    // of copying the pointer.
    for (SerializedType& type : m_Types)
        if (type.m_OldType != nullptr)
            NIMBO_DELETE(type.m_OldType, kMemTypeTree);
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this call gave up the last
    // reference. The acquire-release order makes writes by earlier holders visible before the
    // delete. A caller must not touch the object after its own Release.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SerializedFile* self = this;
        NIMBO_DELETE(self, kMemSerialization);
    }
}

// Returns ReadHeader's result code. The range members must be set before ReadHeader runs, as it
// measures everything against them.
int SerializedFile::Init(const core::string& path, const ResourceImageGroup& resourceImages,
                         size_t cacheBlockSize, uint32_t fileOptions, uint64_t startOffset, int64_t size)
{
    m_Path = path;
    m_Reader = NIMBO_NEW(FileCacheReader, kMemFile, path, cacheBlockSize);
    const uint64_t length = m_Reader->GetFileLength();
    // A size of -1 means up to the end of the file, and other negative sizes count as empty. An
    // explicit size is clamped below: with a length of 100, an offset of 40 and a size of 80, 60
    // bytes remain available.
    if (size == -1)
        m_AvailableSize = startOffset <= length ? length - startOffset : 0;
    else
        m_AvailableSize = size < 0 ? 0 : static_cast<uint64_t>(size);
    // A range past the end of what the reader holds reads as nothing.
    if (startOffset > length || m_AvailableSize > length - startOffset)
        m_AvailableSize = startOffset <= length ? std::min(m_AvailableSize, length - startOffset) : 0;
    m_StartOffset = startOffset;
    m_ResourceImages = resourceImages;
    m_Options = fileOptions | kSerializedFileForReading;
    return ReadHeader();
}

// Validates the header step by step, then loads the metadata in one read and parses it from
// memory. Below version 9 the metadata sits at the end of the file behind an endianness byte; from
// version 9 on it follows the header directly. Each size is checked before it is used in a
// subtraction, an allocation or a read.
int SerializedFile::ReadHeader()
{
    auto fail = [this](const core::string& reason)
    {
        m_FailureReason = reason;
        return kSerializedFileFailed;
    };
    const core::string invalidHeader = "its header is invalid";
    if (m_AvailableSize < kSerializedFileHeaderSize)
        return fail(Format("it is truncated (it holds %llu bytes, less than a serialized file's header)",
                           static_cast<unsigned long long>(m_AvailableSize)));
    uint8_t header[kSerializedFileHeaderSize];
    m_Reader->DirectRead(header, static_cast<size_t>(m_StartOffset), sizeof(header));
    const uint32_t metadataSize = ReadBigEndian32(header);
    const uint64_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    const uint64_t dataOffset = ReadBigEndian32(header + 12);
    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return fail(invalidHeader);
    // A newer format gets its own result code, so that callers can tell it from a damaged file.
    if (version > kCurrentSerializedFileVersion)
    {
        m_FailureReason = Format("its format version %u is newer than this player reads (%u)", version,
                                 kCurrentSerializedFileVersion);
        return kSerializedFileNewer;
    }
    const auto truncated = [&]
    {
        return fail(Format("it is truncated (its header gives %llu bytes, the file holds %llu)",
                           static_cast<unsigned long long>(fileSize),
                           static_cast<unsigned long long>(m_AvailableSize)));
    };
    m_FormatVersion = version;
    m_FileSize = fileSize;

    uint8_t endianness;
    uint64_t metadataPosition; // from the start of the serialized file
    uint64_t metadataBytes;
    if (version < 9)
    {
        if (fileSize > m_AvailableSize)
            return truncated();
        // Both tests protect the subtractions below from wrapping: a zero size would turn
        // metadataSize - 1 into a huge count, and a size above fileSize would give a position far
        // outside the file.
        if (metadataSize == 0 || metadataSize > fileSize)
            return fail(invalidHeader);
        // With a fileSize of 1000 and a metadataSize of 200, the endianness byte is at 800 and the
        // metadata fills the 199 bytes from 801 to the end.
        const uint64_t endiannessPosition = fileSize - metadataSize;
        m_Reader->DirectRead(&endianness, static_cast<size_t>(m_StartOffset + endiannessPosition), 1);
        metadataPosition = endiannessPosition + 1;
        metadataBytes = metadataSize - 1;
        // Object offsets in this layout count from the start of the file, so nothing is added to
        // them.
        m_DataOffset = 0;
    }
    else
    {
        if (fileSize == 0 || fileSize == 0xFFFFFFFFu || fileSize < dataOffset)
            return fail(invalidHeader);
        // Once this passes, a bound checked against m_FileSize also holds for the bytes really
        // available. The object checks in ReadMetadataOf rely on that.
        if (fileSize > m_AvailableSize)
            return truncated();
        // The metadata must lie inside the file it describes.
        if (kSerializedFileHeaderSize + uint64_t(metadataSize) > fileSize)
            return fail(invalidHeader);
        endianness = header[16];
        metadataPosition = kSerializedFileHeaderSize;
        metadataBytes = metadataSize;
        m_DataOffset = dataOffset;
    }
    // Only 0 and 1 are valid, and 1 selects the swapping path.
    if (endianness > 1)
        return fail(invalidHeader);
    m_IsBigEndian = endianness;

    // The buffer is gone when this function returns, so whatever the tables keep has to be copied
    // out of it.
    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize(static_cast<size_t>(metadataBytes));
    if (metadataBytes != 0)
        m_Reader->DirectRead(metadata.data(), static_cast<size_t>(m_StartOffset + metadataPosition),
                             static_cast<size_t>(metadataBytes));
    const bool ok = m_IsBigEndian ? ReadMetadataSwapped(metadata.data(), metadata.size())
                                  : ReadMetadata(metadata.data(), metadata.size());
    if (!ok)
        return fail("its type and object tables are invalid");
    // Has to wait for the complete metadata: it follows script indices into the script and
    // external tables, which are stored after the objects.
    RemapLegacyTypes();
    return kSerializedFileOK;
}

// The byte order is settled once per file, and the template then compiles one parser for each
// order instead of testing it at every field.
bool SerializedFile::ReadMetadata(const uint8_t* data, size_t size)
{
    return ReadMetadataOf<false>(data, size);
}

bool SerializedFile::ReadMetadataSwapped(const uint8_t* data, size_t size)
{
    return ReadMetadataOf<true>(data, size);
}

bool SerializedFile::ReadType(MetadataCursor<false>& cursor, SerializedType& type, int32_t& rawClassID)
{
    return ReadTypeOf<false>(cursor, type, rawClassID);
}

bool SerializedFile::ReadTypeSwapped(MetadataCursor<true>& cursor, SerializedType& type, int32_t& rawClassID)
{
    return ReadTypeOf<true>(cursor, type, rawClassID);
}

// Reads one type entry. rawClassID returns the id exactly as stored, because below version 16
// objects name their entry by that value, while m_ClassID may be folded to -1. On failure the
// caller abandons the load.
template <bool kSwap>
bool SerializedFile::ReadTypeOf(MetadataCursor<kSwap>& cursor, SerializedType& type, int32_t& rawClassID)
{
    const uint32_t version = m_FormatVersion;
    if (!cursor.Read(rawClassID))
        return false;
    type.m_ClassID = rawClassID;
    // Below version 16 a negative id means that the class is known only once an object of the
    // entry has been read. Raw ids -1 and -2 both become -1 here but remain separate keys for the
    // caller.
    if (version >= 16)
    {
        if (!cursor.Read(type.m_IsStrippedType))
            return false;
    }
    else if (rawClassID < 0)
        type.m_ClassID = -1;
    if (version >= 17 && !cursor.Read(type.m_ScriptTypeIndex))
        return false;
    if (version >= 13)
    {
        // The test uses the folded id, so in versions 13 to 15 any negative raw id has this hash.
        // The condition must match what is stored, or every later field is read from the wrong
        // place.
        if ((type.m_ClassID == kBehaviourClassID || type.m_ClassID == -1) &&
            !cursor.ReadHash(type.m_ScriptID))
            return false;
        if (!cursor.ReadHash(type.m_TypeHash))
            return false;
    }
    type.m_Type = type.m_ClassID >= 0 ? FindTypeByPersistentID(type.m_ClassID) : nullptr;
    if (m_TypeTreesEnabled)
    {
        TypeTree* tree = NIMBO_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        if (!tree->Read(cursor.Cursor(), cursor.End(), static_cast<int>(version), kSwap))
        {
            // The tree is not attached to the entry yet, so the destructor would not find it.
            NIMBO_DELETE(tree, kMemTypeTree);
            return false;
        }
        type.m_OldType = tree;
    }
    return true;
}

// The sections follow each other without offsets of their own: engine version, build target,
// types, objects, scripts, externals. A field read at the wrong width, or skipped without being
// consumed, shifts everything after it. Parsing stops at the first field that is missing or out of
// range.
template <bool kSwap>
bool SerializedFile::ReadMetadataOf(const uint8_t* data, size_t size)
{
    MetadataCursor<kSwap> cursor(data, size);
    const uint32_t version = m_FormatVersion;

    if (version >= 7 && !cursor.ReadString(&m_EngineVersion))
        return false;
    if (version >= 8)
    {
        if (!cursor.Read(m_BuildTarget))
            return false;
        if (!IsBuildTargetAccepted(m_BuildTarget))
        {
            ErrorString(
                Format("The file can not be loaded because it was created for another build target that is "
                       "not compatible with this platform.\nPlease make sure to build AssetBundles using the "
                       "build target platform that it is used by.\nFile's Build target is: %d\n",
                       m_BuildTarget));
            return false;
        }
    }
    // Read before the types, because it decides whether a tree follows each entry.
    if (version >= 13 && !cursor.Read(m_TypeTreesEnabled))
        return false;

    // Types. Each entry takes at least its class id, so a count beyond the bytes is corrupt.
    uint32_t typeCount;
    // Dividing what remains, rather than multiplying the count, cannot overflow. With 40 bytes
    // left, at most 10 entries are accepted, and the test comes before the allocation.
    if (!cursor.Read(typeCount) || typeCount > cursor.Remaining() / 4)
        return false;
    m_Types.resize_initialized(typeCount, SerializedType());
    std::unordered_map<int32_t, uint32_t> positionOfClassID; // below version 16
    for (uint32_t i = 0; i < typeCount; ++i)
    {
        int32_t rawClassID;
        if (!ReadTypeOf<kSwap>(cursor, m_Types[i], rawClassID))
            return false;
        // emplace leaves an existing key alone, so if two entries share a raw id, objects resolve
        // to the first.
        if (version < 16)
            positionOfClassID.emplace(rawClassID, i);
    }

    if (version >= 7 && version <= 13)
    {
        uint32_t skipped;
        // Consumed though unused; otherwise it would be taken for the object count.
        if (!cursor.Read(skipped))
            return false;
    }

    // Objects.
    uint32_t objectCount;
    // In every version a record takes more than 16 bytes, so a larger count cannot be genuine and
    // is refused before it can cause a large reservation.
    if (!cursor.Read(objectCount) || objectCount > cursor.Remaining() / 16)
        return false;
    m_Objects.reserve(objectCount);
    // Below version 17 the first object of a type entry fixes its stripped byte and script index.
    dynamic_array<uint8_t> entrySeen(kMemTempAlloc);
    entrySeen.resize(m_Types.size());
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        SerializedObjectInfo info{};
        uint32_t byteStart, byteSize, storedType;
        if (!cursor.ReadLocalIdentifier(version, info.localIdentifier) || !cursor.Read(byteStart) ||
            !cursor.Read(byteSize) || !cursor.Read(storedType))
            return false;
        int16_t objectClassID = -1;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
        // What an object record carries besides its position depends on the version. Version 15
        // stores class id, script index and stripped byte here, version 16 drops the class id, and
        // from version 17 on all three come from the type entry.
        if (version < 16 && !cursor.Read(objectClassID))
            return false;
        if (version <= 10)
        {
            uint16_t skipped;
            if (!cursor.Read(skipped))
                return false;
        }
        if (version >= 11 && version <= 16 && !cursor.Read(scriptTypeIndex))
            return false;
        if ((version == 15 || version == 16) && !cursor.Read(stripped))
            return false;

        uint32_t typeIndex;
        // Below version 16 storedType is a raw class id that has to be looked up; from version 16
        // on it is a direct index into m_Types.
        if (version < 16)
        {
            // A stored class id that no type entry has would otherwise fall on entry 0 and read
            // the object as a wrong type: the file is corrupt.
            auto found = positionOfClassID.find(static_cast<int32_t>(storedType));
            if (found == positionOfClassID.end())
                return false;
            const uint32_t position = found->second;
            SerializedType& entry = m_Types[position];
            typeIndex = position;
            // The first object gives a classless entry its class. If it is of class 114 and the
            // next object of the same entry is of class 115, the second one goes to an entry of
            // its own through the branch below.
            if (entry.m_ClassID == -1)
            {
                entry.m_ClassID = objectClassID;
                entry.m_Type = objectClassID >= 0 ? FindTypeByPersistentID(objectClassID) : nullptr;
                // With comparing off, m_LayoutDiffers stays at -1, so ReadObject uses the
                // name-matching transfer whenever the entry has a stored tree.
                entry.m_CompareAllowed = 0;
            }
            else if (entry.m_ClassID != objectClassID)
            {
                typeIndex =
                    FindOrAddType(objectClassID, stripped, scriptTypeIndex, static_cast<int32_t>(position));
                // Indexed afresh, because FindOrAddType may have grown the array and left entry
                // dangling.
                m_Types[position].m_CompareAllowed = 0;
            }
        }
        else
        {
            if (storedType >= m_Types.size())
                return false;
            typeIndex = storedType;
        }
        // The call above may have appended a type, and typeIndex must be a valid index here as
        // well.
        if (entrySeen.size() < m_Types.size())
            entrySeen.resize(m_Types.size());

        // Bounds before anything looks at the object's data.
        info.byteStart = m_DataOffset + byteStart;
        info.byteSize = byteSize;
        // An object may end exactly at the end of the file: with an m_FileSize of 1000, a start of
        // 900 and a size of 100 pass, while a size of 101 fails. Later reads of object data do not
        // repeat this check.
        if (info.byteStart + byteSize < info.byteStart || info.byteStart + byteSize > m_FileSize)
            return false;

        if (version < 17)
        {
            // Records before version 11 have no script index, so the script reference is dug out
            // of the object's own data. That takes a stored type tree; without one the load fails.
            if (version < 11 && m_Types[typeIndex].m_ClassID == kBehaviourClassID)
            {
                LocalSerializedObjectIdentifier script;
                if (!ExtractScriptReference(m_Types[typeIndex], info.byteStart, byteSize, script))
                {
                    ErrorString("Script extraction failure");
                    return false;
                }
                scriptTypeIndex = AddScriptType(script);
            }
            SerializedType& entry = m_Types[typeIndex];
            if (!entrySeen[typeIndex])
            {
                entrySeen[typeIndex] = 1;
                entry.m_IsStrippedType = stripped;
                entry.m_ScriptTypeIndex = scriptTypeIndex;
            }
            else if (entry.m_IsStrippedType != stripped)
            {
                ErrorString(Format("Invalid serialized file. File: \"%s\"", m_Path.c_str()));
                return false;
            }
            else if (entry.m_ScriptTypeIndex != scriptTypeIndex)
            {
                // The class id is passed by value, and entry must not be used after this call,
                // since the array may have moved.
                typeIndex = FindOrAddType(entry.m_ClassID, stripped, scriptTypeIndex,
                                          static_cast<int32_t>(typeIndex));
                if (entrySeen.size() < m_Types.size())
                    entrySeen.resize(m_Types.size());
                entrySeen[typeIndex] = 1;
            }
        }
        info.typeIndex = typeIndex;
        m_Objects.push_back(info);
    }
    // Lookups bisect the table: a file that stores it out of order gets it sorted, not trusted.
    auto byIdentifier = [](const SerializedObjectInfo& a, const SerializedObjectInfo& b)
    { return a.localIdentifier < b.localIdentifier; };
    // Stable, so objects with equal identifiers keep their file order and FindObject returns the
    // first of them.
    if (!std::is_sorted(m_Objects.begin(), m_Objects.end(), byIdentifier))
        std::stable_sort(m_Objects.begin(), m_Objects.end(), byIdentifier);

    // Without stored trees the data can only be read with this build's own layouts, so the engine
    // version has to match. A file without objects has nothing to misread and passes.
    if (!m_Objects.empty() && !m_TypeTreesEnabled && (m_Options & kIgnoreEngineVersionCheck) == 0)
    {
        const char* text = m_EngineVersion.c_str();
        const char* lineBreak = std::strchr(text, '\n');
        // Without a line break the whole text must equal the expected version. With one, only what
        // follows the first break counts, and it must be exactly "2".
        const bool matches = lineBreak == nullptr ? std::strcmp(text, kExpectedEngineVersion) == 0
                                                  : std::strcmp(lineBreak + 1, "2") == 0;
        if (!matches)
        {
            ErrorString(Format(
                "Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                m_Path.c_str(), kExpectedEngineVersion, text));
            return false;
        }
    }

    if (version >= 11)
    {
        uint32_t scriptCount;
        // An entry takes at least 8 bytes: a file index and an identifier of 4 bytes or more.
        if (!cursor.Read(scriptCount) || scriptCount > cursor.Remaining() / 8)
            return false;
        for (uint32_t i = 0; i < scriptCount; ++i)
        {
            LocalSerializedObjectIdentifier script;
            if (!cursor.Read(script.localSerializedFileIndex) ||
                !cursor.ReadLocalIdentifier(version, script.localIdentifierInFile))
                return false;
            // Type entries refer to this table by position, so the stored order must be kept.
            m_ScriptTypes.push_back(script);
        }
    }

    uint32_t externalCount;
    // Each external has at least the NUL of its path name, so there cannot be more externals than
    // bytes left.
    if (!cursor.Read(externalCount) || externalCount > cursor.Remaining())
        return false;
    for (uint32_t i = 0; i < externalCount; ++i)
    {
        FileIdentifier external;
        if (version >= 6 && !cursor.ReadString(nullptr))
            return false;
        if (version >= 5 && (!cursor.ReadWords(external.guid) || !cursor.Read(external.type)))
            return false;
        if (!cursor.ReadString(&external.pathName))
            return false;
        // Order matters here too: script references count externals from 1, so file index 1 means
        // m_Externals[0].
        m_Externals.push_back(external);
    }
    // The text is not kept, but metadata that ends before it is rejected.
    if (version >= 5 && !cursor.ReadString(nullptr))
        return false;
    return true;
}

// Finds the object's m_Script field by adding up the sizes of the top-level fields stored before
// it. With fields of 4, 12 and 1 bytes, the last one flagged for alignment, the offset goes 4, 16,
// 17 and is rounded to 20, where m_Script is read. Returns false if there is no stored tree or no
// such field.
bool SerializedFile::ExtractScriptReference(const SerializedType& type, uint64_t objectStart,
                                            uint32_t objectSize, LocalSerializedObjectIdentifier& out)
{
    if (type.m_OldType == nullptr)
        return false;
    uint64_t offset = 0;
    for (TypeTreeIterator child = type.m_OldType->Root().Children(); child; child = child.Next())
    {
        if (std::strcmp(child.Name(), "m_Script") == 0)
        {
            if (offset + 8 > objectSize)
                return false;
            uint8_t bytes[8];
            // objectStart counts from the start of the serialized file, which may itself begin
            // partway into the reader's file.
            m_Reader->DirectRead(bytes, static_cast<size_t>(m_StartOffset + objectStart + offset), 8);
            int32_t words[2];
            std::memcpy(words, bytes, 8);
            if (m_IsBigEndian)
            {
                SwapEndianBytes(words[0]);
                SwapEndianBytes(words[1]);
            }
            // The reference is a pair of 32-bit words in these versions; the second is widened
            // with its sign.
            out.localSerializedFileIndex = words[0];
            out.localIdentifierInFile = words[1];
            return true;
        }
        const int32_t byteSize = child.GetNode().m_ByteSize;
        // A negative size means that the field's length is not fixed, so the offset of whatever
        // follows cannot be worked out from the tree.
        if (byteSize < 0)
            return false;
        offset += static_cast<uint32_t>(byteSize);
        if (child.GetNode().m_MetaFlags & kAlignMetaFlag)
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}

// Appends without looking for an equal reference, so each behaviour object from before version 11
// gets its own script index.
int16_t SerializedFile::AddScriptType(const LocalSerializedObjectIdentifier& script)
{
    m_ScriptTypes.push_back(script);
    return static_cast<int16_t>(m_ScriptTypes.size() - 1);
}

// An entry is identified by class id, stripped byte and script index together; hash and tree play
// no part in the match. If none fits, a new one is appended, and basePosition names the entry
// whose hash and stored tree it takes over. Pass a negative basePosition for no base. Existing
// indices stay valid, as entries are neither removed nor reordered.
uint32_t SerializedFile::FindOrAddType(int32_t classID, uint8_t stripped, int16_t scriptTypeIndex,
                                       int32_t basePosition)
{
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedType& type = m_Types[i];
        if (type.m_ClassID == classID && type.m_IsStrippedType == stripped &&
            type.m_ScriptTypeIndex == scriptTypeIndex)
            return static_cast<uint32_t>(i);
    }
    SerializedType added;
    added.m_ClassID = classID;
    added.m_Type = classID >= 0 ? FindTypeByPersistentID(classID) : nullptr;
    added.m_IsStrippedType = stripped;
    added.m_ScriptTypeIndex = scriptTypeIndex;
    if (basePosition >= 0 && static_cast<size_t>(basePosition) < m_Types.size())
    {
        const SerializedType& base = m_Types[basePosition];
        // The new entry still has its default hash here, so hash and tree are taken over only from
        // a base whose hash differs from that default.
        if (base.m_TypeHash != added.m_TypeHash)
        {
            if (base.m_OldType != nullptr)
            {
                added.m_OldType = NIMBO_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
                added.m_OldType->CopyFrom(*base.m_OldType);
            }
            added.m_TypeHash = base.m_TypeHash;
        }
    }
    // May move the array, so references into m_Types held by callers end here; base is no longer
    // needed.
    m_Types.push_back(added);
    return static_cast<uint32_t>(m_Types.size() - 1);
}

// Redirects objects rather than editing type entries. The old entry stays in place, since removing
// it would shift the indices of other objects.
void SerializedFile::RemapLegacyTypes()
{
    for (SerializedObjectInfo& object : m_Objects)
    {
        // Fetched anew for each object, because FindOrAddType below can grow the array.
        const SerializedType& type = m_Types[object.typeIndex];
        int32_t newClassID = -1;
        if (type.m_ClassID == kBehaviourClassID && type.m_ScriptTypeIndex >= 0 &&
            static_cast<size_t>(type.m_ScriptTypeIndex) < m_ScriptTypes.size())
        {
            const LocalSerializedObjectIdentifier& script = m_ScriptTypes[type.m_ScriptTypeIndex];
            const int32_t fileIndex = script.localSerializedFileIndex;
            // File index 0 does not name an external, so valid values run from 1 to the number of
            // externals.
            if (fileIndex > 0 && static_cast<size_t>(fileIndex) <= m_Externals.size() &&
                script.localIdentifierInFile == kBuiltinTerrainScriptIdentifier)
            {
                const FileIdentifier& external = m_Externals[fileIndex - 1];
                // The built-in resource file is recognised by its path or by its guid, whichever
                // the reference carries.
                const bool builtin = external.pathName == kBuiltinDefaultResourcesPath ||
                                     (external.guid[0] == 0 && external.guid[1] == 0 &&
                                      external.guid[2] == 14 && external.guid[3] == 0);
                if (builtin)
                    newClassID = kTerrainClassID;
            }
        }
        for (const LegacyClassRemap& remap : kLegacyClassRemaps)
            if (type.m_ClassID == remap.from)
                newClassID = remap.to;
        if (newClassID == -1)
            continue;
        const uint8_t stripped = type.m_IsStrippedType;
        // The new class has no script, hence -1. The first object to be moved adds the entry, and
        // later ones with the same class and stripped byte find it again.
        object.typeIndex = FindOrAddType(newClassID, stripped, -1, static_cast<int32_t>(object.typeIndex));
    }
}

const SerializedObjectInfo* SerializedFile::FindObject(int64_t localIdentifier) const
{
    const SerializedObjectInfo* begin = m_Objects.begin();
    const SerializedObjectInfo* end = m_Objects.end();
    // lower_bound stops at the first identifier that is not smaller, which need not be the one
    // asked for. With 10, 20 and 30 stored, asking for 25 stops at 30, and the comparison below
    // turns that into null.
    const SerializedObjectInfo* found = std::lower_bound(begin, end, localIdentifier,
                                                         [](const SerializedObjectInfo& info, int64_t id)
                                                         { return info.localIdentifier < id; });
    return found != end && found->localIdentifier == localIdentifier ? found : nullptr;
}

bool SerializedFile::HasObject(int64_t localIdentifier) const
{
    return FindObject(localIdentifier) != nullptr;
}

const TypeRecord* SerializedFile::GetTypeRecordOfObject(int64_t localIdentifier) const
{
    const SerializedObjectInfo* info = FindObject(localIdentifier);
    // Null has two meanings here: no such object, or an object whose class has no type record.
    return info != nullptr ? m_Types[info->typeIndex].m_Type : nullptr;
}

bool SerializedFile::GetObjectTypeInfo(int64_t localIdentifier, int32_t& classID,
                                       LocalSerializedObjectIdentifier& script, int32_t& fileAttribute) const
{
    // Written even when the object is not found, while classID and script are left alone in that
    // case.
    fileAttribute = 50;
    const SerializedObjectInfo* info = FindObject(localIdentifier);
    if (info == nullptr)
        return false;
    const SerializedType& type = m_Types[info->typeIndex];
    classID = type.m_ClassID;
    if (type.m_ScriptTypeIndex >= 0 && static_cast<size_t>(type.m_ScriptTypeIndex) < m_ScriptTypes.size())
        script = m_ScriptTypes[type.m_ScriptTypeIndex];
    else
        script = LocalSerializedObjectIdentifier{-1, 0};
    return true;
}

// Appends to out without clearing it, in ascending order of identifier. Types without a factory
// are left out.
void SerializedFile::GetAllLocalIdentifiersWithRegisteredType(dynamic_array<int64_t>& out) const
{
    for (const SerializedObjectInfo& info : m_Objects)
    {
        const TypeRecord* type = m_Types[info.typeIndex].m_Type;
        if (type != nullptr && type->factory != nullptr)
            out.push_back(info.localIdentifier);
    }
}

int64_t SerializedFile::GetHighestLocalIdentifier() const
{
    // The table is sorted, so the last entry is the highest. An empty table gives 0.
    return m_Objects.empty() ? 0 : m_Objects[m_Objects.size() - 1].localIdentifier;
}

// Fills an existing object from its stored bytes. If the stored layout may differ from the current
// one, fields are matched against the stored tree; otherwise they are read straight through in
// order. An unknown identifier returns early, leaving object and outStoredTree untouched.
void SerializedFile::ReadObject(int64_t localIdentifier, int mode, bool persistent,
                                const TypeTree** outStoredTree, bool* outDidSafeRead, Object& object)
{
    if (outDidSafeRead != nullptr)
        *outDidSafeRead = false;
    const SerializedObjectInfo* info = FindObject(localIdentifier);
    if (info == nullptr)
        return;
    SerializedType& type = m_Types[info->typeIndex];

    // The layout is compared once per type entry, on its first object.
    if (m_TypeTreesEnabled && type.m_LayoutDiffers == -1 && type.m_CompareAllowed)
    {
        TypeTree generated(kMemTypeTree);
        // The current layout is generated from this live object, and the result is kept on the
        // type entry for its later objects.
        GenerateTypeTree(object, generated, m_Options | kTypeTreeForComparison);
        type.CompareTypeTree(generated);
    }

    uint32_t flags = m_Options | kReadWriteFromSerializedFile;
    if (m_IsBigEndian)
        flags |= kSwapEndianess;
    if (mode == 1)
        flags |= kLoadedByPersistentManager;
    object.SetIsPersistent(persistent);

    // A position in the reader's file, hence the added start offset.
    const size_t position = static_cast<size_t>(m_StartOffset + info->byteStart);
    const size_t size = info->byteSize;
    // An uncompared layout (-1) also takes this branch. Without a stored tree there is nothing to
    // match against, so the plain paths below are used.
    if (type.m_OldType != nullptr && type.m_LayoutDiffers != 0)
    {
        SafeReadTransfer transfer;
        transfer.Init(type.m_OldType->Root(), position, size, flags, object.GetMemoryLabel())
            .InitRead(*m_Reader, position, size);
        transfer.SetScriptRenamedFieldRegistry(GetScriptRenamedFieldRegistry(&object));
        // The stored data may lack fields the class now has, and the transfer cannot fill those,
        // so the object is reset before reading.
        object.Reset();
        object.VirtualTransfer(transfer);
        const size_t end = EndOfRequestedBytes(transfer.GetCachedReader());
        // Reading less is expected here: fields the class no longer has are skipped.
        if (end - position > size)
            ReportSerializationLayoutMismatch(type.m_ClassID, size, end - position, object);
        if (outDidSafeRead != nullptr)
            *outDidSafeRead = true;
    }
    else if (m_IsBigEndian)
    {
        SwappedStreamReadTransfer transfer(flags, object.GetMemoryLabel());
        transfer.SetupRead(*m_Reader, position, size);
        object.VirtualTransfer(transfer);
        const size_t end = EndOfRequestedBytes(transfer.GetCachedReader());
        if (end - position != size)
            ReportSerializationLayoutMismatch(type.m_ClassID, size, end - position, object);
    }
    else
    {
        StreamReadTransfer transfer(flags, object.GetMemoryLabel());
        transfer.SetupRead(*m_Reader, position, size);
        // Has to be in place before VirtualTransfer starts reading.
        transfer.GetCachedReader().GetResourceImageGroup() = m_ResourceImages;
        object.VirtualTransfer(transfer);
        const size_t end = EndOfRequestedBytes(transfer.GetCachedReader());
        if (end - position != size)
            ReportSerializationLayoutMismatch(type.m_ClassID, size, end - position, object);
    }

    // The tree is lent, not given: it still belongs to the type entry and goes away with this
    // file. It is null if the entry has none.
    if (outStoredTree != nullptr)
        *outStoredTree = type.m_OldType;
    // Done after the transfer, so it replaces whatever hide flags the stored data set.
    if (m_Options & kIgnoreEngineVersionCheck)
        object.SetHideFlags(0x3F);
}
