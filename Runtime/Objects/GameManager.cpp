#include "Runtime/Objects/GameManager.h"

#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

namespace
{
void TransferEmptyRoot(SafeReadTransfer& transfer, const char* typeName)
{
    if (transfer.BeginTransfer("Base", typeName, nullptr, false) != SafeReadTransfer::kFieldAbsent)
        transfer.EndTransfer();
}
void TransferEmptyRoot(TypeTreeTransfer& transfer, Object& object, const char* typeName)
{
    transfer.BeginTransfer("Base", typeName, &object, kNoTransferMetaFlags);
    transfer.EndTransfer();
}
} // namespace

void GameManager::CleanupOnMainThread()
{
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
