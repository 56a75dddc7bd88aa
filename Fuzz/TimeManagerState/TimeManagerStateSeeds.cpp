// Writes the fuzzer's seeds with our own writers into the folder given as the argument:
// "state" (selector 0 and a WriteState block) and "globalgamemanagers" (selector 1 and the
// data-folder builder's file).
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/CachedWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
bool WriteSeed(const std::string& path, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fputc(selector, file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return std::fclose(file) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    EnsureObjectModelInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));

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
    writer.CompleteWriting();
    DeleteObjectImmediate(time);
    bool ok = WriteSeed(folder + "/state", 0, std::vector<uint8_t>(state.begin(), state.end()));

    DataFolderDescription description;
    description.fixedDeltaTime = 0.0125f;
    ok = ok && WriteDataFolder(folder.c_str(), description);
    std::ifstream in(folder + "/globalgamemanagers", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ok = ok && !file.empty() && WriteSeed(folder + "/globalgamemanagers.seed", 1, file);
    for (const char* written : {"globalgamemanagers", "sharedassets0.assets", "level0"})
        std::remove((folder + "/" + written).c_str());
    return ok ? 0 : 1;
}
