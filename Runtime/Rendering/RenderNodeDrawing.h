#pragma once
// What the render loops do with a node on the current device, until the cameras subsystem
// exists: set the device's world matrix from it with its transform type (front faces flip for a
// mirroring transform).
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/RenderNode.h"

inline void SetDeviceWorldMatrix(GfxDevice& device, const RenderNode& node)
{
    device.SetWorldMatrixAndType(node.rendererData.worldMatrix, node.rendererData.transformType);
}

// The same for a matrix of a draw that has no node.
inline void SetDeviceWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, uint32_t transformType)
{
    device.SetWorldMatrixAndType(matrix, transformType);
}
