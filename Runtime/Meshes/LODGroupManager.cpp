/*
 * Turns each registered group into a fixed-size entry of switch distances and fade parameters,
 * then walks the entries for a camera to pick a mask and a fade value. A distance scaled by the
 * camera's view size is compared with the stored distances, so a group's heights are divided out
 * only when its entry is updated. Entry 0 is a zeroed placeholder that the walk skips. Each
 * camera's mask and fade arrays run parallel to the entries, so adding, removing and clearing must
 * change both alike. For animated fades those arrays are also input: the previous mask tells which
 * transition is running.
 */
#include "Runtime/Meshes/LODGroupManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/Renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// The index the next manager takes. It steps back only when the newest manager dies, so indexes
// held by living managers are not handed out again by that path.
int s_LODSystemIndexAllocator = 0;
LODGroupManager* s_GlobalManager = nullptr;

constexpr float kLODDegreesToRadians = 3.14159265358979323846f / 180.0f;
constexpr double kCameraDataRefreshInterval = 0.001;

uint32_t FloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

float BitsFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

bool IsAnimatedFade(uint32_t w)
{
    return w == kLODFadeAnimated || w == kLODFadeAnimatedFromFiner;
}

// A positive float: a cross-fade width; the sign bit marks the percentage and animated modes.
bool IsFadeWidth(uint32_t w)
{
    return w != 0 && (w & 0x80000000u) == 0;
}

// Only a level with exactly one renderer qualifies; a billboard listed beside other renderers does
// not count.
bool IsBillboardLevel(const LOD& level)
{
    if (level.renderers.size() != 1)
        return false;
    const Renderer* renderer = level.renderers[0].renderer;
    return renderer != nullptr && renderer->GetRendererType() == kRendererBillboard;
}

// The stored mask M and fade F of an animated level; m is the level the distance chose.
bool AnimateCrossFade(uint32_t w, uint8_t m, float step, uint8_t& M, float& F)
{
    // No time has passed, so the caller snaps to the chosen level. A fade that was running ends at
    // once instead of pausing.
    if (step <= 0.0f)
        return false;
    // Bit 1 is what separates kLODFadeAnimatedFromFiner from kLODFadeAnimated: only the former may
    // fade in from the next finer level.
    if ((w & 2u) != 0)
    {
        // The finer neighbour was showing. With m = 4 the mask goes 2, 6, 4 while F, the finer
        // level's weight, falls from 1 to 0.
        if (M == uint8_t(m >> 1))
        {
            M = uint8_t(m | (m >> 1));
            F = 1.0f;
            return true;
        }
        if (M == uint8_t(m | (m >> 1)))
        {
            F -= step;
            if (F <= 0.0f)
            {
                M = m;
                F = 0.0f;
            }
            return true;
        }
    }
    // The coarser neighbour was showing, so F rises from 0 to 1 as the finer level m comes in.
    // With m = 2 the mask goes 4, 6, 2. If the camera turns back in mid-fade, the two-bit mask is
    // the same for both directions and F carries on from its current value.
    if (M == uint8_t(m << 1))
    {
        M = uint8_t(m | (m << 1));
        F = 0.0f;
        return true;
    }
    if (M == uint8_t(m | (m << 1)))
    {
        F += step;
        if (F >= 1.0f)
        {
            M = m;
            F = 0.0f;
        }
        return true;
    }
    // The stored mask is no neighbour of m, as after a jump over several levels or for a new
    // camera's zero mask; the caller then snaps.
    return false;
}

// Fades the last level out to nothing. b is the bit just above the last level: with three levels b
// = 8 and the mask goes 4, 12, 8. Once the mask is b this returns false and the caller simply
// writes b again.
bool AnimateFadeOut(uint8_t b, float step, uint8_t& M, float& F)
{
    if (step <= 0.0f)
        return false;
    if (M == uint8_t(b >> 1))
    {
        M = uint8_t(b | (b >> 1));
        F = 1.0f;
        return true;
    }
    if (M == uint8_t(b | (b >> 1)))
    {
        F -= step;
        if (F <= 0.0f)
        {
            M = b;
            F = 0.0f;
        }
        return true;
    }
    return false;
}

