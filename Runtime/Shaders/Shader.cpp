/*
 * Turns the data read for a shader into its runtime form, and later swaps or frees that form.
 * Loading runs PostLoadThreaded, which drops the placeholder error form, then AwakeFromLoad, which
 * builds through CreateRuntimeShader and finishes in ApplyPostBuildSteps. Shaders whose build
 * fails share s_ErrorRuntimeShader, so code that frees a shader's form first compares it with that
 * pointer. Other threads only append instance ids to two lists under one mutex;
 * ApplyScheduledShaderFallbacks later works through them and moves shaders onto the error form.
 */
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderRecord.h"

#include <climits>

namespace
{
Shader* s_ErrorShader = nullptr;
// Set by GetErrorShader and freed only by ReleaseErrorShaderRuntime. It is null before that fetch,
// so a shader made earlier starts with no form.
RuntimeShader* s_ErrorRuntimeShader = nullptr;
Shader* s_ClearShader = nullptr;
bool s_ShaderGlobalsInitialized = false;

Mutex& ScheduledShadersLock()
{
    static Mutex s_Lock;
    return s_Lock;
}
// Both lists keep duplicates and may be touched only while ScheduledShadersLock is held.
dynamic_array<InstanceID>& ShadersToRecheck()
{
    static dynamic_array<InstanceID> s_List(kMemShader);
    return s_List;
}
dynamic_array<InstanceID>& ShadersToFallBack()
{
    static dynamic_array<InstanceID> s_List(kMemShader);
    return s_List;
}

void ClearLastSetPassIfShader(InstanceID id)
{
    if (GetShaderAssetHooks().clearLastSetPassIfShader != nullptr)
        GetShaderAssetHooks().clearLastSetPassIfShader(id);
}

void InvalidateMaterialPassCaches()
{
    if (GetShaderAssetHooks().invalidateMaterialPassCaches != nullptr)
        GetShaderAssetHooks().invalidateMaterialPassCaches();
}

struct DependencyLookupData
{
    dynamic_array<PPtr<Shader>>* list;
    bool listOnly;
};

// Callback for the build in CreateRuntimeShader. It returns true once the shader is found, even if
// outRuntime is null: a shader in the middle of its own build has no form, because
// ReleaseRuntimeShader ran first.
bool LookupDependency(void* userData, const char* name, RuntimeShader*& outRuntime)
{
    const DependencyLookupData& data = *static_cast<DependencyLookupData*>(userData);
    Shader* shader = FindShaderForDependency(name, *data.list, data.listOnly);
    if (shader == nullptr)
        return false;
    outRuntime = shader->GetRuntimeShader();
    return true;
}

// An id can outlive its object, so one that is not in memory is loaded if possible, and the type
// is checked before the cast.
Shader* FindScheduledShader(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = Object::IDToPointer(id);
    if (object == nullptr)
        object = LoadPersistentObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Shader::s_TypeRecord) ? static_cast<Shader*>(object) : nullptr;
}
} // namespace

ShaderAssetHooks& GetShaderAssetHooks()
{
    static ShaderAssetHooks s_Hooks;
    return s_Hooks;
}

TypeRecord Shader::s_TypeRecord{};

Shader::Shader(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    if (s_ErrorRuntimeShader == nullptr)
        InitShaderGlobals();
    m_RuntimeShader = s_ErrorRuntimeShader;
    m_ParsedForm = new SerializedShader();
    if (mode != ObjectCreationMode::RegisterLater)
        ApplyPostBuildSteps();
}

Shader::~Shader()
{
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
    // Objects deleted without their main-thread clean-up still free what they own.
    if (m_RuntimeShader != s_ErrorRuntimeShader)
        delete m_RuntimeShader;
    delete m_ParsedForm;
}

template <typename TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    core::string name;
    // The record carries the base class's name, reached by naming NamedObject explicitly, because
    // GetName and SetName here work on m_ShaderName. A read leaves m_ShaderName alone;
    // CreateRuntimeShader takes it from the parsed form.
    if constexpr (TransferFunction::IsWriting())
        name = NamedObject::GetName();
    TransferShaderRecord(transfer, name, m_ParsedForm, m_ProgramBlob, m_Dependencies, m_ShaderIsBaked);
    if constexpr (TransferFunction::IsReading())
        NamedObject::SetName(name.c_str());
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Shader, "Shader")

