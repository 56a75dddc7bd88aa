/*
 * Builds runtime passes from serialized ones, resolves their render state into device objects, and
 * drops variants and passes the device can't run. A state value is either a literal or a property
 * id; ConvertState stores both forms in m_State, and the Resolve functions turn them into numbers
 * from a material sheet and a global sheet. The resulting objects sit in m_StateCache under a hash
 * of the property values, with entry 0 as the fallback. SetProgram gathers failed keyword sets per
 * stage, so RemoveFailedVariants has to follow once the stages are attached. SubShader owns its
 * passes and does the final pruning.
 */
#include "Runtime/Shaders/ShaderPass.h"

#include "Runtime/Core/Containers/HashFunctions.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kPassHashSeed = 0x9747B28Cu;

// An id of -1 marks a literal, and an id with a bit of kPropertyKindMask set is of another kind;
// neither is put in the lists of state properties.
bool IsPropertyReference(int32_t id)
{
    return id != -1 && (static_cast<uint32_t>(id) & kPropertyKindMask) == 0;
}

ShaderStateValue Convert(const SerializedShaderFloatValue& value)
{
    // For a literal the name keeps its default, which Resolve and IsGroupSet expect to be -1. For
    // a reference the literal beside it is dropped, so val must not be read while name is set.
    ShaderStateValue result;
    if (value.name.index == -1)
        result.val = value.val;
    else
        result.name = value.name.index;
    return result;
}

ShaderPassRenderState::StencilGroup Convert(const SerializedStencilOp& op)
{
    ShaderPassRenderState::StencilGroup group;
    group.comp = Convert(op.comp);
    group.pass = Convert(op.pass);
    group.fail = Convert(op.fail);
    group.zFail = Convert(op.zFail);
    return group;
}

int TagValueId(const char* name)
{
    // Passes can be created before anything has set up the registry, so the built-in tags are
    // registered on first need.
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    return ShaderTagRegistry::Get()->GetTagID(name);
}

float Resolve(const ShaderStateValue& value, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    // A literal is returned without touching either sheet; the sheets matter just for references.
    return value.name == -1 ? value.val : LookupFloatValue(material, global, value.name);
}

int Clamped(float value, int low, int high)
{
    // Truncation first, as the device enumerations are integers.
    const float truncated = std::trunc(value);
    // The comparison is negated so that NaN, which fails it, ends up at low. With the range 0 to
    // 10, 10.7 truncates to 10 and is kept, 11.2 becomes 10, and -3 becomes 0.
    if (!(truncated >= static_cast<float>(low)))
        return low;
    if (truncated > static_cast<float>(high))
        return high;
    return static_cast<int>(truncated);
}

// Converts to int with saturation, because casting NaN or an out-of-range float to int is
// undefined behaviour.
int Truncated(float value)
{
    if (!(value == value))
        return 0;
    // As a float this constant rounds up to 2147483648, so the test catches exactly the positive
    // values that don't fit an int.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// A group counts as unset when it holds the literals comp 8 and pass, fail and zFail 0. One
// property reference makes it set, whatever the property's value, since that value can change
// later.
bool IsGroupSet(const ShaderPassRenderState::StencilGroup& group)
{
    const ShaderStateValue* values[] = {&group.comp, &group.pass, &group.fail, &group.zFail};
    for (const ShaderStateValue* v : values)
        if (v->name != -1)
            return true;
    return group.comp.val != 8.0f || group.pass.val != 0.0f || group.fail.val != 0.0f || group.zFail.val != 0.0f;
}

// Visits the blend values of target 0, or of all 8 targets with separate blending, then the shared
// values. The order fixes the order of m_StatePropertyIds and with it the hash of their values.
// The stencil reference is not part of m_State and is not visited.
template <typename Visit>
void ForEachStateValue(const ShaderPassRenderState& state, Visit visit)
{
    const int targets = state.separateMRTBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderPassRenderState::RenderTargetBlend& rt = state.rtBlend[i];
        visit(rt.srcBlend);
        visit(rt.destBlend);
        visit(rt.srcBlendAlpha);
        visit(rt.destBlendAlpha);
        visit(rt.blendOp);
        visit(rt.blendOpAlpha);
        visit(rt.colMask);
    }
    visit(state.alphaToMask);
    visit(state.zWrite);
    visit(state.zTest);
    visit(state.culling);
    visit(state.offsetUnits);
    visit(state.offsetFactor);
    visit(state.stencilReadMask);
    visit(state.stencilWriteMask);
    const ShaderPassRenderState::StencilGroup* groups[] = {&state.stencilOp, &state.stencilOpFront,
                                                           &state.stencilOpBack};
    for (const ShaderPassRenderState::StencilGroup* g : groups)
    {
        visit(g->comp);
        visit(g->pass);
        visit(g->fail);
        visit(g->zFail);
    }
}

