/*
 * Puts a pass onto the current graphics device and supplies what that needs. Control enters at
 * ApplyPass, which branches on the pass kind; for a normal pass, sub-programs are selected first,
 * then handed over with their parameter values, and the blend, depth, raster and stencil settings
 * follow. Selection can change the pass itself, because variants the device refuses are marked
 * failed and may be removed before another try. When nothing usable remains, the error shader's
 * programs take their place and the shader is queued for later handling. The built-in time vectors
 * are written separately into the same device.
 */
#include "Runtime/Shaders/ShaderPassApply.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kMaxSelections = 10;
constexpr int kVertexStage = kShaderVertex;
constexpr int kFragmentStage = kShaderFragment;
// The device program type of a fragment stage that needs its vertex stage to exist.
constexpr int kVertexBoundProgramType = 6;

// The error shader's first pass, one variant per stage, with device programs made.
void SelectErrorShaderPrograms(SubProgram** out)
{
    // Clearing first keeps programs of the failing pass from mixing with those of the error
    // shader. It also means the early returns below leave six nulls, which ApplyNormalPass handles
    // as a pass without programs.
    for (int stage = 0; stage < ShaderPass::kStageCount; ++stage)
        out[stage] = nullptr;
    Shader* error = Shader::GetErrorShader();
    RuntimeShader* runtime = error != nullptr ? error->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    // A negative active index becomes 0 and one past the end becomes the last subshader: with two
    // subshaders, -1 gives 0 and 5 gives 1. The count was checked above, so the upper bound is at
    // least 0.
    const int active = std::max(runtime->GetActiveSubShaderIndex(), 0);
    SubShader& subShader = runtime->GetSubShader(std::min(active, runtime->GetSubShaderCount() - 1));
    if (subShader.GetPassCount() == 0)
        return;
    ShaderPass* pass = subShader.GetPass(0);
    for (int stage = 0; stage < ShaderPass::kStageCount; ++stage)
    {
        ShaderProgram* program = pass->GetProgram(stage);
        if (program == nullptr || program->GetVariantCount() == 0)
            continue;
        SubProgram* variant = program->GetVariant(0);
        variant->EnsureGpuProgram();
        out[stage] = variant;
    }
}
} // namespace

const uint32_t* ShaderPass::ApplyPass(uint32_t stateHash, const ShaderPropertySheet* material,
                                      ShaderStateContext& context, Shader* shader, GrabTextureMap* grabMap,
                                      SubProgram** outSubPrograms)
{
    // The change is counted before the kind is looked at, so a grab that ends up copying nothing
    // still counts as one.
    GfxDevice* device = GetCurrentGfxDevice();
    if (device != nullptr)
        device->AddBatchingStats();
    if (m_Kind == kShaderPassNormal)
        return ApplyNormalPass(stateHash, material, context, shader, outSubPrograms);
    if (m_Kind == kShaderPassGrab)
    {
        if (grabMap != nullptr)
            grabMap->ApplyEntry(*this, context);
        else
            ApplyGrabPass(*this, context);
        // A grab sets no programs, so the caller's array is filled with nulls instead of keeping
        // what an earlier pass left there.
        if (outSubPrograms != nullptr)
            for (int stage = 0; stage < kStageCount; ++stage)
                outSubPrograms[stage] = nullptr;
    }
    return nullptr;
}

