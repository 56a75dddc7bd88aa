// Hostile bytes for the native plug-in code's two outside readers. The first byte picks one:
//   0: the rest is a plug-in file ("Plugin.dll") whose machine type is read;
//   1: the rest is a "globalgamemanagers" file whose RuntimeInitializeOnLoadManager (local id 20)
//      the persistent manager reads with the tolerant reader; both scene-loading events then run
//      its lists (no runtime is loaded, so every stored index is checked and nothing is called).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <cstdint>
#include <string>

namespace
{
std::string s_Folder;

void FuzzMachineType(const uint8_t* data, size_t size)
{
    const std::string path = s_Folder + "/Plugin.dll";
    WriteFileForFuzzing(path, data, size);
    const int type = GetDllMachineType(path.c_str());
    if (type < kDllMachineUnknown || type > kDllMachineARM)
        __builtin_trap();
}

void FuzzManager(const uint8_t* data, size_t size)
{
    const std::string path = s_Folder + "/globalgamemanagers";
    WriteFileForFuzzing(path, data, size);
    PathTablePersistentManager* manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
    PersistentManager* previous = SetPersistentManager(manager);
    const InstanceID id = manager->GetInstanceIDFromPathAndFileID(path.c_str(), 20);
    Object* object = id != 0 ? manager->LoadObject(id) : nullptr;
    if (object != nullptr && object->IsDerivedFrom(*TypeOf<RuntimeInitializeOnLoadManager>()))
    {
        GetManagerContext().SetManager(kManagerRuntimeInitializeOnLoadManager, object);
        OnBeforeSceneObjectsAwake(nullptr, nullptr, reinterpret_cast<void*>(intptr_t{2}));
        OnAfterSceneObjectsAwake(nullptr, nullptr, reinterpret_cast<void*>(intptr_t{4}));
        GetManagerContext().SetManager(kManagerRuntimeInitializeOnLoadManager, nullptr);
    }
    if (object != nullptr)
        DeleteObjectLocked(object);
    SetPersistentManager(previous);
    NIMBO_DELETE(manager, kMemManager);
}

void InitializeOnce()
{
    if (!s_Folder.empty())
        return;
    InitializeObjectModelForFuzzing();
    InitializeFileSystemForFuzzing();
    s_Folder = MakeScratchFolderForFuzzing("native-plugins");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    if (size == 0)
        return 0;
    if (data[0] == 0)
        FuzzMachineType(data + 1, size - 1);
    else if (data[0] == 1)
        FuzzManager(data + 1, size - 1);
    return 0;
}