bool Shader::IsSupported() const
{
    return m_RuntimeShader != nullptr && m_RuntimeShader != s_ErrorRuntimeShader;
}

void Shader::ReleaseRuntimeShader()
{
    if (m_RuntimeShader != s_ErrorRuntimeShader)
    {
        ClearLastSetPassIfShader(GetInstanceID());
        delete m_RuntimeShader;
    }
    m_RuntimeShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

// Uses up the parsed form: a second call without a new read can only give the error form.
// EnsureRuntimeShader runs ApplyPostBuildSteps next, because the shadow caster is left null here.
void Shader::CreateRuntimeShader()
{
    m_NeedsRuntimeShaderRebuild = false;
    ReleaseRuntimeShader();
    if (m_ParsedForm == nullptr)
    {
        // Built once per read: a shader whose parsed form is gone keeps the error shader's form.
        m_RuntimeShader = s_ErrorRuntimeShader;
        return;
    }
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    // A baked shader is limited to the list it was read with, so that list must stay; otherwise
    // the lookups of this build fill it anew.
    if (!m_ShaderIsBaked)
        m_Dependencies.clear();

    DependencyLookupData lookup{&m_Dependencies, m_ShaderIsBaked};
    RuntimeShaderBuildContext context;
    context.source.name = m_ShaderName;
    // The blob and the lookup data are passed by address, so both must stay intact until
    // CreateShaderFromSerialized returns; the blob is emptied only after that.
    context.source.programBlob = &m_ProgramBlob;
    context.lookup = &LookupDependency;
    context.lookupData = &lookup;
    RuntimeShader* built = CreateShaderFromSerialized(*m_ParsedForm, context);

    delete m_ParsedForm;
    m_ParsedForm = nullptr;
    m_ProgramBlob.clear();
    m_ProgramBlob.shrink_to_fit();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (built == nullptr)
    {
        PrintToConsole("WARNING: Shader ");
        PrintToConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        // Before the error shader is fetched this is null. A later EnsureRuntimeShader then picks
        // up the error form, since the parsed form is already gone.
        built = s_ErrorRuntimeShader;
    }
    m_RuntimeShader = built;
}

void Shader::ApplyPostBuildSteps()
{
    if (m_RuntimeShader == nullptr)
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        return;
    }
    m_RuntimeShader->ApplySubShaderTags(m_ShaderName.c_str());
    m_ShadowCasterPass = FindPassWithLightMode(m_RuntimeShader, kPassShadowCaster, m_ShadowCasterPassIndex);
}

// Keeps an existing form unless a rebuild was asked for, so repeated AwakeFromLoad calls do not
// change the pointer.
void Shader::EnsureRuntimeShader()
{
    if (!m_NeedsRuntimeShaderRebuild && m_RuntimeShader != nullptr)
        return;
    CreateRuntimeShader();
    ApplyPostBuildSteps();
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    EnsureRuntimeShader();
}

void Shader::PostLoadThreaded()
{
    // A shader still on the shared form has not been built from the data just read, so it is
    // detached and marked. Before the error shader is fetched both pointers are null and compare
    // equal, which is how the error shader itself gets marked. A shader with its own form keeps
    // it.
    if (m_RuntimeShader == s_ErrorRuntimeShader)
    {
        m_RuntimeShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsRuntimeShaderRebuild = true;
    }
}

void Shader::CleanupOnMainThread()
{
    ClearLastSetPassIfShader(GetInstanceID());
    if (m_RuntimeShader != s_ErrorRuntimeShader)
        delete m_RuntimeShader;
    // The destructor deletes the same members, so they are nulled here to keep them from being
    // freed twice.
    m_RuntimeShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    delete m_ParsedForm;
    m_ParsedForm = nullptr;
    InvalidateMaterialPassCaches();
    NamedObject::CleanupOnMainThread();
}

void Shader::SetMaximumLOD(int lod)
{
    if (m_RuntimeShader != nullptr && m_RuntimeShader->GetMaximumLOD() != lod)
        m_RuntimeShader->SetMaximumLOD(m_ShaderName.c_str(), lod);
}