void Append(dynamic_array<uint8_t>& buffer, const dynamic_array<uint8_t>& bytes)
{
    // Returning early keeps memcpy from being handed the data pointer of an empty array, which may
    // be null.
    if (bytes.empty())
        return;
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + bytes.size());
    memcpy(buffer.data() + at, bytes.data(), bytes.size());
}
} // namespace

// ---- Creation

ShaderPass::ShaderPass()
{
    // GetStateCacheEntry falls back to entry 0, so the cache must not be empty. Grab passes don't
    // go through ConvertState and keep this default entry.
    m_StateCache.push_back(ShaderPassStateCacheEntry());
}

ShaderPass::~ShaderPass()
{
    for (ShaderProgram*& program : m_Programs)
    {
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

void ShaderPass::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' writes to the pass visible before it is
    // deleted.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Returns a pass for the caller to own, or null for a Deferred pass on a device without deferred
// shading; SubShader::AddPass accepts that null.
ShaderPass* ShaderPass::CreateFromSerialized(const SerializedPass& serialized, const ShaderBuildSource& shader)
{
    const SerializedShaderState& state = serialized.m_State;
    const ShaderTagMap& stateTags = state.m_Tags.tags;
    if (!GetGraphicsCaps().supportsDeferredShading)
    {
        const auto lightMode = stateTags.find(kShaderTagLightMode);
        if (lightMode != stateTags.end() && lightMode->second == TagValueId("Deferred"))
            return nullptr;
    }

    auto* pass = new ShaderPass();
    pass->m_Kind = kShaderPassNormal;
    pass->m_Tags = stateTags;
    pass->ConvertState(state);
    // A pass with lighting on but no LightMode tag is treated as a Vertex pass; an explicit tag
    // wins.
    if (state.lighting && pass->m_Tags.find(kShaderTagLightMode) == pass->m_Tags.end())
        pass->m_Tags[kShaderTagLightMode] = kShaderTagVertex;
    pass->m_HasInstancingVariant = serialized.m_HasInstancingVariant ? 1 : 0;
    pass->m_Name = state.m_Name;

    for (int stage = 0; stage < kStageCount; ++stage)
    {
        if (!serialized.HasProgram(stage))
            continue;
        ShaderProgram* program = ShaderProgram::CreateFromSerialized(
            serialized.m_Programs[stage], stage, state.gpuProgramID, &pass->m_ProgramPropertyIds, shader);
        // SetProgram takes its own reference if it keeps the program, so the creation reference is
        // dropped right after. A program it turns down goes with that Release unless something
        // else holds it.
        pass->SetProgram(stage, program);
        program->Release();
    }
    // Runs after the loop because a keyword set that failed in one stage must be removed from the
    // others too, and they have to be attached by then.
    pass->RemoveFailedVariants();
    return pass;
}

ShaderPass* ShaderPass::CreateGrabPass(const SerializedPass& serialized)
{
    auto* pass = new ShaderPass();
    pass->m_Kind = kShaderPassGrab;
    pass->m_Name = serialized.m_Name;
    pass->m_Tags = serialized.m_Tags.tags;
    // With no texture name, m_GrabTextureName keeps its default instead of the id of an empty
    // name.
    if (!serialized.m_TextureName.empty())
    {
        FastPropertyName name;
        name.Init(serialized.m_TextureName.c_str());
        pass->m_GrabTextureName = name.index;
    }
    return pass;
}

void ShaderPass::ConvertState(const SerializedShaderState& state)
{
    m_State.separateMRTBlend = state.rtSeparateBlend ? 1 : 0;
    // Without separate blending just target 0 is filled; ForEachStateValue and ResolveBlendDesc
    // stop at target 0 under the same flag.
    const int targets = state.rtSeparateBlend ? kMaxRenderTargetBlendStates : 1;
    for (int i = 0; i < targets; ++i)
    {
        const SerializedShaderRTBlendState& from = state.rtBlend[i];
        ShaderPassRenderState::RenderTargetBlend& to = m_State.rtBlend[i];
        to.srcBlend = Convert(from.srcBlend);
        to.destBlend = Convert(from.destBlend);
        to.srcBlendAlpha = Convert(from.srcBlendAlpha);
        to.destBlendAlpha = Convert(from.destBlendAlpha);
        to.blendOp = Convert(from.blendOp);
        to.blendOpAlpha = Convert(from.blendOpAlpha);
        to.colMask = Convert(from.colMask);
    }
    m_State.alphaToMask = Convert(state.alphaToMask);
    m_State.zWrite = Convert(state.zWrite);
    m_State.zTest = Convert(state.zTest);
    m_State.culling = Convert(state.culling);
    m_State.offsetUnits = Convert(state.offsetUnits);
    m_State.offsetFactor = Convert(state.offsetFactor);
    m_State.stencilReadMask = Convert(state.stencilReadMask);
    m_State.stencilWriteMask = Convert(state.stencilWriteMask);
    m_State.stencilOp = Convert(state.stencilOp);
    m_State.stencilOpFront = Convert(state.stencilOpFront);
    m_State.stencilOpBack = Convert(state.stencilOpBack);
    m_StencilRef = Convert(state.stencilRef);
    // The stencil reference is kept outside the device state objects, so CollectStateProperties
    // won't find its property. It is listed with the program properties instead.
    if (IsPropertyReference(m_StencilRef.name))
        m_ProgramPropertyIds.Add(m_StencilRef.name);
    m_GpuProgramId = state.gpuProgramID;

    const auto lightMode = state.m_Tags.tags.find(kShaderTagLightMode);
    const bool shadowCaster = lightMode != state.m_Tags.tags.end() && lightMode->second == kShaderTagShadowCaster;
    // A shadow caster whose offsets are both the literal 1 gets no depth offset at all. Other
    // literals, such as 1 and 2, and property-driven offsets are left alone. This has to come
    // before the state objects are resolved below.
    if (shadowCaster && m_State.offsetUnits.name == -1 && m_State.offsetUnits.val == 1.0f &&
        m_State.offsetFactor.name == -1 && m_State.offsetFactor.val == 1.0f)
    {
        m_State.offsetUnits.val = 0.0f;
        m_State.offsetFactor.val = 0.0f;
    }

    const ShaderStateContext* global = GetGlobalShaderState();
    const ShaderPropertySheet* globalSheet = global != nullptr ? &global->properties : nullptr;
    m_StateCache.clear();
    m_StateCache.push_back(ShaderPassStateCacheEntry());
    // No material exists at creation, so the global sheet stands in for it and entry 0 holds the
    // state under global values. Without a device the entry keeps its default objects.
    if (GfxDevice* device = GetCurrentGfxDevice())
        ResolveStateObjects(*device, globalSheet, globalSheet, m_StateCache[0]);
}

// ---- Programs and failed variants

void ShaderPass::SetProgram(int stage, ShaderProgram* program)
{
    if (stage < 0 || stage >= kStageCount)
        return;
    // The slot is left as it was and the pass is flagged, which makes IsSupported reject it later.
    if (program == nullptr || !program->IsUsable())
    {
        m_Unsupported = 1;
        return;
    }
    CollectFailedVariants(*program);
    // The new reference is taken before the old one is released, so setting the program already in
    // the slot can't destroy it in between.
    program->AddRef();
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    m_Programs[stage] = program;
    program->UpdateShadowVariantFlag();
}

void ShaderPass::CollectFailedVariants(ShaderProgram& program)
{
    // The sets are fetched before the lock is taken, which limits the write scope to the appends.
    const dynamic_array<ShaderKeywordSet> failed = program.GetFailedKeywordSets();
    ReadWriteSpinLockWriteScope scope(m_FailedLock);
    for (const ShaderKeywordSet& set : failed)
        m_FailedKeywords.push_back(set);
}

// Asks whether an attached program still holds a variant with a failed keyword set. A non-empty
// m_FailedKeywords is not enough, since RemoveFailedVariants leaves that list in place.
bool ShaderPass::HasFailedVariants()
{
    ReadWriteSpinLockReadScope scope(m_FailedLock);
    if (m_FailedKeywords.empty())
        return false;
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        for (const ShaderKeywordSet& variant : program->GetVariantKeywordSets())
            for (const ShaderKeywordSet& failed : m_FailedKeywords)
                if (variant == failed)
                    return true;
    }
    return false;
}

void ShaderPass::RemoveFailedVariants()
{
    if (!HasFailedVariants())
        return;
    // A copy lets the programs be changed without holding m_FailedLock.
    dynamic_array<ShaderKeywordSet> failed(kMemTempAlloc);
    {
        ReadWriteSpinLockReadScope scope(m_FailedLock);
        failed.assign(m_FailedKeywords.begin(), m_FailedKeywords.end());
    }
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(failed);
        // Removing variants can leave a program unusable, which makes the whole pass unsupported.
        if (!program->IsUsable())
            m_Unsupported = 1;
    }
}

