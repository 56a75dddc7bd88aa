/*
 * Routes "archive:/" paths to an inner archive handler that holds the nodes of loaded bundles.
 * AddStorage mounts the redirect and creates the inner handler on first use; RemoveStorage
 * unmounts it when the last storage is gone. In between, Resolve passes entries on to the inner
 * handler. One instance is shared through s_Redirect.
 */
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/ArchiveFileSystemHandler.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/LocalFileSystemHandlerInterface.h"

namespace
{
ArchiveRedirectFileSystemHandler* s_Redirect = nullptr;

void CleanupRedirect(void*)
{
    DestroyArchiveRedirectFileSystemHandler();
}

// Registers a cleanup alone; creation waits for the first call of the getter.
const RuntimeStaticRegistrar s_RedirectCleanup =
    RegisterRuntimeStaticUnnamed(nullptr, &CleanupRedirect, 0, nullptr);
} // namespace

ArchiveRedirectFileSystemHandler& GetArchiveRedirectFileSystemHandler()
{
    if (s_Redirect == nullptr)
        s_Redirect = NIMBO_NEW(ArchiveRedirectFileSystemHandler, kMemFile, "archive:/");
    return *s_Redirect;
}

// Clearing the pointer lets a later getter call build a new handler. References taken before this
// call are dangling afterwards.
void DestroyArchiveRedirectFileSystemHandler()
{
    NIMBO_DELETE(s_Redirect, kMemFile);
    s_Redirect = nullptr;
}

ArchiveRedirectFileSystemHandler::ArchiveRedirectFileSystemHandler(const char* prefix)
    : m_Prefix(prefix ? prefix : ""), m_Inner(nullptr), m_Mounted(false)
{
}

ArchiveRedirectFileSystemHandler::~ArchiveRedirectFileSystemHandler()
{
    // Unmounts first, so that the file system stops offering paths to a handler whose inner part
    // is about to be deleted.
    if (m_Mounted)
    {
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->Unmount(this);
    }
    NIMBO_DELETE(m_Inner, kMemFile);
}

bool ArchiveRedirectFileSystemHandler::AddStorage(ArchiveStorageReader* reader)
{
    if (!m_Mounted)
    {
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->Mount(this);
        m_Mounted = true;
    }
    if (m_Inner == nullptr)
        m_Inner = NIMBO_NEW(ArchiveFileSystemHandler, kMemFile, m_Prefix.c_str());
    m_Inner->AddStorage(reader);
    return true;
}

void ArchiveRedirectFileSystemHandler::RemoveStorage(ArchiveStorageReader* reader)
{
    if (m_Inner == nullptr)
        return;
    m_Inner->RemoveStorage(reader);
    // The inner handler is kept even when empty, since entries resolved earlier may still point to
    // it and the next storage reuses it.
    if (!m_Inner->HasStorages() && m_Mounted)
    {
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->Unmount(this);
        m_Mounted = false;
    }
}

bool ArchiveRedirectFileSystemHandler::CanHandlePath(const char* path)
{
    return path != nullptr && StartsWith(path, m_Prefix.c_str());
}

bool ArchiveRedirectFileSystemHandler::IsAbsolutePath(const char* path)
{
    return CanHandlePath(path);
}

// "archive:/a" comes back unchanged and "a/b" becomes "archive:/a/b". A null path is not absolute
// and is joined as an empty one.
core::string ArchiveRedirectFileSystemHandler::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return path;
    return JoinPath(m_Prefix, path ? path : "");
}

void ArchiveRedirectFileSystemHandler::Resolve(FileEntry& entry)
{
    // The local disk is used before the first AddStorage; after that the inner handler exists
    // until destruction.
    if (m_Inner)
        m_Inner->Resolve(entry);
    else if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->GetLocalHandler()->Resolve(entry);
}
