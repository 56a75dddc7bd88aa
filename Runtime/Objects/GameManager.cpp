/*
 * Fills the slots of the manager context from the player's data files in two passes and clears
 * them again when a manager is cleaned up. Both loaders turn a slot number into a local file id,
 * resolve it through the persistent manager and store the result in the context. The early pass
 * stops at the first bad slot, while the full pass accepts gaps but then insists on the preload
 * object and on the asset file. The global and level bases share one helper per transfer kind,
 * which handles a root node without fields.
 */
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

namespace
{
void TransferEmptyRoot(SafeReadTransfer& transfer, const char* typeName)
{
    // EndTransfer closes what BeginTransfer opened, so it is left out when the node was absent.
    if (transfer.BeginTransfer("Base", typeName, nullptr, false) != SafeReadTransfer::kFieldAbsent)
        transfer.EndTransfer();
}
void TransferEmptyRoot(TypeTreeTransfer& transfer, Object& object, const char* typeName)
{
    transfer.BeginTransfer("Base", typeName, &object, kNoTransferMetaFlags);
    transfer.EndTransfer();
}

// Slots of the managers the engine needs before graphics exist, in the order they are read.
constexpr int32_t kEarlyManagerSlots[] = {kManagerPlayerSettings,  kManagerInputManager,
                                          kManagerBuildSettings,   kManagerGraphicsSettings,
                                          kManagerQualitySettings, kManagerRuntimeInitializeOnLoadManager};

PreloadDataAccess s_PreloadDataAccess;

// The object at a local file id of a file: live or loaded, and only when it is an object at all.
Object* ResolveFileObject(const char* path, int64_t localFileID)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const InstanceID id = manager->GetInstanceIDFromPathAndFileID(path, localFileID);
    if (id == 0)
        return nullptr;
    Object* object = InstanceIDToObject(id);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<Object>()) ? object : nullptr;
}
} // namespace

PreloadDataAccess& GetPreloadDataAccess()
{
    return s_PreloadDataAccess;
}

bool LoadEarlyGlobalManagers(core::string& error, const char* globalManagersPath)
{
    error.clear();
    ManagerContext& context = GetManagerContext();
    for (int32_t slot : kEarlyManagerSlots)
    {
        // Local file ids start at 1: slot 0 is read from id 1 and slot 10 from id 11.
        Object* object = ResolveFileObject(globalManagersPath, slot + 1);
        // The slot is written before the check, so after a failure it holds the wrong object or
        // null.
        context.SetManager(slot, object);
        // An unknown slot class cannot be checked, so it fails like a wrong one.
        const TypeRecord* expected = context.slotTypes[slot];
        if (object == nullptr || expected == nullptr || !object->IsDerivedFrom(*expected))
        {
            error = Format(
                "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built "
                "with mismatching\r\neditor and platform support versions.",
                ManagerContext::GetSlotClassName(slot), slot);
            return false;
        }
    }
    return true;
}

bool LoadGameManagersAndPreloadData(core::string& error, const char* globalManagersPath,
                                    const char* assetsPath, int32_t slotMask)
{
    error.clear();
    ManagerContext& context = GetManagerContext();
    // The unsigned cast keeps the shift well defined for a mask of -1, which selects all global
    // slots. A slot without a known type is skipped and keeps what it held.
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
        if ((static_cast<uint32_t>(slotMask) >> slot & 1u) != 0 && context.slotTypes[slot] != nullptr)
            context.SetManager(slot, ResolveFileObject(globalManagersPath, slot + 1));

    // The managers are in their slots by now and stay there if one of the checks below fails.
    const PreloadDataAccess& preload = GetPreloadDataAccess();
    Object* preloadData = ResolveFileObject(assetsPath, 1);
    if (preloadData == nullptr || preload.type == nullptr || !preloadData->IsDerivedFrom(*preload.type))
    {
        error = "PreloadData is missing. It should always be there.";
        return false;
    }

    std::vector<InstanceID> assets;
    if (preload.getAssets != nullptr)
        preload.getAssets(*preloadData, assets);
    // No null check is needed: without a persistent manager the preload object would not have
    // resolved and the function would have returned above.
    PersistentManager* manager = GetPersistentManagerPtr();
    LoadProgress progress;
    manager->LoadObjects(assets.data(), static_cast<int32_t>(assets.size()), &progress);
    if (manager->LoadFileCompletely(assetsPath) != 0)
    {
        error = "PlayerInitEngineGraphics: Loading game manager assets failed";
        return false;
    }
    return true;
}

void GameManager::CleanupOnMainThread()
{
    // Clears by object and not by slot number, so a manager held in two slots leaves neither
    // pointing at it.
    GetManagerContext().ClearSlotOf(this);
}

void GlobalGameManager::VirtualTransfer(SafeReadTransfer& transfer)
{
    TransferEmptyRoot(transfer, "GlobalGameManager");
}
void GlobalGameManager::VirtualTransfer(TypeTreeTransfer& transfer)
{
    TransferEmptyRoot(transfer, *this, "GlobalGameManager");
}
void LevelGameManager::VirtualTransfer(SafeReadTransfer& transfer)
{
    TransferEmptyRoot(transfer, "LevelGameManager");
}
void LevelGameManager::VirtualTransfer(TypeTreeTransfer& transfer)
{
    TransferEmptyRoot(transfer, *this, "LevelGameManager");
}
