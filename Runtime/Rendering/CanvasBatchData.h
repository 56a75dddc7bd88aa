#pragma once
// What the cameras' canvas batch renderer takes from the canvas UI: the reference-counted
// geometry a canvas shares with its batches (a device buffer with its stride and vertex
// declaration), the clip data a batch carries, one draw call's parameters, and the canvas's
// list of users, told when the canvas's geometry goes away. It sits below the canvas library
// (Runtime/UI), whose canvases are the owners, so that the cameras' renderers can hold them.
// Main thread only, except the reference counts.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// The device's draw operation takes these as they are (32 bytes).
using CanvasDrawParameters = DrawBuffersRange;
static_assert(sizeof(CanvasDrawParameters) == 32, "a canvas draw call's parameters are 32 bytes");

// One vertex or index buffer of a canvas, shared with the batches drawn from it (label
// "Geometry"). The canvas owns the device buffer and deletes it after the last release.
class CanvasGeometryBuffer : public SharedObject
{
public:
    CanvasGeometryBuffer(GfxBuffer* buffer, uint32_t stride, VertexDeclaration* declaration)
        : SharedObject(kMemGeometry), m_Buffer(buffer), m_Stride(stride), m_Declaration(declaration)
    {
    }
    GfxBuffer* GetBuffer() const { return m_Buffer; }
    uint32_t GetStride() const { return m_Stride; }
    VertexDeclaration* GetDeclaration() const { return m_Declaration; }

private:
    GfxBuffer* m_Buffer;
    uint32_t m_Stride;
    VertexDeclaration* m_Declaration;
};

// The rectangle a batch's pixels are clipped to, in the canvas's own terms; copied unchanged.
struct CanvasClipData
{
    Rectf rect;
    bool enabled = false;
};

// Linked into a canvas's users; the canvas calls OnCanvasDataReleased before its geometry goes.
class CanvasDataListener : public IntrusiveListNode
{
public:
    virtual void OnCanvasDataReleased() = 0;

protected:
    ~CanvasDataListener() = default;
};

// The canvas side of a batch: its list of users.
class CanvasBatchOwner
{
public:
    CanvasBatchOwner() { m_Users.InitializeAsListHead(); }
    CanvasBatchOwner(const CanvasBatchOwner&) = delete;
    CanvasBatchOwner& operator=(const CanvasBatchOwner&) = delete;
    ~CanvasBatchOwner() { ReleaseUsers(); }

    void AddUser(CanvasDataListener& listener)
    {
        listener.Unlink();
        listener.InsertBefore(m_Users);
    }
    // Every user is unlinked before it is told, so it may destroy itself.
    void ReleaseUsers()
    {
        while (m_Users.GetNext() != &m_Users)
        {
            auto* listener = static_cast<CanvasDataListener*>(m_Users.GetNext());
            listener->Unlink();
            listener->OnCanvasDataReleased();
        }
    }

private:
    IntrusiveListNode m_Users;
};
