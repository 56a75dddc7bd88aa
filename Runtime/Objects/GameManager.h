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
