#pragma once
// `ParticleSystemModule`: the base of every particle module. It holds the one field every module
// serializes first, "enabled" (bool, aligned), and a virtual destructor through which each
// module releases its curves and other storage. The same transfer serves all six transfer
// classes: the tolerant reader's bool read takes one byte or converts another stored type; the
// remapper finds nothing here.
#include <cstdint>

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabled) : m_Enabled(enabled) {}
    virtual ~ParticleSystemModule() = default;

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "enabled");
        transfer.Align();
    }

protected:
    bool m_Enabled;
};
