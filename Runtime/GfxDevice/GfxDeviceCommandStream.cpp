/*
 * Moves payloads too large or too variable for the fixed block of a command between the writing
 * and the reading side of the stream. Each write path has a read path that takes the same branch
 * from the same size and mode, so the two make equal reservations. Publish and Release pace the
 * ring between them, and both do nothing for a display list.
 */
#include "Runtime/GfxDevice/GfxDeviceCommandStream.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"


void GfxCommandWriter::ReportNoSpace()
{
    ErrorString("Graphics command stream could not reserve space");
}

void GfxCommandWriter::WriteInline(const void* data, size_t size)
{
    const size_t slot = GfxCommandSlotSize(size);
    // An empty payload reserves nothing, and ReadInline likewise skips the stream for size 0.
    if (slot == 0)
        return;
    auto* destination = static_cast<uint8_t*>(m_Stream->WriteBytes(static_cast<uint32_t>(slot)));
    if (destination == nullptr)
    {
        ReportNoSpace();
        return;
    }
    if (size != 0)
        std::memcpy(destination, data, size);
    // Six bytes take a slot of 8, so the last 2 are zeroed.
    if (slot != size)
        std::memset(destination + size, 0, slot - size);
}

bool GfxCommandWriter::PayloadIsBlock(size_t size) const
{
    // A size equal to the limit still goes inline; ReadPayload must keep the same strict
    // comparison or the reader loses its place.
    return !m_Capturing && size > m_Stream->GetMaxTransferSize();
}

void GfxCommandWriter::WritePayload(const void* data, size_t size, bool pointerAllowed)
{
    if (pointerAllowed)
    {
        Write<const void*>(data);
        Publish();
        return;
    }
    if (PayloadIsBlock(size))
    {
        WriteBlockPayload(data, size);
        return;
    }
    // Published first, so the reader frees space while this waits for room.
    Publish();
    WriteInline(data, size);
    Publish();
}

void GfxCommandWriter::WriteBlockPayload(const void* data, size_t size)
{
    if (m_Capturing)
    {
        WriteInline(data, size);
        return;
    }
    if (!m_Stream->WriteBlock(data, static_cast<uint32_t>(size), 4, kGfxCommandBlockPiece))
        ErrorString("Graphics command stream could not write a block");
}

void GfxCommandWriter::Publish()
{
    if (!m_Capturing)
        m_Stream->PublishWritten();
}

const void* GfxCommandReader::ReadBlockInto(size_t size, dynamic_array<uint8_t>& scratch)
{
    // The result points into scratch, so it lasts only until scratch is next resized or destroyed.
    scratch.resize_uninitialized(size);
    if (!m_Stream->ReadBlock(scratch.data(), static_cast<uint32_t>(size), 4, kGfxCommandBlockPiece))
        return nullptr;
    return scratch.data();
}

const void* GfxCommandReader::ReadPayload(size_t size, bool pointerForm, dynamic_array<uint8_t>& scratch)
{
    if (pointerForm)
    {
        const void* data = Read<const void*>();
        // The address is already copied out, so its slot can be given back before the data is
        // used.
        Release();
        return data;
    }
    if (!m_PlayingList && size > m_Stream->GetMaxTransferSize())
        return ReadBlockInto(size, scratch);
    // Frees what was read earlier, which the writer may be waiting on; the payload is read
    // afterwards and stays valid until the next release.
    Release();
    return size == 0 ? nullptr : ReadInline(size);
}

const void* GfxCommandReader::ReadBlockPayload(size_t size, dynamic_array<uint8_t>& scratch)
{
    if (m_PlayingList)
        return size == 0 ? nullptr : ReadInline(size);
    return ReadBlockInto(size, scratch);
}

void GfxCommandReader::Release()
{
    // A list played from a client without a worker thread returns to no stream at all.
    if (m_Stream != nullptr && m_Stream->GetMode() == CrossThreadStream::kModeThreaded)
        m_Stream->ReleaseRead();
}