int Shader::GetMaximumLOD() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetMaximumLOD() : -1;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetActiveSubShaderIndex() : 0;
}

// Prefers the subshader's own caster. One that casts shadows without such a pass gets the
// shader-wide caster, whose index counts inside the subshader where it was found, not the one
// asked for.
ShaderPass* Shader::GetShadowCasterPassForSubShader(int subShaderIndex, int& outPassIndex) const
{
    outPassIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_RuntimeShader->GetSubShader(subShaderIndex);
    if (!subShader.CastsShadows())
        return nullptr;
    if (subShader.GetShadowCasterPassIndex() >= 0)
    {
        outPassIndex = subShader.GetShadowCasterPassIndex();
        return subShader.GetPass(outPassIndex);
    }
    outPassIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int tagId, int valueId) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (int i = 0; i < m_RuntimeShader->GetSubShaderCount(); ++i)
        if (m_RuntimeShader->GetSubShader(i).GetTag(tagId) == valueId)
            return i;
    return -1;
}

// The runtime form maps the name to a target shader's name, which is then looked up under the same
// baked rule as in the build.
Shader* Shader::GetDependency(const char* name)
{
    if (m_RuntimeShader == nullptr || name == nullptr)
        return nullptr;
    const core::string* target = m_RuntimeShader->FindDependency(name);
    if (target == nullptr || target->empty())
        return nullptr;
    return FindShaderForDependency(target->c_str(), m_Dependencies, m_ShaderIsBaked);
}

ShaderPropertySheet* Shader::CopyDefaultProperties(MemoryLabel label) const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->CreateDefaultPropertiesCopy(label)
                                      : NIMBO_NEW(ShaderPropertySheet, label, label);
}

Shader* Shader::GetErrorShader()
{
    if (s_ErrorShader != nullptr)
        return s_ErrorShader;
    Object* found = GetBuiltinResource(s_TypeRecord, "Internal-ErrorShader.shader");
    s_ErrorShader = found != nullptr && found->IsDerivedFrom(s_TypeRecord) ? static_cast<Shader*>(found) : nullptr;
    // From here on the global owns the form, and the shader's own clean-up leaves it alone. The
    // error shader must already be built: a null form would be stored and not fetched again while
    // s_ErrorShader is set.
    if (s_ErrorShader != nullptr)
        s_ErrorRuntimeShader = s_ErrorShader->m_RuntimeShader;
    return s_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (s_ClearShader != nullptr)
        return s_ClearShader;
    Object* found = GetBuiltinResource(s_TypeRecord, "Internal-Clear.shader");
    s_ClearShader = found != nullptr && found->IsDerivedFrom(s_TypeRecord) ? static_cast<Shader*>(found) : nullptr;
    return s_ClearShader;
}

RuntimeShader* Shader::GetErrorRuntimeShader()
{
    return s_ErrorRuntimeShader;
}

int Shader::GetGlobalMaximumLOD()
{
    return GetGlobalShaderMaximumLOD();
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (lod == GetGlobalShaderMaximumLOD())
        return;
    SetGlobalShaderMaximumLODValue(lod);
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(s_TypeRecord, shaders);
    // Each shader with a form chooses its subshader again. With LODs 300 and 100, lowering the
    // limit to 200 moves the active index from 0 to 1.
    for (Object* object : shaders)
        if (RuntimeShader* runtime = static_cast<Shader*>(object)->m_RuntimeShader)
            runtime->ApplySubShaderTags(nullptr);
}

ShaderPass* FindPassWithLightMode(const RuntimeShader* shader, int lightMode, int& outIndex)
{
    outIndex = 0;
    if (shader == nullptr || lightMode < 0 || lightMode >= kShaderPassTypeCount)
        return nullptr;
    ShaderTagRegistry* tags = ShaderTagRegistry::Get();
    if (tags == nullptr)
        return nullptr;
    const char* wanted = GetShaderPassTypeName(lightMode);
    for (int s = 0; s < shader->GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = shader->GetSubShader(s);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            const ShaderTagMap& passTags = subShader.GetPass(p)->GetTags();
            const auto mode = passTags.find(kShaderTagLightMode);
            // Tags hold ids, so the names behind them are compared; that is what lets a tag
            // written in another letter case match.
            if (mode != passTags.end() && StrICmp(tags->GetTagName(mode->second), wanted) == 0)
            {
                outIndex = p;
                return subShader.GetPass(p);
            }
        }
    }
    return nullptr;
}

