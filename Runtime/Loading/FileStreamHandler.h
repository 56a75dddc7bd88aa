#pragma once
// Base of the handlers whose open files are FileStreams (archive nodes, memory files, streams
// bound to entries): the entry's open state holds the stream, and the transfers, seeks and
// length changes of an open file go to it. Without an open stream they answer false or 0.
#include "Runtime/Loading/FileStream.h"
#include "Runtime/Loading/FileSystem.h"

class FileStreamHandler : public FileSystemHandler
{
public:
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        FileStream* stream = OpenStream(entry);
        return stream && stream->Read(size, buffer, bytesRead);
    }
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        FileStream* stream = OpenStream(entry);
        return stream && stream->ReadAt(position, size, buffer, bytesRead);
    }
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        FileStream* stream = OpenStream(entry);
        return stream && stream->Write(size, buffer, bytesWritten);
    }
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override
    {
        FileStream* stream = OpenStream(entry);
        return stream && stream->WriteAt(position, size, buffer, bytesWritten);
    }
    bool Seek(FileEntry& entry, int64_t offset, int origin) override
    {
        FileStream* stream = OpenStream(entry);
        return stream && stream->Seek(offset, origin);
    }
    uint64_t Position(FileEntry& entry) override
    {
        FileStream* stream = OpenStream(entry);
        return stream ? stream->Position() : 0;
    }
    bool SetLength(FileEntry& entry, uint64_t length) override
    {
        FileStream* stream = OpenStream(entry);
        return stream && stream->SetLength(length);
    }

protected:
    static FileStream* OpenStream(const FileEntry& entry)
    {
        return reinterpret_cast<FileStream*>(entry.GetOpenState());
    }
    static void SetOpenStream(FileEntry& entry, FileStream* stream)
    {
        entry.SetOpenState(reinterpret_cast<uintptr_t>(stream));
    }
};
