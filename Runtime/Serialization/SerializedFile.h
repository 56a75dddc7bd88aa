#pragma once
// One open serialized file: the header and the metadata (engine version, build target, type
// table with optional type trees, object table, script types, externals) read and validated
// once by Init, then the objects served by local identifier. Every length, offset and count
// read from the file is checked against the bytes actually there; a bad file fails Init, it
// never crashes the reader. Objects are read one at a time with the transfer class their
// stored layout needs (ReadObject).
//
// Threads: Init runs once under the persistent manager's lock; afterwards the tables are only
// read, and ReadObject is called one object at a time per file. The reference count is atomic.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/VersionUtilities.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/TransferBase.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CacheReaderBase;
class Object;
class TypeTree;
struct TypeRecord;

// Format versions this reader knows; a newer file answers kSerializedFileNewer.
inline constexpr uint32_t kCurrentSerializedFileVersion = 17;
inline constexpr int kSerializedFileOK = 0;
inline constexpr int kSerializedFileFailed = -1;
inline constexpr int kSerializedFileNewer = 1;
inline constexpr size_t kSerializedFileHeaderSize = 20;
inline constexpr int32_t kBuildTargetUnknown = -2;
// Files without type trees must come from this very engine version.
inline constexpr const char* kExpectedEngineVersion = kEngineVersionText;
inline constexpr const char* kBuiltinDefaultResourcesPath = "library/nimbo default resources";
inline constexpr int64_t kBuiltinTerrainScriptIdentifier = 12000;

// (local serialized-file index, local identifier): a reference from inside one file.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// A referenced external file.
struct FileIdentifier
{
    core::string pathName;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
};

struct SerializedType
{
    int32_t m_ClassID = -1;
    const TypeRecord* m_Type = nullptr; // null when the class id is not registered
    Hash128 m_ScriptID;
    Hash128 m_TypeHash;
    uint8_t m_IsStrippedType = 0;
    uint8_t m_CompareAllowed = 1;
    int16_t m_ScriptTypeIndex = -1;
    TypeTree* m_OldType = nullptr; // owned by the file; null without type trees
    int8_t m_LayoutDiffers = -1;   // -1 not yet known, 0 equal to the class's, 1 differs

    // 0 when the stored tree exists and equals the generated one, else 1.
    void CompareTypeTree(const TypeTree& generated);
};

struct SerializedObjectInfo
{
    int64_t localIdentifier;
    uint64_t byteStart; // from the start of the serialized file
    uint32_t byteSize;
    uint32_t typeIndex;
};

class SerializedFile
{
public:
    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // size -1: all the reader has. Answers kSerializedFileOK, kSerializedFileFailed or
    // kSerializedFileNewer; callers treat anything but OK as failure.
    int Init(const core::string& path, const ResourceImageGroup& resourceImages, size_t cacheBlockSize,
             uint32_t fileOptions, uint64_t startOffset, int64_t size);

    bool HasObject(int64_t localIdentifier) const;
    const TypeRecord* GetTypeRecordOfObject(int64_t localIdentifier) const;
    bool GetObjectTypeInfo(int64_t localIdentifier, int32_t& classID, LocalSerializedObjectIdentifier& script,
                           int32_t& fileAttribute) const;
    void GetAllLocalIdentifiersWithRegisteredType(dynamic_array<int64_t>& out) const;
    void AddExternalRef(const FileIdentifier& identifier) { m_Externals.push_back(identifier); }
    int64_t GetHighestLocalIdentifier() const;
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the file (allocated with NIMBO_NEW, label "Serialization") at zero.
    void Release();

    // Reads the object's data into an existing object of the right class; nothing when the
    // identifier is absent. Mode 1 is the ordinary load of the persistent manager.
    void ReadObject(int64_t localIdentifier, int mode, bool persistent, const TypeTree** outStoredTree,
                    bool* outDidSafeRead, Object& object);

    const core::string& GetPath() const { return m_Path; }
    // Why Init failed, as a clause for a message naming the file ("it is truncated: ..."); empty
    // after a successful Init.
    const core::string& GetFailureReason() const { return m_FailureReason; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    bool HasTypeTrees() const { return m_TypeTreesEnabled != 0; }
    bool IsBigEndian() const { return m_IsBigEndian != 0; }
    uint32_t GetTransferFlags() const { return m_Options; }
    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    const dynamic_array<SerializedObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    const std::vector<FileIdentifier>& GetExternals() const { return m_Externals; }

    // Steps of Init, public for their tests.
    int ReadHeader();
    bool ReadMetadata(const uint8_t* data, size_t size);
    bool ReadMetadataSwapped(const uint8_t* data, size_t size);
    void RemapLegacyTypes();
    uint32_t FindOrAddType(int32_t classID, uint8_t stripped, int16_t scriptTypeIndex, int32_t basePosition);

private:
    template <bool kSwap>
    class MetadataCursor;
    template <bool kSwap>
    bool ReadMetadataOf(const uint8_t* data, size_t size);
    template <bool kSwap>
    bool ReadTypeOf(MetadataCursor<kSwap>& cursor, SerializedType& type, int32_t& rawClassID);
    bool ReadType(MetadataCursor<false>& cursor, SerializedType& type, int32_t& rawClassID);
    bool ReadTypeSwapped(MetadataCursor<true>& cursor, SerializedType& type, int32_t& rawClassID);
    bool ExtractScriptReference(const SerializedType& type, uint64_t objectStart, uint32_t objectSize,
                                LocalSerializedObjectIdentifier& out);
    int16_t AddScriptType(const LocalSerializedObjectIdentifier& script);
    const SerializedObjectInfo* FindObject(int64_t localIdentifier) const;

    core::string m_Path;
    core::string m_FailureReason;
    dynamic_array<SerializedType> m_Types;
    dynamic_array<SerializedObjectInfo> m_Objects;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptTypes;
    std::vector<FileIdentifier> m_Externals;
    int32_t m_BuildTarget = kBuildTargetUnknown;
    core::string m_EngineVersion;
    uint8_t m_TypeTreesEnabled = 1;
    uint8_t m_IsBigEndian = 0;
    uint32_t m_FormatVersion = 0;
    uint64_t m_StartOffset = 0;
    uint64_t m_FileSize = 0;      // from the header
    uint64_t m_AvailableSize = 0; // what the reader holds past the start offset
    uint64_t m_DataOffset = 0;
    uint32_t m_Options = 0;
    ResourceImageGroup m_ResourceImages;
    CacheReaderBase* m_Reader = nullptr; // owned
    std::atomic<int> m_RefCount{1};
};

// Whether a serialized file made for this build target can be read here.
bool IsBuildTargetAccepted(int32_t buildTarget);
