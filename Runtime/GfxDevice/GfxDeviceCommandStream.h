#pragma once
// Writing and reading the device client's commands over a CrossThreadStream. A command is its
// 32-bit id, its fixed block and its variable parts; every reservation is a multiple of 4 bytes
// and the reader makes exactly the reservations the writer made, so both sides skip the ring's
// end at the same points. Values take one slot each: integers and enumerations of up to 4 bytes
// and booleans as 32 bits, floats as they are, pointers and 8-byte integers as 8 bytes (this is
// a 64-bit build), records as their bytes rounded up to 4.
//
// Bulk data travels as a payload in one of three forms, known to the reader from the fixed
// block: pointer (the caller keeps the data alive; only its address travels), inline (up to half
// the ring, and always while a display list is captured) or block (4,096-byte pieces each
// followed by the marker 1234, published and released piece by piece, so any size passes the
// ring).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/CrossThreadStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

inline constexpr uint32_t kGfxCommandRingSize = 8388608;
inline constexpr uint32_t kGfxCommandBlockPiece = 4096;

constexpr size_t GfxCommandSlotSize(size_t bytes)
{
    return (bytes + 3) & ~size_t(3);
}

class GfxCommandWriter
{
public:
    void SetStream(CrossThreadStream* stream, bool capturing)
    {
        m_Stream = stream;
        m_Capturing = capturing;
    }
    CrossThreadStream* GetStream() const { return m_Stream; }
    bool IsCapturing() const { return m_Capturing; }

    void WriteCommand(uint32_t id) { Write<uint32_t>(id); }

    template <typename T>
    void Write(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain values travel in the stream");
        if constexpr (std::is_same_v<T, bool>)
            Write<uint32_t>(value ? 1u : 0u);
        else
        {
            // A value's size is known here: the copy is a few moves, not a call per argument.
            constexpr size_t slot = GfxCommandSlotSize(sizeof(T));
            auto* destination = static_cast<uint8_t*>(m_Stream->WriteBytes(static_cast<uint32_t>(slot)));
            if (destination == nullptr)
            {
                ReportNoSpace();
                return;
            }
            std::memcpy(destination, &value, sizeof(T));
            if constexpr (slot != sizeof(T))
                std::memset(destination + sizeof(T), 0, slot - sizeof(T));
        }
    }

    // The values in order, each in its slot as Write puts it. Where they all fit before the
    // ring's end they share one reservation, which leaves the bytes and the points where the
    // stream wraps exactly as value-by-value writing would: a reader may read them either way.
    template <typename... Ts>
    void WriteValues(const Ts&... values)
    {
        constexpr uint32_t total = (0u + ... + SlotOf<Ts>());
        const uint32_t pos = m_Stream->GetWriterPosition();
        const uint32_t size = m_Stream->GetSize();
        if (pos <= size && total <= size - pos)
        {
            auto* destination = static_cast<uint8_t*>(m_Stream->WriteBytes(total));
            if (destination == nullptr)
            {
                ReportNoSpace();
                return;
            }
            (StoreSlot(destination, values), ...);
            return;
        }
        (Write(values), ...);
    }

    // The bytes rounded up to 4 (the padding zeroed) in one reservation.
    void WriteInline(const void* data, size_t size);
    // A payload: the pointer form when pointerAllowed, else a block when larger than half the
    // ring and not capturing, else inline between two publishes.
    void WritePayload(const void* data, size_t size, bool pointerAllowed);
    // Always a block (compute data, compute code, dynamic chunks) unless capturing.
    void WriteBlockPayload(const void* data, size_t size);
    void Publish();

