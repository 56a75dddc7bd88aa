#include "Runtime/Loading/ArchiveFileSystemHandler.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <cstring>

ArchiveFileSystemHandler::ArchiveFileSystemHandler(const char* prefix)
    : m_Prefix(prefix ? prefix : ""), m_Storages(kMemDynamicArray)
{
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
}

bool ArchiveFileSystemHandler::Mount(const char*, const char*)
{
    // No archive reader yet: nothing can be mounted.
    return false;
}

bool ArchiveFileSystemHandler::AddStorage(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_TableMutex);
    m_Storages.push_back(reader);
    return true;
}

bool ArchiveFileSystemHandler::RemoveStorage(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_TableMutex);
    for (ArchiveStorageReader** it = m_Storages.begin(); it != m_Storages.end(); ++it)
    {
        if (*it == reader)
        {
            m_Storages.erase(it);
            break;
        }
    }
    return true;
}

bool ArchiveFileSystemHandler::HasStorages()
{
    Mutex::AutoLock lock(m_TableMutex);
    return !m_Storages.empty();
}

bool ArchiveFileSystemHandler::CanHandlePath(const char* path)
{
    return path != nullptr && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

bool ArchiveFileSystemHandler::IsAbsolutePath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string ArchiveFileSystemHandler::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Prefix, path ? path : "");
}
