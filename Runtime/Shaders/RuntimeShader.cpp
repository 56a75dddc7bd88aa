/*
 * Builds a runtime shader from its serialized form and decides which of its subshaders gets used.
 * CreateShaderFromSerialized builds the shader's own subshaders, appends clones of the fallback's,
 * reports missing dependencies and drops what is unsupported, giving null when nothing remains.
 * The build does not choose a subshader: ApplySubShaderTags must run after it, and again whenever
 * the subshader list or the global LOD limit changes. That call refreshes each subshader through
 * ComputeInfo and then stores indexes into m_SubShaders. Passes are reference counted and can be
 * shared between shaders, while each subshader belongs to one shader.
 */
#include "Runtime/Shaders/RuntimeShader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/SerializedShader.h"

#include <climits>
#include <cstring>

namespace
{
// INT_MAX lets every LOD through. The limit is compared with a subshader's LOD, which is kept only
// when it is not greater.
int g_GlobalMaximumLOD = INT_MAX;

// Registers the builtin tags on the first call that finds no registry, so callers need no set-up
// of their own.
ShaderTagRegistry& Tags()
{
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    return *ShaderTagRegistry::Get();
}

// A missing tag counts as a mismatch, and case is ignored, so "True" matches "true". Tag maps hold
// ids on both sides, hence the lookup of the value's text.
bool TagValueIs(const ShaderTagMap& tags, int tagId, const char* value)
{
    const auto found = tags.find(tagId);
    return found != tags.end() && StrICmp(Tags().GetTagName(found->second), value) == 0;
}

// The queue of a "QUEUE" tag, or fallback when there is none or its text names no queue.
int QueueFromTags(const ShaderTagMap& tags, const char* shaderName, int fallback)
{
    const auto queue = tags.find(kShaderTagQueue);
    if (queue == tags.end())
        return fallback;
    const char* text = Tags().GetTagName(queue->second);
    int value = fallback;
    if (!ParseRenderQueue(text, value))
    {
        // The message is printed on each call, so a bad queue on the active subshader is reported
        // twice per ApplySubShaderTags: once by ComputeInfo and once for the shader-wide queue.
        ErrorString(Format("Shader %s uses undefined Queue: '%s'", shaderName != nullptr ? shaderName : "Unknown", text));
        return fallback;
    }
    return value;
}

// Passes of the first subshader of the named shader whose name is exactly the part after the
// last '/'; false when none is added.
bool ResolveUsePass(const core::string& useName, SubShader& target, RuntimeShaderBuildContext& context)
{
    // "A/B/C" splits into shader "A/B" and pass "C", since shader names may contain slashes
    // themselves. A name without a slash, or with its only slash in front, names no shader and
    // fails.
    const size_t slash = useName.rfind('/');
    if (slash == core::string::npos || slash == 0)
        return false;
    const core::string shaderName = useName.substr(0, slash);
    const core::string passName = useName.substr(slash + 1);
    RuntimeShader* used = nullptr;
    if (!context.Find(shaderName.c_str(), used) || used == nullptr || used->GetSubShaderCount() == 0)
        return false;
    const SubShader& first = used->GetSubShader(0);
    bool added = false;
    for (int i = 0; i < first.GetPassCount(); ++i)
    {
        ShaderPass* pass = first.GetPass(i);
        if (pass->GetName() == passName)
        {
            // The pass object is shared with the shader it comes from, not copied, so the target
            // takes a reference of its own. The loop goes on after a match because several passes
            // may have the same name.
            pass->AddRef();
            target.AddPass(pass);
            added = true;
        }
    }
    return added;
}
} // namespace

int GetGlobalShaderMaximumLOD()
{
    return g_GlobalMaximumLOD;
}

// Only stores the value. Shaders keep their current choice until ApplySubShaderTags runs on them
// again.
void SetGlobalShaderMaximumLODValue(int lod)
{
    g_GlobalMaximumLOD = lod;
}

// ---- SubShader

