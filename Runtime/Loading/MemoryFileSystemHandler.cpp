/*
 * Serves files that exist only in memory, from one ordered map of nodes. A path is reduced to a
 * lower-case key, and the node under that key holds the bytes, or null for a directory. Open binds
 * a stream to the node's data and marks the node's state; Close deletes the stream and may set the
 * node idle again. Operations that look into the map lock the mutex first, while the private
 * helpers rely on their caller for that. Nodes and streams hold their own references, so removing
 * a node leaves open streams working.
 */
#include "Runtime/Loading/MemoryFileSystemHandler.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/MemoryFileData.h"
#include "Runtime/Loading/MemoryFileStream.h"

#include <cstring>
#include <vector>

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The open state is an integer that is read back as a FileStream pointer before the downcast. It
// is zero, so the result is null, once Close has run.
MemoryFileStream* StreamOfMemoryFileSystemHandler(FileEntry& entry)
{
    return static_cast<MemoryFileStream*>(reinterpret_cast<FileStream*>(entry.GetOpenState()));
}
} // namespace

MemoryFileSystemHandler::MemoryFileSystemHandler(const char* prefix) : m_Prefix(prefix ? prefix : "")
{
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    // The root is a directory node with an empty key. Paths that strip to nothing, such as
    // "mem:/", find it.
    m_Nodes.emplace(core::string(), MemoryFileNode());
}

MemoryFileSystemHandler::~MemoryFileSystemHandler()
{
    // Drops the nodes' references only; a stream that is still open keeps its data alive.
    for (auto& pair : m_Nodes)
        ReleaseNodeData(pair.second);
}

core::string MemoryFileSystemHandler::StripPath(const char* path) const
{
    // With the prefix "mem:", both "mem:/x" and "bundles/mem:/x" give "x". A path without the
    // prefix is used whole, and null ends up as the root.
    if (path == nullptr)
        return core::string();
    const char* start = path;
    if (!m_Prefix.empty())
    {
        if (const char* found = std::strstr(path, m_Prefix.c_str()))
            start = found + m_Prefix.size();
    }
    // Any run of leading separators goes, but just one trailing separator: "//A/B.bin/" becomes
    // "A/B.bin".
    while (IsSeparator(*start))
        ++start;
    size_t length = std::strlen(start);
    if (length > 0 && IsSeparator(start[length - 1]))
        --length;
    return core::string(start, length);
}

