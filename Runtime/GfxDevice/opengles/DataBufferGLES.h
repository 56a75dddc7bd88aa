#pragma once
// Every GPU buffer of the OpenGL device is a DataBufferGLES from one process-wide pool,
// BufferManagerGLES, which recycles buffers by usage and size once the GPU has finished with
// them: fences tell when it has, or a fixed lag of four frames where fences are missing. Buffers
// idle for long are deleted. The pool advances once per presented frame. Used only on the thread
// that owns the GL context; no lock.
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class BufferManagerGLES;

constexpr int kDataBufferUsageCount = 11;
// Usage 8 is the constant buffers'.
constexpr int kDataBufferUsageConstant = 8;
constexpr uint32_t kInvalidBufferTargetGLES = 0xDEADDEADu;

// The GL usage hint and buffer-target index of a usage; an invalid usage is reported and takes
// GL_DYNAMIC_DRAW with the invalid target.
void GetDataBufferUsageGLES(int usage, GLenum& usageHint, uint32_t& targetIndex);

class DataBufferGLES
{
public:
    DataBufferGLES(BufferManagerGLES& pool, size_t size, int usage, bool clear);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Orphans any old storage.
    void Reallocate(size_t size);
    void UploadWhole(size_t size, const void* data);
    void EnsureSize(size_t size);
    void Upload(size_t offset, size_t size, const void* data);
    void* Map(size_t offset, size_t length, GLbitfield accessFlags);
    void Unmap();
    void FlushMappedRange(size_t offset, size_t length);
    void CopyFrom(DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);

    void MarkUsed();
    void MarkWritten();
    bool IsInFlight() const;
    // Back to the pool; the owner must not touch the buffer afterwards.
    void Release();

    GLuint GetBuffer() const { return m_Buffer; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    GLenum GetUsageHint() const { return m_UsageHint; }
    uint32_t GetTarget() const { return m_Target; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
    uint32_t GetWriteFrame() const { return m_WriteFrame; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }

private:
    friend class BufferManagerGLES;
    void DeleteStorage();
    int BindTarget() const;

    BufferManagerGLES& m_Pool;
    GLuint m_Buffer = 0;
    size_t m_Size = 0;
    int m_Usage = 0;
    GLenum m_UsageHint = 0;
    uint32_t m_Target = 0;
    bool m_Allocated = false;
    uint32_t m_AllocationFrame = 0;
    uint32_t m_WriteFrame = 0;
    uint32_t m_LastUseFrame = 0;
    bool m_MappedReadOnly = false;
};

class BufferManagerGLES
{
public:
    BufferManagerGLES();
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // The smallest free buffer of the usage that holds size, when it is below half again as
    // large; else a new one.
    DataBufferGLES* AcquireBuffer(size_t size, int usage, bool clear);
    // After every swap: collects passed fences, moves passed buffers to the free lists and trims
    // every tenth frame.
    void AdvanceFrame();
    // Deletes every pooled buffer with its GL name.
    void ReleaseAll();

    uint32_t GetFrame() const { return m_Frame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    bool IsInFlight(uint32_t lastUseFrame) const
    {
        return lastUseFrame <= m_Frame && lastUseFrame > m_CompletedFrame;
    }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount(int usage) const;
    size_t GetFenceCount() const { return m_Fences.size(); }
    // Totals since the pool was made, for reports.
    uint64_t GetCreatedCount() const { return m_Created; }
    uint64_t GetReusedCount() const { return m_Reused; }
    uint64_t GetTrimmedCount() const { return m_Trimmed; }

private:
    friend class DataBufferGLES;
    void OnRelease(DataBufferGLES* buffer);
    void Trim();

    struct Fence
    {
        void* sync;
        uint32_t frame;
    };
    uint32_t m_Frame = 4;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<size_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    std::vector<Fence> m_Fences;
    uint32_t m_CompletedFrame = 0;
    uint64_t m_Created = 0;
    uint64_t m_Reused = 0;
    uint64_t m_Trimmed = 0;
};

// Created on first use.
BufferManagerGLES& GetBufferManagerGLES();
bool HasBufferManagerGLES();
// Deletes every pooled buffer and the pool; buffers still owned outside must be released first.
void DestroyBufferManagerGLES();