// Chooses one entry's mask and fade for the scaled distance r. mask and fade must hold the
// previous result on entry, because the animated modes continue from them; the other modes
// overwrite them.
void CalculateLODMaskAndFade(const LODGroupEntry& entry, float r, uint32_t startLevel, uint8_t startMask,
                             float step, uint8_t& mask, float& fade)
{
    // A forced mask wins over distance and the maximum LOD setting, so the group shows even beyond
    // maxDistance.
    if (entry.forcedLODMask != 0)
    {
        mask = uint8_t(entry.forcedLODMask & 0xFFu);
        fade = 0.0f;
        return;
    }
    const uint32_t count = std::min<uint32_t>(entry.lodCount, kMaximumLODLevels);
    if (r >= entry.maxDistance || startLevel >= count)
    {
        // The mask b names no level, yet it differs from 0 so that a group coming back into range
        // is recognised as coming from the coarser side and fades in.
        if (count > 0 && IsAnimatedFade(entry.lodFadeParams[count - 1]))
        {
            // Animated groups have at most 7 levels, so the bit above the last one fits.
            const uint8_t b = uint8_t(1u << count);
            if (!AnimateFadeOut(b, step, mask, fade))
            {
                mask = b;
                fade = 0.0f;
            }
            return;
        }
        mask = 0;
        fade = 0.0f;
        return;
    }
    uint32_t i = startLevel;
    uint8_t m = startMask;
    // With distances 10, 20 and 40 and r = 25 this stops at i = 2, m = 4. A distance equal to r
    // already belongs to the next level.
    while (i < count && r >= entry.lodDistances[i])
    {
        ++i;
        m = uint8_t(m << 1);
    }
    // Reached when the largest distance belongs to a level before startLevel, since maxDistance
    // covers those levels too.
    if (i >= count)
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    const uint32_t w = entry.lodFadeParams[i];
    if (IsFadeWidth(w))
    {
        const float width = BitsFloat(w);
        const float g = entry.lodDistances[i] - r;
        // The fade fills the last stretch before the switch distance. With distance 20, width 4
        // and r = 17, g is 3, so both levels show and the finer one has weight 0.75.
        if (width > g)
        {
            mask = uint8_t(m | (m << 1));
            fade = g / width;
        }
        else
        {
            mask = m;
            fade = 0.0f;
        }
        return;
    }
    if (w == kLODFadePercentage)
    {
        mask = m;
        // The fade runs from 0 at the level's near edge to 1 at its far edge. Level 0 starts at
        // worldSize, the distance for a relative height of 1. Nearer than that the value is
        // negative, which CalculateLODFade turns into 0.
        const float q = i == 0 ? entry.worldSize : entry.lodDistances[i - 1];
        fade = (r - q) / (entry.lodDistances[i] - q);
        return;
    }
    if (IsAnimatedFade(w))
    {
        if (!AnimateCrossFade(w, m, step, mask, fade))
        {
            mask = m;
            fade = 0.0f;
        }
        return;
    }
    mask = m;
    fade = 0.0f;
}

void CreateGlobalManager(void*)
{
    CreateLODGroupManager();
}

void DestroyGlobalManager(void*)
{
    DestroyLODGroupManager();
}

// The initializer runs the registration during static initialization; the comma expression only
// supplies a value for the constant.
const bool s_GlobalManagerRegistered = (RegisterRuntimeStatic(&CreateGlobalManager, &DestroyGlobalManager, 0, nullptr), true);
} // namespace

LODGroupManager::LODGroupManager(MemoryLabel label)
    : m_LODSystemIndex(++s_LODSystemIndexAllocator - 1), m_Label(label), m_Entries(label), m_CameraData(label)
{
    // Occupies index 0, so real groups start at 1 and RemoveLODGroup can refuse 0.
    LODGroupEntry zero;
    std::memset(&zero, 0, sizeof(zero));
    m_Entries.push_back(zero);
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_CameraData)
        NIMBO_DELETE(data, m_Label);
    m_CameraData.clear_dealloc();
    // The index goes back when this was the last system made.
    if (s_LODSystemIndexAllocator == m_LODSystemIndex + 1)
        --s_LODSystemIndexAllocator;
}