core::string MemoryFileSystemHandler::GetKey(const char* path) const
{
    core::string key = StripPath(path);
    // Only ASCII letters change, byte for byte, so a key is as long as its cased path. Move relies
    // on this when it cuts names by the length of a key.
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// An existing node comes back as it is, so the directory argument matters only for a new one.
// Parents are not created: "ab/z" can exist without a node "ab".
MemoryFileNode& MemoryFileSystemHandler::GetOrCreateNode(const char* path, bool directory)
{
    const core::string name = StripPath(path);
    const core::string key = GetKey(path);
    auto it = m_Nodes.find(key);
    if (it != m_Nodes.end())
        return it->second;
    MemoryFileNode& node = m_Nodes[key];
    if (!directory)
        node.data = NIMBO_NEW(ChunkedMemoryFileData, kMemFile, kMemFile, ChunkedMemoryFileData::kMemoryFileBlockSize);
    if (name != key)
        node.name = name;
    return node;
}

MemoryFileNode* MemoryFileSystemHandler::FindNode(const char* path)
{
    auto it = m_Nodes.find(GetKey(path));
    return it == m_Nodes.end() ? nullptr : &it->second;
}

// A node without data looks like a directory, so after this call it must be erased or given new
// data.
void MemoryFileSystemHandler::ReleaseNodeData(MemoryFileNode& node)
{
    if (node.data)
        node.data->Release();
    node.data = nullptr;
}

bool MemoryFileSystemHandler::IsInside(const core::string& key, const core::string& directoryKey)
{
    // The byte after the directory key must be a separator, which keeps "ab/z" out of "a". The
    // size test comes first so that this byte exists, and it also means that a directory is not
    // inside itself.
    if (directoryKey.empty())
        return !key.empty();
    return key.size() > directoryKey.size() && key.compare(0, directoryKey.size(), directoryKey) == 0 &&
           IsSeparator(key[directoryKey.size()]);
}

// Keys such as "a-b" or "a.txt" sort between "a" and "a/x", so the children of a directory start
// at the directory key plus '/', not right after the directory itself.
MemoryFileSystemHandler::NodeMap::iterator MemoryFileSystemHandler::FirstInside(const core::string& directoryKey)
{
    // The root's empty key sorts before all others, so upper_bound steps over the root itself.
    if (directoryKey.empty())
        return m_Nodes.upper_bound(directoryKey);
    return m_Nodes.lower_bound(directoryKey + "/");
}

bool MemoryFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, int)
{
    MemoryFileStream* stream = nullptr;
    MemoryFileNode* node = nullptr;
    {
        // The state check, the stream's own reference and the new state belong under one lock, or
        // another call could release the data in between.
        Mutex::AutoLock lock(m_Mutex);
        if (mode == kFileRead)
        {
            node = FindNode(entry.GetPath());
            if (node == nullptr || node->state == MemoryFileNode::kOpenForWriting)
                return false;
            // For a directory the data is null, so the stream makes an empty file of its own and a
            // reader finds no bytes.
            stream = NIMBO_NEW(MemoryFileStream, kMemFile, kMemFile, node->data, mode);
            node->state = MemoryFileNode::kOpenForReading;
        }
        else if (mode == kFileWrite || mode == kFileReadWrite || mode == kFileAppend)
        {
            // Write modes create a missing file. An existing directory comes back with null data
            // and is refused.
            node = &GetOrCreateNode(entry.GetPath(), false);
            if (node->data == nullptr || node->state == MemoryFileNode::kOpenForWriting)
                return false;
            // The node needs its own bytes before a stream is bound to them, or the write would
            // show in the other copy. Streams already open on the old data keep it through their
            // own references. If Clone gives null, the node is left as it was.
            if (node->shared)
            {
                MemoryFileData* own = node->data->Clone();
                if (own == nullptr)
                    return false;
                node->data->Release();
                node->data = own;
                node->shared = false;
            }
            stream = NIMBO_NEW(MemoryFileStream, kMemFile, kMemFile, node->data, mode);
            // kFileWrite empties the file, kFileAppend starts at its end, and kFileReadWrite keeps
            // the bytes and starts at 0. A failed step closes the stream, which is how the code
            // after the lock learns that the open failed.
            if (mode == kFileWrite && !stream->SetLength(0))
                stream->Close();
            else if (mode == kFileAppend && !stream->Seek(0, kSeekEnd))
                stream->Close();
            if (stream->IsOpen())
                node->state = MemoryFileNode::kOpenForWriting;
        }
        else
            return false;
    }
    if (!stream->IsOpen())
    {
        NIMBO_DELETE(stream, kMemFile);
        entry.SetError(kFileErrorFailed);
        return false;
    }
    entry.SetHandlerAndAccessor(this, this);
    SetOpenStream(entry, stream);
    return true;
}








bool MemoryFileSystemHandler::Close(FileEntry& entry)
{
    MemoryFileStream* stream = StreamOfMemoryFileSystemHandler(entry);
    if (stream == nullptr)
        return true;
    // The stream must go before the count is read: its destructor drops a reference, and a count
    // of 1 then means that the node alone holds the bytes.
    NIMBO_DELETE(stream, kMemFile);
    entry.SetError(kFileErrorNone);
    entry.SetOpenState(0);
    Mutex::AutoLock lock(m_Mutex);
    // The file may have been deleted or moved while it was open; with no node under this path
    // there is no state to reset.
    if (MemoryFileNode* node = FindNode(entry.GetPath()))
    {
        if (node->data == nullptr || node->data->GetRefCount() == 1)
            node->state = MemoryFileNode::kIdle;
    }
    return true;
}

uint64_t MemoryFileSystemHandler::Size(FileEntry& entry)
{
    // An open stream answers for its own data, even when its path has since been deleted. Without
    // a stream, a directory or a missing file has size 0.
    if (MemoryFileStream* stream = StreamOfMemoryFileSystemHandler(entry))
        return stream->Size();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node && node->data ? node->data->Size() : 0;
}

bool MemoryFileSystemHandler::CanHandlePath(const char* path)
{
    // The prefix may stand anywhere in the path, whereas IsAbsolutePath wants it at the start. An
    // empty prefix is ruled out first, because strstr would find it in every path.
    return path != nullptr && !m_Prefix.empty() && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

bool MemoryFileSystemHandler::IsAbsolutePath(const char* path)
{
    return path != nullptr && !m_Prefix.empty() && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string MemoryFileSystemHandler::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Prefix, path ? path : "");
}

