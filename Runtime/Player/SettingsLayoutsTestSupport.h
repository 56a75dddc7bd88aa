#pragma once
// Settings managers as older data stores them, written by hand after the stored layouts the
// readers convert: player settings with former field names, quality settings of manager version
// 3 (the six levels as named nodes, levels of version 1 with "syncToVBL") and of version 4 (the
// levels without standard names, and the per-platform default levels). Each visits the type-tree
// and stream-write transfers, so a test or a seed writer gets its tree and its bytes.
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <string>
#include <type_traits>
#include <vector>

struct FormerNamesPlayerSettingsLayout
{
    bool enableHWStatistics = false;
    core::string iPhoneBundleVersion{"0.9.1"};
    core::string iPhoneBundleIdentifier{"com.old.Game"};
    int32_t defaultWebScreenWidth = 640;

    static const char* GetTypeString() { return "PlayerSettings"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enableHWStatistics, "enableHWStatistics", kMetaFlagAlignBytes);
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion", kMetaFlagAlignBytes);
        transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier", kMetaFlagAlignBytes);
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
    }
};

// A level of version 1: vertical sync as a flag.
struct Version1QualityLevelLayout
{
    core::string name{"old"};
    int32_t pixelLightCount = 1;
    int32_t shadowCascades = 4;
    int32_t antiAliasing = 4;
    bool syncToVBL = true;
    float lodBias = 1.25f;

    static const char* GetTypeString() { return "QualitySetting"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name", kMetaFlagAlignBytes);
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(shadowCascades, "shadowCascades");
        transfer.Transfer(antiAliasing, "antiAliasing");
        transfer.Transfer(syncToVBL, "syncToVBL", kMetaFlagAlignBytes);
        transfer.Transfer(lodBias, "lodBias");
    }
};

// Manager version 3 (or 2, which also resets the shadow projection of every level).
struct Version3QualitySettingsLayout
{
    int version = 3;
    Version1QualityLevelLayout levels[6];
    int32_t m_DefaultStandaloneQuality = 1;
    int32_t m_EditorQuality = 4;
    int32_t m_StrippedMaximumLODLevel = 2;

    static const char* GetTypeString() { return "QualitySettings"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        static constexpr const char* kNames[6] = {"Fastest", "Fast",      "Simple",
                                                  "Good",    "Beautiful", "Fantastic"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(levels[i], kNames[i]);
        transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality");
        transfer.Transfer(m_EditorQuality, "m_EditorQuality");
        transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    }
};

// Manager version 4: the level list, not yet with its standard names.
struct Version4QualitySettingsLayout
{
    std::vector<QualitySetting> levels = QualitySettings::GetDefaultLevels();
    int32_t m_DefaultStandaloneQuality = 2;
    int32_t m_EditorQuality = 4;

    Version4QualitySettingsLayout()
    {
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i].name = "level " + std::to_string(i);
    }

    static const char* GetTypeString() { return "QualitySettings"; }
    void Transfer(TypeTreeTransfer& transfer)
    {
        transfer.SetVersion(4);
        transfer.BeginTransfer("m_QualitySettings", "vector", &levels, kNoTransferMetaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        QualitySetting element;
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        TransferRest(transfer);
    }
    void Transfer(StreamWriteTransfer& transfer)
    {
        int32_t count = static_cast<int32_t>(levels.size());
        transfer.Transfer(count, "size");
        for (QualitySetting& level : levels)
            transfer.Transfer(level, "data");
        TransferRest(transfer);
    }
    template <typename TransferFunction>
    void TransferRest(TransferFunction& transfer)
    {
        transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality");
        transfer.Transfer(m_EditorQuality, "m_EditorQuality");
    }
};
