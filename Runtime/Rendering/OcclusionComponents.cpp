/*
 * Turns stored occlusion bytes into a runtime blob and ties the scenes' portal components to the
 * portals inside it. Reading an OcclusionCullingData passes its bytes to the culling interface,
 * and the object owns the resulting blob until FreeBlob. BindLoadedOcclusionPortals matches loaded
 * settings to a blob by pointer and gives each portal it finds its baked index. From then on
 * SetOpen, AwakeFromLoad and Deactivate push that portal's state to the renderer scene. Settings
 * that load or go away, and data whose blob is in use when freed, invalidate the renderer scene's
 * static nodes.
 */
#include "Runtime/Rendering/OcclusionComponents.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/RendererScene.h"

#include <cstdint>
#include <type_traits>
#include <unordered_map>

// GetTypeRecord returns the addresses of these records, and the IsDerivedFrom checks below test
// against them before a static_cast.
TypeRecord OcclusionArea::s_TypeRecord{};
TypeRecord OcclusionPortal::s_TypeRecord{};
TypeRecord OcclusionCullingData::s_TypeRecord{};
TypeRecord OcclusionCullingSettings::s_TypeRecord{};

OcclusionArea::OcclusionArea(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

void OcclusionArea::Reset()
{
    // The values repeat the member initializers in the header, so a change to one default needs
    // the other changed too.
    Component::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = true;
}

template <typename TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume", kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(OcclusionArea, "OcclusionArea")

OcclusionPortal::OcclusionPortal(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

template <typename TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // The flag pads after the single bool, so the vectors that follow start aligned. Order and
    // names here are the stored form.
    transfer.Transfer(m_Open, "m_Open", kMetaFlagAlignBytes);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(OcclusionPortal, "OcclusionPortal")

bool OcclusionPortal::IsOpenForCulling() const
{
    const GameObject* object = GetGameObjectPtr();
    return object != nullptr && object->IsActive() ? m_Open : true;
}

void OcclusionPortal::SetOpen(bool open)
{
    // Stored before the push, because IsOpenForCulling reads m_Open. On an inactive object the
    // push still says open, while GetOpen returns the stored value.
    m_Open = open;
    if (portalIndex != -1)
        GetRendererScene().SetOcclusionPortalOpen(portalIndex, IsOpenForCulling());
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    // A portal that is not bound yet has nothing to push; BindLoadedOcclusionPortals writes its
    // state when it assigns the index.
    if (portalIndex != -1)
        GetRendererScene().SetOcclusionPortalOpen(portalIndex, IsOpenForCulling());
}

void OcclusionPortal::Deactivate(int mode)
{
    Component::Deactivate(mode);
    // Pushes a literal true, so the result does not depend on whether the game object already
    // counts as inactive here. m_Open is left alone, which lets a later AwakeFromLoad push the
    // stored state again.
    if (portalIndex != -1)
        GetRendererScene().SetOcclusionPortalOpen(portalIndex, true);
}

OcclusionCullingData::OcclusionCullingData(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Freeing here as well as in CleanupOnMainThread is harmless: FreeBlob nulls the pointer, so the
// second call returns at once.
OcclusionCullingData::~OcclusionCullingData() { FreeBlob(); }

void OcclusionCullingData::CleanupOnMainThread()
{
    FreeBlob();
    NamedObject::CleanupOnMainThread();
}

void OcclusionCullingData::FreeBlob()
{
    if (m_Blob == nullptr)
        return;
    // The renderer scene must not keep culling against freed data.
    if (GetRendererScene().GetOcclusionData() == m_Blob)
        GetRendererScene().InvalidateStaticNodes();
    // The interface may already be destroyed when the object dies, for example after the module's
    // clean-up callback; the blob is then released directly under the culling memory label.
    if (OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface())
        occlusion->FreeOcclusionData(m_Blob);
    else
        FreeOcclusionBlob(m_Blob, kMemCulling);
    m_Blob = nullptr;
}

void OcclusionCullingData::SetData(const void* bytes, size_t size)
{
    // The old blob goes first, so empty input, a missing interface or a failed load leaves no blob
    // rather than the previous one. For the same reason bytes must not point into the current
    // blob.
    FreeBlob();
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (occlusion != nullptr && size > 0)
        m_Blob = occlusion->LoadOcclusionData(bytes, size);
}

template <typename TransferFunction>
void OcclusionCullingData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return; // no references behind the name
    else
    {
        // The bytes have no array of their own: reading hands them to the runtime, writing asks it.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
        if constexpr (TransferFunction::IsWriting())
        {
            // Without a blob or an interface the size is 0, and an empty array is written, so the
            // field is present either way.
            const uint32_t size = m_Blob != nullptr && occlusion != nullptr ? occlusion->GetOcclusionDataSize(m_Blob) : 0;
            bytes.resize_uninitialized(size);
            if (size > 0)
                std::memcpy(bytes.data(), m_Blob, size);
        }
        transfer.Transfer(bytes, "m_PVSData");
        if constexpr (TransferFunction::IsReading())
        {
            // Freed even when the stored array is empty, so reading over an object that had data
            // leaves it with none.
            FreeBlob();
            if (!bytes.empty())
                SetData(bytes.data(), bytes.size());
        }
        transfer.Transfer(m_Scenes, "m_Scenes");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(OcclusionCullingData, "OcclusionCullingData")

const OcclusionScene* OcclusionCullingData::FindScene(const OcclusionGUID& guid) const
{
    // The first match wins if an id occurs twice. The result points into m_Scenes and is good only
    // until that array changes.
    for (const OcclusionScene& scene : m_Scenes)
        if (scene.scene == guid)
            return &scene;
    return nullptr;
}

int OcclusionCullingData::GetStaticRendererTotal() const
{
    // The sizes come from files, so the sum is 64-bit and clamped at the end: two scenes of
    // 2,000,000,000 give 2,147,483,647, and sizes -5 and 3 give 0.
    int64_t total = 0;
    for (const OcclusionScene& scene : m_Scenes)
        total += scene.sizeRenderers;
    return int(std::clamp<int64_t>(total, 0, INT32_MAX));
}

OcclusionCullingSettings::OcclusionCullingSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
{
}

template <typename TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    // The base class's Transfer is not called, so the stored form begins with m_SceneGUID.
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_SceneGUID, "m_SceneGUID");
    transfer.Transfer(m_OcclusionCullingData, "m_OcclusionCullingData");
    transfer.Transfer(m_StaticRenderers, "m_StaticRenderers");
    transfer.Transfer(m_Portals, "m_Portals");
    // Only the safe read looks for the old field; no other transfer type names m_PVSData, which
    // keeps it out of the current type tree.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsFileVersionAtMost(1))
        {
            // Baked before the data had its own object: the bytes cannot be used any more.
            dynamic_array<uint8_t> stale(kMemTempAlloc);
            transfer.Transfer(stale, "m_PVSData");
            if (!stale.empty())
                ErrorString("Occlusion culling data is out of date. Please rebake");
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(OcclusionCullingSettings, "OcclusionCullingSettings")

void OcclusionCullingSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    LevelGameManager::AwakeFromLoad(mode);
    GetRendererScene().InvalidateStaticNodes();
}

void OcclusionCullingSettings::CleanupOnMainThread()
{
    // Runs before the base clean-up, while this object's lists are still intact.
    GetRendererScene().InvalidateStaticNodes();
    LevelGameManager::CleanupOnMainThread();
}

namespace
{
// Returns null for a null scene, an empty slot or a manager of another type, so callers need a
// single check.
OcclusionCullingSettings* OcclusionSettingsOfScene(const Scene* scene)
{
    Object* manager = scene != nullptr ? scene->GetLevelManager(kManagerOcclusionCullingSettings) : nullptr;
    return manager != nullptr && manager->IsDerivedFrom(OcclusionCullingSettings::s_TypeRecord)
               ? static_cast<OcclusionCullingSettings*>(manager)
               : nullptr;
}
} // namespace

OcclusionCullingSettings* GetOcclusionCullingSettings()
{
    SceneManager* scenes = GetSceneManager();
    return scenes != nullptr ? OcclusionSettingsOfScene(scenes->GetActiveScene()) : nullptr;
}

void BindLoadedOcclusionPortals(const void* blob, uint8_t* portalStates)
{
    const int portals = OcclusionData::GetPortalCount(blob);
    SceneManager* scenes = GetSceneManager();
    if (scenes == nullptr)
        return;
    // Portal instance ids by user index, from every scene whose settings use data with this blob;
    // only the indices the baked portals ask for are kept, as the ranges come from files.
    std::unordered_map<uint32_t, InstanceID> table;
    // The keys are the user indices the blob asks for, with 0 as a placeholder id. Baked portals
    // that share a user index share one entry.
    for (int i = 0; i < portals; ++i)
        if (OcclusionData::GetPortalUserIndex(blob, i) >= 0)
            table.emplace(uint32_t(OcclusionData::GetPortalUserIndex(blob, i)), 0);
    for (int s = 0; s < scenes->GetSceneCount(); ++s)
    {
        const OcclusionCullingSettings* settings = OcclusionSettingsOfScene(scenes->GetSceneAt(s));
        const OcclusionCullingData* data = settings != nullptr ? settings->m_OcclusionCullingData : nullptr;
        if (data == nullptr || data->GetBlob() != blob)
            continue;
        const OcclusionScene* entry = data->FindScene(settings->m_SceneGUID);
        // A negative start would become a huge value in the unsigned cast below.
        if (entry == nullptr || entry->indexPortals < 0)
            continue;
        for (size_t j = 0; j < settings->m_Portals.size(); ++j)
        {
            // The scene's range start plus the position in its list is the user index: start 4 and
            // j 2 give slot 6. The 64-bit sum cannot wrap, and slots above 32 bits are dropped. If
            // ranges overlap, the scene visited later wins.
            const uint64_t slot = uint64_t(entry->indexPortals) + j;
            auto found = slot <= UINT32_MAX ? table.find(uint32_t(slot)) : table.end();
            if (found != table.end())
                found->second = settings->m_Portals[j].GetInstanceID();
        }
    }
    // A null buffer skips the whole loop, so no portal is bound either. A baked portal without a
    // matching component keeps the bit the caller put in the buffer.
    for (int i = 0; i < portals && portalStates != nullptr; ++i)
    {
        const int user = OcclusionData::GetPortalUserIndex(blob, i);
        const auto found = user >= 0 ? table.find(uint32_t(user)) : table.end();
        Object* object = found != table.end() ? Object::IDToPointer(found->second) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(OcclusionPortal::s_TypeRecord))
            continue;
        auto* portal = static_cast<OcclusionPortal*>(object);
        portal->portalIndex = i;
        // One bit per baked portal, lowest bit first: portal 10 is bit 2 (value 4) of byte 1.
        const uint8_t bit = uint8_t(1u << (i & 7));
        if (portal->IsOpenForCulling())
            portalStates[i >> 3] |= bit;
        else
            portalStates[i >> 3] &= uint8_t(~bit);
    }
}

void RegisterModule_OcclusionCulling()
{
    ModuleRegistry& registry = GetModuleRegistry();
    // The callback does nothing; the unary plus turns the captureless lambda into a plain function
    // pointer.
    registry.internalCallCallbacks.Register(+[]() {});
    registry.initializeCallbacks.Register(&CreateOcclusionInterface);
    registry.cleanupCallbacks.Register(&DestroyOcclusionInterface);
}