void ScheduleShaderErrorFallback(Shader* shader)
{
    Mutex::AutoLock lock(ScheduledShadersLock());
    // Storing the id instead of the pointer means a shader deleted before the list is processed
    // leaves no dangling entry.
    ShadersToFallBack().push_back(GetInstanceIDSafe(shader));
}

void ScheduleShaderSubShaderRecheck(Shader* shader)
{
    Mutex::AutoLock lock(ScheduledShadersLock());
    ShadersToRecheck().push_back(GetInstanceIDSafe(shader));
}

void GetScheduledShaderCounts(size_t& recheck, size_t& fallBack)
{
    Mutex::AutoLock lock(ScheduledShadersLock());
    recheck = ShadersToRecheck().size();
    fallBack = ShadersToFallBack().size();
}

// Re-checks come first because a shader left with no subshaders joins the fallback list and is
// switched in the same run. A shader listed twice is switched once, since it then holds the error
// form and is skipped. Scheduling threads wait until both lists are empty.
void ApplyScheduledShaderFallbacks()
{
    Mutex::AutoLock lock(ScheduledShadersLock());
    dynamic_array<InstanceID>& recheck = ShadersToRecheck();
    dynamic_array<InstanceID>& fallBack = ShadersToFallBack();
    if (recheck.empty() && fallBack.empty())
        return;
    for (InstanceID id : recheck)
    {
        Shader* shader = FindScheduledShader(id);
        if (shader == nullptr || shader->m_RuntimeShader == s_ErrorRuntimeShader || shader->m_RuntimeShader == nullptr)
            continue;
        shader->m_RuntimeShader->RemoveUnsupportedSubShaders();
        // The removal can take away the pass this points to, so it is searched for again. A shader
        // without a caster cannot gain one by losing subshaders.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->m_ShadowCasterPass =
                FindPassWithLightMode(shader->m_RuntimeShader, kPassShadowCaster, shader->m_ShadowCasterPassIndex);
        if (shader->m_RuntimeShader->GetSubShaderCount() == 0)
            fallBack.push_back(id);
    }
    recheck.clear();
    recheck.shrink_to_fit();
    for (InstanceID id : fallBack)
    {
        Shader* shader = FindScheduledShader(id);
        if (shader == nullptr || shader->m_RuntimeShader == s_ErrorRuntimeShader)
            continue;
        shader->ReleaseRuntimeShader();
        shader->m_RuntimeShader = s_ErrorRuntimeShader;
    }
    fallBack.clear();
    fallBack.shrink_to_fit();
    InvalidateMaterialPassCaches();
}

void ReleaseScheduledShaderLists()
{
    Mutex::AutoLock lock(ScheduledShadersLock());
    ShadersToRecheck().clear();
    ShadersToRecheck().shrink_to_fit();
    ShadersToFallBack().clear();
    ShadersToFallBack().shrink_to_fit();
}

void InitShaderGlobals()
{
    // The constructor calls this for each shader made before the error shader is fetched; without
    // the flag, each of them would reset the LOD limit.
    if (s_ShaderGlobalsInitialized)
        return;
    s_ShaderGlobalsInitialized = true;
    SetGlobalShaderMaximumLODValue(INT_MAX);
}

// Only the cached error shader's pointer is cleared, so other shaders on the shared form must be
// gone by now. Resetting the flag lets the next InitShaderGlobals put the limit back to INT_MAX.
void ReleaseErrorShaderRuntime()
{
    delete s_ErrorRuntimeShader;
    if (s_ErrorShader != nullptr && s_ErrorShader->GetRuntimeShader() == s_ErrorRuntimeShader)
        s_ErrorShader->m_RuntimeShader = nullptr;
    s_ErrorRuntimeShader = nullptr;
    s_ShaderGlobalsInitialized = false;
}

void ClearShaderStateCache()
{
    if (GetShaderAssetHooks().invalidateMaterialPassCaches != nullptr)
        GetShaderAssetHooks().invalidateMaterialPassCaches();
}