bool ShaderPass::HasShadowVariants() const
{
    for (const ShaderProgram* program : m_Programs)
        if (program != nullptr && program->HasShadowVariants())
            return true;
    return false;
}

void ShaderPass::ParseLightMode()
{
    // Must run before GetLightMode is relied on; RemoveUnsupportedPasses calls it on a pass before
    // testing it.
    const ShaderPassLightMode parsed = ParseLightModeFromTags(m_Tags);
    m_LightMode = parsed.lightMode;
    m_PassFlags = parsed.passFlags;
}

// ---- Support

bool ShaderPass::IsSupported(const char* shaderName)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A grab pass has no programs or blend state to check, so support for textures of
    // non-power-of-two size decides alone.
    if (m_Kind == kShaderPassGrab)
        return caps.npotSupport > 0;
    if (m_Kind == kShaderPassUse)
        return false;
    // Slot 1 is the vertex stage and slot 2 the fragment stage. A program SetProgram turned down
    // leaves its slot empty, so it is logged here as missing rather than caught by m_Unsupported
    // below.
    if (m_Programs[1] == nullptr)
    {
        PrintToConsole("WARNING: Shader ");
        PrintToConsole("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (m_Programs[2] == nullptr)
    {
        PrintToConsole("WARNING: Shader ");
        PrintToConsole("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (m_Unsupported)
        return false;

    const ShaderStateContext* global = GetGlobalShaderState();
    const ShaderPropertySheet* globalSheet = global != nullptr ? &global->properties : nullptr;
    // No material is known here, so property-driven blend values are judged by what the global
    // sheet gives.
    const BlendStateDesc blend = ResolveBlendDesc(globalSheet, globalSheet);
    const bool separate = (blend.flags & BlendStateDesc::kSeparateMRTBlend) != 0;
    if (separate && !caps.hasPerTargetBlend)
        return false;
    const int targets = separate ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const BlendStateDesc::RenderTarget& rt = blend.renderTargets[i];
        // Hardware with one blend function for colour and alpha can run the pass just when both
        // halves agree.
        if (!caps.hasSeparateAlphaBlend &&
            (rt.srcBlend != rt.srcBlendAlpha || rt.dstBlend != rt.dstBlendAlpha || rt.blendOp != rt.blendOpAlpha))
            return false;
        const int ops[] = {rt.blendOp, rt.blendOpAlpha};
        for (int op : ops)
        {
            // Operation 0 needs no capability; 1 and 2 need subtract, 3 and 4 need min/max, 5 to
            // 20 logic operations and 21 to 35 advanced blending.
            if ((op == 1 || op == 2) && !caps.hasBlendSubtract)
                return false;
            if ((op == 3 || op == 4) && !caps.hasBlendMinMax)
                return false;
        }
        const bool colorLogic = rt.blendOp >= 5 && rt.blendOp <= 20;
        const bool colorAdvanced = rt.blendOp >= 21 && rt.blendOp <= 35;
        const bool alphaAdvanced = rt.blendOpAlpha >= 21 && rt.blendOpAlpha <= 35;
        if (colorLogic && !caps.hasBlendLogicOps)
            return false;
        if (colorAdvanced && (!caps.hasAdvancedBlend || rt.blendOpAlpha != rt.blendOp))
            return false;
        // Catches the mismatch the previous test lets through: colour 21 with alpha 0 fails above,
        // while colour 0 with alpha 21 fails here.
        if (alphaAdvanced && rt.blendOp != rt.blendOpAlpha)
            return false;
    }
    return true;
}

// ---- State properties, cache and hashes

void ShaderPass::CollectStateProperties(const dynamic_array<int32_t>& floatProperties,
                                        dynamic_array<int32_t>& shaderIds)
{
    // The pass's own list and flag are rebuilt on each call, while shaderIds is added to, so
    // several passes can gather into one list without duplicates.
    m_StatePropertyIds.clear();
    m_StateReadsGlobals = 0;
    ForEachStateValue(m_State, [&](const ShaderStateValue& value) {
        if (!IsPropertyReference(value.name))
            return;
        if (std::find(m_StatePropertyIds.begin(), m_StatePropertyIds.end(), value.name) == m_StatePropertyIds.end())
            m_StatePropertyIds.push_back(value.name);
        // A property missing from floatProperties has to come from the global sheet, so the pass's
        // state can change even when the material doesn't.
        if (std::find(floatProperties.begin(), floatProperties.end(), value.name) == floatProperties.end())
            m_StateReadsGlobals = 1;
    });
    for (int32_t id : m_StatePropertyIds)
        if (std::find(shaderIds.begin(), shaderIds.end(), id) == shaderIds.end())
            shaderIds.push_back(id);
}

bool ShaderPass::AddStateCacheEntry(uint32_t stateHash, const ShaderPropertySheet* material,
                                    const ShaderPropertySheet* global)
{
    // The hash is the sole key, so the caller must compute it from the same sheets it passes here.
    // A known hash adds nothing and returns false.
    for (const ShaderPassStateCacheEntry& entry : m_StateCache)
        if (entry.stateHash == stateHash)
            return false;
    ShaderPassStateCacheEntry entry;
    entry.stateHash = stateHash;
    if (GfxDevice* device = GetCurrentGfxDevice())
        ResolveStateObjects(*device, material, global, entry);
    m_StateCache.push_back(entry);
    return true;
}

const ShaderPassStateCacheEntry& ShaderPass::GetStateCacheEntry(uint32_t stateHash) const
{
    for (const ShaderPassStateCacheEntry& entry : m_StateCache)
        if (entry.stateHash == stateHash)
            return entry;
    // A hash that was not added yields the state built from global values, so callers get a usable
    // reference either way.
    return m_StateCache[0];
}

BlendStateDesc ShaderPass::ResolveBlendDesc(const ShaderPropertySheet* m, const ShaderPropertySheet* g) const
{
    // Targets beyond the first keep the descriptor's defaults unless separate blending is on. The
    // upper bound 35 matches the last operation IsSupported classifies, and 15 sets all four bits
    // of the write mask.
    BlendStateDesc desc;
    if (m_State.separateMRTBlend)
        desc.flags |= BlendStateDesc::kSeparateMRTBlend;
    const int targets = m_State.separateMRTBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderPassRenderState::RenderTargetBlend& rt = m_State.rtBlend[i];
        BlendStateDesc::RenderTarget& out = desc.renderTargets[i];
        out.srcBlend = static_cast<uint8_t>(Clamped(Resolve(rt.srcBlend, m, g), 0, 10));
        out.dstBlend = static_cast<uint8_t>(Clamped(Resolve(rt.destBlend, m, g), 0, 10));
        out.srcBlendAlpha = static_cast<uint8_t>(Clamped(Resolve(rt.srcBlendAlpha, m, g), 0, 10));
        out.dstBlendAlpha = static_cast<uint8_t>(Clamped(Resolve(rt.destBlendAlpha, m, g), 0, 10));
        out.blendOp = static_cast<uint8_t>(Clamped(Resolve(rt.blendOp, m, g), 0, 35));
        out.blendOpAlpha = static_cast<uint8_t>(Clamped(Resolve(rt.blendOpAlpha, m, g), 0, 35));
        out.colorWriteMask = static_cast<uint8_t>(Clamped(Resolve(rt.colMask, m, g), 0, 15));
    }
    // Compared with zero without truncation, so 0.5 turns it on; depth write follows the same
    // rule.
    if (Resolve(m_State.alphaToMask, m, g) != 0.0f)
        desc.flags |= BlendStateDesc::kAlphaToMask;
    return desc;
}

DepthStateDesc ShaderPass::ResolveDepthDesc(const ShaderPropertySheet* m, const ShaderPropertySheet* g) const
{
    DepthStateDesc desc;
    desc.depthWrite = Resolve(m_State.zWrite, m, g) != 0.0f ? 1 : 0;
    desc.depthFunc = static_cast<uint8_t>(Clamped(Resolve(m_State.zTest, m, g), 0, 8));
    return desc;
}

RasterStateDesc ShaderPass::ResolveRasterDesc(const ShaderPropertySheet* m, const ShaderPropertySheet* g) const
{
    RasterStateDesc desc;
    desc.cullMode = Clamped(Resolve(m_State.culling, m, g), 0, 2);
    // The constant bias is an integer, so 1.9 becomes 1 and -1.9 becomes -1. The slope-scaled bias
    // keeps its fraction.
    desc.depthBias = Truncated(Resolve(m_State.offsetUnits, m, g));
    desc.slopeScaledDepthBias = Resolve(m_State.offsetFactor, m, g);
    return desc;
}

StencilStateDesc ShaderPass::ResolveStencilDesc(const ShaderPropertySheet* m, const ShaderPropertySheet* g) const
{
    StencilStateDesc desc;
    // The cast to a byte keeps the low 8 bits: 255 stays 255, -1 also becomes 255, and 256 becomes
    // 0.
    desc.readMask = static_cast<uint8_t>(Truncated(Resolve(m_State.stencilReadMask, m, g)));
    desc.writeMask = static_cast<uint8_t>(Truncated(Resolve(m_State.stencilWriteMask, m, g)));
    // The cull mode decides which side the general stencil group applies to, so culling must be
    // resolved with the same sheets as the raster state.
    const int cull = Clamped(Resolve(m_State.culling, m, g), 0, 2);

    const ShaderPassRenderState::StencilGroup* front = &m_State.stencilOpFront;
    const ShaderPassRenderState::StencilGroup* back = &m_State.stencilOpBack;
    // A set general group replaces a side's own group: the back one for cull 1, the front one for
    // cull 2, both for cull 0. The side not replaced still uses its own group.
    if (IsGroupSet(m_State.stencilOp))
    {
        if (cull == 1)
            back = &m_State.stencilOp;
        else if (cull == 0)
            front = back = &m_State.stencilOp;
        else
            front = &m_State.stencilOp;
    }
    // An unset side leaves the descriptor's defaults in place. Either side being set enables
    // stencil for both.
    if (IsGroupSet(*front))
    {
        desc.stencilFuncFront = static_cast<uint8_t>(Clamped(Resolve(front->comp, m, g), 0, 8));
        desc.stencilPassOpFront = static_cast<uint8_t>(Clamped(Resolve(front->pass, m, g), 0, 7));
        desc.stencilFailOpFront = static_cast<uint8_t>(Clamped(Resolve(front->fail, m, g), 0, 7));
        desc.stencilZFailOpFront = static_cast<uint8_t>(Clamped(Resolve(front->zFail, m, g), 0, 7));
        desc.stencilEnable = 1;
    }
    if (IsGroupSet(*back))
    {
        desc.stencilFuncBack = static_cast<uint8_t>(Clamped(Resolve(back->comp, m, g), 0, 8));
        desc.stencilPassOpBack = static_cast<uint8_t>(Clamped(Resolve(back->pass, m, g), 0, 7));
        desc.stencilFailOpBack = static_cast<uint8_t>(Clamped(Resolve(back->fail, m, g), 0, 7));
        desc.stencilZFailOpBack = static_cast<uint8_t>(Clamped(Resolve(back->zFail, m, g), 0, 7));
        desc.stencilEnable = 1;
    }
    return desc;
}

void ShaderPass::ResolveStateObjects(GfxDevice& device, const ShaderPropertySheet* material,
                                     const ShaderPropertySheet* global, ShaderPassStateCacheEntry& entry) const
{
    // All four objects come from the same pair of sheets, so an entry describes one consistent
    // state. The hash is left to the caller.
    entry.blend = device.CreateBlendState(ResolveBlendDesc(material, global));
    entry.depth = device.CreateDepthState(ResolveDepthDesc(material, global));
    entry.raster = device.CreateRasterState(ResolveRasterDesc(material, global));
    entry.stencil = device.CreateStencilState(ResolveStencilDesc(material, global));
}

uint32_t HashStatePropertyValues(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* material,
                                 const ShaderPropertySheet* global)
{
    // A pass with no state properties has one fixed state, and 0 stands for it.
    if (ids.empty())
        return 0;
    dynamic_array<float> values(kMemTempAlloc);
    values.reserve(ids.size());
    for (int32_t id : ids)
        values.push_back(LookupFloatValue(material, global, id));
    // Values are hashed in list order and the ids are left out, so hashes are comparable just
    // between calls with the same list. Two ids with values 1.0 and 0.0 give 8 bytes of input.
    return MurmurHash2A(values.data(), static_cast<int>(values.size() * sizeof(float)), kPassHashSeed);
}

uint32_t ShaderPass::HashProgramParameterValues(const ShaderKeywordSet& keywords, const ShaderPropertySheet* material,
                                                const ShaderStateContext& context)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The pass address goes in first, so different passes with equal values feed different bytes.
    // The hash therefore means nothing in another run or after the pass is destroyed.
    const ShaderPass* self = this;
    buffer.resize_uninitialized(sizeof(self) + sizeof(keywords.m_Bits));
    memcpy(buffer.data(), &self, sizeof(self));
    memcpy(buffer.data() + sizeof(self), keywords.m_Bits, sizeof(keywords.m_Bits));
    uint32_t stageFlags = 0;
    for (int i = 0; i < kStageCount; ++i)
        if (m_Programs[i] != nullptr)
            stageFlags |= 1u << i;
    (void)stageFlags;
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        int status = 0;
        SubProgram* sub = program->GetSubProgram(keywords, nullptr, status);
        // A stage with no program for these keywords adds nothing to the input.
        if (sub == nullptr)
            continue;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        // Material values come before the context's for each stage. A null material simply leaves
        // its part out.
        if (material != nullptr)
        {
            sub->GetParams().WriteParameterBuffer(*material, values);
            Append(buffer, values);
        }
        values.clear();
        sub->GetParams().WriteParameterBuffer(context.properties, values);
        Append(buffer, values);
    }
    return MurmurHash2A(buffer.data(), static_cast<int>(buffer.size()), kPassHashSeed);
}