bool MemoryFileSystemHandler::GetParentDirectory(const char* path, core::string* parent)
{
    if (path == nullptr)
        return false;
    // Cuts at the last separator: "mem:/a/b" gives "mem:/a", and "mem:/a" gives "mem:", which is
    // the root. The text is stored even when the result is false, that is, when no node has that
    // path.
    size_t cut = std::strlen(path);
    while (cut > 0 && !IsSeparator(path[cut - 1]))
        --cut;
    const core::string result(path, cut > 0 ? cut - 1 : 0);
    if (parent)
        *parent = result;
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(result.c_str()) != nullptr;
}

const char* MemoryFileSystemHandler::GetFileName(const char* path)
{
    if (path == nullptr)
        return "";
    // The result points into the given path and lives only as long as that string. A path that
    // ends in a separator gives an empty name.
    const char* name = path;
    for (const char* c = path; *c; ++c)
    {
        if (IsSeparator(*c))
            name = c + 1;
    }
    return name;
}

bool MemoryFileSystemHandler::IsDirectory(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node && node->data == nullptr;
}

bool MemoryFileSystemHandler::IsHidden(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node && (node->flags & kFileFlagHidden) != 0;
}

int64_t MemoryFileSystemHandler::GetLastModified(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node ? node->lastModified : 0;
}

bool MemoryFileSystemHandler::IsLocked(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node && node->data && node->state == MemoryFileNode::kOpenForWriting;
}

bool MemoryFileSystemHandler::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t flags)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.GetPath());
    if (node == nullptr)
        return false;
    // Clears the masked bits, then sets the flags: 6 with mask 3 and flags 1 becomes 4, then 5.
    node->flags = flags | (node->flags & ~mask);
    return true;
}

bool MemoryFileSystemHandler::CreateAsFile(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    // A file or a directory at this path makes creation fail. Without this check GetOrCreateNode
    // would return the old node as if it were new.
    if (FindNode(entry.GetPath()))
        return false;
    GetOrCreateNode(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystemHandler::CreateAsDirectory(FileEntry& entry)
{
    const char* path = entry.GetPath();
    if (std::strlen(path) > 1 && path[0] == '/' && path[1] != '/')
        ++path;
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(path))
        return false;
    GetOrCreateNode(path, true);
    return true;
}

bool MemoryFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    Mutex::AutoLock lock(m_Mutex);
    const core::string key = GetKey(entry.GetPath());
    if (key.empty())
        return false;
    auto self = m_Nodes.find(key);
    if (self == m_Nodes.end())
        return false;
    if (self->second.data == nullptr)
    {
        // Only real children stop a plain delete: "dir2/x" is no child of "dir".
        auto it = FirstInside(key);
        if (it != m_Nodes.end() && IsInside(it->first, key))
        {
            if (!recursive)
                return false;
            // Erasing returns the next node, so the walk never steps from an erased one.
            while (it != m_Nodes.end() && IsInside(it->first, key))
            {
                ReleaseNodeData(it->second);
                it = m_Nodes.erase(it);
            }
        }
        // A '\' child sorts elsewhere; sweep those too.
        if (recursive)
        {
            const core::string backslashed = key + "\\";
            for (auto child = m_Nodes.lower_bound(backslashed);
                 child != m_Nodes.end() && child->first.compare(0, backslashed.size(), backslashed) == 0;)
            {
                ReleaseNodeData(child->second);
                child = m_Nodes.erase(child);
            }
        }
    }
    self = m_Nodes.find(key);
    ReleaseNodeData(self->second);
    m_Nodes.erase(self);
    return true;
}

