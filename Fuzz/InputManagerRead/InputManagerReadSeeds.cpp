// The InputManager fuzzer's seeds: "globalgamemanagers.seed" (selector 0 and the data-folder
// builder's file), "version1.seed" (selector 1 and two axes laid out by hand as old data stores
// them, one naming a joystick that has no key) and "stream.seed" (selector 2 and the default
// axes through the stream writer).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Player/InputManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> WithSelector(uint8_t selector, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> seed{selector};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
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

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    InitializeFileSystemForFuzzing();

    const std::string built = MakeScratchFolderForFuzzing("input-manager-seeds");
    if (!WriteDataFolder(built.c_str(), DataFolderDescription()))
        std::exit(1);
    const std::vector<uint8_t> file = ReadFileForFuzzing(built + "/globalgamemanagers");
    if (file.empty())
        std::exit(1);
    WriteSeedFile(folder, "globalgamemanagers.seed", WithSelector(0, file));

    std::vector<uint8_t> old;
    Put(old, static_cast<int32_t>(2));
    PutAxis(old, {"Horizontal", "Right", "Left", "left", "right", "a", "d"}, 3, 0.001f, 3, true, false, 0, 0,
            0);
    PutAxis(old, {"Pad", "", "", "", "joystick 12 button 0", "", "joystick 3 button 19"}, 0, 0.19f, 1, false,
            true, 2, 27, 11);
    WriteSeedFile(folder, "version1.seed", WithSelector(1, old));

    InputManager* input = static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    WriteSeedFile(folder, "stream.seed", WithSelector(2, Bytes(WriteObject(*input))));
    DeleteObjectImmediate(input);
}
