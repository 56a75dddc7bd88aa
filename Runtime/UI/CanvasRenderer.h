#pragma once
// The component that hands its mesh to the canvas above it. Here it is the registered class with
// its stored form; its geometry, materials and dirty state, and the slots it takes in its
// canvas's elements, are the renderer's own code. Main thread only.
#include "Runtime/UI/UIClassIDs.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/Component.h"

#include <cstdint>

class Canvas;

class CanvasRenderer : public Component
{
public:
    static constexpr int32_t kPersistentTypeID = UIClassPersistentID("CanvasRenderer");

    CanvasRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // The Component part.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
    }

    // The renderer's primary slot joins the canvas's elements (and, with a pop instruction, its
    // second slot after its subtree); a renderer without geometry takes none.
    void AttachToCanvas(Canvas&) {}
    void AttachPopInstructionToCanvas(Canvas&) {}
    bool HasPopInstruction() const { return false; }
    // Copies the renderer's dirty state into its canvas's elements once the fence is done.
    void SyncDirtyElements(JobGroupFence&) {}

    static TypeRecord s_TypeRecord;
};
