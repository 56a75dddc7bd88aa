#pragma once
// Bases of the game managers. A manager lives in its fixed slot of the ManagerContext while it
// exists, and its clean-up clears that slot. The loaders fill the global slots from the
// player's data files at start-up. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"

#include <cstdint>
#include <vector>

class GameManager : public Object
{
public:
    GameManager(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    void CleanupOnMainThread() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    const char* GetName() const override { return ""; }

    // Extension points of the concrete managers; the defaults suit the managers of the object
    // model.
    virtual bool ManagerQuery() const { return true; }
    virtual void ManagerHookA() {}
    virtual void ManagerHookB() {}

    static TypeRecord s_TypeRecord;
};

class GlobalGameManager : public GameManager
{
public:
    GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    const char* GetName() const override { return GetClassName(); }
    // An empty "Base" node of type "GlobalGameManager"; the stream transfers have nothing to do.
    void VirtualTransfer(SafeReadTransfer& transfer) override;
    void VirtualTransfer(TypeTreeTransfer& transfer) override;

    static TypeRecord s_TypeRecord;
};

class LevelGameManager : public GameManager
{
public:
    LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    const char* GetName() const override { return GetClassName(); }
    void VirtualTransfer(SafeReadTransfer& transfer) override;
    void VirtualTransfer(TypeTreeTransfer& transfer) override;

    static TypeRecord s_TypeRecord;
};

// What the full loader needs of the class that lists the preloaded assets. That class's
// subsystem installs it; while type is null no object counts as a PreloadData.
struct PreloadDataAccess
{
    const TypeRecord* type = nullptr;
    void (*getAssets)(Object& preloadData, std::vector<InstanceID>& out) = nullptr;
};
PreloadDataAccess& GetPreloadDataAccess();

// Fills slots 0, 1, 10, 6, 11 and 19 from the global-managers file, before graphics exist.
// Stops at the first slot left empty or holding an object of another class; then error holds
// the failure text and the answer is false.
bool LoadEarlyGlobalManagers(core::string& error, const char* globalManagersPath);
// Fills the global slots of the mask's set bits from the global-managers file (a missing
// manager leaves its slot null), then loads the preloaded assets and the whole asset file.
// False with the failure text in error when the PreloadData is missing or the file fails.
bool LoadGameManagersAndPreloadData(core::string& error, const char* globalManagersPath,
                                    const char* assetsPath, int32_t slotMask);
