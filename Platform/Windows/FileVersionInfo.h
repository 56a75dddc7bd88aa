#pragma once
// Reads the version resource of a module file with our own PE parser: the fixed file and
// product versions and flags, and the company name, product name and file description of the
// first translation. Any other file (an ELF object, a PE file without a version resource, a
// damaged one) reads as not valid. The file is hostile: every offset, size and count is checked
// against the file. Reads with open/pread only and allocates only for a version block it found,
// so describing an ELF module is safe inside a fatal-signal handler.
#include <cstddef>
#include <cstdint>

class FileVersionInfo
{
public:
    static constexpr size_t kTextSize = 1040;

    struct Version
    {
        uint16_t major = 0, minor = 0, build = 0, revision = 0;
    };

    explicit FileVersionInfo(const char* path);
    // The same over the bytes of a file already in memory.
    FileVersionInfo(const uint8_t* data, size_t size);
    ~FileVersionInfo();
    FileVersionInfo(const FileVersionInfo&) = delete;
    FileVersionInfo& operator=(const FileVersionInfo&) = delete;

    bool IsValid() const { return m_Valid; }
    Version GetFileVersion() const { return m_FileVersion; }
    Version GetProductVersion() const { return m_ProductVersion; }
    uint32_t GetFileFlags() const { return m_FileFlags; }
    uint32_t GetFileOS() const { return m_FileOS; }
    uint32_t GetFileType() const { return m_FileType; }
    uint32_t GetFileSubtype() const { return m_FileSubtype; }

    // Zero-fill the buffer, then copy at most size - 1 characters; false when there is no buffer
    // or nothing valid was read.
    bool GetCompanyName(char* buffer, size_t size) const { return CopyText(m_CompanyName, buffer, size); }
    bool GetProductName(char* buffer, size_t size) const { return CopyText(m_ProductName, buffer, size); }
    bool GetFileDescription(char* buffer, size_t size) const
    {
        return CopyText(m_FileDescription, buffer, size);
    }

private:
    bool CopyText(const char* text, char* buffer, size_t size) const;
    struct Source;
    void Read(const Source& source);
    bool ReadStrings();

    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    Version m_FileVersion;
    Version m_ProductVersion;
    uint32_t m_FileFlags = 0;
    uint32_t m_FileOS = 0;
    uint32_t m_FileType = 0;
    uint32_t m_FileSubtype = 0;
    bool m_Valid = false;
    char m_Path[kTextSize] = {};
    char m_CompanyName[kTextSize] = {};
    char m_ProductName[kTextSize] = {};
    char m_FileDescription[kTextSize] = {};
};