SubShader* SubShader::CreateFromSerialized(const SerializedSubShader& serialized, RuntimeShaderBuildContext& context)
{
    SubShader* subShader = new SubShader();
    subShader->m_Passes.reserve(serialized.m_Passes.size());
    for (const SerializedPass& pass : serialized.m_Passes)
    {
        switch (pass.m_Type)
        {
        case kSerializedPassNormal:
            subShader->AddPass(ShaderPass::CreateFromSerialized(pass, context.source));
            break;
        case kSerializedPassUse:
            // One unresolved use discards the whole subshader, not just that pass. The null result
            // makes the shader builder leave the subshader out, so later ones move up one index.
            if (!ResolveUsePass(pass.m_UseName, *subShader, context))
            {
                delete subShader;
                return nullptr;
            }
            break;
        case kSerializedPassGrab:
            subShader->AddPass(ShaderPass::CreateGrabPass(pass));
            break;
        default:
            break;
        }
    }
    subShader->m_Tags = serialized.m_Tags.tags;
    subShader->m_LOD = serialized.m_LOD;
    return subShader;
}

// Copies the list but shares the passes, taking one reference for each. The render path mask and
// the forward flags are not carried over; ComputeInfo fills them when the shader owning the copy
// runs ApplySubShaderTags.
SubShader* SubShader::Clone() const
{
    SubShader* copy = new SubShader();
    copy->m_Passes.reserve(m_Passes.size());
    for (ShaderPass* pass : m_Passes)
    {
        pass->AddRef();
        copy->m_Passes.push_back(pass);
    }
    copy->m_Tags = m_Tags;
    copy->m_LOD = m_LOD;
    copy->m_CastsShadows = m_CastsShadows;
    copy->m_ShadowCasterPass = m_ShadowCasterPass;
    copy->m_RenderQueue = -1;
    return copy;
}

// Returns the id of the tag's value, not its text; -1 means the tag is absent.
int SubShader::GetTag(int tagId) const
{
    const auto found = m_Tags.find(tagId);
    return found != m_Tags.end() ? found->second : -1;
}

// Derives everything here from the passes and tags, resetting the mask and flags first so that it
// can be run repeatedly. The queue stays -1 without a valid queue tag, which tells
// GetSubShaderRenderQueue to use the shader-wide one.
void SubShader::ComputeInfo(const char* shaderName)
{
    m_RenderPathMask = 0;
    m_HasForwardAdd = m_ForwardBaseOnlyDirectional = m_ForwardAddShadows = m_HasPath023Passes = 0;
    bool hasAlways = false;
    for (ShaderPass* pass : m_Passes)
    {
        const int mode = pass->GetLightMode();
        const int category = GetShaderPassTypeRenderPath(mode);
        // Pass types without a render path must not reach the shift, so the category is checked
        // against both ends first.
        if (category >= 0 && category < kRenderPathNone)
            m_RenderPathMask |= 1u << category;
        if (mode == kPassForwardAdd)
        {
            m_HasForwardAdd = 1;
            if (pass->HasShadowVariants() || pass->GetTags().count(kShaderTagShadowSupport) != 0)
                m_ForwardAddShadows = 1;
        }
        else if (mode == kPassForwardBase && (pass->GetPassFlags() & kPassFlagOnlyDirectional) != 0)
            m_ForwardBaseOnlyDirectional = 1;
        else if (mode == kPassAlways)
            hasAlways = true;
        // 13 is binary 1101, the bits of categories 0, 2 and 3. It is tested inside the loop,
        // before the widening below, so a subshader with only "Always" passes leaves this flag at
        // 0.
        m_HasPath023Passes |= (m_RenderPathMask & 13u) != 0 ? 1 : 0;
    }
    // With no pass tied to a path, "Always" passes make the subshader usable for categories 0 and
    // 2 (5 is binary 101). A single pass with a path of its own turns this off.
    if (m_RenderPathMask == 0 && hasAlways)
        m_RenderPathMask = 5;
    FindShadowCasterPass();
    if (TagValueIs(m_Tags, kShaderTagForceNoShadowCasting, "true"))
        m_CastsShadows = 0;
    m_RenderQueue = QueueFromTags(m_Tags, shaderName, -1);
}

