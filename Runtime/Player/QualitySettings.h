#pragma once
// QualitySettings: the project-wide manager of slot 11 holding the ordered, named quality levels
// and the index of the current one. The player picks the level at start-up from the preference
// "NimboGraphicsQuality"; scripts switch levels and change the current one through the setters.
// Rendering and the device layer read the current level's fields directly. Out-of-range values
// are clamped silently; nothing reports an error. Main thread only.
#include "Runtime/Player/PlayerClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kQualitySettingsClassID = PlayerClassPersistentID("QualitySettings");
inline constexpr const char* kGraphicsQualityPreference = "NimboGraphicsQuality";

// One quality level; a new record holds the "Fastest" values.
struct QualitySetting
{
    core::string name{"Fastest"};
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split{1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    float m_UnusedBudget = 512.0f; // never stored, never read
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
public:
    QualitySettings(MemoryLabel label, ObjectCreationMode mode);
    // Frame pacing and every new OpenGL context read the current level's "vSyncCount" from here.
    static void InitializeClass();

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Selects the level from the preference, clamped; the preference is not written back.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // The six default levels, "Fantastic" current.
    void Reset() override;

    // The default levels in list order: "Fastest", "Fast", "Simple", "Good", "Beautiful",
    // "Fantastic".
    static std::vector<QualitySetting> GetDefaultLevels();

    int GetCurrentIndex() const { return m_CurrentQuality; }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[m_CurrentQuality]; }
    // Clamps the index, stores it, writes the preference and applies the level.
    void SetCurrentIndex(int index, bool applyExpensiveChanges);
    // Pushes the current level into the texture and LOD state; with applyExpensiveChanges also
    // re-applies the resolution when multisampling or vertical sync differ from previousIndex's.
    void ApplySettings(int previousIndex, bool applyExpensiveChanges);
    std::vector<core::string> GetQualitySettingsNames() const;
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }

    // Setters of the current level, as the scripting API calls them.
    void SetPixelLightCount(int value);
    void SetShadows(int value);
    void SetShadowResolution(int value);
    void SetShadowProjection(int value);
    void SetShadowCascades(int value);
    void SetShadowDistance(float value);
    void SetShadowNearPlaneOffset(float value);
    void SetShadowCascade2Split(float value);
    void SetShadowCascade4Split(const Vector3f& value);
    void SetSoftParticles(bool value);
    void SetSoftVegetation(bool value);
    void SetRealtimeReflectionProbes(bool value);
    void SetBillboardsFaceCameraPosition(bool value);
    void SetAsyncUploadTimeSlice(int value);
    void SetAsyncUploadBufferSize(int value);
    void SetVSyncCount(int value);
    void SetAntiAliasing(int value);
    void SetTextureQuality(int value);
    void SetAnisotropicTextures(int value);
    void SetLODBias(float value);
    void SetMaximumLODLevel(int value);
    void SetParticleRaycastBudget(int value);
    void SetBlendWeights(int value);

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    // Set before the first read or reset, so a check of a fresh manager clamps a defined value.
    int32_t m_CurrentQuality = 0;

    static TypeRecord s_TypeRecord;

private:
    void ApplyTextureAndLODSettings();
    void ApplyResolutionChange();
    QualitySetting& Current() { return m_QualitySettings[m_CurrentQuality]; }
};

// The manager of slot 11, or null before the global managers are loaded.
QualitySettings* GetQualitySettings();
