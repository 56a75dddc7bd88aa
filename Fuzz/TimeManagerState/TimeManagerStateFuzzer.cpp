// Hostile bytes for the TimeManager's two outside readers. The first byte picks the reader:
//   0: the rest is a cluster peer's time state block, read by ReadState;
//   1: the rest is a "globalgamemanagers" file whose TimeManager (local id 8) the persistent
//      manager reads with the tolerant reader.
// Whatever was accepted then runs frames on a scripted clock, so a state that would keep the
// fixed-step block or the frame-rate wait from ending shows up as a timeout.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <cstdint>
#include <string>

namespace
{
double s_Now = 1.0;
double ScriptedNow()
{
    s_Now += 0.0001;
    return s_Now;
}
void NoSleep(double) {}

std::string s_Folder;

TimeManager* Produce()
{
    return static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void RunFrames(TimeManager& time)
{
    for (int frame = 0; frame < 4; ++frame)
    {
        time.WaitForTargetFrameRate(60.0f);
        s_Now += 0.016;
        time.Update();
        while (time.StepFixedTime())
        {
        }
    }
}

void FuzzState(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data, data + size);
    MemoryCacheReader source(memory);
    CachedStreamReader reader;
    reader.InitRead(source, 0, memory.size());
    TimeManager* time = Produce();
    if (time->ReadState(reader))
        RunFrames(*time);
    reader.End();
    DeleteObjectImmediate(time);
}

void FuzzFile(const uint8_t* data, size_t size)
{
    const std::string path = s_Folder + "/globalgamemanagers";
    WriteFileForFuzzing(path, data, size);
    PathTablePersistentManager* manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
    PersistentManager* previous = SetPersistentManager(manager);
    const InstanceID id = manager->GetInstanceIDFromPathAndFileID(path.c_str(), 8);
    Object* object = id != 0 ? manager->LoadObject(id) : nullptr;
    if (object != nullptr && object->IsDerivedFrom(*TypeOf<TimeManager>()))
    {
        TimeManager* time = static_cast<TimeManager*>(object);
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        time->ResetTime(true);
        RunFrames(*time);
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
    SetTimeManagerRealtime({&ScriptedNow, &NoSleep});
    s_Folder = MakeScratchFolderForFuzzing("time-manager");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    if (size == 0)
        return 0;
    if (data[0] == 0)
        FuzzState(data + 1, size - 1);
    else if (data[0] == 1)
        FuzzFile(data + 1, size - 1);
    return 0;
}
