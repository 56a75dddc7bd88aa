// A cluster peer's input snapshot as a node reads it: the InputManager's ReadState over the
// bytes, then, for a snapshot it took, one evaluation of the axes over the received state and
// the snapshot written back, as the node's next frame and a relay would. Each input goes to a
// fresh manager.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

namespace
{
InputManager* ProduceInputManager()
{
    return static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

std::vector<uint8_t> Snapshot(const InputManager& input)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    input.WriteState(transfer);
    transfer.CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data, data + size);
    MemoryCacheReader source(memory);
    StreamReadTransfer transfer;
    transfer.SetupRead(source, 0, memory.size());
    InputManager* input = ProduceInputManager();
    if (input->ReadState(transfer))
    {
        input->ProcessInput();
        for (const InputAxis& axis : input->GetAxes())
            input->GetAxis(axis.GetName());
        Snapshot(*input);
    }
    transfer.EndRead();
    DeleteObjectImmediate(input);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    InputManager* input = ProduceInputManager();
    WriteSeedFile(folder, "default", Snapshot(*input));

    InputAxis dash("Dash");
    dash.descriptiveName = "Dash forward";
    dash.positiveButton = NameToKeyCode("joystick 11 button 19");
    dash.negativeButton = NameToKeyCode("mouse 6");
    dash.type = InputAxis::kJoystickAxis;
    dash.axis = 27;
    dash.joyNum = 11;
    input->GetAxes().push_back(dash);
    input->SetKeyState(NameToKeyCode("space"), true);
    input->SetKeyState(NameToKeyCode("mouse 0"), true);
    input->SetJoystickAxis(11, 27, -0.75f);
    input->SetJoystickAxis(1, 0, 0.5f);
    input->SetMouseDelta(Vector2f(3.0f, -1.0f));
    input->SetMousePosition(Vector2f(320.0f, 240.0f));
    WriteSeedFile(folder, "keys-joysticks-mouse", Snapshot(*input));

    input->GetAxes().clear();
    WriteSeedFile(folder, "no-axes", Snapshot(*input));
    DeleteObjectImmediate(input);
}
