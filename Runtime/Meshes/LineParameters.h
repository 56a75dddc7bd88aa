#pragma once
// The shared look of lines and trails: width and width curve, colour gradient, corner and cap
// roundness, alignment and texture mode. One reference-counted record is shared by its renderer
// and every geometry job scheduled from it; jobs only read it, and every writer first calls
// MakeLineParametersUnique and stores the result back, so a record a job can see never changes.
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Utilities/SharedObject.h"

#include <cstdint>

class LineParameters : public SharedObject
{
public:
    static constexpr int kMaxRoundVertices = 90;
    static constexpr int kStoredVersion = 2;

    // The default look (see Reset), allocated and freed with 'label'.
    explicit LineParameters(MemoryLabel label);
    // Count 1 and the same label; the curve's keys are copied into a fresh block.
    LineParameters(const LineParameters& other);

    // Width multiplier 1, one curve key (0, 1), white opaque gradient, all integers 0.
    void Reset();
    // A width multiplier not above 0 (or NaN) becomes 0; corner and cap counts go into [0, 90].
    void Validate();

    // Version 2. A version-1 record (tolerant reader only) keeps its start and end widths and
    // colours, converted into the multiplier, curve and gradient.
    static constexpr const char* GetTypeString() { return "LineParameters"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    float widthMultiplier;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices;
    int32_t numCapVertices;
    int32_t alignment;   // 0 faces the camera, other values lie in the transform's plane
    int32_t textureMode; // 1 tiles u with distance, other values stretch it over the line

protected:
    ~LineParameters() override = default;

private:
    void ConvertFromVersion1(float startWidth, float endWidth, ColorRGBA32 startColor, ColorRGBA32 endColor);
};

// The record itself when nobody else holds it; otherwise a copy (same label, 16-byte aligned)
// after dropping this holder's reference to the shared one. The caller stores the result back.
LineParameters* MakeLineParametersUnique(LineParameters* parameters);
