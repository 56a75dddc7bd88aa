/*
 * Keeps the quality levels and the index of the current one, and brings that level's values to the
 * rest of the engine. Transfer fills the list from a file, with old layouts converted on the way.
 * CheckConsistency then makes sure there is at least one level and a valid index, which GetCurrent
 * and the setters rely on because they index the list unchecked. Values leave in two ways:
 * texture, LOD and resolution state is pushed by the two Apply helpers, while shadows, billboards,
 * particles, probes and vertical sync are pulled through the callbacks that InitializeClass
 * registers. Those callbacks look the manager up at call time, so a switched level shows at the
 * next query.
 */
#include "Runtime/Player/QualitySettings.h"

#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/ParticleSystem/CollisionModule.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/SplashScreenSettings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VRDevice.h"

#include <algorithm>
#include <type_traits>

namespace
{
// Version of the manager's own record. Transfer sends files of version 4 or older through
// ReadOldManagerFields, so raising this number must leave that test as it is.
constexpr int kQualitySettingsVersion = 5;
// Version of one level record, counted apart from the manager's. Version 1 levels may carry
// "syncToVBL" in place of a vertical sync count.
constexpr int kQualitySettingVersion = 2;
// The least a stored level takes: an empty name, 19 four-byte values, 12 of the split vector
// and four flag bytes.
constexpr size_t kStoredLevelBytes = 92;
// Besides naming the default levels, these strings are the node names that ReadOldManagerFields
// looks up in files of version 3 or older. Changing one would stop the matching old level from
// being found, and the order must stay that of GetDefaultLevels.
constexpr const char* kDefaultLevelNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

// Tests the low bound first and expects low <= high. For an empty list the callers pass 0 and -1,
// and an index of 0 or more then comes out as -1, which is why they wrap the result in std::max
// with 0.
int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}
float ClampUnit(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Leaves 1, 2 or 4 cascades. There is no three-cascade mode, so 3 falls to 2; 0 becomes 1 and 7
// becomes 4.
int RepairCascades(int value)
{
    value = Clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

// Rounds down to a sample count of 0, 2, 4 or 8: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
// Negative input also ends at 0.
int RepairAntiAliasing(int value)
{
    if (value < 2)
        return 0;
    if (value < 4)
        return 2;
    if (value < 8)
        return 4;
    return 8;
}

// Handles the level array by hand, with one branch per transfer type chosen at compile time. The
// branches must describe the same layout, a count followed by "data" elements, or what one writes
// another could not read.
template <typename TransferFunction>
void TransferLevels(TransferFunction& transfer, std::vector<QualitySetting>& levels)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.BeginTransfer("m_QualitySettings", "vector", &levels, kNoTransferMetaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        // The type tree describes the element layout, so one default record stands for every level
        // and the real list is not visited.
        QualitySetting element;
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
    {
        int32_t count = static_cast<int32_t>(levels.size());
        transfer.Transfer(count, "size");
        for (QualitySetting& level : levels)
            transfer.Transfer(level, "data");
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> ||
                       std::is_same_v<TransferFunction, SwappedStreamReadTransfer>)
    {
        // Bounded by the bytes left before anything is sized; levels beyond the old count start
        // as "Fastest" records.
        const uint32_t count =
            ReadCheckedCount(transfer.GetCachedReader(),
                             std::is_same_v<TransferFunction, SwappedStreamReadTransfer>, kStoredLevelBytes);
        // Levels that already exist are reused and overwritten in place, and surplus ones are
        // dropped.
        levels.resize(count);
        for (QualitySetting& level : levels)
            transfer.Transfer(level, "data");
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Without the field the list stays as it was, and returning here skips the EndTransfer
        // that belongs to a successful begin.
        if (transfer.BeginTransfer("m_QualitySettings", "vector", nullptr, false) ==
            SafeReadTransfer::kFieldAbsent)
            return;
        int32_t count = 0;
        // The reader bounds the stored count by the bytes behind it.
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            // A negative count becomes 0 before the cast; cast directly, -1 would turn into the
            // largest size_t and the resize would fail.
            levels.resize(static_cast<size_t>(std::max(count, 0)));
            for (QualitySetting& level : levels)
                transfer.Transfer(level, "data");
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    // The remap transfer has nothing to visit.
}

// What a manager of version 4 or older stored besides its levels.
void ReadOldManagerFields(SafeReadTransfer& transfer, QualitySettings& settings)
{
    // Runs after the manager's ordinary fields were read, so what it assigns replaces them.
    // Reading starts from the default levels, which means a level or field the old file lacks
    // keeps its default value.
    if (transfer.IsFileVersionAtMost(3))
    {
        // The six levels were stored as named nodes.
        std::vector<QualitySetting> levels = QualitySettings::GetDefaultLevels();
        for (size_t i = 0; i < levels.size(); ++i)
            transfer.Transfer(levels[i], kDefaultLevelNames[i]);
        // Applied after the levels are read, because the default records start with projection 1
        // and files this old are to end up with 0 in all six levels.
        if (transfer.IsFileVersionAtMost(2))
            for (QualitySetting& level : levels)
                level.shadowProjection = 0;
        settings.m_QualitySettings = std::move(levels);
    }
    // These initial values stand when the file lacks the field: a file without
    // "m_DefaultStandaloneQuality" selects index 3, "Good".
    int32_t standalone = 3, tumbrix = 3, mobile = 2;
    transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
    transfer.Transfer(tumbrix, "m_DefaultTumbrixQuality");
    transfer.Transfer(mobile, "m_DefaultMobileQuality");
    transfer.Transfer(settings.m_CurrentQuality, "m_EditorQuality");
    // The standalone index is assigned last and so decides the current level. Its range is not
    // checked here; CheckConsistency and AwakeFromLoad clamp it against the list.
    settings.m_CurrentQuality = standalone;
    // A list of exactly six is taken to be the default set and named by position, so index 0
    // becomes "Fastest" whatever name was read. A version 4 list of another length keeps its
    // names.
    if (settings.m_QualitySettings.size() == 6)
        for (size_t i = 0; i < 6; ++i)
            settings.m_QualitySettings[i].name = kDefaultLevelNames[i];
}
} // namespace

// The order of these calls is the stored layout, and it differs from the order of the struct:
// vSyncCount is declared before the four flags but stored after them. Adding, removing or moving a
// call changes the format, so kQualitySettingVersion and kStoredLevelBytes have to be looked at
// with it. m_UnusedBudget is left out on purpose of the layout.
template <typename TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kQualitySettingVersion);
    transfer.Transfer(name, "name", kMetaFlagAlignBytes);
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kMetaFlagHideInEditor);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    // The last of four one-byte flags. The alignment flag sits on it so that the integer behind it
    // starts on a four-byte boundary.
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kMetaFlagAlignBytes);
    transfer.Transfer(vSyncCount, "vSyncCount");
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsFileVersionAtMost(1))
        {
            // Without a stored flag the level keeps the vertical sync it had.
            bool syncToVBL = vSyncCount != 0;
            transfer.Transfer(syncToVBL, "syncToVBL");
            // Tells a stored flag from the seeded one. Without this test a level with vSyncCount 2
            // and no "syncToVBL" would be turned into 1 by its own seed; with it, a stored true
            // gives 1, a stored false gives 0 and a missing flag leaves 2.
            if (transfer.DidReadLastField())
                vSyncCount = syncToVBL ? 1 : 0;
        }
    }
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    AlignSettingsStream(transfer);
}

