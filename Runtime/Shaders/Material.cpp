/*
 * Keeps a material in two forms: the saved properties and keyword text that are serialized, and a
 * reference-counted runtime block that drawing reads. Building the block copies the shader's
 * defaults and lays the saved values over them; setters then change the block and, where an entry
 * exists, the saved value too. Whoever draws takes a reference on the block, so a writer first
 * makes its block unique, then drops the passes recorded from it. Hashes over the keywords and
 * state properties are marked stale on a change that feeds them and recomputed when the block is
 * next acquired or a pass is set. The built-in materials are held by instance id, so one destroyed
 * elsewhere is noticed.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/ObjectIDMapRemovals.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialHooks.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Objects/DefaultMaterial.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <map>
#include <type_traits>

namespace
{
constexpr uint32_t kBuiltinMaterialHideFlags = 61;
constexpr AwakeFromLoadMode kCreatedAwakeMode = AwakeFromLoadMode(4);

// Held by id: the object system may destroy them before the class forgets them.
InstanceID s_DefaultMaterial = 0;
InstanceID s_StencilWriteMaterial = 0;
InstanceID s_BlankMaterial = 0;

// The materials of the id map at the last search, kept while no id entered the map since: every
// shader's clean-up asks all materials to drop their pass caches, and a search walks the whole
// map (at least 131,072 buckets), once per shader while the engine shuts down. Main thread only.
struct MaterialIdCache
{
    dynamic_array<InstanceID> ids{kMemShader};
    // The id map's insertion count at the last search. While it is unchanged no new material can
    // have appeared; those destroyed since are dropped by the lookup during the walk.
    uint64_t insertions = 0;
    bool valid = false;
};
MaterialIdCache& GetMaterialIdCache()
{
    static MaterialIdCache s_Cache;
    return s_Cache;
}

// The type is checked as well as the id, because the object found under an id need not be a
// material. An id of 0 is answered without a lookup.
Material* MaterialOfId(InstanceID id)
{
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(*TypeOf<Material>()) ? static_cast<Material*>(object)
                                                                           : nullptr;
}

Material* BuiltinMaterialWithShader(InstanceID& cached, const char* shaderName)
{
    if (Material* material = MaterialOfId(cached))
        return material;
    Shader* shader = FindShaderByName(shaderName);
    // Falling back to the error shader means the caller still gets a material when the named
    // shader cannot be found.
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    Material* material = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    cached = GetInstanceIDSafe(material);
    return material;
}

void CreateBlankMaterial()
{
    // The event may come more than once; a blank material that is still alive is kept.
    if (MaterialOfId(s_BlankMaterial) != nullptr)
        return;
    // No shader is assigned, so its properties are built from the error shader, if there is one.
    Material* material = Material::CreateObject(kCreatedAwakeMode, kMemBaseObject);
    material->SetHideFlags(kBuiltinMaterialHideFlags);
    s_BlankMaterial = material->GetInstanceID();
}

Object* DefaultMaterialGetter()
{
    return Material::GetDefaultMaterial();
}

// -1 stands for no id, also when the registry does not exist. Callers treat a negative id as
// unknown.
int32_t TagID(const core::string& text)
{
    ShaderTagRegistry* registry = ShaderTagRegistry::Get();
    return registry != nullptr ? registry->GetTagID(text.c_str()) : -1;
}

const char* TagName(int32_t id)
{
    ShaderTagRegistry* registry = ShaderTagRegistry::Get();
    return registry != nullptr ? registry->GetTagName(id) : "";
}

// Keeps the list sorted by tag with one entry per tag. With tags 3 and 9 present, setting 5
// inserts it between them, and setting 9 replaces that entry's value. Appending without the search
// would break later binary searches.
void SetTagOverride(std::vector<std::pair<int32_t, int32_t>>& overrides, int32_t tag, int32_t value)
{
    auto position = std::lower_bound(overrides.begin(), overrides.end(), tag,
                                     [](const std::pair<int32_t, int32_t>& entry, int32_t key)
                                     { return entry.first < key; });
    if (position != overrides.end() && position->first == tag)
        position->second = value;
    else
        overrides.insert(position, {tag, value});
}

// One "stringTagMap" entry as stored.
struct TagPair
{
    core::string first;
    core::string second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first", kMetaFlagAlignBytes);
        transfer.Transfer(second, "second", kMetaFlagAlignBytes);
    }
};
// The least one stored pair can take: 4 bytes for each of its two strings.
constexpr size_t kMinTagPairBytes = 4 + 4;

uint32_t CRCOf(uint32_t crc, const void* bytes, size_t count)
{
    return CRC32Update(crc, bytes, count);
}
} // namespace

TypeRecord Material::s_TypeRecord{};

// ---------------------------------------------------------------------------------------------
// The runtime block

SharedMaterialData::SharedMaterialData() : SharedObject(kMemMaterial) {}

// The copy starts its own reference count and takes over just the built and stale flags. The owner
// is copied too, so code that makes a block for another material has to set it afterwards, as
// GetInstantiated does.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : SharedObject(kMemMaterial), shader(other.shader), keywords(other.keywords),
      programStateHash(other.programStateHash), renderStateHash(other.renderStateHash),
      flags(other.flags & (kPropertiesBuilt | kStateHashesStale)), owner(other.owner),
      tagOverrides(other.tagOverrides)
{
    properties.CopyFrom(other.properties);
}

// Passes recorded from this block must be dropped while it still exists.
SharedMaterialData::~SharedMaterialData()
{
    Material::InvalidatePassCache(*this);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Material::~Material()
{
    ReleaseSharedData();
}

// Connects the class to the engine: the blank material waits for the graphics start-up event, and
// the two hooks let other code reach the default material and the cache clean-up without knowing
// this class.
void Material::InitializeClass()
{
    GetEngineEventCallbacks().initializedEngineGraphics.Register(&CreateBlankMaterial);
    GetDefaultMaterialRuntime().getDefaultMaterial = &DefaultMaterialGetter;
    GetShaderAssetHooks().invalidateMaterialPassCaches = &Material::InvalidateAllPassCaches;
}

void Material::CleanupClass()
{
    GetEngineEventCallbacks().initializedEngineGraphics.Unregister(&CreateBlankMaterial);
    GetDefaultMaterialRuntime().getDefaultMaterial = nullptr;
    // Cleared only when it still points here, so a function someone else has put in its place
    // stays.
    if (GetShaderAssetHooks().invalidateMaterialPassCaches == &Material::InvalidateAllPassCaches)
        GetShaderAssetHooks().invalidateMaterialPassCaches = nullptr;
    // The ids are forgotten, not the objects destroyed: after another start the getters make new
    // materials.
    s_DefaultMaterial = 0;
    s_StencilWriteMaterial = 0;
    s_BlankMaterial = 0;
    // Frees the list's memory instead of just emptying it; the cleared flag below forces a new
    // search if the walk runs again.
    GetMaterialIdCache().ids.clear_dealloc();
    GetMaterialIdCache().valid = false;
}

// Leaves an existing block alone even when it is shared, so a writer still has to call
// MakeDataUnique afterwards.
void Material::CreateSharedDataIfNone()
{
    if (m_SharedData == nullptr)
        m_SharedData = NIMBO_NEW(SharedMaterialData, kMemMaterial);
}

// Copy on write. If a renderer holds the block the count is 2: this material gets a copy to
// change, and the renderer goes on reading the old values. References to the block taken before
// the call may no longer be this material's afterwards. Without a block nothing is created.
void Material::MakeDataUnique()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    // Copied before the release, since the release may free the block if other holders let go in
    // the meantime.
    SharedMaterialData* copy = NIMBO_NEW(SharedMaterialData, kMemMaterial, *m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void Material::ReleaseSharedData()
{
    if (m_SharedData == nullptr)
        return;
    m_SharedData->Release();
    m_SharedData = nullptr;
}

void Material::CleanupOnMainThread()
{
    // The flag is cleared in the block itself, without a private copy, so that other holders see
    // the change as well.
    if (m_SharedData != nullptr)
        m_SharedData->flags &= ~SharedMaterialData::kPropertiesBuilt;
    ReleaseSharedData();
    NamedObject::CleanupOnMainThread();
}

// Fills the runtime block from the shader and the saved values. Without a shader the error shader
// is used; without a runtime form it returns early and the block may still be missing or unbuilt,
// which is why callers of EnsurePropertiesBuilt test for null.
void Material::BuildProperties()
{
    Shader* shader = m_Shader;
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return;
    CreateSharedDataIfNone();
    MakeDataUnique();
    SharedMaterialData& data = *m_SharedData;
    // Recordings made with the previous properties or shader are stale.
    InvalidatePassCache(data);
    // The order decides which value wins: defaults first, saved values on top. A default of 0.5
    // with a saved 0.8 ends as 0.8.
    data.properties.CopyFrom(runtime->GetDefaultProperties());
    // Gives the saved sheet an entry for each property of the shader it lacks. The setters update
    // just the saved entries that exist, so this is what makes later changes to shader properties
    // last.
    m_SavedProperties.AddMissingFrom(runtime->GetDefaultProperties());
    m_SavedProperties.ApplyTo(data.properties);
    data.flags |= SharedMaterialData::kPropertiesBuilt;
    data.shader = shader;
    data.owner = GetInstanceID();
    // Has to come last: it reads the properties and returns with zero hashes unless the built flag
    // is set.
    UpdateStateHashes();
}

// Cheap when the block is ready. It does not promise a block, since the build gives up when the
// shader has no runtime form.
void Material::EnsurePropertiesBuilt()
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kPropertiesBuilt) == 0 ||
        m_SharedData->shader == nullptr)
        BuildProperties();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    OnShaderChanged();
}

// A custom queue and a "RenderType" override were meant for the former shader, so both are
// dropped. Keywords survive: they are parsed again from the saved text before the build, whose
// hashes depend on them.
void Material::OnShaderChanged()
{
    m_CustomRenderQueue = -1;
    // An empty value removes the override.
    SetOverrideTag("RenderType", "");
    CreateSharedDataIfNone();
    MakeDataUnique();
    ParseKeywordString(m_ShaderKeywords.c_str(), m_SharedData->keywords);
    BuildProperties();
}

void Material::Reset()
{
    NamedObject::Reset();
    // The shader stays; the property values go back to its defaults.
    ResetWithShader(m_Shader);
}

void Material::ResetWithShader(Shader* shader)
{
    CreateSharedDataIfNone();
    MakeDataUnique();
    m_SharedData->properties.Clear(false);
    InvalidatePassCache(*m_SharedData);
    m_SharedData->flags &= ~SharedMaterialData::kPropertiesBuilt;
    // Without this, the build would lay the old saved values over the shader's defaults again.
    m_SavedProperties = NimboPropertySheet();
    MakeDataUnique();
    m_SharedData->shader = shader;
    // With neither a shader nor an error shader there is nothing to build from, and the block
    // stays marked unbuilt.
    if (shader != nullptr || Shader::GetErrorShader() != nullptr)
        OnShaderChanged();
}

// Loading changes the saved fields behind the runtime block's back, so the keyword set and the
// property sheet are both derived again from them.
void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    CreateSharedDataIfNone();
    MakeDataUnique();
    // Parsed before BuildProperties, because the program hash computed there covers the keywords.
    ParseKeywordString(m_ShaderKeywords.c_str(), m_SharedData->keywords);
    MakeDataUnique();
    m_SharedData->properties.Clear(false);
    InvalidatePassCache(*m_SharedData);
    m_SharedData->flags &= ~SharedMaterialData::kPropertiesBuilt;
    BuildProperties();
}

int32_t Material::GetRuntimeMemorySize() const
{
    // Counts nothing until the properties are built.
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kPropertiesBuilt) == 0)
        return 0;
    return static_cast<int32_t>(m_SharedData->properties.GetSerializedSize() + 96);
}

// Drops just the runtime values. The saved ones remain, and the next call that needs the
// properties builds them again; values that existed in the runtime sheet alone are lost.
void Material::ClearRuntimeProperties()
{
    MakeDataUnique();
    if (m_SharedData == nullptr)
        return;
    m_SharedData->properties.Clear(false);
    InvalidatePassCache(*m_SharedData);
    m_SharedData->flags &= ~SharedMaterialData::kPropertiesBuilt;
}

void Material::InvalidateAllPassCaches()
{
    MaterialIdCache& cache = GetMaterialIdCache();
    // Read before the search, so an id entering the map while it runs leads to another search next
    // time.
    const uint64_t insertions = GetObjectIDMapInsertions();
    if (!cache.valid || cache.insertions != insertions)
    {
        cache.ids.clear();
        Object::FindInstanceIDsOfType(*TypeOf<Material>(), cache.ids);
        cache.insertions = insertions;
        cache.valid = true;
    }
    // A copy: what a material does here must not change the list under the walk.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.assign(cache.ids.begin(), cache.ids.end());
    for (InstanceID id : ids)
    {
        // Gone since the search: the search would not have found it either.
        Material* found = MaterialOfId(id);
        if (found == nullptr)
            continue;
        Material& material = *found;
        // No block means no recorded passes to drop.
        if (material.m_SharedData == nullptr)
            continue;
        material.MakeDataUnique();
        InvalidatePassCache(*material.m_SharedData);
    }
}

// ---------------------------------------------------------------------------------------------
// Creation

Material* Material::CreateObject(AwakeFromLoadMode mode, MemoryLabel label)
{
    Material* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), 0, label, ObjectCreationMode::RegisterLocked));
    // Reset has to run before AwakeFromLoad. Both make sure a runtime block exists, and
    // CreateMaterial relies on that when it writes to the block without a null test.
    material->Reset();
    material->AwakeFromLoad(mode);
    return material;
}

// A null shader is allowed: the name is then empty and the properties come from the error shader.
Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = CreateObject(kCreatedAwakeMode, kMemBaseObject);
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    material->m_Shader = shader;
    material->MakeDataUnique();
    material->m_SharedData->shader = material->m_Shader;
    // CreateObject built the block before the shader was assigned, so it has to be built again for
    // the right one.
    material->BuildProperties();
    return material;
}

// The copy takes the saved properties and rebuilds its own block from them. Matrices, arrays and
// buffers, which have no saved form, do not come along; GetInstantiated copies the whole block
// instead.
Material* Material::CreateMaterialCopy(Material& source, uint32_t hideFlags)
{
    Material* material = CreateObject(kCreatedAwakeMode, kMemBaseObject);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->MakeDataUnique();
    material->m_SharedData->shader = material->m_Shader;
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    // Brings over what the saved properties do not hold: keywords, queue, lightmap flags and tag
    // overrides.
    material->CopySettingsFrom(source);
    return material;
}

// Copies settings, not property values. The source is not const because its properties may have to
// be built first.
void Material::CopySettingsFrom(Material& source)
{
    EnsurePropertiesBuilt();
    source.EnsurePropertiesBuilt();
    // The text and the keyword set below are copied together; they must agree, as the set is
    // parsed again from the text on load and on a shader change.
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    CreateSharedDataIfNone();
    MakeDataUnique();
    if (source.m_SharedData != nullptr)
    {
        m_SharedData->keywords = source.m_SharedData->keywords;
        m_SharedData->tagOverrides = source.m_SharedData->tagOverrides;
    }
}

// Gives an owner its private instance of a material. For owner 42, a shared material yields a new
// one marked 42; passing that one back with the same owner returns it unchanged, so repeated calls
// do not pile up instances.
Material* Material::GetInstantiated(Material* material, Object* owner)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    const InstanceID ownerID = GetInstanceIDSafe(owner);
    if (ownerID == material->m_Owner)
        return material;
    // Built first, so the block copied below is complete and the instance need not build its own.
    material->EnsurePropertiesBuilt();

    const ProceduralMaterialClassHooks& procedural = GetProceduralMaterialClassHooks();
    // A procedural material is cloned by its own hook, and only for exactly that type; without the
    // hook it is instanced like an ordinary one.
    Material* instance = procedural.typeRecord != nullptr && material->GetTypeRecord() == procedural.typeRecord &&
                                 procedural.clone != nullptr
                             ? procedural.clone(*material)
                             : CreateObject(kCreatedAwakeMode, kMemBaseObject);
    instance->SetName((core::string(material->GetName()) + " (Instance)").c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_Owner = ownerID;
    if (material->m_SharedData != nullptr)
    {
        // A copy of the block, not a shared reference, so that values without a saved form come
        // along too.
        SharedMaterialData* copy = NIMBO_NEW(SharedMaterialData, kMemMaterial, *material->m_SharedData);
        // The new object already has a block from its creation; it has to be let go before the
        // pointer is replaced, or it would leak.
        instance->ReleaseSharedData();
        instance->m_SharedData = copy;
        // The copied block still names the source material as its owner.
        copy->owner = instance->GetInstanceID();
    }
    instance->CopySettingsFrom(*material);
    // Assigned whole rather than merged, which also removes the entries the instance got while it
    // was being created.
    instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

Material* Material::GetDefaultMaterial()
{
    return BuiltinMaterialWithShader(s_DefaultMaterial, "Standard");
}

Material* Material::GetStencilWriteMaterial()
{
    return BuiltinMaterialWithShader(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite");
}

Material* Material::GetBlankMaterial()
{
    // Not made on demand, unlike the two above: null before the graphics start-up event and after
    // the material is destroyed.
    return MaterialOfId(s_BlankMaterial);
}

// Sums the shader's id, the keywords and the saved textures, floats and colours. The queue, the
// tag overrides and runtime-only values such as matrices are not covered, so two materials that
// differ just in those have the same sum.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = 0xFFFFFFFFu;
    const InstanceID shader = m_Shader.GetInstanceID();
    crc = CRCOf(crc, &shader, 4);
    // Without a block the empty set is used, so the result equals that of a block with no keywords
    // enabled.
    ShaderKeywordSet keywords;
    if (m_SharedData != nullptr)
        keywords = m_SharedData->keywords;
    crc = CRCOf(crc, keywords.m_Bits, sizeof(keywords.m_Bits));
    for (const auto& [id, texEnv] : m_SavedProperties.m_TexEnvs)
    {
        const InstanceID texture = texEnv.m_Texture.GetInstanceID();
        crc = CRCOf(crc, &id, 4);
        // The byte counts follow the types: 8 for a pair of floats, 16 for a colour's four.
        crc = CRCOf(crc, &texEnv.m_Scale, 8);
        crc = CRCOf(crc, &texEnv.m_Offset, 8);
        crc = CRCOf(crc, &texture, 4);
    }
    for (const auto& [id, value] : m_SavedProperties.m_Floats)
    {
        crc = CRCOf(crc, &id, 4);
        crc = CRCOf(crc, &value, 4);
    }
    for (const auto& [id, color] : m_SavedProperties.m_Colors)
    {
        crc = CRCOf(crc, &id, 4);
        crc = CRCOf(crc, &color, 16);
    }
    return CRC32Finalize(crc);
}

// Shows the marker the ids of the shader and the saved textures. The results are ignored, so the
// material does not change.
void Material::MarkDependencies(IdRemapFunctor& marker)
{
    marker.RemapInstanceID(m_Shader.GetInstanceID(), 0);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        marker.RemapInstanceID(entry.second.m_Texture.GetInstanceID(), 0);
}

// ---------------------------------------------------------------------------------------------
// Serialized form

template <typename TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(6);
    // A remap concerns references to other objects, so just the shader and the saved properties
    // are visited and the plain values are skipped.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_Shader, "m_Shader");
        m_SavedProperties.Transfer(transfer);
        return;
    }
    else
    {
        if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        {
            // A written material lists every property its shader declares.
            const bool built =
                m_SharedData != nullptr && (m_SharedData->flags & SharedMaterialData::kPropertiesBuilt) != 0;
            Shader* shader = m_Shader;
            // A built material already got the missing entries from BuildProperties; an unbuilt
            // one gets them here.
            if (!built && shader != nullptr && shader->GetRuntimeShader() != nullptr)
                m_SavedProperties.AddMissingFrom(shader->GetRuntimeShader()->GetDefaultProperties());
        }
        transfer.Transfer(m_Shader, "m_Shader");
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords", kMetaFlagAlignBytes);
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

        std::vector<TagPair> tags;
        if constexpr (TransferFunction::IsWriting())
            if (m_SharedData != nullptr)
            {
                // Ids are turned into names because they belong to this run's registry. Going
                // through a map also writes the pairs in name order, whatever order the ids have.
                std::map<core::string, core::string> byName;
                for (const auto& [tag, value] : m_SharedData->tagOverrides)
                    byName.emplace(TagName(tag), TagName(value));
                for (auto& [tag, value] : byName)
                    tags.push_back({tag, value});
            }
        const bool tagsStored = TransferStdVector<kMinTagPairBytes>(transfer, tags, "stringTagMap", "map");
        if constexpr (TransferFunction::IsReading())
            if (tagsStored)
            {
                // If a tag is stored twice, the first pair wins, since emplace does not replace an
                // existing key.
                std::map<core::string, core::string> byName;
                for (TagPair& pair : tags)
                    byName.emplace(std::move(pair.first), std::move(pair.second));
                CreateSharedDataIfNone();
                MakeDataUnique();
                // Reading replaces the overrides instead of adding to them. If the field was not
                // stored this block is skipped and the present overrides stay.
                m_SharedData->tagOverrides.clear();
                for (const auto& [tag, value] : byName)
                {
                    const int32_t tagId = TagID(tag);
                    const int32_t valueId = TagID(value);
                    // Pairs that get no id, as when there is no registry, are left out.
                    if (tagId >= 0 && valueId >= 0)
                        SetTagOverride(m_SharedData->tagOverrides, tagId, valueId);
                }
            }

        // Read into the saved sheet only; AwakeFromLoad carries the values on to the runtime
        // block.
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Material, "Material")

// ---------------------------------------------------------------------------------------------
// Property access

SharedMaterialData& Material::PrepareRuntimeWrite()
{
    // The order matters: build first, as a build would overwrite the caller's new value, then go
    // unique, then drop recorded passes that hold old values. The reference returned is good until
    // the block is next replaced.
    EnsurePropertiesBuilt();
    // The build may have given up for lack of a runtime shader; this makes sure there is a block
    // to return.
    CreateSharedDataIfNone();
    MakeDataUnique();
    InvalidatePassCache(*m_SharedData);
    return *m_SharedData;
}

// The pattern for the setters below: update the saved entry if there is one, write the runtime
// sheet, then report the change. A name without a saved entry lives in the runtime sheet alone, is
// not serialized and disappears with the next BuildProperties.
void Material::SetFloat(FastPropertyName name, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(name.index);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    PrepareRuntimeWrite().properties.SetFloat(name, value, 0);
    // Reported after the write; whether the hashes become stale depends on who reads this
    // property.
    OnPropertyChanged(name.index);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& value)
{
    auto saved = m_SavedProperties.m_Colors.find(name.index);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = value;
    // Colours are kept as plain vectors in the runtime sheet, red in x to alpha in w; GetColor
    // reads them back the same way.
    PrepareRuntimeWrite().properties.SetVector(name, Vector4f(value.r, value.g, value.b, value.a), 0);
    OnPropertyChanged(name.index);
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    // Components are 0 to 3 for red, green, blue and alpha; others are ignored before anything is
    // touched.
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name.index);
    if (saved != m_SavedProperties.m_Colors.end())
    {
        ColorRGBAf& color = saved->second;
        // Maps the number to the field: component 3 with 0.5 changes the alpha and leaves the
        // colour as it was.
        float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
        *channels[component] = value;
    }
    PrepareRuntimeWrite().properties.SetVectorComponent(name, component, value, Vector4f(0, 0, 0, 0), 0);
    OnPropertyChanged(name.index);
}

void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    // Matrices, and the arrays and buffers below, have no saved entry here, so they last until the
    // next build of the properties and have to be set again after it.
    PrepareRuntimeWrite().properties.SetMatrix(name, value, 0);
    OnPropertyChanged(name.index);
}

void Material::SetFloatArray(FastPropertyName name, const float* values, size_t count)
{
    // The element size and the count go together: the sheet gets the element type, its size and
    // the number of elements, not a byte total.
    PrepareRuntimeWrite().properties.SetArrayProperty(name, kShaderPropertyFloat, values, sizeof(float), count);
    OnPropertyChanged(name.index);
}

void Material::SetVectorArray(FastPropertyName name, const Vector4f* values, size_t count)
{
    PrepareRuntimeWrite().properties.SetArrayProperty(name, kShaderPropertyVector, values, sizeof(Vector4f), count);
    OnPropertyChanged(name.index);
}

void Material::SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, size_t count)
{
    PrepareRuntimeWrite().properties.SetArrayProperty(name, kShaderPropertyMatrix, values, sizeof(Matrix4x4f),
                                                      count);
    OnPropertyChanged(name.index);
}

void Material::SetBuffer(FastPropertyName name, uint32_t handle)
{
    PrepareRuntimeWrite().properties.SetComputeBuffer(name, handle, 0);
    OnPropertyChanged(name.index);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name.index);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    Shader* shader = m_Shader;
    // Without a runtime shader just the saved entry changes; BuildProperties brings it into the
    // sheet once the shader is ready. The leading colons choose the free function over this
    // method.
    if (shader != nullptr && shader->GetRuntimeShader() != nullptr)
        ::SetTexture(PrepareRuntimeWrite().properties, name, texture);
    OnPropertyChanged(name.index);
}

void Material::SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name.index);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // The texture already saved is left as it is; SetTexture likewise leaves the scale and
        // offset.
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    PrepareRuntimeWrite().properties.SetTextureScaleOffset(name, scale.x, scale.y, offset.x, offset.y);
    OnPropertyChanged(name.index);
}

void Material::SetTextureWithScaleAndOffset(FastPropertyName name, Texture* texture, const Vector2f& scale,
                                            const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name.index);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Texture = texture;
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    Shader* shader = m_Shader;
    // One reference serves either branch below, so the block is prepared once for the texture and
    // its rectangle together.
    ShaderPropertySheet& sheet = PrepareRuntimeWrite().properties;
    // As SetTexture: the texture reaches the sheet only when the shader has its runtime form.
    if (shader != nullptr && shader->GetRuntimeShader() != nullptr)
        ::SetTextureWithScaleOffset(sheet, name, texture, scale.x, scale.y, offset.x, offset.y);
    else
        sheet.SetTextureScaleOffset(name, scale.x, scale.y, offset.x, offset.y);
    // Hands on the shader resolved above instead of resolving m_Shader again.
    OnPropertyChanged(name.index, shader);
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    // 0 and 1 are the scale's x and y, 2 and 3 the offset's. Component 2 with 0.25 moves the
    // texture sideways and keeps the tiling.
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name.index);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        NimboTexEnv& texEnv = saved->second;
        float* fields[4] = {&texEnv.m_Scale.x, &texEnv.m_Scale.y, &texEnv.m_Offset.x, &texEnv.m_Offset.y};
        *fields[component] = value;
    }
    PrepareRuntimeWrite().properties.SetTextureScaleOffsetComponent(name, component, value);
    OnPropertyChanged(name.index);
}

float Material::GetFloat(FastPropertyName name)
{
    // A getter may build the properties, which is why it is not const. The value comes from the
    // runtime sheet, and an unknown name gives 0.
    EnsurePropertiesBuilt();
    if (m_SharedData == nullptr)
        return 0.0f;
    const int index = m_SharedData->properties.FindFloat(name);
    return index >= 0 ? m_SharedData->properties.GetFloat(index) : 0.0f;
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    EnsurePropertiesBuilt();
    if (m_SharedData == nullptr)
        return ColorRGBAf(0, 0, 0, 0);
    const int index = m_SharedData->properties.FindVector(name);
    // An unknown name gives transparent black, the same answer as a missing block.
    if (index < 0)
        return ColorRGBAf(0, 0, 0, 0);
    const Vector4f value = m_SharedData->properties.GetVector(index);
    return ColorRGBAf(value.x, value.y, value.z, value.w);
}

Matrix4x4f Material::GetMatrix(FastPropertyName name)
{
    EnsurePropertiesBuilt();
    const int index = m_SharedData != nullptr ? m_SharedData->properties.FindMatrix(name) : -1;
    if (index >= 0)
        return m_SharedData->properties.GetMatrix(index);
    // An unknown matrix reads as identity, not zero.
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

Texture* Material::GetTexture(FastPropertyName name)
{
    EnsurePropertiesBuilt();
    // Textures are read from the saved sheet, not the runtime one, so a name without a saved entry
    // gives null.
    auto saved = m_SavedProperties.m_TexEnvs.find(name.index);
    return saved != m_SavedProperties.m_TexEnvs.end() ? static_cast<Texture*>(saved->second.m_Texture) : nullptr;
}

Vector4f Material::GetTextureScaleAndOffset(FastPropertyName name)
{
    EnsurePropertiesBuilt();
    if (m_SharedData != nullptr)
    {
        // The runtime sheet is asked first, then the saved entry. If neither knows the name the
        // answer is scale 1 and offset 0, which leaves coordinates unchanged.
        const ShaderPropertySheet& sheet = m_SharedData->properties;
        const int offset = sheet.FindTextureOffset(name);
        if (offset >= 0)
            return GetStoredTextureScaleOffset(sheet, offset);
    }
    auto saved = m_SavedProperties.m_TexEnvs.find(name.index);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        return Vector4f(saved->second.m_Scale.x, saved->second.m_Scale.y, saved->second.m_Offset.x,
                        saved->second.m_Offset.y);
    return Vector4f(1, 1, 0, 0);
}

bool Material::HasProperty(FastPropertyName name)
{
    // Built first, so the answer covers the shader's declared properties and not just those set so
    // far.
    EnsurePropertiesBuilt();
    return m_SharedData != nullptr && m_SharedData->properties.HasProperty(name);
}

void Material::LerpProperties(Material& start, Material& end, float t)
{
    start.EnsurePropertiesBuilt();
    end.EnsurePropertiesBuilt();
    if (start.m_SharedData == nullptr || end.m_SharedData == nullptr)
        return;
    // Held across the write: self may be start or end, and going unique swaps its block.
    start.m_SharedData->AddRef();
    end.m_SharedData->AddRef();
    // Taken after the extra references, which keep both blocks alive. If this material is the
    // start, its count is now at least 2, so the write below gets a fresh copy and the blend does
    // not overwrite its own input.
    SharedMaterialData* from = start.m_SharedData;
    SharedMaterialData* to = end.m_SharedData;
    SharedMaterialData& data = PrepareRuntimeWrite();
    data.properties.LerpProperties(from->properties, to->properties, t);
    // Many values change at once and none is reported by name, so the hashes are marked stale
    // without asking which property feeds them. The saved values are not touched.
    data.flags |= SharedMaterialData::kStateHashesStale;
    from->Release();
    to->Release();
}

// Takes the other material's values, saved and runtime, and its settings, but keeps its own
// shader.
void Material::CopyPropertiesFromMaterial(Material& other)
{
    m_SavedProperties = other.m_SavedProperties;
    CreateSharedDataIfNone();
    MakeDataUnique();
    other.EnsurePropertiesBuilt();
    if (other.m_SharedData != nullptr)
        m_SharedData->properties.CopyFrom(other.m_SharedData->properties);
    InvalidatePassCache(*m_SharedData);
    // Marked built before CopySettingsFrom, whose own check would otherwise rebuild the sheet and
    // lose the values just copied.
    m_SharedData->flags |= SharedMaterialData::kPropertiesBuilt;
    CopySettingsFrom(other);
    // Set last: the sheet and the keywords both changed, and the hashes still describe the old
    // ones.
    m_SharedData->flags |= SharedMaterialData::kStateHashesStale;
}

// Can still be null, when there is no error shader either, so callers test the result.
Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

// ---------------------------------------------------------------------------------------------
// Keywords, tags and queue

void Material::RebuildKeywordText()
{
    // The text is what gets serialized and parsed again, so it has to follow each change of the
    // set. Needs an existing block.
    m_ShaderKeywords = KeywordSetToString(m_SharedData->keywords);
}

void Material::EnableKeyword(const core::string& name)
{
    SetKeywordEnabled(name, true);
}

void Material::DisableKeyword(const core::string& name)
{
    SetKeywordEnabled(name, false);
}

void Material::SetKeywordEnabled(const core::string& name, bool enabled)
{
    CreateSharedDataIfNone();
    MakeDataUnique();
    ShaderKeywordMap* map = GetShaderKeywordMap();
    // The index is negative when there is no keyword map or no room for a new name; the material
    // then stays as it is.
    const int index = map != nullptr ? map->CreateOrReportOverflow(name.c_str()) : -1;
    // Returning when nothing changes keeps the hashes valid and avoids rebuilding the text.
    if (index < 0 || m_SharedData->keywords.IsEnabled(index) == enabled)
        return;
    if (enabled)
        m_SharedData->keywords.Enable(index);
    else
        m_SharedData->keywords.Disable(index);
    RebuildKeywordText();
    MakeDataUnique();
    // The program hash covers the keywords, so it has to be recomputed before the next use.
    m_SharedData->flags |= SharedMaterialData::kStateHashesStale;
}

bool Material::IsKeywordEnabled(const core::string& name)
{
    ShaderKeywordMap* map = GetShaderKeywordMap();
    const int index = map != nullptr ? map->CreateOrReportOverflow(name.c_str()) : -1;
    return index >= 0 && m_SharedData != nullptr && m_SharedData->keywords.IsEnabled(index);
}

void Material::SetKeywordSet(const ShaderKeywordSet& keywords)
{
    CreateSharedDataIfNone();
    MakeDataUnique();
    // An equal set leaves the hashes and the text alone.
    if (m_SharedData->keywords == keywords)
        return;
    m_SharedData->keywords = keywords;
    RebuildKeywordText();
    m_SharedData->flags |= SharedMaterialData::kStateHashesStale;
}

void Material::SetShaderKeywords(const std::vector<core::string>& names)
{
    // The names are joined and parsed like loaded text, so both ways lead to the same set; the
    // text is then written back from that set.
    const core::string text = KeywordNamesToString(names);
    ShaderKeywordSet keywords;
    ParseKeywordString(text.c_str(), keywords);
    SetKeywordSet(keywords);
}

std::vector<core::string> Material::GetShaderKeywords() const
{
    std::vector<core::string> names;
    // Read from the set rather than from the text; without a block the list is empty.
    if (m_SharedData != nullptr)
        KeywordSetToNames(m_SharedData->keywords, names);
    return names;
}

RuntimeShader* Material::GetRuntimeShaderOrError() const
{
    Shader* shader = GetShader();
    return shader != nullptr ? shader->GetRuntimeShader() : nullptr;
}

int Material::GetActualRenderQueue() const
{
    // Zero counts as a custom queue and -1 means none. A custom 3000 wins over the shader's own
    // queue, and 2000 is the answer when no runtime shader exists.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    RuntimeShader* runtime = GetRuntimeShaderOrError();
    return runtime != nullptr ? runtime->GetRenderQueue() : 2000;
}

void Material::SetOverrideTag(const core::string& tag, const core::string& value)
{
    CreateSharedDataIfNone();
    MakeDataUnique();
    const int32_t tagId = TagID(tag);
    // Without an id for the tag there is nothing to set or remove.
    if (tagId < 0)
        return;
    if (value.empty())
        RemoveTagOverride(tagId);
    else
        SetTagOverride(m_SharedData->tagOverrides, tagId, TagID(value));
}

// Writes to the block directly: the caller must have created it and made it unique. Removing a tag
// that is not there changes nothing, and the rest stays sorted.
void Material::RemoveTagOverride(int32_t tagId)
{
    auto& overrides = m_SharedData->tagOverrides;
    overrides.erase(std::remove_if(overrides.begin(), overrides.end(),
                                   [tagId](const std::pair<int32_t, int32_t>& entry) { return entry.first == tagId; }),
                    overrides.end());
}

// Looks in three places in turn: the material's overrides, the shader's tags, with its fallbacks
// if asked, and the default value. A material without a shader does not consult the error shader.
core::string Material::GetTag(const core::string& tag, bool searchFallbacks, const core::string& defaultValue)
{
    const int32_t tagId = TagID(tag);
    int32_t value = -1;
    if (m_SharedData != nullptr)
        for (const auto& [overridden, overrideValue] : m_SharedData->tagOverrides)
            if (overridden == tagId)
                value = overrideValue;
    if (value < 0)
    {
        Shader* shader = m_Shader;
        if (shader != nullptr && shader->GetRuntimeShader() != nullptr)
            value = shader->GetRuntimeShader()->GetTag(tagId, searchFallbacks);
    }
    return value < 0 ? defaultValue : core::string(TagName(value));
}

// ---------------------------------------------------------------------------------------------
// Change tracking and passes

void Material::OnPropertyChanged(int32_t id)
{
    OnPropertyChanged(id, m_Shader);
}

// Decides whether a changed property makes the hashes stale. A property read by neither the shadow
// caster's program nor the render states leaves them valid, so the next SetPass need not recompute
// them. An unbuilt block is skipped, as the build computes them anyway.
void Material::OnPropertyChanged(int32_t id, Shader* shader)
{
    if (shader == nullptr || m_SharedData == nullptr ||
        (m_SharedData->flags & SharedMaterialData::kPropertiesBuilt) == 0)
        return;
    MakeDataUnique();
    m_SharedData->shader = shader;
    // The shadow caster's program parameters feed the program hash. One hit is enough, because the
    // flag covers both hashes.
    if (ShaderPass* caster = shader->GetShadowCasterPass())
        if (caster->GetProgramPropertyIds().Contains(id))
        {
            m_SharedData->flags |= SharedMaterialData::kStateHashesStale;
            return;
        }
    if (RuntimeShader* runtime = shader->GetRuntimeShader())
    {
        // The properties that render states read feed the other hash.
        const dynamic_array<int32_t>& ids = runtime->GetStatePropertyIds();
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            m_SharedData->flags |= SharedMaterialData::kStateHashesStale;
    }
}

void Material::UpdateStateHashes()
{
    MakeDataUnique();
    if (m_SharedData == nullptr)
        return;
    SharedMaterialData& data = *m_SharedData;
    // The flag and both hashes are reset first, so each early return below leaves zero hashes that
    // count as current.
    data.flags &= ~SharedMaterialData::kStateHashesStale;
    data.programStateHash = 0;
    data.renderStateHash = 0;
    Shader* shader = m_Shader;
    if (shader == nullptr || (data.flags & SharedMaterialData::kPropertiesBuilt) == 0)
        return;
    ShaderStateContext* global = GetGlobalShaderState();
    // Global properties go into the hashes too, since a state may take its value from them.
    // Without a global state the program hash stays 0.
    const ShaderPropertySheet* globalSheet = global != nullptr ? &global->properties : nullptr;
    if (ShaderPass* caster = shader->GetShadowCasterPass(); caster != nullptr && global != nullptr)
        data.programStateHash = caster->HashProgramParameterValues(data.keywords, &data.properties, *global);
    RuntimeShader* runtime = shader->GetRuntimeShader();
    if (runtime == nullptr)
        return;
    data.renderStateHash = HashStatePropertyValues(runtime->GetStatePropertyIds(), &data.properties, globalSheet);
    // Prepares the pass states under the hash just computed. ApplyPass is later given the same
    // hash, so this call and the line above must use the same sheets.
    runtime->CachePassStates(data.renderStateHash, &data.properties, globalSheet);
}

int Material::GetPassCount()
{
    RuntimeShader* runtime = GetRuntimeShaderOrError();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    // Counts the active sub-shader's passes, so an index checked against this number belongs to
    // that sub-shader and no other.
    return runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetPassCount();
}

core::string Material::GetPassName(int index)
{
    RuntimeShader* runtime = GetRuntimeShaderOrError();
    if (runtime == nullptr)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' has no shader.", index, GetName()));
        return core::string();
    }
    const int count = GetPassCount();
    // With 2 passes, 0 and 1 are valid; 2 or -1 is reported and gives an empty name.
    if (index < 0 || index >= count)
    {
        ErrorString(
            Format("Trying to access pass %d, but material '%s' has only %d passes.", index, GetName(), count));
        return core::string();
    }
    return runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetPass(index)->GetName();
}

int Material::FindPass(const core::string& name)
{
    RuntimeShader* runtime = GetRuntimeShaderOrError();
    if (runtime == nullptr)
    {
        ErrorString(Format("Trying to find pass %s, but material '%s' has no shader.", name.c_str(), GetName()));
        return -1;
    }
    if (runtime->GetSubShaderCount() == 0)
        return -1;
    // Searches the active sub-shader only, so the index found fits GetPassName. If two passes
    // share a name the first is returned.
    const SubShader& subShader = runtime->GetSubShader(runtime->GetActiveSubShaderIndex());
    for (int i = 0; i < subShader.GetPassCount(); ++i)
        if (subShader.GetPass(i)->GetName() == name)
            return i;
    return -1;
}

// Returns null when nothing can be drawn. The indices are used as given, so passIndex has to lie
// within the chosen sub-shader: a caller that counts with GetPassCount must pass the active
// sub-shader's index, as BlitMultiTap does.
const uint32_t* Material::SetPass(int passIndex, ShaderStateContext& context, int subShaderIndex, bool useCache)
{
    // One resolve of m_Shader serves both the pass and the shader handed on.
    Shader* shader = GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    ShaderPass* pass = runtime->GetSubShader(subShaderIndex).GetPass(passIndex);
    return SetPassWithShader(pass, context, shader, passIndex, useCache);
}

// The pass index is accepted but not used. The shader comes from the caller, so the pass and the
// shader stay a matching pair.
const uint32_t* Material::SetPassWithShader(ShaderPass* pass, ShaderStateContext& context, Shader* shader, int,
                                            bool useCache)
{
    EnsurePropertiesBuilt();
    if (m_SharedData == nullptr)
        return nullptr;
    // Brought up to date before the pass is applied, because the block with its hashes is what
    // gets handed on.
    if ((m_SharedData->flags & SharedMaterialData::kStateHashesStale) != 0)
        UpdateStateHashes();
    return ApplyMaterialPass(*m_SharedData, context, shader, pass, useCache, nullptr, nullptr);
}

// Returns the block built and with current hashes, plus a reference the caller must release. While
// it is held, a setter on this material finds a count above 1 and writes to a copy, so the
// caller's values stand still.
SharedMaterialData* Material::AcquireSharedData()
{
    EnsurePropertiesBuilt();
    if (m_SharedData == nullptr)
        return nullptr;
    if ((m_SharedData->flags & SharedMaterialData::kStateHashesStale) != 0)
        UpdateStateHashes();
    m_SharedData->AddRef();
    return m_SharedData;
}

// The counterpart that does no work: it neither builds nor hashes, and gives null if either would
// be needed. A block that is returned carries a reference to be released, as with
// AcquireSharedData.
SharedMaterialData* Material::GetSharedDataIfReady()
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kPropertiesBuilt) == 0 ||
        (m_SharedData->flags & SharedMaterialData::kStateHashesStale) != 0)
        return nullptr;
    m_SharedData->AddRef();
    return m_SharedData;
}
