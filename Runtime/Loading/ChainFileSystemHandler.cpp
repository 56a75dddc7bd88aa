/*
 * Presents a list of file system handlers as one by walking the members from newest to oldest.
 * Most calls stop at the first member that reports success, so a refusal passes the request on to
 * an older one. Queries whose answer could not be told from a refusal, such as the size or the
 * hidden flag, first find the newest member where the entry exists and then ask that one alone.
 * Enumerate instead gathers from the whole list.
 */
#include "Runtime/Loading/ChainFileSystemHandler.h"

// Members are walked from the last added to the first.
#define FOR_EACH_MEMBER_NEWEST_FIRST(member)                                                                 \
    for (size_t index_ = m_Members.size(); index_ > 0; --index_)                                             \
        if (FileSystemHandler* member = m_Members[index_ - 1]; member != nullptr)

// The place in the list is the priority: a handler added later is asked before those already
// there. A null is accepted here and skipped by the walk.
void ChainFileSystemHandler::AddHandler(FileSystemHandler* handler)
{
    m_Members.push_back(handler);
}

// Entry queries go through here so that presence and answer come from the same member. A path
// found in a newer member hides the same path in an older one.
FileSystemHandler* ChainFileSystemHandler::FirstMemberWith(FileEntry& entry)
{
    // With three members index_ runs 3, 2, 1 and reads slots 2, 1, 0, so the unsigned counter
    // never drops below zero. The macro ends in an if, so an else placed after the body would bind
    // to that hidden test.
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->Exists(entry))
            return member;
    }
    return nullptr;
}

// The mode is not looked at here: a member that refuses a write open just lets the next older one
// try, with the same entry object.
bool ChainFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, int flags)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->Open(entry, mode, flags))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::Close(FileEntry&)
{
    return true;
}

// Zero means either an empty file or an entry that no member has; callers that must tell them
// apart need Exists.
uint64_t ChainFileSystemHandler::Size(FileEntry& entry)
{
    FileSystemHandler* member = FirstMemberWith(entry);
    return member ? member->Size(entry) : 0;
}

bool ChainFileSystemHandler::CanHandlePath(const char* path)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->CanHandlePath(path))
            return true;
    }
    return false;
}

core::string ChainFileSystemHandler::ToAbsolutePath(const char* path)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        // A member has no "not mine" result here, so an answer equal to the input counts as none
        // and the walk goes on. If no member changes the path, the caller gets it back as it came.
        core::string answer = member->ToAbsolutePath(path);
        if (answer != path)
            return answer;
    }
    return path;
}

bool ChainFileSystemHandler::IsAbsolutePath(const char* path)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->IsAbsolutePath(path))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::GetParentDirectory(const char* path, core::string* parent)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->GetParentDirectory(path, parent))
            return true;
    }
    return false;
}

const char* ChainFileSystemHandler::GetFileName(const char* path)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (const char* name = member->GetFileName(path))
            return name;
    }
    return nullptr;
}

bool ChainFileSystemHandler::IsDirectory(FileEntry& entry)
{
    FileSystemHandler* member = FirstMemberWith(entry);
    return member && member->IsDirectory(entry);
}

bool ChainFileSystemHandler::IsHidden(FileEntry& entry)
{
    FileSystemHandler* member = FirstMemberWith(entry);
    return member && member->IsHidden(entry);
}

bool ChainFileSystemHandler::IsSymLink(FileEntry& entry)
{
    FileSystemHandler* member = FirstMemberWith(entry);
    return member && member->IsSymLink(entry);
}

int64_t ChainFileSystemHandler::GetLastModified(FileEntry& entry)
{
    FileSystemHandler* member = FirstMemberWith(entry);
    return member ? member->GetLastModified(entry) : 0;
}

// Unlike IsHidden, this does not settle on the member that has the entry: a yes from an older
// member counts even when a newer one says no.
bool ChainFileSystemHandler::IsLocked(FileEntry& entry)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->IsLocked(entry))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t flags)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->SetFileFlags(entry, mask, flags))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::CreateAsFile(FileEntry& entry)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->CreateAsFile(entry))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::CreateAsDirectory(FileEntry& entry)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->CreateAsDirectory(entry))
            return true;
    }
    return false;
}

// Ends at the first member that deletes something. An entry with the same path in an older member
// is not touched and becomes the visible one.
bool ChainFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->Delete(entry, recursive))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::GetCanonicalPath(FileEntry& entry, FileEntry* out)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->GetCanonicalPath(entry, out))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::ReopenFile(FileEntry& entry, int mode)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->ReopenFile(entry, mode))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::Copy(FileEntry& entry, FileEntry* destination)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->Copy(entry, destination))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::Move(FileEntry& entry, FileEntry* destination)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->Move(entry, destination))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::ExistsForRead(FileEntry& entry, bool flag)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->ExistsForRead(entry, flag))
            return true;
    }
    return false;
}

bool ChainFileSystemHandler::Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive,
                                       uintptr_t context, uint32_t flags)
{
    bool any = false;
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        // The |= evaluates the call on each pass, where a short-circuiting || would stop asking
        // after the first success. All members append to the same list and nothing here removes
        // repeats, so a path held by two members can be listed twice.
        any |= member->Enumerate(entry, list, recursive, context, flags);
    }
    return any;
}

bool ChainFileSystemHandler::Exists(FileEntry& entry)
{
    FOR_EACH_MEMBER_NEWEST_FIRST(member)
    {
        if (member->Exists(entry))
            return true;
    }
    return false;
}

// MoveToTrash keeps the default: the chain's own recursive Delete. Read, ReadAt, Write, WriteAt,
// Seek, SetLength and Touch answer false and Position 0, as the base class does.