// The entry is pushed before it is filled because UpdateLODGroup writes through the index. In
// existing camera arrays the new group has mask 0, so it stays hidden until that camera's next
// computation.
int LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldPoint, float worldSize)
{
    const int index = int(m_Entries.size());
    LODGroupEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    m_Entries.push_back(entry);
    UpdateLODGroup(index, group, worldPoint, worldSize);
    for (CameraLODData* data : m_CameraData)
    {
        data->lodMasks.push_back(0);
        data->lodFades.push_back(0.0f);
    }
    m_Entries[size_t(index)].forcedLODMask = 0;
    return index;
}

// Rebuilds the distances and fade parameters from the group's levels. The forced mask is left
// alone, so a forced level survives an update.
void LODGroupManager::UpdateLODGroup(int index, LODGroup& group, const Vector3f& worldPoint, float worldSize)
{
    LODGroupEntry& entry = m_Entries[size_t(index)];
    const std::vector<LOD>& levels = group.GetLODs();
    const uint32_t count = uint32_t(std::min<size_t>(levels.size(), kMaximumLODLevels));
    entry.worldReferencePoint = worldPoint;
    entry.worldSize = worldSize;
    entry.owner = &group;
    entry.lodCount = count;
    entry.maxDistance = 0.0f;
    const bool billboard = count > 0 && IsBillboardLevel(levels[count - 1]);
    uint32_t firstFading = 0;
    // Under kLODFadeSpeedTree only the last switches cross-fade, and the levels before firstFading
    // use the percentage. With four levels firstFading is 3, or 2 when the last is a billboard.
    // The max keeps a single billboard level from wrapping below zero.
    if (group.GetFadeMode() == kLODFadeSpeedTree && count > 0)
        firstFading = billboard ? std::max<uint32_t>(count, 2) - 2 : count - 1;
    bool animated = group.GetAnimateCrossFading();
    // The animated fade-out needs a free mask bit above the last level, which eight levels do not
    // leave. Such a group falls back to width-based fading.
    if (animated && count == uint32_t(kMaximumLODLevels))
    {
        ReportLogMessage(Format("Animated Cross-fading is disabled for LODGroups with %d LODs.", kMaximumLODLevels), 0,
                         __FILE__, __LINE__, kLogModeWarning, group.GetInstanceID(), 0, 0);
        animated = false;
    }
    if (count == 0)
        return;
    // With almost no size the distances nearly coincide, so fading is left off and no division by
    // their difference takes place.
    const bool tiny = std::fabs(worldSize) <= 0.000001f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float h = levels[i].screenRelativeHeight;
        // The distance at which worldSize covers the fraction h of a view whose height equals the
        // distance. Size 3 and h = 0.25 give 12.
        const float d = worldSize / h;
        entry.lodDistances[i] = d;
        entry.maxDistance = std::max(entry.maxDistance, d);
        entry.lodFadeParams[i] = 0;
        if (tiny)
            continue;
        const int32_t mode = group.GetFadeMode();
        if (mode != kLODFadeNone && i >= firstFading)
        {
            // The first fading level may not fade from its finer neighbour, which either does not
            // exist or uses the percentage mode.
            if (animated)
                entry.lodFadeParams[i] = i > firstFading ? kLODFadeAnimatedFromFiner : kLODFadeAnimated;
            else if (levels[i].fadeTransitionWidth > 0.00001f)
            {
                // The transition width is a fraction of the height range between this level and
                // the finer one. With size 3, p = 0.5, h = 0.25 and a fraction of 0.5, the fade
                // starts at height 0.375, distance 8, and ends at 12, so the width is 4.
                const float p = i == 0 ? 1.0f : levels[i - 1].screenRelativeHeight;
                const float width = d - worldSize / ((p - h) * levels[i].fadeTransitionWidth + h);
                entry.lodFadeParams[i] = FloatBits(width);
            }
        }
        else if (mode == kLODFadeSpeedTree && i < firstFading)
            entry.lodFadeParams[i] = kLODFadePercentage;
    }
}

