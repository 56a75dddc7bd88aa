// Hostile bytes for the InputManager's reader. The first byte picks the path:
//   0: the rest is a "globalgamemanagers" file whose InputManager (local id 2) the persistent
//      manager reads with the tolerant reader;
//   1: the rest is a stored InputManager read by the tolerant reader against the class's own
//      layout marked as version 1 (old data: the submit and cancel axes are appended);
//   2: the rest is a stored InputManager read by the plain stream reader.
// Whatever was read is then evaluated for a few frames, queried by name and written back.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
std::string s_Folder;

InputManager* Produce()
{
    return static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void Exercise(InputManager& input)
{
    for (const InputAxis& axis : input.GetAxes())
    {
        input.SetKeyState(axis.positiveButton, true);
        input.SetJoystickAxis(axis.joyNum, axis.axis, 0.75f);
    }
    input.SetMouseDelta({3.0f, -2.0f});
    for (int frame = 0; frame < 3; ++frame)
    {
        input.ProcessInput();
        for (const InputAxis& axis : input.GetAxes())
        {
            input.GetAxis(axis.GetName());
            input.GetAxisRaw(axis.GetName());
            input.GetButtonDown(axis.GetName());
            axis.GetDescriptiveName(true);
        }
        input.ClearInputFrameState();
    }
    WriteObject(input);
}

void FuzzFile(const uint8_t* data, size_t size)
{
    const std::string path = s_Folder + "/globalgamemanagers";
    WriteFileForFuzzing(path, data, size);
    PathTablePersistentManager* manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
    PersistentManager* previous = SetPersistentManager(manager);
    const InstanceID id = manager->GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    Object* object = id != 0 ? manager->LoadObject(id) : nullptr;
    if (object != nullptr && object->IsDerivedFrom(*TypeOf<InputManager>()))
        Exercise(*static_cast<InputManager*>(object));
    if (object != nullptr)
        DeleteObjectLocked(object);
    SetPersistentManager(previous);
    NIMBO_DELETE(manager, kMemManager);
}

void FuzzOldData(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data, data + size);
    InputManager* input = Produce();
    TypeTree tree;
    GenerateTypeTree(*input, tree, 0);
    tree.GetNode(0).m_Version = 1;
    MemoryCacheReader source(memory);
    {
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
        input->VirtualTransfer(transfer);
    }
    Exercise(*input);
    DeleteObjectImmediate(input);
}

void FuzzStream(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data, data + size);
    InputManager* input = Produce();
    ReadObject<StreamReadTransfer>(memory, *input);
    Exercise(*input);
    DeleteObjectImmediate(input);
}
void InitializeOnce()
{
    if (!s_Folder.empty())
        return;
    InitializeObjectModelForFuzzing();
    InitializeFileSystemForFuzzing();
    s_Folder = MakeScratchFolderForFuzzing("input-manager");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    if (size == 0)
        return 0;
    if (data[0] == 0)
        FuzzFile(data + 1, size - 1);
    else if (data[0] == 1)
        FuzzOldData(data + 1, size - 1);
    else if (data[0] == 2)
        FuzzStream(data + 1, size - 1);
    return 0;
}