const uint32_t* ShaderPass::ApplyNormalPass(uint32_t stateHash, const ShaderPropertySheet* material,
                                            const ShaderStateContext& context, Shader* shader,
                                            SubProgram** outSubPrograms)
{
    SubProgram* chosen[kStageCount];
    SelectSubPrograms(shader, chosen, context);
    // Copied out before the device is looked up, so the caller gets the selection and the channel
    // mask even when no device is current.
    if (outSubPrograms != nullptr)
        std::copy(chosen, chosen + kStageCount, outSubPrograms);

    GfxDevice* device = GetCurrentGfxDevice();
    const uint32_t* channels = chosen[kVertexStage] != nullptr ? chosen[kVertexStage]->GetChannelMaskAddress() : nullptr;
    if (device == nullptr)
        return channels;

    const ShaderPropertySheet* global = &context.properties;
    // Values come from the material first; without one the global sheet is the only source.
    const ShaderPropertySheet& primary = material != nullptr ? *material : *global;
    // Without a material the global sheet has already moved into the primary place, so extra is
    // null and the same sheet is not searched twice.
    const ShaderPropertySheet* extra = material != nullptr ? global : nullptr;
    // A device that is not threadable receives the parameter descriptions and the sheets
    // themselves. A threadable one receives values already gathered here on the calling thread, so
    // it does not need the sheets.
    if (!device->IsThreadable())
    {
        static_assert(kStageCount == 6 && kShaderTypeCount == 6, "one initializer for each stage");
        const auto program = [&chosen](int stage)
        { return chosen[stage] != nullptr ? chosen[stage]->GetGpuProgram() : nullptr; };
        const auto params = [&chosen](int stage) -> const GpuProgramParams*
        { return chosen[stage] != nullptr ? &chosen[stage]->GetParams() : nullptr; };
        // Every slot given its value once: clearing the block first and then filling it costs
        // a string store on every pass application.
        const ClientShaderStagePrograms stages{
            {program(0), program(1), program(2), program(3), program(4), program(5)},
            {params(0), params(1), params(2), params(3), params(4), params(5)}};
        device->SetShadersMainThread(&stages, &primary, extra);
    }
    else
    {
        // The value pointers passed to the device point into this temporary buffer, so they are
        // valid only until the block ends.
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        GpuProgram* programs[kStageCount];
        const GpuProgramParams* params[kStageCount];
        const uint8_t* values[kStageCount];
        WriteStageParameterBuffers(buffer, programs, params, values, chosen, primary, extra);
        device->SetShadersThreadable(programs, params, values);
    }

    ShaderPassStateCacheEntry resolved;
    const ShaderPassStateCacheEntry* state = &resolved;
    // State that reads global properties is resolved on each application, because a global can
    // change while the hash stays the same and a cached entry would keep the old objects.
    if (m_StateReadsGlobals)
        ResolveStateObjects(*device, material, global, resolved);
    else
        state = &GetStateCacheEntry(stateHash);
    device->SetBlendState(state->blend);
    device->SetDepthState(state->depth);
    device->SetRasterState(state->raster);
    // The reference travels beside the stencil object and is not part of the cache entry. The cast
    // below drops the fraction, so 3.9 becomes 3.
    const float reference = m_StencilRef.name != -1 ? LookupFloatValue(material, global, m_StencilRef.name)
                                                    : m_StencilRef.val;
    const int stencilRef = static_cast<int>(reference);
    // With stencil off no stencil state is set at all, and the same number goes to the device as
    // its current pass index.
    if (context.stencilEnabled)
        device->SetStencilState(state->stencil, stencilRef);
    else
        device->SetCurrentPassIndex(stencilRef);
    return channels;
}