bool MemoryFileSystemHandler::Copy(FileEntry& entry, FileEntry* destination)
{
    if (destination == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* source = FindNode(entry.GetPath());
    if (source == nullptr || source->data == nullptr || source->state == MemoryFileNode::kOpenForWriting)
        return false;
    // Asking for a directory leaves a new node without data, as the source's data goes in below.
    // Inserting into a std::map moves no node, so the source pointer stays valid.
    MemoryFileNode& target = GetOrCreateNode(destination->GetPath(), true);
    // This must come before the release, which could otherwise free the very bytes that are to be
    // shared.
    if (&target == source)
        return true;
    ReleaseNodeData(target);
    target.data = source->data;
    target.data->AddRef();
    // No bytes are copied. Both nodes are marked, so whichever is opened for writing clones the
    // data first.
    target.shared = true;
    source->shared = true;
    return true;
}

bool MemoryFileSystemHandler::Move(FileEntry& entry, FileEntry* destination)
{
    if (destination == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    const core::string sourceKey = GetKey(entry.GetPath());
    const core::string destinationKey = GetKey(destination->GetPath());
    if (sourceKey.empty())
        return false;
    auto sourceIt = m_Nodes.find(sourceKey);
    if (sourceIt == m_Nodes.end())
        return false;
    auto destinationIt = m_Nodes.find(destinationKey);
    if (destinationIt != m_Nodes.end())
    {
        // An existing file may be replaced, but not a directory or a file being written. Equal
        // keys also rule out a move that changes only the letter case.
        if (destinationIt->second.data == nullptr || destinationIt->second.state == MemoryFileNode::kOpenForWriting ||
            destinationKey == sourceKey)
            return false;
    }
    // A directory moved below itself would overwrite its own nodes while they are moved.
    if (IsInside(destinationKey, sourceKey))
        return false;

    // The keys are gathered as copies because the map gains and loses nodes during the move.
    std::vector<core::string> moved{sourceKey};
    if (sourceIt->second.data == nullptr)
    {
        for (auto it = FirstInside(sourceKey); it != m_Nodes.end() && IsInside(it->first, sourceKey); ++it)
            moved.push_back(it->first);
    }
    // The whole tree is checked before the first node moves, so a refusal changes nothing.
    for (const core::string& key : moved)
    {
        const MemoryFileNode& node = m_Nodes[key];
        if (node.data && node.state == MemoryFileNode::kOpenForWriting)
            return false;
    }

    const core::string destinationName = StripPath(destination->GetPath());
    for (const core::string& key : moved)
    {
        auto old = m_Nodes.find(key);
        const core::string& oldName = old->second.name.empty() ? old->first : old->second.name;
        // Only the source part is replaced. Moving "Src" to "Dst" turns the key "src/sub/two" into
        // "dst/sub/two" and the name "Src/Sub/two" into "Dst/Sub/two".
        const core::string newKey = destinationKey + key.substr(sourceKey.size());
        const core::string newName = destinationName + oldName.substr(sourceKey.size());
        MemoryFileNode& target = m_Nodes[newKey];
        ReleaseNodeData(target);
        // The reference passes to the new node, so the count stays the same; the old pointer is
        // cleared below so that one node owns it.
        target.data = old->second.data;
        target.lastModified = old->second.lastModified;
        target.flags = old->second.flags;
        target.shared = old->second.shared;
        target.state = MemoryFileNode::kIdle;
        target.name = newName != newKey ? newName : core::string();
        old->second.data = nullptr;
        m_Nodes.erase(old);
    }
    return true;
}

bool MemoryFileSystemHandler::Enumerate(FileEntry& entry, FileEnumerationList& list, bool recursive, uintptr_t,
                                        uint32_t flags)
{
    Mutex::AutoLock lock(m_Mutex);
    const core::string key = GetKey(entry.GetPath());
    if (m_Nodes.find(key) == m_Nodes.end())
        return false;
    // Records follow the form of the path asked for: with the prefix if it starts with one,
    // otherwise relative to the root.
    const bool absolute = IsAbsolutePath(entry.GetPath());
    // A direct child has no '/' from this index on. For "a" it is 2, so "a/x" is listed while
    // "a/sub/y" needs a recursive call.
    const size_t childStart = key.empty() ? 0 : key.size() + 1;
    for (auto it = FirstInside(key); it != m_Nodes.end() && IsInside(it->first, key); ++it)
    {
        if (!recursive && it->first.find('/', childStart) != core::string::npos)
            continue;
        const MemoryFileNode& node = it->second;
        const core::string& nodePath = node.name.empty() ? it->first : node.name;
        const core::string path = absolute ? m_Prefix + "/" + nodePath : nodePath;
        FileEnumerationEntry record;
        SetFileEnumerationEntry(record, path.c_str(), node.lastModified, node.data == nullptr, false, false);
        if (!IsRejectedByEnumerateFlags(record, flags))
            list.push_back(record);
    }
    return true;
}

bool MemoryFileSystemHandler::Exists(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(entry.GetPath()) != nullptr;
}
