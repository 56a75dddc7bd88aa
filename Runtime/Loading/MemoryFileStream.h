#pragma once
// The random-access stream over a MemoryFileData: what an open memory file, or an entry bound to
// a caller's buffer, keeps as its open state. It holds one reference on its data for as long as
// it is open, so bytes stay valid even when their file is deleted or moved meanwhile.
#include "Runtime/Loading/FileStream.h"
#include "Runtime/Loading/FileSystemHandler.h"

class FileEntry;
class MemoryFileData;

class MemoryFileStream : public FileStream
{
public:
    // Takes a reference on the data; without data it starts an empty chunked file.
    MemoryFileStream(MemoryLabel label, MemoryFileData* data, FileOpenMode mode);
    ~MemoryFileStream() override;

    bool IsOpen() const override { return m_Data != nullptr; }
    bool Close() override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    bool Flush() override { return true; }

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    [[maybe_unused]] MemoryLabel m_Label; // the label its blocks were given; the stream allocates none
    uint64_t m_Position;
};

// Binds the entry to the caller's buffer: File::Open on it then reads or writes those bytes.
// With takeOwnership the buffer (allocated with the label) is freed with the entry's stream; a
// buffer the caller keeps is written only up to its size.
void MakeMemoryFileEntry(FileEntry& entry, MemoryLabel label, FileOpenMode mode, void* buffer, uint64_t size,
                         bool takeOwnership);
