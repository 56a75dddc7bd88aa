#pragma once
// What the virtual file system asks of the local disk's handler beyond the handler interface:
// the well-known folders, the calling thread's last system error and the free disk space. The
// platform layer implements it; the file system owns one instance. Any thread may call.
#include "Runtime/Loading/FileSystemHandler.h"

class LocalFileSystemHandlerInterface : public FileSystemHandler
{
public:
    // Canonical, computed once.
    virtual core::string GetExecutablePath() = 0;
    // The folder that holds the executable.
    virtual core::string GetApplicationFolder() = 0;
    virtual core::string GetManagedFolder() = 0;
    // The executable's name without extension + "_Data", beside it.
    virtual core::string GetDataFolder() = 0;
    // Created when missing; empty when the user's application-data folder is unknown.
    virtual core::string GetCachesFolder() = 0;
    virtual core::string GetUserAppDataFolder() = 0;
    virtual core::string GetEmptyFolder() = 0;
    // Text of the calling thread's last system error.
    virtual core::string GetLastErrorString() = 0;
    virtual int GetLastError() = 0;
    // Bytes available on the volume that holds the path.
    virtual bool GetDiskFreeSpace(const char* path, uint64_t* bytes) = 0;
    // Stores 0 on success, else the system's error number, as the thread's last error.
    virtual int SetLastErrorFromOS(bool success) = 0;
};