void LODGroupManager::RemoveLODGroup(int index)
{
    if (index <= 0 || size_t(index) >= m_Entries.size())
        return;
    const size_t last = m_Entries.size() - 1;
    // With five entries, removing 2 moves entry 4 into its place. The removed group itself is not
    // told, so its caller must drop the old index.
    if (size_t(index) != last && m_Entries[last].owner != nullptr)
        m_Entries[last].owner->SetLODGroupIndex(index);
    m_Entries[size_t(index)] = m_Entries[last];
    m_Entries.pop_back();
    for (CameraLODData* data : m_CameraData)
    {
        if (data->lodMasks.size() <= last)
            continue;
        // The moved group's mask and fade go with it, otherwise its running fade would continue
        // from the removed group's state.
        data->lodMasks[size_t(index)] = data->lodMasks[last];
        data->lodFades[size_t(index)] = data->lodFades[last];
        data->lodMasks.pop_back();
        data->lodFades.pop_back();
    }
}

// The count includes the placeholder entry, so room for n groups takes n + 1.
void LODGroupManager::ReserveLODGroups(size_t count)
{
    m_Entries.reserve(count);
    for (CameraLODData* data : m_CameraData)
    {
        data->lodMasks.reserve(count);
        data->lodFades.reserve(count);
    }
}

// Keeps the placeholder and the camera records. Owners are not told that their indexes are gone.
void LODGroupManager::ClearLODGroups()
{
    m_Entries.resize_uninitialized(1);
    for (CameraLODData* data : m_CameraData)
    {
        data->lodMasks.resize_initialized(1, 0);
        data->lodFades.resize_initialized(1, 0.0f);
    }
}

CameraLODData* LODGroupManager::FindCameraData(InstanceID camera) const
{
    for (CameraLODData* data : m_CameraData)
        if (data->camera == camera)
            return data;
    return nullptr;
}

void LODGroupManager::CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks,
                                        float* fades) const
{
    // The view's height at distance 1, or its constant height when orthographic. At 90 degrees the
    // factor is 2, so a group 10 away gets r = 20, which is also the switch distance of size 10 at
    // height 0.5. A LOD bias of 2 halves r and keeps finer levels twice as far.
    const float sizeFactor = parameters.isOrthographic != 0
                                 ? 2.0f * parameters.orthoSize
                                 : 2.0f * std::tan(parameters.fieldOfView * kLODDegreesToRadians * 0.5f);
    const float k = sizeFactor / m_LODBias;
    const float kSquared = k * k;
    const uint32_t startLevel = m_MaximumLODLevel;
    // The shift is capped at the top bit of the byte; a start level of 8 or more is rejected by
    // the level count before the mask matters.
    const uint8_t startMask = uint8_t(1u << std::min<uint32_t>(m_MaximumLODLevel, 7u));
    // The share of a fade done per computation: 0.1 s with a duration of 0.5 s gives 0.2.
    const float step = deltaTime / m_CrossFadeAnimationDuration;
    const size_t count = m_Entries.size();
    const LODGroupEntry* entries = m_Entries.data();
    // Copies: the byte stores of the masks may alias anything read through a reference.
    const Vector3f camera = parameters.cameraPosition;
    const bool orthographic = parameters.isOrthographic != 0;
    for (size_t e = 1; e < count; ++e)
    {
        const LODGroupEntry& entry = entries[e];
        float r;
        if (orthographic)
            r = k;
        else
        {
            const Vector3f d = entry.worldReferencePoint - camera;
            r = std::sqrt((d.x * d.x + d.y * d.y + d.z * d.z) * kSquared);
        }
        CalculateLODMaskAndFade(entry, r, startLevel, startMask, step, masks[e], fades[e]);
    }
}

LODDataArray LODGroupManager::GetLODDataForCamera(const LODParameters& parameters, InstanceID camera,
                                                  float deltaTime)
{
    return GetLODDataForCamera(parameters, camera, deltaTime, GetElapsedRealtime());
}

