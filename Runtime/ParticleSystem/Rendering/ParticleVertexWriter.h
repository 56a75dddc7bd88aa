#pragma once
// The billboard kernels' output cursor: one pointer that every write advances. Every operation
// copies 32-bit values as they are (no conversion), from plain arrays or from four-lane tables
// where component k of lane l sits at float index l + 4k. No allocation, no checks: the caller
// sized the output for the padded particle count.
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <cstring>

struct VertexWriter
{
    uint8_t* cursor;

    // n words from a plain array (the colour).
    void WriteWords(int n, const uint32_t* source)
    {
        std::memcpy(cursor, source, static_cast<size_t>(n) * 4);
        cursor += n * 4;
    }
    void WriteFloats(int n, const float* source)
    {
        std::memcpy(cursor, source, static_cast<size_t>(n) * 4);
        cursor += n * 4;
    }
    // The n components of one lane of a four-lane table.
    void WriteLane(int n, int lane, const float* table)
    {
        for (int k = 0; k < n; ++k)
            std::memcpy(cursor + k * 4, table + lane + 4 * k, 4);
        cursor += n * 4;
    }
    // n − 1 components of one lane, then extra.
    void WriteLanePlus(int n, int lane, const float* table, float extra)
    {
        WriteLane(n - 1, lane, table);
        WriteFloats(1, &extra);
    }
    // n components of the lane from the entry the index table gives for (corner, lane); an entry
    // holds 2 four-lane components.
    void WriteCornerPair(int n, int corner, int lane, const float* entryTable, const uint8_t* indexTable)
    {
        WriteLane(n, lane, entryTable + indexTable[corner * 4 + lane] * 8);
    }
    // The same with 4 components per entry.
    void WriteCornerQuad(int n, int corner, int lane, const float* entryTable, const uint8_t* indexTable)
    {
        WriteLane(n, lane, entryTable + indexTable[corner * 4 + lane] * 16);
    }
};

// The values at one index of three float streams.
inline Vector3f GatherVector3(const float* x, const float* y, const float* z, size_t index)
{
    return {x[index], y[index], z[index]};
}
