/*
 * Works out which shader properties a pass reads per instance, and whether a renderer's own
 * property sheet can join an instanced draw. Build scans the stage programs twice: the instancing
 * buffers give the instance limit, the per-instance entries and the byte totals, then the
 * remaining reads are added as kind 0. Both scans feed one list sorted by name id, which
 * IsCompatible searches by bisection. A layout therefore has to be built for the pass before
 * sheets are checked against it.
 */
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"

#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>

namespace
{
struct InstancingIndices
{
    int32_t objectToWorld;
    int32_t worldToObject;
    int32_t lodFade;
};

int32_t BindIndex(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

const InstancingIndices& GetInstancingNames()
{
    // The ids are looked up on the first call and reused by later ones.
    static const InstancingIndices names = {BindIndex("nimbo_ObjectToWorldArray"),
                                            BindIndex("nimbo_WorldToObjectArray"),
                                            BindIndex("nimbo_LODFadeArray")};
    return names;
}

// Indexed by InstancedPropertyKind, so the order has to follow that enum: 0 for a value not read
// per instance, then the bytes of a float, a four-float vector and a 4x4 matrix.
constexpr int kKindBytes[4] = {0, 4, 16, 64};

// The sort is stable, so of several entries with one id the one pushed first survives. If id 7 is
// pushed as a vector and later as not per instance, the vector stays.
void SortAndDropLaterDuplicates(dynamic_array<InstancedProperty>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameId < b.nameId; });
    auto end = std::unique(list.begin(), list.end(), [](const InstancedProperty& a, const InstancedProperty& b) {
        return a.nameId == b.nameId;
    });
    list.resize_uninitialized(static_cast<size_t>(end - list.begin()));
}
} // namespace

void InstancedPropertyLayout::Reset()
{
    maxInstanceCount = 0;
    hasObjectToWorld = hasWorldToObject = hasLODFade = false;
    properties.resize_uninitialized(0);
    perInstanceCount = 0;
    bytesPerInstance = 0;
    defaultValues = nullptr;
}

void InstancedPropertyLayout::Build(const GpuProgramParams* const programs[kInstancedLayoutStageCount])
{
    Reset();
    const InstancingIndices& names = GetInstancingNames();
    for (int stage = 0; stage < kInstancedLayoutStageCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        for (const ConstantBufferParameter& buffer : programs[stage]->GetConstantBuffers())
        {
            if (buffer.kind != kConstantBufferInstancing)
                continue;
            for (const ValueParameter& param : buffer.values.params)
            {
                if (param.arraySize == 0)
                    continue;
                const uint32_t size = static_cast<uint32_t>(param.arraySize);
                // Zero means no array seen yet. The smallest array limits the batch, because a
                // larger instance index would run past its end: sizes 500, 250 and 300 give 250.
                maxInstanceCount = maxInstanceCount == 0 ? size : std::min(maxInstanceCount, size);
                // The three built-in arrays become flags and stay out of the list, but only if the
                // shape fits too; a vector with the matrix array's name is listed as an ordinary
                // property.
                if (param.IsMatrix() && param.nameId == names.objectToWorld)
                    hasObjectToWorld = true;
                else if (param.IsMatrix() && param.nameId == names.worldToObject)
                    hasWorldToObject = true;
                else if (!param.IsMatrix() && param.nameId == names.lodFade)
                    hasLODFade = true;
                else
                {
                    const int32_t kind = param.IsMatrix()          ? kInstancedPropertyMatrix
                                         : param.columnCount == 1 ? kInstancedPropertyFloat
                                                                  : kInstancedPropertyVector;
                    properties.push_back(InstancedProperty{param.nameId, kind});
                }
            }
        }
    }
    if (maxInstanceCount == 0)
    {
        Reset();
        return;
    }

    // Duplicates go before counting, so a property read by two stages takes its bytes once.
    SortAndDropLaterDuplicates(properties);
    perInstanceCount = static_cast<int>(properties.size());
    for (const InstancedProperty& property : properties)
        bytesPerInstance += kKindBytes[property.kind];
    perInstanceCount += int(hasObjectToWorld) + int(hasWorldToObject) + int(hasLODFade);
    bytesPerInstance += (hasObjectToWorld ? 64 : 0) + (hasWorldToObject ? 64 : 0) + (hasLODFade ? 4 : 0);

    // These entries are appended after the totals are taken, so they add no bytes, and behind the
    // per-instance ones, so they lose to them when the ids are equal.
    for (int stage = 0; stage < kInstancedLayoutStageCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        for (const ValueParameter& param : programs[stage]->GetValueParams().params)
            properties.push_back(InstancedProperty{param.nameId, kInstancedPropertyNotPerInstance});
        for (const ConstantBufferParameter& buffer : programs[stage]->GetConstantBuffers())
        {
            if (buffer.kind == kConstantBufferInstancing)
                continue;
            for (const ValueParameter& param : buffer.values.params)
                properties.push_back(InstancedProperty{param.nameId, kInstancedPropertyNotPerInstance});
        }
    }
    SortAndDropLaterDuplicates(properties);
}

bool InstancedPropertyLayout::IsCompatible(const ShaderPropertySheet& sheet) const
{
    // One span covers the types from texture to buffer, so a single such property rejects the
    // sheet, even if the pass does not read it.
    if (sheet.GetRangeBegin(kShaderPropertyTexture) != sheet.GetRangeEnd(kShaderPropertyBuffer))
        return false;
    for (int type = kShaderPropertyFloat; type <= kShaderPropertyMatrix; ++type)
    {
        for (int i = sheet.GetRangeBegin(type); i < sheet.GetRangeEnd(type); ++i)
        {
            if ((sheet.GetDescriptor(i) & kShaderPropertyArraySizeMask) != 0)
                return false;
            const int32_t nameId = sheet.GetNameId(i);
            const InstancedProperty* found =
                std::lower_bound(properties.begin(), properties.end(), nameId,
                                 [](const InstancedProperty& p, int32_t id) { return p.nameId < id; });
            // A value the pass does not read cannot change the draw, so it does not stand in the
            // way.
            if (found == properties.end() || found->nameId != nameId)
                continue;
            // Kinds are the sheet types shifted up by one: a float has to meet kind 1, so a float
            // set for a vector property (kind 2) is refused.
            if (found->kind != type + 1)
                return false; // kind 0 never matches a type
        }
    }
    return true;
}
