/*
 * Implements the record of line settings: its defaults, limits, serialization and copy-on-write.
 * One Transfer template lists the stored fields for every reader and writer, and the tolerant
 * reader also passes version-1 data through ConvertFromVersion1. MakeLineParametersUnique relies
 * on the copy constructor to give a writer a record of its own.
 */
#include "Runtime/Meshes/LineParameters.h"

#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <algorithm>
#include <new>
#include <type_traits>

// The numeric fields have no initializers of their own, so Reset has to set every one.
LineParameters::LineParameters(MemoryLabel label) : SharedObject(label)
{
    Reset();
}

// The base is built from the label alone, so the other record's reference count is not taken over.
// A new field has to be added to this list or copies will lose it.
LineParameters::LineParameters(const LineParameters& other)
    : SharedObject(other.GetMemoryLabel()), widthMultiplier(other.widthMultiplier), widthCurve(other.widthCurve),
      colorGradient(other.colorGradient), numCornerVertices(other.numCornerVertices),
      numCapVertices(other.numCapVertices), alignment(other.alignment), textureMode(other.textureMode)
{
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    const Keyframe key(0.0f, 1.0f);
    // A half-open range over a single key.
    widthCurve.Assign(&key, &key + 1);
    const Gradient::ColorKey colours[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    const Gradient::AlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colorGradient.SetColorKeys(colours, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = 0;
    textureMode = 0;
}

void LineParameters::Validate()
{
    // Written as a comparison because NaN > 0 is false, which sends NaN to 0 as well.
    widthMultiplier = widthMultiplier > 0.0f ? widthMultiplier : 0.0f;
    numCornerVertices = std::clamp(numCornerVertices, 0, kMaxRoundVertices);
    numCapVertices = std::clamp(numCapVertices, 0, kMaxRoundVertices);
}

void LineParameters::ConvertFromVersion1(float startWidth, float endWidth, ColorRGBA32 startColor,
                                         ColorRGBA32 endColor)
{
    // Dividing by the larger width, but at least 1, keeps multiplier times key equal to the old
    // width without dividing by zero. Widths 0.5 and 4 give a multiplier of 4 with keys 0.125 and
    // 1; widths 0.2 and 0.5 keep a multiplier of 1.
    const float larger = endWidth > startWidth ? endWidth : startWidth;
    const float m = larger > 1.0f ? larger : 1.0f;
    widthMultiplier = m;
    const Keyframe keys[2] = {Keyframe(0.0f, startWidth / m), Keyframe(1.0f, endWidth / m)};
    widthCurve.Assign(keys, keys + 2);
    // Alpha is fixed at 1 here because the gradient stores it in separate keys, filled below.
    auto channels = [](ColorRGBA32 c) { return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f); };
    const Gradient::ColorKey colours[2] = {{channels(startColor), 0.0f}, {channels(endColor), 1.0f}};
    const Gradient::AlphaKey alphas[2] = {{startColor.a / 255.0f, 0.0f}, {endColor.a / 255.0f, 1.0f}};
    colorGradient.SetColorKeys(colours, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
}

template <typename TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    // Discarded at compile time for the other transfer types, which therefore need no
    // IsFileVersion.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsFileVersion(1))
        {
            // A field the record lacks keeps the default look's value: width 1, white.
            float startWidth = 1.0f, endWidth = 1.0f;
            ColorRGBA32 startColor(255, 255, 255, 255), endColor(255, 255, 255, 255);
            transfer.Transfer(startWidth, "startWidth");
            transfer.Transfer(endWidth, "endWidth");
            transfer.Transfer(startColor, "m_StartColor");
            transfer.Transfer(endColor, "m_EndColor");
            // Comes after the current fields, so the converted values replace whatever those calls
            // left.
            ConvertFromVersion1(startWidth, endWidth, startColor, endColor);
        }
    }
}

// The template body is visible only here, so each transfer type in use needs its own
// instantiation.
template void LineParameters::Transfer(TypeTreeTransfer&);
template void LineParameters::Transfer(StreamReadTransfer&);
template void LineParameters::Transfer(SwappedStreamReadTransfer&);
template void LineParameters::Transfer(SafeReadTransfer&);
template void LineParameters::Transfer(StreamWriteTransfer&);

// The caller must hold a reference and has to use the returned pointer from then on. With a count
// of 3 it gets a copy and the shared record drops to 2.
LineParameters* MakeLineParametersUnique(LineParameters* parameters)
{
    if (parameters->GetRefCount() == 1)
        return parameters;
    void* block = NIMBO_MALLOC_ALIGNED(parameters->GetMemoryLabel(), sizeof(LineParameters), 16);
    LineParameters* copy = new (block) LineParameters(*parameters);
    // Released only after copying, since this reference keeps the source alive during the copy.
    parameters->Release();
    return copy;
}
