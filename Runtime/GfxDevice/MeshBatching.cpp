// Batched drawing of mesh render nodes.
#include "Runtime/GfxDevice/MeshBatching.h"

bool IsVertexLayoutBatchable(const VertexChannelDesc (&channels)[kVertexChannelCount])
{
    for (int channel : {int(kVertexChannelPosition), int(kVertexChannelNormal), int(kVertexChannelTangent)})
        if (channels[channel].dimension != 0 && channels[channel].format != 0)
            return false;
    uint32_t texCoordBytes = 0;
    for (int channel = kVertexChannelTexCoord0; channel < kVertexChannelTexCoord0 + 4; ++channel)
        if (channels[channel].dimension != 0)
            texCoordBytes += channels[channel].ByteSize();
    return texCoordBytes % 4 == 0;
}
