/*
 * Works out the offset of each section first, then allocates one zeroed buffer and copies the
 * sections to those offsets. The visibility rows come last, in blocks of one row per cell: the
 * first block holds what a cell sees regardless of portals, and one more block follows for each
 * portal. Bits that the description does not mention stay zero.
 */
#include "Runtime/Occlusion/OcclusionDataWriter.h"

#include <cstring>

namespace
{
// Rounds up to a multiple of 16: 33 becomes 48 and 48 stays 48.
uint32_t AlignTo16(size_t value) { return uint32_t((value + 15u) & ~size_t(15u)); }

void SetBits(uint32_t* row, const std::vector<int>& indices, uint32_t limit)
{
    // Index 37 sets bit 5 of word 1. The limit keeps a bad object index from spilling into the
    // cell bits behind the object bits.
    for (int i : indices)
        if (i >= 0 && uint32_t(i) < limit)
            row[uint32_t(i) >> 5] |= 1u << (uint32_t(i) & 31u);
}

template <typename T>
const T* EntryOrNull(const std::vector<T>& entries, size_t i)
{
    // Lists may be shorter than the counts in the header; a missing entry leaves its bits zero.
    return i < entries.size() ? &entries[i] : nullptr;
}
} // namespace

std::vector<uint8_t> WriteOcclusionData(const OcclusionBakeDescription& d)
{
    OcclusionDataHeader header{};
    header.magicVersion = (kOcclusionDataMagic << 16) | kOcclusionDataVersion;
    header.objectCount = uint32_t(d.objects.size());
    header.cellCount = uint32_t(d.cells.size());
    header.portalCount = uint32_t(d.portals.size());
    const bool ids = !d.userIds.empty();
    header.flags = ids ? kOcclusionDataHasUserIds : 0u;
    size_t at = sizeof(OcclusionDataHeader);
    header.objectsOffset = uint32_t(at);
    at = AlignTo16(at + d.objects.size() * sizeof(OcclusionBox));
    header.userIdsOffset = uint32_t(at);
    // Without ids the section has no length and the cells start at the same offset, so the flag
    // alone tells whether a table exists.
    at = AlignTo16(at + (ids ? d.objects.size() * sizeof(int32_t) : 0u));
    header.cellsOffset = uint32_t(at);
    at = AlignTo16(at + d.cells.size() * sizeof(OcclusionBox));
    header.portalsOffset = uint32_t(at);
    at = AlignTo16(at + d.portals.size() * sizeof(OcclusionPortalRecord));
    header.rowsOffset = uint32_t(at);
    const uint32_t rowWords = GetOcclusionRowWords(header.objectCount, header.cellCount);
    const uint32_t objectWords = GetOcclusionObjectWords(header.objectCount);
    const size_t rows = size_t(header.cellCount) * (1u + header.portalCount);
    // The end is not rounded up: the layout check wants totalSize to equal the byte count exactly.
    at += rows * rowWords * sizeof(uint32_t);
    header.totalSize = uint32_t(at);

    std::vector<uint8_t> bytes(at, 0);
    std::memcpy(bytes.data(), &header, sizeof(header));
    if (!d.objects.empty())
        std::memcpy(bytes.data() + header.objectsOffset, d.objects.data(), d.objects.size() * sizeof(OcclusionBox));
    for (size_t i = 0; ids && i < d.objects.size(); ++i)
    {
        // Objects past the end of a short id list get -1, the same answer as for data without a
        // table.
        const int32_t id = i < d.userIds.size() ? d.userIds[i] : -1;
        std::memcpy(bytes.data() + header.userIdsOffset + i * sizeof(int32_t), &id, sizeof(id));
    }
    if (!d.cells.empty())
        std::memcpy(bytes.data() + header.cellsOffset, d.cells.data(), d.cells.size() * sizeof(OcclusionBox));
    if (!d.portals.empty())
        std::memcpy(bytes.data() + header.portalsOffset, d.portals.data(),
                    d.portals.size() * sizeof(OcclusionPortalRecord));
    auto row = [&](size_t r) { return reinterpret_cast<uint32_t*>(bytes.data() + header.rowsOffset) + r * rowWords; };
    for (uint32_t c = 0; c < header.cellCount; ++c)
    {
        if (const auto* objects = EntryOrNull(d.cellObjects, c))
            SetBits(row(c), *objects, header.objectCount);
        if (const auto* cells = EntryOrNull(d.cellCells, c))
            SetBits(row(c) + objectWords, *cells, header.cellCount);
        for (uint32_t p = 0; p < header.portalCount; ++p)
        {
            // With 4 cells, portal 1 and cell 2 use row 4 + 1 * 4 + 2 = 10. The camera query
            // computes the same number.
            const size_t r = header.cellCount + size_t(p) * header.cellCount + c;
            if (const auto* perPortal = EntryOrNull(d.portalObjects, p))
                if (const auto* objects = EntryOrNull(*perPortal, c))
                    SetBits(row(r), *objects, header.objectCount);
            if (const auto* perPortal = EntryOrNull(d.portalCells, p))
                if (const auto* cells = EntryOrNull(*perPortal, c))
                    SetBits(row(r) + objectWords, *cells, header.cellCount);
        }
    }
    return bytes;
}
