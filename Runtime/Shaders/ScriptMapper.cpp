/*
 * Finds shaders by name through a map of shader pointers to names, which is stored, and an inverse
 * index, which is rebuilt from it. Lookups go from the free functions to the manager in its
 * context slot, then to the index, and turn each pointer into a loaded shader at that moment. A
 * name that finds nothing is tried again under its renamed form. Changes to the map must be
 * followed by RebuildNameIndex, or lookups keep answering from the old names.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Shaders/RenamedBuiltinShaderNames.inc"

namespace
{
// The stored form of one map entry; the map itself cannot be read into directly because its keys
// are const.
struct ShaderNamePair
{
    PPtr<Shader> first;
    core::string second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second", kMetaFlagAlignBytes);
    }
};
// A pointer and an empty name.
constexpr size_t kMinShaderNamePairBytes = 4 + 8 + 4;
// When a transfer carries this flag, the shader list is left out unless m_PreloadShaders is set.
constexpr uint32_t kTransferOnlyPreloadedShaders = 0x2000000;
constexpr uint32_t kHideAndDontSave = 61;

// Takes the object already in memory first and loads from storage only for a positive id. Null,
// missing and non-shader objects all give null, so the cast is reached only after the type test.
Shader* ResolveShader(const PPtr<Shader>& pointer)
{
    const InstanceID id = pointer.GetInstanceID();
    Object* object = Object::IDToPointer(id);
    if (object == nullptr && id > 0)
        object = LoadPersistentObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Shader::s_TypeRecord) ? static_cast<Shader*>(object) : nullptr;
}

void RebuildIfMarked(Shader* shader)
{
    // Only a marked shader is rebuilt: one whose build is under way has cleared its mark, so
    // shaders naming each other end here instead of recursing.
    if (shader->NeedsRuntimeShaderRebuild())
        shader->EnsureRuntimeShader();
}
} // namespace

TypeRecord ScriptMapper::s_TypeRecord{};

// Several shaders may share a name, hence the multimap. Entries of equal name keep insertion
// order, which is ascending instance id here.
void NameToObjectMap::RebuildNameIndex()
{
    m_NameToObject.clear();
    for (const auto& [pointer, name] : m_ObjectToName)
        m_NameToObject.emplace(name, pointer);
}

template <typename TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // Remapping changes ids, which are the sort keys, so the entries go into a new map. If two
        // pointers end on the same id, the first entry stays.
        std::map<PPtr<Shader>, core::string, PPtrInstanceIDLess> remapped;
        for (const auto& [stored, name] : m_ObjectToName)
        {
            PPtr<Shader> pointer = stored;
            transfer.Transfer(pointer, "first");
            remapped.emplace(pointer, name);
        }
        // Without write-back the pointers were only visited, and the members stay as they were.
        if (transfer.GetWriteBack())
        {
            m_ObjectToName = std::move(remapped);
            RebuildNameIndex();
        }
    }
    else
    {
        std::vector<ShaderNamePair> pairs;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& [pointer, name] : m_ObjectToName)
                pairs.push_back({pointer, name});
        // When the field was not stored, the current entries are kept, and only the index is
        // rebuilt.
        const bool stored = TransferStdVector<kMinShaderNamePairBytes>(transfer, pairs, "m_ObjectToName", "map");
        if constexpr (TransferFunction::IsReading())
        {
            if (stored)
            {
                m_ObjectToName.clear();
                for (ShaderNamePair& pair : pairs)
                    m_ObjectToName.emplace(pair.first, std::move(pair.second));
            }
            RebuildNameIndex();
        }
    }
}

template <typename TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        if ((transfer.GetFlags() & kTransferOnlyPreloadedShaders) == 0 || m_PreloadShaders)
            transfer.Transfer(m_Shaders, "m_Shaders");
        transfer.Transfer(m_PreloadShaders, "m_PreloadShaders", kMetaFlagAlignBytes);
    }
    else
        transfer.Transfer(m_Shaders, "m_Shaders");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ScriptMapper, "ScriptMapper")

void ScriptMapper::AddShader(Shader* shader, const char* name)
{
    // Adding a shader again replaces its name; the full rebuild then removes the old name from the
    // index.
    m_Shaders.m_ObjectToName[PPtr<Shader>(shader)] = name;
    m_Shaders.RebuildNameIndex();
}

// Among shaders of one name, the last one that lacks some bit of kHideAndDontSave wins; if none
// does, the first that resolves is used. With hidden A, visible B and hidden C, in that order, the
// result is B.
Shader* ScriptMapper::FindShaderExact(const char* name)
{
    Shader* result = nullptr;
    const auto range = m_Shaders.m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = ResolveShader(it->second);
        if (shader == nullptr)
            continue;
        if (result == nullptr || (shader->GetHideFlags() & kHideAndDontSave) != kHideAndDontSave)
            result = shader;
    }
    return result;
}

Shader* ScriptMapper::FindShader(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The given name comes first, so a shader still recorded under an old name wins over its
    // renamed successor.
    if (Shader* shader = FindShaderExact(name))
        return shader;
    const char* renamed = GetRenamedBuiltinShaderName(name);
    return renamed != nullptr ? FindShaderExact(renamed) : nullptr;
}

ScriptMapper* GetScriptMapperPtr()
{
    Object* manager = GetManagerFromContext(kManagerScriptMapper);
    return manager != nullptr && manager->IsDerivedFrom(ScriptMapper::s_TypeRecord) ? static_cast<ScriptMapper*>(manager)
                                                                                    : nullptr;
}

Shader* FindShaderByName(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

const char* GetRenamedBuiltinShaderName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const RenamedShaderName& row : kRenamedBuiltinShaderNames)
        if (std::strcmp(row.oldName, name) == 0)
            return row.newName;
    return nullptr;
}

// Both modes rebuild a marked shader before returning it. In list-only mode nothing is appended
// here, but entries passed over on the way to the match are rebuilt too.
Shader* FindShaderForDependency(const char* name, dynamic_array<PPtr<Shader>>& list, bool listOnly)
{
    if (listOnly)
    {
        const char* renamed = GetRenamedBuiltinShaderName(name);
        // Indexed: a rebuild below may append to this very list.
        for (size_t i = 0; i < list.size(); ++i)
        {
            Shader* shader = list[i].IsNull() ? nullptr : ResolveShader(list[i]);
            if (shader == nullptr)
                continue;
            RebuildIfMarked(shader);
            const core::string& shaderName = shader->GetShaderName();
            if (shaderName == name || (renamed != nullptr && shaderName == renamed))
                return shader;
        }
        return nullptr;
    }
    Shader* shader = FindShaderByName(name);
    if (shader == nullptr)
        return nullptr;
    // The rebuild can itself append to the list, so it runs before the duplicate search; that
    // search then sees the new entries and its iterators stay valid.
    RebuildIfMarked(shader);
    const InstanceID id = shader->GetInstanceID();
    for (const PPtr<Shader>& entry : list)
        if (entry.GetInstanceID() == id)
            return shader;
    list.push_back(PPtr<Shader>::FromInstanceID(id));
    return shader;
}