LODDataArray LODGroupManager::GetLODDataForCamera(const LODParameters& parameters, InstanceID camera,
                                                  float deltaTime, double realtimeNow)
{
    CameraLODData* data = FindCameraData(camera);
    const size_t count = m_Entries.size();
    if (data == nullptr)
    {
        data = NIMBO_NEW(CameraLODData, m_Label, m_Label);
        data->camera = camera;
        data->lodMasks.resize_initialized(count, 0);
        data->lodFades.resize_initialized(count, 0.0f);
        m_CameraData.push_back(data);
    }
    // Calls for one camera within the interval share a result, so an animated fade does not
    // advance again for each pass.
    if (realtimeNow - data->lastUpdateTime > kCameraDataRefreshInterval)
    {
        data->lastUpdateTime = realtimeNow;
        CalculateLODMasks(parameters, deltaTime, data->lodMasks.data(), data->lodFades.data());
    }
    return {data->lodMasks.data(), data->lodFades.data(), int(count)};
}

void LODGroupManager::RemoveStaleCameraData(InstanceID keepCamera)
{
    RemoveStaleCameraData(keepCamera, GetElapsedRealtime());
}

void LODGroupManager::RemoveStaleCameraData(InstanceID keepCamera, double realtimeNow)
{
    for (size_t i = 0; i < m_CameraData.size();)
    {
        CameraLODData* data = m_CameraData[i];
        if (data->camera != keepCamera && realtimeNow - data->lastUpdateTime > double(m_CrossFadeAnimationDuration))
        {
            NIMBO_DELETE(data, m_Label);
            // The last record fills the gap and i stays put, so the moved record is tested as
            // well.
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
        }
        else
            ++i;
    }
}

void LODGroupManager::RemoveCameraData(InstanceID camera)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
        if (m_CameraData[i]->camera == camera)
        {
            NIMBO_DELETE(m_CameraData[i], m_Label);
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
            // Stopping at the first match is enough, as a record is made only when the camera has
            // none.
            return;
        }
}

LODGroupManager* GetLODGroupManager()
{
    return s_GlobalManager;
}

void CreateLODGroupManager()
{
    if (s_GlobalManager == nullptr)
        s_GlobalManager = NIMBO_NEW(LODGroupManager, kMemRenderer, kMemRenderer);
}

void DestroyLODGroupManager()
{
    NIMBO_DELETE(s_GlobalManager, kMemRenderer);
    s_GlobalManager = nullptr;
    // Must follow the delete, whose destructor still reads the counter. The next global manager
    // then gets index 0 again.
    s_LODSystemIndexAllocator = 0;
}

void GetLODSystemsForCamera(Camera*, dynamic_array<LODGroupManager*>& systems)
{
    systems.clear();
    // Pushed even when null, so slot 0 stays reserved for the global manager.
    systems.push_back(s_GlobalManager);
}

// The sign tells the modes apart: a percentage comes back as zero or negative, a cross-fade weight
// as positive.
float CalculateLODFade(uint32_t rendererMask, uint8_t groupMask, float groupFade)
{
    const int bits = std::popcount(uint32_t(groupMask));
    // One level shows, so the value is a percentage: 0.3 becomes -0.3, and a negative input
    // becomes 0.
    if (bits == 1)
        return -groupFade <= 0.0f ? -groupFade : 0.0f;
    if (bits != 2)
        return 0.0f;
    // A renderer listed in both levels stays fully visible through the transition.
    if ((groupMask & rendererMask) == groupMask)
        return 0.0f;
    // The finer level is the lower of the two bits.
    const uint32_t finer = uint32_t(groupMask) & (0u - uint32_t(groupMask));
    // The two weights add up to 1. With group mask 6 and fade 0.75, a renderer of mask 2 gets 0.75
    // and one of mask 4 gets 0.25.
    float v = (rendererMask & finer) != 0 ? groupFade : 1.0f - groupFade;
    // Off 0, 0.5 and 1, so the shader can tell the two halves and the ends apart.
    if (v <= 0.5f)
        v = std::clamp(v, 0.0001f, 0.4999f);
    else
        v = std::clamp(v, 0.5001f, 0.9999f);
    return v;
}
