#pragma once
// What a render job does with one applied material pass and the nodes drawn with it: apply the
// pass on the job's device through the material's pass cache (the material's keywords merged
// into the job's own pass context), then draw each node alone with its world matrix and its
// single-draw function. The batch renderer replaces this with runs of batched and instanced
// draws under the same calls (apply, add, flush). One instance per render job; never shared.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/RenderNode.h"
#include "Runtime/Rendering/RenderNodeDrawing.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <cstdint>

class GrabTextureMap;
class Shader;
class ShaderPass;

class RenderLoopPassDrawer
{
public:
    RenderLoopPassDrawer(GfxDevice& device, RenderNodeQueue& queue) : m_Device(device), m_Queue(queue) {}

    // False (and nothing drawn until the next apply) when the pass gives no vertex program.
    bool ApplyPass(ShaderStateContext& passContext, const SharedObject* material, Shader* shader, ShaderPass* pass,
                   GrabTextureMap* grabMap)
    {
        m_Channels = nullptr;
        auto* data = const_cast<SharedMaterialData*>(static_cast<const SharedMaterialData*>(material));
        if (data == nullptr || pass == nullptr)
            return false;
        m_Channels = ApplyMaterialPass(*data, passContext, shader, pass, false, grabMap, nullptr);
        return m_Channels != nullptr;
    }

    void Add(int nodeIndex, int subMesh)
    {
        if (m_Channels == nullptr)
            return;
        const RenderNode& node = m_Queue.GetNode(nodeIndex);
        if (node.drawCallback == nullptr)
            return;
        SetDeviceWorldMatrix(m_Device, node);
        node.drawCallback(m_Queue, nodeIndex, m_Channels, subMesh);
    }

    // Nodes are drawn as they are added; nothing is pending.
    void Flush() {}
    void Forget() { m_Channels = nullptr; }

private:
    GfxDevice& m_Device;
    RenderNodeQueue& m_Queue;
    const uint32_t* m_Channels = nullptr;
};