// ---- SubShader

SubShader::~SubShader()
{
    // Gives up the references AddPass took over from its callers.
    for (ShaderPass* pass : m_Passes)
        pass->Release();
}

void SubShader::AddPass(ShaderPass* pass)
{
    if (pass == nullptr)
        return;
    // No reference is added: the sub-shader takes the caller's, so the caller must not release the
    // pass afterwards.
    m_Passes.push_back(pass);
    FindShadowCasterPass();
}

void SubShader::FindShadowCasterPass()
{
    // Stores the index of the first pass tagged ShadowCaster, or -1 if there is none. Being an
    // index, it goes stale when passes are erased and must then be searched for again.
    m_ShadowCasterPass = -1;
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        const ShaderTagMap& tags = m_Passes[i]->GetTags();
        const auto lightMode = tags.find(kShaderTagLightMode);
        if (lightMode != tags.end() && lightMode->second == kShaderTagShadowCaster)
        {
            m_ShadowCasterPass = static_cast<int>(i);
            return;
        }
    }
}

// Prunes in two sweeps: the first removes passes that fail IsSupported, the second removes
// supported passes that belonged with them. A false result means the sub-shader can't be used.
bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    bool removedAny = false;
    bool removedCategory[kRenderPathNone + 1] = {};
    bool removedLightMode[kShaderPassTypeCount] = {};
    // The index advances just for kept passes, because erase moves the next pass into the current
    // position.
    for (size_t i = 0; i < m_Passes.size();)
    {
        ShaderPass* pass = m_Passes[i];
        pass->ParseLightMode();
        if (pass->IsSupported(shaderName))
        {
            ++i;
            continue;
        }
        const ShaderTagMap& tags = pass->GetTags();
        const auto lightMode = tags.find(kShaderTagLightMode);
        // An unsupported pass with no LightMode, or with one in the vertex-lit tag range, rules
        // out the whole sub-shader at once rather than being removed.
        if (lightMode == tags.end() || (lightMode->second >= kShaderTagVertex && lightMode->second <= kShaderTagVertexLMRGBM))
            return false;
        const int mode = pass->GetLightMode();
        const int category = GetShaderPassTypeRenderPath(mode);
        if (category >= 0 && category < kRenderPathNone)
            removedCategory[category] = true;
        if (mode >= 0 && mode < kShaderPassTypeCount)
            removedLightMode[mode] = true;
        pass->Release();
        m_Passes.erase(m_Passes.begin() + i);
        removedAny = true;
    }
    if (removedAny)
    {
        // Passes sharing a render path or light mode with a removed one go too, since half a
        // lighting path would draw wrongly. If a pass on path 1 failed, the working passes on path
        // 1 are removed as well. Passes outside the range of paths are matched by mode alone.
        for (size_t i = 0; i < m_Passes.size();)
        {
            ShaderPass* pass = m_Passes[i];
            const int mode = pass->GetLightMode();
            const int category = GetShaderPassTypeRenderPath(mode);
            const bool byCategory = category >= 0 && category < kRenderPathNone && removedCategory[category];
            const bool byMode = mode >= 0 && mode < kShaderPassTypeCount && removedLightMode[mode];
            if (byCategory || byMode)
            {
                pass->Release();
                m_Passes.erase(m_Passes.begin() + i);
            }
            else
                ++i;
        }
        // Erasing can shift or remove the shadow caster but not add one, so -1 needs no new
        // search. A caster at index 3 moves to 2 when pass 1 is erased.
        if (m_ShadowCasterPass >= 0)
            FindShadowCasterPass();
    }
    if (m_Passes.empty())
    {
        PrintToConsole("WARNING: Shader ");
        PrintToConsole("Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    return true;
}