// Leaves the list empty. Until a read, a Reset or CheckConsistency adds levels, GetCurrent has
// nothing to return, which is why outside callers test for an empty list first.
QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

// Each record starts with the member defaults of QualitySetting, and the code below lists where a
// level departs from them. Changing a member default therefore changes "Fastest" and also every
// level that does not set that field; shadowProjection, for one, is 1 in all six this way.
std::vector<QualitySetting> QualitySettings::GetDefaultLevels()
{
    std::vector<QualitySetting> levels(6);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i].name = kDefaultLevelNames[i];

    QualitySetting& fast = levels[1];
    fast.shadowDistance = 20.0f;
    fast.blendWeights = 2;
    fast.textureQuality = 0;
    fast.lodBias = 0.4f;
    fast.particleRaycastBudget = 16;

    QualitySetting& simple = levels[2];
    simple.pixelLightCount = 1;
    simple.shadows = 1;
    simple.shadowDistance = 20.0f;
    simple.blendWeights = 2;
    simple.textureQuality = 0;
    simple.anisotropicTextures = 1;
    simple.vSyncCount = 1;
    simple.lodBias = 0.7f;
    simple.particleRaycastBudget = 64;

    // Index 3 is also the level CheckConsistency inserts into an empty list, so moving this entry
    // changes that fallback.
    QualitySetting& good = levels[3];
    good.pixelLightCount = 2;
    good.shadows = 2;
    good.shadowResolution = 1;
    good.shadowCascades = 2;
    good.shadowDistance = 40.0f;
    good.blendWeights = 2;
    good.textureQuality = 0;
    good.anisotropicTextures = 1;
    good.softVegetation = true;
    good.realtimeReflectionProbes = true;
    good.billboardsFaceCameraPosition = true;
    good.vSyncCount = 1;
    good.lodBias = 1.0f;
    good.particleRaycastBudget = 256;

    QualitySetting& beautiful = levels[4];
    beautiful.pixelLightCount = 3;
    beautiful.shadows = 2;
    beautiful.shadowResolution = 2;
    beautiful.shadowCascades = 2;
    beautiful.shadowDistance = 70.0f;
    beautiful.blendWeights = 4;
    beautiful.textureQuality = 0;
    beautiful.anisotropicTextures = 2;
    beautiful.antiAliasing = 2;
    beautiful.softParticles = true;
    beautiful.softVegetation = true;
    beautiful.realtimeReflectionProbes = true;
    beautiful.billboardsFaceCameraPosition = true;
    beautiful.vSyncCount = 1;
    beautiful.lodBias = 1.5f;
    beautiful.particleRaycastBudget = 1024;

    // Differs from "Beautiful" in pixel lights, cascades, shadow distance, LOD bias and raycast
    // budget. Anti-aliasing and vertical sync are the same, so switching between these two asks
    // for no new back buffer.
    QualitySetting& fantastic = levels[5];
    fantastic.pixelLightCount = 4;
    fantastic.shadows = 2;
    fantastic.shadowResolution = 2;
    fantastic.shadowCascades = 4;
    fantastic.shadowDistance = 150.0f;
    fantastic.blendWeights = 4;
    fantastic.textureQuality = 0;
    fantastic.anisotropicTextures = 2;
    fantastic.antiAliasing = 2;
    fantastic.softParticles = true;
    fantastic.softVegetation = true;
    fantastic.realtimeReflectionProbes = true;
    fantastic.billboardsFaceCameraPosition = true;
    fantastic.vSyncCount = 1;
    fantastic.lodBias = 2.0f;
    fantastic.particleRaycastBudget = 4096;
    return levels;
}

