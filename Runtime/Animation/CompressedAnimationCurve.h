#pragma once
// A clip's rotation curve and the compressed entry a clip stores in its place when compressed
// ("m_CompressedRotationCurves"): key times in hundredths of a second, key rotations at 32 bits
// and key slopes at 6 bits, in bit-packed vectors. The clip's reader and writer call
// DecompressQuatCurve and CompressQuatCurve per entry; the entry exists only while a clip is read
// or written.
//
// The entry's vectors come from files: decompression reads only within them and never makes more
// keys than their bytes can hold rotations for. Main thread or the loading thread, like the clip.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

// The local rotation of the transform at path, as keys of quaternions.
struct QuaternionCurve
{
    core::string path;
    AnimationCurveQuat curve;
    // The legacy binding's hash of this curve, filled on first bind; never stored.
    uint32_t hash = 0;

    static constexpr const char* GetTypeString() { return "QuaternionCurve"; }
    // An empty curve: key count, three wrap codes, then the path's length.
    static constexpr size_t kStoredBytesAtLeast = 4 * 4 + 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path", kMetaFlagAlignBytes);
    }
};

struct CompressedAnimationCurve
{
    core::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    void CompressQuatCurve(const QuaternionCurve& curve);
    // The curve's keys, wrap modes and path. Keys follow the entry's times and rotations as far
    // as both go; slopes stored in a count that is neither 4 nor 8 per key read as zero.
    void DecompressQuatCurve(QuaternionCurve& curve) const;

    static constexpr const char* GetTypeString() { return "CompressedAnimationCurve"; }
    // The path's length, three empty vectors and the two wrap modes.
    static constexpr size_t kStoredBytesAtLeast = 4 + 3 * 8 + 8;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path", kMetaFlagAlignBytes);
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