    // True when a payload of size bytes, not in pointer form, travels as a block.
    bool PayloadIsBlock(size_t size) const;

private:
    static void ReportNoSpace();
    template <typename T>
    static constexpr uint32_t SlotOf()
    {
        return std::is_same_v<T, bool> ? 4u : uint32_t(GfxCommandSlotSize(sizeof(T)));
    }
    // Copies value into its slot at destination and moves destination past it.
    template <typename T>
    static void StoreSlot(uint8_t*& destination, const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain values travel in the stream");
        if constexpr (std::is_same_v<T, bool>)
        {
            const uint32_t word = value ? 1u : 0u;
            std::memcpy(destination, &word, 4);
        }
        else
        {
            std::memcpy(destination, &value, sizeof(T));
            if constexpr (SlotOf<T>() != sizeof(T))
                std::memset(destination + sizeof(T), 0, SlotOf<T>() - sizeof(T));
        }
        destination += SlotOf<T>();
    }

    CrossThreadStream* m_Stream = nullptr;
    bool m_Capturing = false;
};

class GfxCommandReader
{
public:
    void SetStream(CrossThreadStream* stream, bool playingList)
    {
        m_Stream = stream;
        m_PlayingList = playingList;
    }
    CrossThreadStream* GetStream() const { return m_Stream; }

    uint32_t ReadCommand() { return Read<uint32_t>(); }

    template <typename T>
    T Read()
    {
        if constexpr (std::is_same_v<T, bool>)
            return Read<uint32_t>() != 0;
        else
        {
            T value;
            const void* bytes = m_Stream->ReadBytes(static_cast<uint32_t>(GfxCommandSlotSize(sizeof(T))));
            if (bytes == nullptr)
                std::memset(static_cast<void*>(&value), 0, sizeof(T));
            else
                std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
            return value;
        }
    }

    // The values a WriteValues wrote, in order: in one reservation where they all lie before the
    // ring's end, as the writer made it. Forced inline, with the rare read across the ring's end
    // out of line, so the values of the worker's commands stay in registers.
    template <typename... Ts>
    [[gnu::always_inline]] std::tuple<Ts...> ReadValues()
    {
        constexpr uint32_t total = (0u + ... + SlotOf<Ts>());
        const uint32_t pos = m_Stream->GetReaderPosition();
        const uint32_t size = m_Stream->GetSize();
        if (pos <= size && total <= size - pos)
        {
            const auto* bytes = static_cast<const uint8_t*>(m_Stream->ReadBytes(total));
            std::tuple<Ts...> values{};
            if (bytes != nullptr)
                std::apply([&](auto&... value) { (LoadSlot(bytes, value), ...); }, values);
            return values;
        }
        return ReadEach<Ts...>();
    }

    // size bytes rounded up to 4, where they lie in the stream (valid until the next release).
    // Inline: a draw reads three of these.
    const void* ReadInline(size_t size)
    {
        const size_t slot = GfxCommandSlotSize(size);
        if (slot == 0)
            return nullptr;
        return m_Stream->ReadBytes(static_cast<uint32_t>(slot));
    }
    // The payload the writer sent for (size, pointerForm); block payloads are gathered into
    // scratch. Null only when the stream cannot deliver it.
    const void* ReadPayload(size_t size, bool pointerForm, dynamic_array<uint8_t>& scratch);
    const void* ReadBlockPayload(size_t size, dynamic_array<uint8_t>& scratch);
    void Release();

private:
    const void* ReadBlockInto(size_t size, dynamic_array<uint8_t>& scratch);
    template <typename... Ts>
    [[gnu::noinline]] std::tuple<Ts...> ReadEach()
    {
        // Braced initialisation reads the values in order.
        return std::tuple<Ts...>{Read<Ts>()...};
    }
    template <typename T>
    static constexpr uint32_t SlotOf()
    {
        return std::is_same_v<T, bool> ? 4u : uint32_t(GfxCommandSlotSize(sizeof(T)));
    }
    template <typename T>
    static void LoadSlot(const uint8_t*& bytes, T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint32_t word;
            std::memcpy(&word, bytes, 4);
            value = word != 0;
        }
        else
            std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
        bytes += SlotOf<T>();
    }

    CrossThreadStream* m_Stream = nullptr;
    bool m_PlayingList = false;
};
