#pragma once
// What the virtual file system asks of the local disk's handler beyond the handler interface.
// The platform layer implements it; the file system owns one instance and answers its own
// executable, folder, last-error and free-space queries through it. Any thread may call.
#include "Runtime/Loading/FileSystemHandler.h"

class LocalFileSystemHandlerInterface : public FileSystemHandler
{
public:
    virtual core::string GetExecutablePath() = 0;
    // The folder that holds the executable.
    virtual core::string GetApplicationFolder() = 0;
    // Text of the calling thread's last failed file operation.
    virtual core::string GetLastErrorText() = 0;
    // Bytes available on the volume that holds the path.
    virtual bool GetFreeDiskSpace(const char* path, uint64_t* bytes) = 0;
};