// ---- RuntimeShader

RuntimeShader::RuntimeShader() = default;

RuntimeShader::~RuntimeShader()
{
    delete m_DefaultProperties;
    for (SubShader* subShader : m_SubShaders)
        delete subShader;
    for (SubShader* subShader : m_RemovedSubShaders)
        delete subShader;
}

// Colors are always flagged as gamma, while vectors and floats are flagged only when the property
// asks for it. Floats and ranges store just the first default value. Properties of an unknown type
// are skipped.
ShaderPropertySheet* BuildDefaultProperties(const SerializedProperties& properties)
{
    ShaderPropertySheet* sheet = new ShaderPropertySheet(kMemShader);
    for (const SerializedProperty& property : properties.m_Props)
    {
        FastPropertyName name;
        name.Init(property.m_Name.c_str());
        const bool gamma = (property.m_Flags & kSerializedPropertyGammaFlag) != 0;
        const Vector4f vector(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2],
                              property.m_DefValue[3]);
        switch (property.m_Type)
        {
        case kSerializedPropertyColor:
            sheet->SetVector(name, vector, kShaderPropertyFlagGamma);
            break;
        case kSerializedPropertyVector:
            sheet->SetVector(name, vector, gamma ? kShaderPropertyFlagGamma : 0);
            break;
        case kSerializedPropertyFloat:
        case kSerializedPropertyRange:
            sheet->SetFloat(name, property.m_DefValue[0], gamma ? kShaderPropertyFlagGamma : 0);
            break;
        case kSerializedPropertyTexture:
        {
            TexturePropertyDeclaration declaration;
            declaration.dimension = property.m_DefTexture.m_TexDim;
            // This pointer refers to the string inside the serialized property, which outlives the
            // call below.
            declaration.defaultTextureName = property.m_DefTexture.m_DefaultName.c_str();
            sheet->AddTextureProperty(name, &declaration);
            break;
        }
        default:
            break;
        }
    }
    return sheet;
}

// The order matters: ResolveDependencies reads m_DefaultProperties and goes through the fallback's
// subshaders too, so both must be in place before it runs.
RuntimeShader* RuntimeShader::CreateFromSerialized(const SerializedShader& serialized,
                                                   RuntimeShaderBuildContext& context)
{
    RuntimeShader* shader = new RuntimeShader();
    // A fallback naming the shader itself would only find this shader again.
    if (serialized.m_FallbackName.empty() || serialized.m_FallbackName != serialized.m_Name)
        shader->m_FallbackName = serialized.m_FallbackName;
    shader->m_Name = serialized.m_Name;
    shader->m_CustomEditorName = serialized.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : serialized.m_Dependencies)
        shader->m_Dependencies.emplace_back(dependency.from, dependency.to);
    shader->m_DefaultProperties = BuildDefaultProperties(serialized.m_PropInfo);
    for (const SerializedSubShader& subShader : serialized.m_SubShaders)
        if (SubShader* built = SubShader::CreateFromSerialized(subShader, context))
            shader->m_SubShaders.push_back(built);
    shader->ResolveFallback(context);
    shader->ResolveDependencies(context);
    return shader;
}