// Sets the members and applies nothing: the texture and LOD state follows at the next apply. Index
// 5 is valid because the list was just replaced by the six defaults.
void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    m_QualitySettings = GetDefaultLevels();
    m_CurrentQuality = 5;
}

// Restores the rules the other methods build on: a list that is not empty, an index inside it and
// field values within range. It walks all levels, not just the current one, and running it again
// on repaired data changes nothing. The setters made by the two macros call it instead of clamping
// themselves.
void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Must come before the index clamp at the end. With an empty list the upper bound there would
    // be -1, and the index would leave the method as -1.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetDefaultLevels()[3]);
    for (QualitySetting& level : m_QualitySettings)
    {
        level.pixelLightCount = std::max(level.pixelLightCount, 0);
        level.shadows = Clamp(level.shadows, 0, 2);
        level.shadowResolution = Clamp(level.shadowResolution, 0, 3);
        level.shadowProjection = Clamp(level.shadowProjection, 0, 1);
        level.shadowCascades = RepairCascades(level.shadowCascades);
        level.antiAliasing = RepairAntiAliasing(level.antiAliasing);
        level.shadowDistance = std::max(level.shadowDistance, 0.0f);
        level.shadowNearPlaneOffset = std::max(level.shadowNearPlaneOffset, 0.0f);
        level.blendWeights = Clamp(level.blendWeights, 1, 4);
        // Bone weights per vertex are 1, 2 or 4, so 3 falls to 2; a stored 9 has already been cut
        // to 4 above.
        if (level.blendWeights == 3)
            level.blendWeights = 2;
        level.textureQuality = Clamp(level.textureQuality, 0, 10);
        level.anisotropicTextures = Clamp(level.anisotropicTextures, 0, 2);
        level.vSyncCount = Clamp(level.vSyncCount, 0, 2);
        // Also catches a stored NaN.
        if (!(static_cast<double>(level.lodBias) > 0.01))
            level.lodBias = 0.01f;
        level.maximumLODLevel = Clamp(level.maximumLODLevel, 0, 7);
    }
    // With six levels a stored index of 9 becomes 5, and a negative one becomes 0.
    m_CurrentQuality = Clamp(m_CurrentQuality, 0, static_cast<int>(m_QualitySettings.size()) - 1);
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // The stored index serves as the fallback when no preference exists, so a first start uses the
    // level chosen in the project data.
    const int preferred = PlayerPrefs::GetInt(kGraphicsQualityPreference, m_CurrentQuality);
    // The outer max matters for an empty list: a preference of 2 is clamped to -1 by the bounds 0
    // and -1, then raised to 0. With six levels, 9 simply becomes 5.
    m_CurrentQuality = std::max(Clamp(preferred, 0, static_cast<int>(m_QualitySettings.size()) - 1), 0);
    // Applying reads the current level, so an empty list has to skip it. No resolution refresh is
    // requested on this path.
    if (!m_QualitySettings.empty())
        ApplyTextureAndLODSettings();
}

