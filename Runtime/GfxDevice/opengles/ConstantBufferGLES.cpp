/*
 * Keeps a CPU copy of each constant buffer and brings the GL buffers up to date in one pass.
 * AddOrUpdate and SetData touch only the copies and raise a dirty flag, Find hands out binding
 * points, and UploadAndBind then uploads and binds. m_Entries and m_Keys run in parallel and are
 * appended and cleared together, so an entry's index stays valid until Clear.
 */
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <cstring>

int ConstantBufferSetGLES::Find(int nameId, int bindIndex, size_t size)
{
    const uint64_t key = MakeKey(nameId, size);
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i] != key)
            continue;
        if (bindIndex >= 0)
            m_Entries[i].binding = static_cast<int16_t>(bindIndex);
        return static_cast<int>(i);
    }
    return -1;
}

int ConstantBufferSetGLES::AddOrUpdate(int nameId, size_t size, const void* data)
{
    // Looks up with -1 so that an existing entry keeps its binding.
    int index = Find(nameId, -1, size);
    if (index >= 0)
    {
        Entry& entry = m_Entries[static_cast<size_t>(index)];
        if (data != nullptr && size > 0)
            std::memcpy(entry.data.data(), data, size);
        entry.dirty = true;
        return index;
    }
    Entry entry;
    entry.data.assign(size, 0);
    if (data != nullptr && size > 0)
        std::memcpy(entry.data.data(), data, size);
    entry.dirty = true;
    entry.buffer = GetBufferManagerGLES().AcquireBuffer(size, kDataBufferUsageConstant, false);
    m_Entries.push_back(std::move(entry));
    m_Keys.push_back(MakeKey(nameId, size));
    return static_cast<int>(m_Entries.size() - 1);
}

void ConstantBufferSetGLES::SetData(int index, size_t offset, const void* data, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size() || data == nullptr)
        return;
    Entry& entry = m_Entries[static_cast<size_t>(index)];
    // Tested by subtraction because offset + size could wrap round. With a 64 byte copy, offset 48
    // and size 16 pass, while size 17 is dropped.
    if (offset > entry.data.size() || size > entry.data.size() - offset)
        return;
    uint8_t* target = entry.data.data() + offset;
    if (size == 4)
    {
        uint32_t have;
        uint32_t want;
        std::memcpy(&have, target, 4);
        std::memcpy(&want, data, 4);
        if (have == want)
            return;
    }
    else if (std::memcmp(target, data, size) == 0)
    {
        return;
    }
    std::memcpy(target, data, size);
    entry.dirty = true;
}

void ConstantBufferSetGLES::ResetBindings()
{
    for (Entry& entry : m_Entries)
        entry.binding = -1;
}

void ConstantBufferSetGLES::UploadAndBind()
{
    ApiGLES* api = GetApiGLES();
    for (Entry& entry : m_Entries)
    {
        if (entry.buffer == nullptr)
            continue;
        if (entry.dirty)
        {
            if (entry.buffer->IsInFlight())
            {
                // The size is read before Release gives the buffer back to the pool. The upload
                // below sends the whole copy, as the fresh buffer holds none of the earlier bytes.
                const size_t size = entry.buffer->GetSize();
                entry.buffer->Release();
                entry.buffer = GetBufferManagerGLES().AcquireBuffer(size, kDataBufferUsageConstant, false);
            }
            entry.buffer->Upload(0, entry.data.size(), entry.data.data());
        }
        // Entries without a binding are uploaded all the same and bind on a later pass, once Find
        // has given them a slot.
        if (entry.binding >= 0 && api != nullptr)
            api->BindUniformBuffer(entry.binding, entry.buffer->GetBuffer());
        entry.dirty = false;
    }
}

void ConstantBufferSetGLES::MarkUsed()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer != nullptr && entry.binding >= 0)
            entry.buffer->MarkUsed();
}

void ConstantBufferSetGLES::Clear()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer != nullptr)
            entry.buffer->Release();
    m_Entries.clear();
    m_Keys.clear();
}