// The fallback's list already ends with the subshaders of its own fallback, so copying one level
// brings in the whole chain. A failed lookup is only printed; the shader carries on with its own
// subshaders.
void RuntimeShader::ResolveFallback(RuntimeShaderBuildContext& context)
{
    if (m_FallbackName.empty())
        return;
    RuntimeShader* fallback = nullptr;
    if (!context.Find(m_FallbackName.c_str(), fallback))
    {
        PrintToConsole("Shader '%s': fallback shader '%s' not found\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    // The name exists but has no runtime form, which gets a different message from an unknown
    // name.
    if (fallback == nullptr)
    {
        PrintToConsole("Shader '%s': failed to set fallback shader '%s'\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    // The count is taken first: a shader may be its own fallback's fallback through renames.
    const int count = fallback->GetSubShaderCount();
    for (int i = 0; i < count; ++i)
        m_SubShaders.push_back(fallback->m_SubShaders[i]->Clone());
}

// Dependencies are only checked for existence here; the name pairs stay available to
// FindDependency even when the target is missing.
void RuntimeShader::ResolveDependencies(RuntimeShaderBuildContext& context)
{
    for (const auto& dependency : m_Dependencies)
    {
        RuntimeShader* found = nullptr;
        if (!context.Find(dependency.second.c_str(), found))
            PrintToConsole("Shader '%s': dependency '%s' shader '%s' not found\n", m_Name.c_str(),
                           dependency.first.c_str(), dependency.second.c_str());
    }
    // Runs before the collection below, so that passes dropped here add no property ids.
    RemoveUnsupportedSubShaders();

    // Passes get the ids of the float properties to compare with their state and add what they
    // find to m_StatePropertyIds.
    dynamic_array<int32_t> floatProperties(kMemTempAlloc);
    for (int i = m_DefaultProperties->GetRangeBegin(kShaderPropertyFloat);
         i < m_DefaultProperties->GetRangeEnd(kShaderPropertyFloat); ++i)
        floatProperties.push_back(m_DefaultProperties->GetNameId(i));
    for (SubShader* subShader : m_SubShaders)
        for (int p = 0; p < subShader->GetPassCount(); ++p)
            subShader->GetPass(p)->CollectStateProperties(floatProperties, m_StatePropertyIds);
}

// The stored active and per-path indexes are not adjusted here, so ApplySubShaderTags has to
// follow before they are read.
void RuntimeShader::RemoveUnsupportedSubShaders()
{
    // Going backwards keeps the indexes of the unvisited subshaders valid after an erase.
    for (int i = static_cast<int>(m_SubShaders.size()) - 1; i >= 0; --i)
    {
        if (!m_SubShaders[i]->RemoveUnsupportedPasses(m_Name.c_str()))
        {
            m_RemovedSubShaders.push_back(m_SubShaders[i]);
            m_SubShaders.erase(m_SubShaders.begin() + i);
        }
    }
    for (SubShader* subShader : m_RemovedSubShaders)
        delete subShader;
    m_RemovedSubShaders.clear();
}

void RuntimeShader::ApplySubShaderTags(const char* shaderName)
{
    m_HasPath023Passes = 0;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->ComputeInfo(shaderName);
        m_HasPath023Passes |= subShader->HasPath023Passes() ? 1 : 0;
    }
    // An own limit of -1 means none is set, and the global one applies.
    const int limit = m_MaximumLOD == -1 ? g_GlobalMaximumLOD : m_MaximumLOD;

    m_ActiveSubShader = -1;
    const int count = static_cast<int>(m_SubShaders.size());
    for (int c = 0; c < kRenderPathCategoryCount; ++c)
    {
        int found = -1;
        for (int i = 0; i < count; ++i)
        {
            const SubShader& subShader = *m_SubShaders[i];
            if (subShader.GetPassCount() == 0 || subShader.GetLOD() > limit)
                continue;
            // The first subshader with passes and a fitting LOD becomes active, whatever paths it
            // serves. With LODs 300 and 100 and a limit of 200, that is index 1.
            if (m_ActiveSubShader == -1)
                m_ActiveSubShader = i;
            if ((subShader.GetRenderPathMask() & (1u << c)) != 0)
            {
                found = i;
                break;
            }
        }
        // A path is served only when no cheaper path is served by a better subshader.
        if (c != 1 && found != -1)
            for (int lower = 0; lower < c; ++lower)
                if (m_RenderPathSubShader[lower] != -1 && m_RenderPathSubShader[lower] < found)
                {
                    found = -1;
                    break;
                }
        m_RenderPathSubShader[c] = found;
    }
    // When no subshader fits the limit, the first one is used anyway. With an empty list index 0
    // is out of range, which the check against count below catches.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    // Reset before the early return, so values from an earlier choice do not linger.
    m_RenderQueue = 2000;
    m_IgnoreProjector = 0;
    m_DisableBatching = 0;
    if (m_ActiveSubShader >= count)
        return;
    const ShaderTagMap& tags = m_SubShaders[m_ActiveSubShader]->GetTags();
    m_RenderQueue = QueueFromTags(tags, shaderName, 2000);
    m_IgnoreProjector = TagValueIs(tags, kShaderTagIgnoreProjector, "true") ? 1 : 0;
    const auto batching = tags.find(Tags().GetTagID("DisableBatching"));
    if (batching != tags.end())
    {
        const char* value = Tags().GetTagName(batching->second);
        if ((StrICmp(value, "true") == 0))
            m_DisableBatching = 1;
        else if ((StrICmp(value, "LodFading") == 0))
            m_DisableBatching = 2;
    }
}

void RuntimeShader::SetMaximumLOD(const char* shaderName, int lod)
{
    // An unchanged value does nothing, even if the global limit has moved in the meantime; in that
    // case ApplySubShaderTags has to be called directly.
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    ApplySubShaderTags(shaderName);
}

int RuntimeShader::GetSubShaderRenderQueue(int index) const
{
    const int queue = m_SubShaders[index]->GetRenderQueue();
    return queue != -1 ? queue : m_RenderQueue;
}

int RuntimeShader::GetTag(int tagId, bool activeOnly) const
{
    if (activeOnly)
    {
        // The active index is 0 even for an empty list, so it is checked before use.
        if (m_ActiveSubShader < 0 || m_ActiveSubShader >= GetSubShaderCount())
            return -1;
        return m_SubShaders[m_ActiveSubShader]->GetTag(tagId);
    }
    for (SubShader* subShader : m_SubShaders)
        if (const int value = subShader->GetTag(tagId); value != -1)
            return value;
    return -1;
}

const core::string* RuntimeShader::FindDependency(const char* name) const
{
    for (const auto& dependency : m_Dependencies)
        if (dependency.first == name)
            return &dependency.second;
    return nullptr;
}

// Searches in order of preference and returns the first pass of that type. The limit is the global
// one; the shader's own maximum LOD plays no part. On failure the index is -1 and the result null.
ShaderPass* RuntimeShader::FindPassForVariant(int passType, int& outSubShaderIndex) const
{
    outSubShaderIndex = -1;
    if (passType < 0 || passType >= kShaderPassTypeCount)
        return nullptr;
    for (int i = 0; i < GetSubShaderCount(); ++i)
    {
        const SubShader& subShader = *m_SubShaders[i];
        if (subShader.GetLOD() > g_GlobalMaximumLOD || subShader.GetPassCount() == 0)
            continue;
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p)->GetLightMode() == passType)
            {
                outSubShaderIndex = i;
                return subShader.GetPass(p);
            }
    }
    return nullptr;
}

ShaderPropertySheet* RuntimeShader::CreateDefaultPropertiesCopy(MemoryLabel label) const
{
    // Sheets are released by their holders, which frees them with their label.
    return NIMBO_NEW(ShaderPropertySheet, label, label, *m_DefaultProperties);
}

// Passes shared with a fallback or used shader are the same objects, so the entry is added for
// those shaders too.
void RuntimeShader::CachePassStates(uint32_t stateHash, const ShaderPropertySheet* material,
                                    const ShaderPropertySheet* global)
{
    for (SubShader* subShader : m_SubShaders)
        for (int p = 0; p < subShader->GetPassCount(); ++p)
            subShader->GetPass(p)->AddStateCacheEntry(stateHash, material, global);
}

RuntimeShader* CreateShaderFromSerialized(const SerializedShader& serialized, RuntimeShaderBuildContext& context)
{
    RuntimeShader* shader = RuntimeShader::CreateFromSerialized(serialized, context);
    if (shader->GetSubShaderCount() != 0)
        return shader;
    // The flag silences only the message; the shader is deleted and null returned either way.
    if (!serialized.m_DisableNoSubshadersMessage)
    {
        PrintToConsole("ERROR: Shader ");
        PrintToConsole("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
    }
    delete shader;
    return nullptr;
}
