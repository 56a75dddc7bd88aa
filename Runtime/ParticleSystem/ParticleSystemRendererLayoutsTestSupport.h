#pragma once
// The particle renderer's first stored layout, written by hand for the tolerant reader's tests and
// the fuzz seeds: version 1, without the custom-streams switch.
#include <cstdint>

struct OldestParticleRendererLayout
{
    int32_t vertexStreamMask = 27;
    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(vertexStreamMask, "m_VertexStreamMask");
    }
};
