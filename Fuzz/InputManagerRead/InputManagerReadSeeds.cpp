// Writes the fuzzer's seeds into the folder given as the argument: "globalgamemanagers.seed"
// (selector 0 and the data-folder builder's file), "version1.seed" (selector 1 and two axes laid
// out by hand as old data stores them, one naming a joystick that has no key) and
// "stream.seed" (selector 2 and the default axes through the stream writer).
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/InputManager.h"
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

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    Put(out, static_cast<int32_t>(text.size()));
    Put(out, text.data(), text.size());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// name, descriptive names, the four buttons (negative, positive, alt negative, alt positive),
// gravity, dead, sensitivity, snap, invert, padding, type, axis, joystick.
void PutAxis(std::vector<uint8_t>& out, const std::vector<std::string>& texts, float gravity, float dead,
             float sensitivity, bool snap, bool invert, int32_t type, int32_t axis, int32_t joyNum)
{
    for (const std::string& text : texts)
        PutString(out, text);
    Put(out, gravity);
    Put(out, dead);
    Put(out, sensitivity);
    out.push_back(snap ? 1 : 0);
    out.push_back(invert ? 1 : 0);
    out.push_back(0);
    out.push_back(0);
    Put(out, type);
    Put(out, axis);
    Put(out, joyNum);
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

    bool ok = WriteDataFolder(folder.c_str(), DataFolderDescription());
    std::ifstream in(folder + "/globalgamemanagers", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ok = ok && !file.empty() && WriteSeed(folder + "/globalgamemanagers.seed", 0, file);
    for (const char* written : {"globalgamemanagers", "sharedassets0.assets", "level0"})
        std::remove((folder + "/" + written).c_str());

    std::vector<uint8_t> old;
    Put(old, static_cast<int32_t>(2));
    PutAxis(old, {"Horizontal", "Right", "Left", "left", "right", "a", "d"}, 3, 0.001f, 3, true, false, 0, 0,
            0);
    PutAxis(old, {"Pad", "", "", "", "joystick 12 button 0", "", "joystick 3 button 19"}, 0, 0.19f, 1, false,
            true, 2, 27, 11);
    ok = ok && WriteSeed(folder + "/version1.seed", 1, old);

    InputManager* input = static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ok = ok && WriteSeed(folder + "/stream.seed", 2, Bytes(WriteObject(*input)));
    DeleteObjectImmediate(input);
    return ok ? 0 : 1;
}
