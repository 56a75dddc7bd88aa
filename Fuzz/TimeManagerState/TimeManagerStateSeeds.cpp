// The TimeManager fuzzer's seeds, written with our own writers: "state" (selector 0 and a
// WriteState block) and "globalgamemanagers.seed" (selector 1 and the data-folder builder's file).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/CachedWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <string>
#include <vector>

namespace
{
// The target switches on data[0] and hands its reader data + 1, so this one byte decides where a
// seed goes. A value other than 0 or 1 would run neither reader.
std::vector<uint8_t> WithSelector(uint8_t selector, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> seed{selector};
    seed.insert(seed.end(), data, data + size);
    return seed;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    InitializeFileSystemForFuzzing();

    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    time->Update();
    time->Update();
    time->StepFixedTime();
    dynamic_array<uint8_t> state(kMemSerialization);
    MemoryCacheWriter sink(state);
    CachedStreamWriter writer;
    writer.InitWrite(sink);
    time->WriteState(writer);
    // The block is taken from the array only after the writer is completed. The array is separate
    // from the object, so its bytes remain usable once the TimeManager is deleted.
    writer.CompleteWriting();
    DeleteObjectImmediate(time);
    WriteSeedFile(folder, "state", WithSelector(0, state.data(), state.size()));

    DataFolderDescription description;
    // A step of 0.0125 s gives 80 fixed steps per second.
    description.fixedDeltaTime = 0.0125f;
    const std::string built = MakeScratchFolderForFuzzing("time-manager-seeds");
    if (!WriteDataFolder(built.c_str(), description))
        std::exit(1);
    const std::vector<uint8_t> file = ReadFileForFuzzing(built + "/globalgamemanagers");
    // An empty result counts as failure and ends the process with status 1, so no seed holding
    // just the selector is written.
    if (file.empty())
        std::exit(1);
    WriteSeedFile(folder, "globalgamemanagers.seed", WithSelector(1, file.data(), file.size()));
}
