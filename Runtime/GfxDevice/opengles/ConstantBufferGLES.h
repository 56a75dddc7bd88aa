#pragma once
// The device's constant (uniform) buffers: a CPU copy per buffer, uploaded into a pooled buffer
// only when its bytes changed, and into a fresh pooled buffer when the GPU may still read the old
// storage.
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ConstantBufferSetGLES
{
public:
    struct Entry
    {
        std::vector<uint8_t> data;
        DataBufferGLES* buffer = nullptr;
        int16_t binding = -1;
        bool dirty = false;
    };

    ConstantBufferSetGLES() = default;
    ~ConstantBufferSetGLES() { Clear(); }
    ConstantBufferSetGLES(const ConstantBufferSetGLES&) = delete;
    ConstantBufferSetGLES& operator=(const ConstantBufferSetGLES&) = delete;

    // The entry index or -1; a non-negative bindIndex becomes the found entry's binding.
    int Find(int nameId, int bindIndex, size_t size);
    // Copies the data (zeros when null) into the entry of (nameId, size), made when missing; dirty.
    int AddOrUpdate(int nameId, size_t size, const void* data);
    // Copies and marks dirty only when the bytes differ.
    void SetData(int index, size_t offset, const void* data, size_t size);
    void ResetBindings();
    void UploadAndBind();
    void MarkUsed();
    // Frees the copies and releases the buffers to the pool.
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    const Entry& GetEntry(int index) const { return m_Entries[static_cast<size_t>(index)]; }

private:
    // Name identifier and size whole: a packed 32-bit key let different pairs collide.
    static uint64_t MakeKey(int nameId, size_t size)
    {
        return (static_cast<uint64_t>(size) << 32) ^ static_cast<uint32_t>(nameId);
    }

    std::vector<Entry> m_Entries;
    std::vector<uint64_t> m_Keys;
};
