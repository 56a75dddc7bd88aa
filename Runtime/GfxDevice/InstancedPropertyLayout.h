#pragma once
// Which shader properties a pass reads per instance, built from the pass's stage programs: it
// decides whether draws can merge into one instanced draw and lays out the per-instance data.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class GpuProgramParams;
class ShaderPropertySheet;

enum InstancedPropertyKind : int32_t
{
    kInstancedPropertyNotPerInstance = 0,
    kInstancedPropertyFloat = 1,
    kInstancedPropertyVector = 2,
    kInstancedPropertyMatrix = 3,
};

struct InstancedProperty
{
    int32_t nameId;
    int32_t kind;
};

constexpr int kInstancedLayoutStageCount = 6;

class InstancedPropertyLayout
{
public:
    void Reset();
    // One entry per stage, null for a stage without a program.
    void Build(const GpuProgramParams* const programs[kInstancedLayoutStageCount]);
    // Whether a renderer's custom properties can be fed per instance.
    bool IsCompatible(const ShaderPropertySheet& sheet) const;

    uint32_t maxInstanceCount = 0; // 0: the pass is not instanced
    bool hasObjectToWorld = false;
    bool hasWorldToObject = false;
    bool hasLODFade = false;
    dynamic_array<InstancedProperty> properties; // sorted by name id, one per id
    int perInstanceCount = 0;
    int bytesPerInstance = 0;
};