// With an empty list it returns before touching the preference, so a choice saved earlier
// survives. Picking the level that is already current still pushes texture and LOD state again.
void QualitySettings::SetCurrentIndex(int index, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        return;
    index = std::max(Clamp(index, 0, static_cast<int>(m_QualitySettings.size()) - 1), 0);
    // Kept before the overwrite, since ApplySettings needs both the old and the new level to
    // decide whether the resolution must be refreshed.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = index;
    // Stores the clamped index, not the requested one, so the next start reads a value that fitted
    // this list.
    PlayerPrefs::SetInt(kGraphicsQualityPreference, index);
    ApplySettings(previous, applyExpensiveChanges);
}

// Needs a non-empty list and a valid index, as GetCurrent checks neither; callers see to that
// first. The texture setter macro runs it after CheckConsistency so that repaired values are
// pushed.
void QualitySettings::ApplyTextureAndLODSettings()
{
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisotropicFiltering(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    // Without a LOD manager the LOD values stay in the level and are skipped here, while the
    // texture state above is still set.
    if (LODGroupManager* lods = GetLODGroupManager())
    {
        lods->SetLODBias(level.lodBias);
        // The larger value wins, so a level can raise the limit but not go below
        // m_StrippedMaximumLODLevel: a level with 0 and a stripped value of 2 gives 2. The level's
        // own field is left unchanged.
        lods->SetMaximumLOD(std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
    }
}

// Passes no values along. Vertical sync and anti-aliasing are fetched through the registered
// callbacks, so the current level must hold the new values before this is called. The screen and
// the VR device are each optional.
void QualitySettings::ApplyResolutionChange()
{
    if (ScreenManager* screen = GetScreenManager())
        screen->RequestResolutionRefresh();
    if (VRDevice* device = GetVRDevice())
        device->RequestWindowRecreate();
}

// Pushes the cheap texture and LOD state first and in any case, then requests the costly refresh
// when it is allowed and needed. Being public, it checks the current index itself instead of
// relying on an earlier CheckConsistency.
void QualitySettings::ApplySettings(int previousIndex, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty() || m_CurrentQuality < 0 ||
        static_cast<size_t>(m_CurrentQuality) >= m_QualitySettings.size())
        return;
    ApplyTextureAndLODSettings();
    // A previous index outside the list has nothing to compare with.
    if (!applyExpensiveChanges || previousIndex < 0 ||
        static_cast<size_t>(previousIndex) >= m_QualitySettings.size())
        return;
    const QualitySetting& previous = m_QualitySettings[previousIndex];
    const QualitySetting& current = GetCurrent();
    // With the default levels, going from "Good" to "Beautiful" changes antiAliasing from 0 to 2
    // and refreshes. Going from "Fast" to "Fastest" does not, as both fields are 0 in each.
    if (previous.antiAliasing != current.antiAliasing || previous.vSyncCount != current.vSyncCount)
        ApplyResolutionChange();
}

// Returns copies in list order, so a name's position is the index SetCurrentIndex takes.
std::vector<core::string> QualitySettings::GetQualitySettingsNames() const
{
    std::vector<core::string> names;
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

// This setter and the ones down to SetAsyncUploadBufferSize write the field of the current level
// and push nothing, since readers fetch the value when they need it. The change belongs to that
// level alone and is not saved as a preference. All of them require a non-empty list.
void QualitySettings::SetPixelLightCount(int value)
{
    Current().pixelLightCount = value;
}
void QualitySettings::SetShadows(int value)
{
    Current().shadows = Clamp(value, 0, 2);
}
void QualitySettings::SetShadowResolution(int value)
{
    Current().shadowResolution = Clamp(value, 0, 3);
}
void QualitySettings::SetShadowProjection(int value)
{
    Current().shadowProjection = Clamp(value, 0, 1);
}
// Shares its repair with CheckConsistency, so a script and a loaded file end at the same value for
// the same input.
void QualitySettings::SetShadowCascades(int value)
{
    Current().shadowCascades = RepairCascades(value);
}
void QualitySettings::SetShadowDistance(float value)
{
    Current().shadowDistance = std::max(value, 0.0f);
}
void QualitySettings::SetShadowNearPlaneOffset(float value)
{
    Current().shadowNearPlaneOffset = std::max(value, 0.0f);
}
void QualitySettings::SetShadowCascade2Split(float value)
{
    Current().shadowCascade2Split = ClampUnit(value);
}
// Each component is limited to 0..1 on its own: (1.5, 0.2, -1) is stored as (1, 0.2, 0). Their
// order relative to each other is left to the caller.
void QualitySettings::SetShadowCascade4Split(const Vector3f& value)
{
    Current().shadowCascade4Split = Vector3f(ClampUnit(value.x), ClampUnit(value.y), ClampUnit(value.z));
}
void QualitySettings::SetSoftParticles(bool value)
{
    Current().softParticles = value;
}
void QualitySettings::SetSoftVegetation(bool value)
{
    Current().softVegetation = value;
}
void QualitySettings::SetRealtimeReflectionProbes(bool value)
{
    Current().realtimeReflectionProbes = value;
}
void QualitySettings::SetBillboardsFaceCameraPosition(bool value)
{
    Current().billboardsFaceCameraPosition = value;
}
// Bounds are inclusive: 0 is stored as 1 and 50 as 33.
void QualitySettings::SetAsyncUploadTimeSlice(int value)
{
    Current().asyncUploadTimeSlice = Clamp(value, 1, 33);
}
void QualitySettings::SetAsyncUploadBufferSize(int value)
{
    Current().asyncUploadBufferSize = Clamp(value, 2, 512);
}

// Changes that need a new back buffer.
#define QUALITY_RESOLUTION_SETTER(Setter, field, Type)                                                       \
    void QualitySettings::Setter(Type value)                                                                 \
    {                                                                                                        \
        if (Current().field == value)                                                                        \
            return;                                                                                          \
        Current().field = value;                                                                             \
        CheckConsistency();                                                                                  \
        ApplyResolutionChange();                                                                             \
    }
// The early return spares a refresh when the value is already set. Otherwise the order matters:
// SetAntiAliasing(5) on a level with 0 stores 5, CheckConsistency rounds it to 4, and the refresh
// requested last finds 4.
QUALITY_RESOLUTION_SETTER(SetVSyncCount, vSyncCount, int)
QUALITY_RESOLUTION_SETTER(SetAntiAliasing, antiAliasing, int)
#undef QUALITY_RESOLUTION_SETTER

// Changes the texture and LOD state takes at once.
#define QUALITY_TEXTURE_SETTER(Setter, field, Type)                                                          \
    void QualitySettings::Setter(Type value)                                                                 \
    {                                                                                                        \
        if (Current().field == value)                                                                        \
            return;                                                                                          \
        Current().field = value;                                                                             \
        CheckConsistency();                                                                                  \
        ApplyTextureAndLODSettings();                                                                        \
    }
QUALITY_TEXTURE_SETTER(SetTextureQuality, textureQuality, int)
QUALITY_TEXTURE_SETTER(SetAnisotropicTextures, anisotropicTextures, int)
QUALITY_TEXTURE_SETTER(SetLODBias, lodBias, float)
QUALITY_TEXTURE_SETTER(SetMaximumLODLevel, maximumLODLevel, int)
QUALITY_TEXTURE_SETTER(SetParticleRaycastBudget, particleRaycastBudget, int)
QUALITY_TEXTURE_SETTER(SetBlendWeights, blendWeights, int)
#undef QUALITY_TEXTURE_SETTER

template <typename TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kQualitySettingsVersion);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    // Has to precede the old-version step below, which either replaces this list with the six
    // named nodes or renames the levels read here.
    TransferLevels(transfer, m_QualitySettings);
    // ReadOldManagerFields takes a SafeReadTransfer, the transfer that can look fields up by name,
    // so the call is compiled for that type alone.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(4))
            ReadOldManagerFields(transfer, *this);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(QualitySettings, "QualitySettings")

namespace
{
// 0 without quality settings, as the pacing and the context expect.
int32_t CurrentVSyncCount()
{
    // Looked up on each call, because the manager may not be loaded yet and the level may have
    // changed. The null and empty tests must come before GetCurrent, which indexes the list
    // directly; the callbacks below follow the same pattern.
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && !quality->m_QualitySettings.empty() ? quality->GetCurrent().vSyncCount : 0;
}
} // namespace

// Fills the callback tables of other systems, which lets them ask for quality values without
// holding a manager. Registration does not need the manager to exist, as the lookup happens inside
// the callbacks. Each fallback is chosen per value, so they are not interchangeable.
void QualitySettings::InitializeClass()
{
    GetPlayerLoopServices().getVSyncCount = &CurrentVSyncCount;
    // Bones per vertex of skinned renderers whose quality is 0; 4 without quality settings.
    GetSkinnedMeshSettingsHooks().qualityBlendWeights = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty() ? static_cast<int>(quality->GetCurrent().blendWeights)
                                                                         : 4;
    };
    GetGLContextServices().getVSyncCount = [] { return static_cast<int>(CurrentVSyncCount()); };
    // Yields false without quality settings, through the short-circuit of the three conditions.
    GetBillboardSettingsHooks().faceCameraPosition = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty() &&
               quality->GetCurrent().billboardsFaceCameraPosition;
    };
    // Particle world collision shares the current level's query budget; 0 without quality settings.
    GetParticleCollisionQualityHooks().particleRaycastBudget = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty()
                   ? static_cast<int>(quality->GetCurrent().particleRaycastBudget)
                   : 0;
    };
    // Light and shadow culling read the current level's shadows; off without quality settings.
    GetShadowQualityHooks().shadows = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty() ? static_cast<int>(quality->GetCurrent().shadows)
                                                                          : 0;
    };
    GetShadowQualityHooks().shadowDistance = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty() ? quality->GetShadowDistance() : 0.0f;
    };
    // The fallback of 1 matches the member default of QualitySetting, so a missing manager and an
    // untouched level give the same projection.
    GetShadowQualityHooks().shadowProjection = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty()
                   ? static_cast<int>(quality->GetCurrent().shadowProjection)
                   : 1;
    };
    // Here the fallback of 1 is the value of the "Good" level; a fresh record would give 0.
    GetShadowQualityHooks().shadowResolution = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty()
                   ? static_cast<int>(quality->GetCurrent().shadowResolution)
                   : 1;
    };
    GetShadowQualityHooks().pixelLightCount = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty()
                   ? static_cast<int>(quality->GetCurrent().pixelLightCount)
                   : 4;
    };
    // Realtime reflection probes follow the current level; they swap its shadow distance while
    // capturing.
    GetReflectionProbeQualityHooks().realtimeReflectionProbes = [] {
        const QualitySettings* quality = GetQualitySettings();
        // The tests are inverted compared with the billboard callback: without quality settings
        // the answer is true, so probes stay enabled. GetCurrent is reached only when both earlier
        // tests fail.
        return quality == nullptr || quality->m_QualitySettings.empty() || quality->GetCurrent().realtimeReflectionProbes;
    };
    GetReflectionProbeQualityHooks().getShadowDistance = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty() ? quality->GetShadowDistance() : 0.0f;
    };
    // Writes into the current level itself, not into a temporary override, so the caller has to
    // put the distance from getShadowDistance back afterwards. The level must not be switched in
    // between, or the old distance would land in another level. A negative distance is stored as
    // 0.
    GetReflectionProbeQualityHooks().setShadowDistance = [](float distance) {
        QualitySettings* quality = GetQualitySettings();
        if (quality != nullptr && !quality->m_QualitySettings.empty())
            quality->SetShadowDistance(distance);
    };
    // A camera renders shadows when the device and the current level allow them.
    GetCameraRenderHooks().areShadowsEnabled = [](const Camera&) { return AreShadowsEnabled(true); };
    // The camera's anti-aliasing is the current level's; 0 without quality settings.
    GetCameraEnvironmentHooks().qualityAntiAliasing = [] {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr && !quality->m_QualitySettings.empty()
                   ? static_cast<int>(quality->GetCurrent().antiAliasing)
                   : 0;
    };
}

// Checks the type before the cast, so an object of another class in the slot gives null just as an
// empty slot does. Callers have to test the result.
QualitySettings* GetQualitySettings()
{
    Object* manager = GetManagerFromContext(kManagerQualitySettings);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<QualitySettings>())
               ? static_cast<QualitySettings*>(manager)
               : nullptr;
}
