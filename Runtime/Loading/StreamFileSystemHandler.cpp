/*
 * Lets the File calls of an entry run on a FileStream that is already open. Open looks up no path:
 * it stores the stream pointer as the entry's open state, and Size reads it back from there. The
 * binding count, raised by Resolve and lowered by Release, decides how long the handler lives,
 * while Close decides it for an owned stream.
 */
#include "Runtime/Loading/StreamFileSystemHandler.h"

#include "Runtime/Loading/FileStream.h"
#include "Runtime/Loading/FileStreamHandler.h"

#include <atomic>

namespace
{
class StreamFileSystemHandler : public FileStreamHandler
{
public:
    StreamFileSystemHandler(MemoryLabel label, FileStream* stream, bool owned)
        : m_Stream(stream), m_Label(label), m_Owned(owned), m_Bindings(0)
    {
    }
    // Frees an owned stream that was never closed; after a Close m_Stream is already null, so it
    // is not freed twice.
    ~StreamFileSystemHandler() override { DestroyStream(); }

    const char* GetName() const override { return "Stream"; }

    // The entries bound to this handler keep it alive; the last one to let go frees it. (Freeing
    // it at Close would leave the entry the File was opened from pointing at freed memory.)
    void Resolve(FileEntry& entry) override
    {
        m_Bindings.fetch_add(1, std::memory_order_relaxed);
        FileSystemHandler::Resolve(entry);
    }
    void Release(FileEntry&) override
    {
        // fetch_sub answers the count before the subtraction, so 1 means the last binding.
        // Acquire-release order makes other threads' earlier work on the handler visible before
        // the delete.
        if (m_Bindings.fetch_sub(1, std::memory_order_acq_rel) == 1)
            NIMBO_DELETE(this, m_Label);
    }

    bool Open(FileEntry& entry, FileOpenMode, int) override
    {
        if (m_Stream == nullptr || !m_Stream->IsOpen())
        {
            entry.SetError(kFileErrorFailed);
            return false;
        }
        SetOpenStream(entry, m_Stream);
        return true;
    }
    uint64_t Size(FileEntry& entry) override
    {
        FileStream* stream = entry.GetOpenState() ? StreamOf(entry) : m_Stream;
        return stream ? stream->Size() : 0;
    }
    bool Exists(FileEntry&) override { return m_Stream != nullptr; }
    bool Close(FileEntry& entry) override
    {
        if (entry.GetOpenState() == 0)
            return true;
        bool result = true;
        if (m_Owned)
        {
            result = m_Stream->Close();
            DestroyStream();
        }
        entry.SetOpenState(0);
        entry.SetError(kFileErrorNone);
        return result;
    }

private:
    static FileStream* StreamOf(FileEntry& entry) { return reinterpret_cast<FileStream*>(entry.GetOpenState()); }
    void DestroyStream()
    {
        // An owned stream is freed under the handler's label, so it must have been allocated with
        // that one.
        if (m_Owned && m_Stream)
            NIMBO_DELETE(m_Stream, m_Label);
        m_Stream = nullptr;
    }

    FileStream* m_Stream;
    MemoryLabel m_Label;
    bool m_Owned;
    std::atomic<int> m_Bindings;
};
} // namespace

void MakeFileEntryForStream(FileEntry& entry, MemoryLabel label, FileStream* stream, bool owned)
{
    entry.BindToHandler(NIMBO_NEW(StreamFileSystemHandler, label, label, stream, owned));
}