void ShaderPass::SelectSubPrograms(Shader* shader, SubProgram** out, const ShaderStateContext& context)
{
    const ShaderKeywordSet& requested = context.keywords;
    // Counts selections over the whole call and is not reset between rounds, so both loops
    // together stop after ten.
    int selections = 0;
    bool everUnusable = false;
    bool failed = false;
    for (;;)
    {
        bool unusable = false;
        // Step 2: one selection; a variant found unusable restarts it.
        for (;;)
        {
            ++selections;
            bool restart = false;
            for (int stage = 0; stage < kStageCount; ++stage)
            {
                // Cleared even when a restart is pending, so the stages after a refused one hold
                // null and not a program from the abandoned selection.
                out[stage] = nullptr;
                ShaderProgram* program = m_Programs[stage];
                if (program == nullptr || restart)
                    continue;
                ShaderKeywordSet variantSet;
                int status = kSubProgramFound;
                out[stage] = program->GetSubProgram(requested, &variantSet, status);
                if (status != kSubProgramUnusable)
                    continue;
                unusable = true;
                // The sets are marked on the programs of all stages, not just the one that was
                // refused. If {40, 41} is requested and the vertex program answers with a refused
                // {40}, the fragment program records both sets too.
                for (ShaderProgram* each : m_Programs)
                {
                    if (each == nullptr)
                        continue;
                    each->MarkVariantFailed(requested);
                    each->MarkVariantFailed(variantSet);
                }
                out[stage] = nullptr;
                // The tenth refusal no longer restarts. It sets failed, which leads to the error
                // shader below.
                if (selections < kMaxSelections)
                    restart = true;
                else
                    failed = true;
            }
            if (!restart)
                break;
        }
        // The flag for this round starts over with each outer pass, while everUnusable remembers a
        // refusal from an earlier round for the choice of queue at the end.
        everUnusable |= unusable;
        if (!unusable)
            break;
        // Step 3: remember the failing sets on the pass and drop those variants when no
        // rendering job may hold them.
        for (ShaderProgram* program : m_Programs)
            if (program != nullptr)
                CollectFailedVariants(*program);
        bool restartAll = false;
        if (HasFailedVariants())
        {
            if (context.graphicsJobs)
                WarningString("ShaderProgram is unsupported, but because jobified rendering is enabled the "
                              "ShaderProgram can not be removed.");
            else
            {
                RemoveFailedVariants();
                // After a removal the selection is repeated so that out is filled from the
                // variants still there. It is not repeated once the pass became unsupported or the
                // limit was reached.
                restartAll = !failed && !IsUnsupported() && selections < kMaxSelections;
            }
        }
        if (IsUnsupported())
            failed = true;
        if (!restartAll)
            break;
    }

    // A fragment program of the vertex-bound type cannot draw alone, so a missing vertex stage
    // counts as a failure here although the device refused nothing.
    if (!failed && out[kVertexStage] == nullptr && out[kFragmentStage] != nullptr)
    {
        const GpuProgram* fragment = out[kFragmentStage]->GetGpuProgram();
        if (fragment != nullptr && fragment->GetStage() == kVertexBoundProgramType)
            failed = true;
    }
    if (!failed)
        return;
    SelectErrorShaderPrograms(out);
    // Without any refusal the only way to get here is the vertex-bound check above, and that case
    // goes to the fallback queue instead of the recheck queue.
    if (everUnusable)
        ScheduleShaderSubShaderRecheck(shader);
    else
        ScheduleShaderErrorFallback(shader);
}

void SetBuiltinShaderTimeValues(float time)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    const TimeManager* manager = GetTimeManager();
    // NaN needs its own test because a comparison with NaN is false.
    if (time < 0.0f || std::isnan(time))
        time = static_cast<float>(GetActiveTime());
    // The clamp keeps the reciprocals written below finite and between 5 and 200: a delta of 0 is
    // used as 0.005 and gives 200.
    const float dt = std::clamp(manager != nullptr ? manager->GetDeltaTime() : 0.0f, 0.005f, 0.2f);
    const float sdt = std::clamp(manager != nullptr ? manager->GetSmoothDeltaTime() : 0.0f, 0.005f, 0.2f);
    const float pi = 3.1415927f;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const float t = time;
    values.SetVectorParam(kShaderVecTime, Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t));
    values.SetVectorParam(kShaderVecSinTime,
                          Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    values.SetVectorParam(kShaderVecCosTime,
                          Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    // Wrapping each multiple keeps the values in [0, pi) however long the program runs. For t = 4
    // the first is about 0.858 and the second, from 8, about 1.717.
    values.SetVectorParam(kShaderVecPiTime, Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi),
                                                     std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi)));
    values.SetVectorParam(kShaderVecDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));
}

TextureID ResolveTextureBinding(const TexturePropertyEntry& entry)
{
    if (entry.textureId != 0)
        return TextureID(entry.textureId);
    return TextureID(GetBuiltinDefaultTextureEntry(entry.textureDimension).textureId);
}

void WriteStageParameterBuffers(dynamic_array<uint8_t>& buffer, GpuProgram** programs,
                                const GpuProgramParams** params, const uint8_t** values,
                                SubProgram* const* stages, const ShaderPropertySheet& sheet,
                                const ShaderPropertySheet* extra)
{
    // Offsets are kept while writing because appending a later stage can move the buffer. With one
    // byte already in it, the first stage starts at 1 and the next at 1 plus the size of the
    // first.
    size_t offsets[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        programs[stage] = nullptr;
        params[stage] = nullptr;
        values[stage] = nullptr;
        if (stages[stage] == nullptr)
            continue;
        offsets[stage] = buffer.size();
        stages[stage]->GetParams().AppendParameterBuffer(sheet, extra, buffer);
        programs[stage] = stages[stage]->GetGpuProgram();
        params[stage] = &stages[stage]->GetParams();
    }
    // A non-null description marks a stage that was written above, so the other stages keep their
    // null value pointer.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (params[stage] != nullptr)
            values[stage] = buffer.data() + offsets[stage];
}
