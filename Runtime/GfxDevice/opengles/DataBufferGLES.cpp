/*
 * Gives pooled buffers their GL storage when it is first needed and moves them between their
 * owner, the pending list and the free list of their usage. AcquireBuffer hands a buffer out,
 * Release brings it back through OnRelease, and AdvanceFrame frees pending ones as
 * m_CompletedFrame catches up. A buffer's m_LastUseFrame is compared with the pool's m_Frame and
 * m_CompletedFrame to decide this. Only MarkUsed sets it, so an owner must call that in the frame
 * that draws with the buffer, before Release; uploads, maps and copies do not count as use.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLSlotCall.h"

#include <algorithm>
#include <utility>

namespace
{
ApiGLES& Api()
{
    return *GetApiGLES();
}

BufferManagerGLES* s_Pool = nullptr;
} // namespace

// Updates through index 2 leave the element-array binding, which belongs to the current vertex
// array, alone. With hasCopyBuffer set and bindBuffersOnOwnTarget clear, usage 4 gives
// GL_STATIC_DRAW and index 2; with bindBuffersOnOwnTarget set it gives index 0.
void GetDataBufferUsageGLES(int usage, GLenum& usageHint, uint32_t& targetIndex)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool copyTarget = !caps.gles.bindBuffersOnOwnTarget && caps.gles.hasCopyBuffer;
    const uint32_t vertexTarget = copyTarget ? 2u : 1u;
    const uint32_t indexTarget = copyTarget ? 2u : 0u;
    const uint32_t copyWriteTarget = caps.gles.hasCopyBuffer ? 2u : 1u;
    switch (usage)
    {
    case 0: usageHint = GL_STATIC_DRAW; targetIndex = vertexTarget; return;
    case 1: usageHint = GL_DYNAMIC_DRAW; targetIndex = vertexTarget; return;
    case 2: usageHint = GL_STREAM_DRAW; targetIndex = vertexTarget; return;
    case 3: usageHint = GL_STATIC_COPY; targetIndex = copyWriteTarget; return;
    case 4: usageHint = GL_STATIC_DRAW; targetIndex = indexTarget; return;
    case 5: usageHint = GL_DYNAMIC_DRAW; targetIndex = indexTarget; return;
    case 6: usageHint = GL_STREAM_DRAW; targetIndex = indexTarget; return;
    case 7: usageHint = GL_STATIC_DRAW; targetIndex = copyWriteTarget; return;
    case 8:
    case 9:
    case 10: usageHint = GL_DYNAMIC_DRAW; targetIndex = copyWriteTarget; return;
    default:
        PrintToConsole("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
        usageHint = GL_DYNAMIC_DRAW;
        targetIndex = kInvalidBufferTargetGLES;
        return;
    }
}

// ---- DataBufferGLES

DataBufferGLES::DataBufferGLES(BufferManagerGLES& pool, size_t size, int usage, bool clear)
    : m_Pool(pool), m_Size(size), m_Usage(usage)
{
    GetDataBufferUsageGLES(usage, m_UsageHint, m_Target);
    if (clear)
    {
        Reallocate(size);
        Api().ClearBuffer(m_Buffer, BindTarget(), 0, static_cast<GLsizeiptr>(size));
    }
}

DataBufferGLES::~DataBufferGLES()
{
    DeleteStorage();
}

void DataBufferGLES::DeleteStorage()
{
    // Both 0 and -1 mean that there is no GL buffer. When the API is already gone the name is just
    // dropped, so a buffer can still be destroyed then.
    if (m_Buffer != 0 && m_Buffer != static_cast<GLuint>(-1) && GetApiGLES() != nullptr)
        Api().DeleteBuffer(m_Buffer);
    m_Buffer = 0;
    m_Allocated = false;
}

// An invalid usage still needs a real target to upload through.
int DataBufferGLES::BindTarget() const
{
    return m_Target == kInvalidBufferTargetGLES ? 1 : static_cast<int>(m_Target);
}

// Keeps an existing GL name and replaces only its storage, so the contents are undefined until
// something is written.
void DataBufferGLES::Reallocate(size_t size)
{
    ApiGLES& api = Api();
    if (m_Buffer == 0 || m_Buffer == static_cast<GLuint>(-1))
        m_Buffer = api.CreateBuffer(BindTarget(), static_cast<GLsizeiptr>(size), nullptr, m_UsageHint);
    else
        api.BufferData(m_Buffer, BindTarget(), static_cast<GLsizeiptr>(size), nullptr, m_UsageHint);
    m_Size = size;
    m_AllocationFrame = m_Pool.GetFrame();
    m_Allocated = true;
}

void DataBufferGLES::UploadWhole(size_t size, const void* data)
{
    ApiGLES& api = Api();
    if (m_Buffer == 0 || m_Buffer == static_cast<GLuint>(-1))
        m_Buffer = api.CreateBuffer(BindTarget(), static_cast<GLsizeiptr>(size), data, m_UsageHint);
    else
        api.BufferData(m_Buffer, BindTarget(), static_cast<GLsizeiptr>(size), data, m_UsageHint);
    m_Size = size;
    m_AllocationFrame = m_Pool.GetFrame();
    m_Allocated = true;
}

void DataBufferGLES::EnsureSize(size_t size)
{
    // Only ever grows, and growing loses the contents; a buffer that is large enough keeps its
    // storage and bytes.
    if (!m_Allocated || m_Size < size)
        Reallocate(size);
}

// Storage is made here on first use. For an unallocated buffer of 256 bytes, Upload(0, 256, data)
// creates and fills it in one call, while Upload(64, 32, data) first allocates all 256 bytes and
// then writes 32, leaving the rest undefined. The range must lie within m_Size.
void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_Allocated)
    {
        if (offset == 0 && size == m_Size)
        {
            UploadWhole(size, data);
            return;
        }
        Reallocate(m_Size);
    }
    if (data != nullptr)
        Api().BufferSubData(m_Buffer, BindTarget(), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                            data);
    MarkWritten();
}

void* DataBufferGLES::Map(size_t offset, size_t length, GLbitfield accessFlags)
{
    if (!m_Allocated)
        Reallocate(m_Size);
    void* mapped = Api().MapBufferRange(m_Buffer, BindTarget(), static_cast<GLintptr>(offset),
                                        static_cast<GLsizeiptr>(length), accessFlags);
    // Remembered for Unmap, which has no access flags of its own: a map for reading and writing
    // counts as a write, a map for reading alone does not.
    m_MappedReadOnly = (accessFlags & GL_MAP_READ_BIT) != 0 && (accessFlags & GL_MAP_WRITE_BIT) == 0;
    return mapped;
}

void DataBufferGLES::Unmap()
{
    Api().UnmapBuffer(m_Buffer, BindTarget());
    if (!m_MappedReadOnly)
        MarkWritten();
}

void DataBufferGLES::FlushMappedRange(size_t offset, size_t length)
{
    if (GetGraphicsCaps().gles.hasMapBufferRange)
        Api().FlushMappedBufferRange(m_Buffer, BindTarget(), static_cast<GLintptr>(offset),
                                     static_cast<GLsizeiptr>(length));
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    // Only the destination gets storage on demand; the source must already have its own.
    if (!m_Allocated)
        Reallocate(m_Size);
    Api().CopyBufferSubData(source.m_Buffer, m_Buffer, static_cast<GLintptr>(sourceOffset),
                            static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
    MarkWritten();
}

void DataBufferGLES::MarkUsed()
{
    m_LastUseFrame = m_Pool.GetFrame();
}

void DataBufferGLES::MarkWritten()
{
    m_WriteFrame = m_Pool.GetFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    // A buffer never marked used has frame 0, which is never above the completed frame, so it is
    // not in flight.
    return m_Pool.IsInFlight(m_LastUseFrame);
}

void DataBufferGLES::Release()
{
    // This may delete the buffer, so no member can be touched after the call.
    m_Pool.OnRelease(this);
}

// ---- BufferManagerGLES

BufferManagerGLES::BufferManagerGLES() = default;

BufferManagerGLES::~BufferManagerGLES()
{
    ReleaseAll();
}

size_t BufferManagerGLES::GetFreeCount(int usage) const
{
    return usage >= 0 && usage < kDataBufferUsageCount ? m_Free[usage].size() : 0;
}

DataBufferGLES* BufferManagerGLES::AcquireBuffer(size_t size, int usage, bool clear)
{
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        auto& list = m_Free[usage];
        auto found = list.lower_bound(size);
        // The upper limit is exclusive and rounds down: a request for 1000 takes sizes 1000 to
        // 1499, one for 7 takes 7 to 9. The buffer keeps its own size, so GetSize can exceed the
        // request, and without clear it keeps its old bytes.
        if (found != list.end() && found->first < size * 3 / 2)
        {
            DataBufferGLES* buffer = found->second;
            list.erase(found);
            ++m_Reused;
            if (clear)
            {
                // A buffer can be released before anything gave it storage, and the clear needs
                // some.
                if (!buffer->m_Allocated)
                    buffer->Reallocate(buffer->m_Size);
                Api().ClearBuffer(buffer->m_Buffer, buffer->BindTarget(), 0, static_cast<GLsizeiptr>(buffer->m_Size));
            }
            return buffer;
        }
    }
    ++m_Created;
    return NIMBO_NEW(DataBufferGLES, kMemGfxDevice, *this, size, usage, clear);
}

void BufferManagerGLES::OnRelease(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer of an invalid usage has no free list to wait in.
    if (buffer->m_Usage < 0 || buffer->m_Usage >= kDataBufferUsageCount)
    {
        NIMBO_DELETE(buffer, kMemGfxDevice);
        return;
    }
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
}

void BufferManagerGLES::AdvanceFrame()
{
    ApiGLES* api = GetApiGLES();
    if (api != nullptr && GetGraphicsCaps().gles.hasSync && api->glFenceSync != nullptr)
    {
        size_t passed = 0;
        // Fences are queued in frame order, so the first one that has not signalled ends the
        // search. The zero timeout makes this a poll that does not wait for the GPU.
        for (; passed < m_Fences.size(); ++passed)
        {
            const GLenum answer = CallGLSlot<GLenum(void*, GLbitfield, uint64_t)>(
                api->glClientWaitSync, m_Fences[passed].sync, 0u, 0ull);
            if (answer != GL_ALREADY_SIGNALED)
                break;
            m_CompletedFrame = m_Fences[passed].frame;
            CallGLSlot<void(void*)>(api->glDeleteSync, m_Fences[passed].sync);
        }
        m_Fences.erase(m_Fences.begin(), m_Fences.begin() + static_cast<std::ptrdiff_t>(passed));
        // Made before m_Frame moves on, so the fence covers the commands of the frame that just
        // ended. If none can be made, that frame's buffers are freed by a later fence, whose frame
        // number is higher.
        void* sync =
            CallGLSlot<void*(GLenum, GLbitfield)>(api->glFenceSync, GL_SYNC_GPU_COMMANDS_COMPLETE, 0u);
        if (sync != nullptr)
            m_Fences.push_back(Fence{sync, m_Frame});
    }
    else
    {
        // Both counters step together from 4 and 0, which keeps the lag at four: a buffer last
        // used in frame 4 is freed by the fourth advance, when the completed frame reaches 4.
        ++m_CompletedFrame;
    }
    ++m_Frame;

    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
        // The last entry fills the gap, so the index stays put to look at that entry next; the
        // order of the list does not matter.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }

    if (m_Frame % 10 == 0)
        Trim();
}

void BufferManagerGLES::Trim()
{
    for (auto& list : m_Free)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            const float idle = static_cast<float>(m_Frame - buffer->m_LastUseFrame);
            // Size adds up to 50 points, reached at 300000 bytes, to the frames since last use. A
            // 64-byte buffer must idle 59 frames, one of 150000 bytes 34, and one of 300000 or
            // more just 9.
            const float score = idle + std::min(50.0f, static_cast<float>(buffer->m_Size) * 50.0f / 300000.0f);
            if (score >= 59.0f && !buffer->IsInFlight())
            {
                it = list.erase(it);
                NIMBO_DELETE(buffer, kMemGfxDevice);
                ++m_Trimmed;
            }
            else
            {
                ++it;
            }
        }
    }
}

// Deletes free and pending buffers alike, without waiting for fences. The frame counters are left
// as they are.
void BufferManagerGLES::ReleaseAll()
{
    for (auto& list : m_Free)
    {
        for (auto& entry : list)
            NIMBO_DELETE(entry.second, kMemGfxDevice);
        list.clear();
    }
    for (DataBufferGLES* buffer : m_Pending)
        NIMBO_DELETE(buffer, kMemGfxDevice);
    m_Pending.clear();
    ApiGLES* api = GetApiGLES();
    for (const Fence& fence : m_Fences)
        if (api != nullptr && api->glDeleteSync != nullptr)
            CallGLSlot<void(void*)>(api->glDeleteSync, fence.sync);
    m_Fences.clear();
}

BufferManagerGLES& GetBufferManagerGLES()
{
    if (s_Pool == nullptr)
        s_Pool = NIMBO_NEW(BufferManagerGLES, kMemGfxDevice);
    return *s_Pool;
}

bool HasBufferManagerGLES()
{
    return s_Pool != nullptr;
}

void DestroyBufferManagerGLES()
{
    if (s_Pool == nullptr)
        return;
    NIMBO_DELETE(s_Pool, kMemGfxDevice);
    // Lets the next GetBufferManagerGLES start a new pool, again at frame 4 with nothing
    // completed.
    s_Pool = nullptr;
}
