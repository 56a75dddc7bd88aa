#pragma once
// The real-time global illumination settings the lightmap settings keep for a scene. The scene
// file stores them in this field order (version 2); construction and Reset give the defaults.
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <type_traits>

struct GISettings
{
    float m_BounceScale;
    float m_IndirectOutputScale;
    float m_AlbedoBoost;
    float m_TemporalCoherenceThreshold;
    // 0 is the real-time environment.
    uint32_t m_EnvironmentLightingMode;
    bool m_EnableBakedLightmaps;
    bool m_EnableRealtimeLightmaps;

    GISettings() { Reset(); }
    void Reset()
    {
        m_BounceScale = 1.0f;
        m_IndirectOutputScale = 1.0f;
        m_AlbedoBoost = 1.0f;
        m_TemporalCoherenceThreshold = 1.0f;
        m_EnvironmentLightingMode = 0;
        m_EnableBakedLightmaps = true;
        m_EnableRealtimeLightmaps = true;
    }
    // Whether the real-time runtime must rebuild its environment input.
    bool HasRealtimeEnvironment() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }

    static const char* GetTypeString() { return "GISettings"; }
    static constexpr int kVersion = 2;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        if constexpr (TransferFunction::IsWriting())
        {
            // Without baked lightmaps there is no baked environment to select; memory keeps the choice.
            uint32_t mode = m_EnvironmentLightingMode == 1 && !m_EnableBakedLightmaps ? 0u : m_EnvironmentLightingMode;
            transfer.Transfer(mode, "m_EnvironmentLightingMode");
        }
        else
            transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Older files chose a dynamic environment with a bool.
            if (transfer.IsFileVersionAtMost(1))
            {
                bool dynamicEnvironment = true;
                transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
                m_EnvironmentLightingMode = dynamicEnvironment ? 0u : 1u;
            }
        }
    }
};
