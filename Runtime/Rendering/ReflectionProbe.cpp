/*
 * Holds a reflection probe's settings and run-time render state, and decides which texture the
 * probe shows at a given moment. Setting changes that call for a new capture go through SetDirty,
 * which queues a full render with the manager for an enabled realtime probe; ScheduleRender queues
 * the work face by face or in stages instead. A finished capture comes back through
 * CopyRenderResult, which fills the target or the probe's own texture and ends in
 * MarkRenderFinished. GetTexture then picks among target, own, baked and custom textures from the
 * mode and that state. Render ids are frame numbers, so completion is a comparison of frames.
 */
#include "Runtime/Rendering/ReflectionProbe.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CubemapFilters.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TransferNamedPPtr.h"
#include "Runtime/Textures/Formats/RenderTextureFormatResolution.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
// The file and line reported are those of this helper, so the instance id is what leads a reader
// of the log to the probe. It is 0 without a context.
void LogProbeMessage(const core::string& message, int32_t mode, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}

// Null for a probe without a game object, which GetPosition turns into the origin.
const Transform* ProbeTransform(const ReflectionProbe& probe)
{
    const GameObject* object = probe.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
}

// A negative size describes the same box as its positive twin: (-10, 4, 2) gives (5, 2, 1).
Vector3f AbsoluteHalf(const Vector3f& size)
{
    return Vector3f(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f);
}
} // namespace

TypeRecord ReflectionProbe::s_TypeRecord{};

ReflectionProbe::ReflectionProbe(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

ReflectionProbe::~ReflectionProbe()
{
    // Only the realtime texture belongs to the probe; the target, baked and custom textures are
    // held as references and left alone.
    DeleteRealtimeTexture();
}

void ReflectionProbe::Reset()
{
    // The values below repeat the member initialisers in the header and have to be changed
    // together with them. The realtime texture, pending flag and manager index are not touched.
    Behaviour::Reset();
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = kReflectionProbeTimeSlicingAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_Importance = 1;
    m_CustomBakedTexture = PPtr<Texture>();
    m_BakedTexture = PPtr<Texture>();
}

void ReflectionProbe::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Resolution <= 2)
        m_Resolution = 2;
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    // Written as a negated comparison so that NaN, for which every comparison is false, is
    // replaced as well.
    if (!(m_NearClip > 0.01f))
        m_NearClip = 0.01f;
    // Must follow the near clip, since it builds on the mended value: near 0 and far 0 become 0.01
    // and 0.01001.
    if (!(m_FarClip > m_NearClip + 0.00001f))
        m_FarClip = m_NearClip + 0.00001f;
    m_ShadowDistance = std::max(m_ShadowDistance, 0.0f);
    m_IntensityMultiplier = std::max(m_IntensityMultiplier, 0.0f);
    m_BlendDistance = std::max(m_BlendDistance, 0.0f);
    // The template argument is spelt out because int16_t and the int literal 0 would not deduce to
    // one type.
    m_Importance = std::max<int16_t>(m_Importance, 0);
}

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // A probe refreshed by scripts waits for ScheduleRender instead of rendering on load.
    if (m_RefreshMode != kReflectionProbeRefreshViaScripting)
        SetDirty();
    if (m_Mode == kReflectionProbeRealtime && m_HDR)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const int hdrFormat = ResolveRenderTextureFormat(kRTFormatDefaultHDR);
        // The range test comes first because the format indexes the capability table. A format
        // outside the table leaves HDR as it was.
        if (hdrFormat >= 0 && hdrFormat < kGraphicsCapsRenderTextureFormatCount &&
            !caps.supportsRenderTextureFormat[hdrFormat])
        {
            LogProbeMessage("HDR Render Texture not supported, disabling HDR on reflection probe.", kLogModeWarning,
                            this);
            // This changes the stored setting itself, so saving the probe afterwards writes HDR as
            // off.
            m_HDR = false;
        }
    }
}

template <typename TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // Version 2 marks an intensity already in gamma space. Without the mark, the conversion at the
    // end would be applied again on each load, turning 0.5 into about 0.735.
    transfer.SetVersion(2);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    // The mask travels as a BitField, so it goes through a local and is copied back. When writing,
    // the copy back puts the same bits in place.
    BitField cullingMask(m_CullingMask);
    transfer.Transfer(cullingMask, "m_CullingMask");
    m_CullingMask = cullingMask.m_Bits;
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR", kMetaFlagAlignBytes);
    transfer.Transfer(m_BoxProjection, "m_BoxProjection", kMetaFlagAlignBytes);
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects", kMetaFlagAlignBytes);
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling", kMetaFlagAlignBytes);
    transfer.Transfer(m_Importance, "m_Importance", kMetaFlagAlignBytes);
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    // Older files stored the intensity in linear space.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(1))
            m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ReflectionProbe, "ReflectionProbe")

void ReflectionProbe::AddToManager()
{
    // The probe has to be listed before SetDirty runs, because SetDirty queues a render only if
    // the manager reports the probe as enabled.
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->AddProbe(*this);
    SetDirty();
}

void ReflectionProbe::RemoveFromManager()
{
    // Read before RemoveProbe, as the old slot is needed again at the end.
    const int index = m_ProbeIndex;
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager != nullptr)
        manager->RemoveProbe(*this);
    DeleteRealtimeTexture();
    m_RenderContext = nullptr;
    // DeleteRealtimeTexture returns early when there is no own texture, which is the case after
    // rendering into a target, so the flag is cleared here too.
    m_RealtimeResultValid = false;
    // A pending render can no longer finish: the request counts as done.
    m_RenderPending = false;
    if (manager != nullptr && index != -1)
    {
        // The old index is put back just for the refresh of that slot, then cleared to -1 for
        // unlisted. The realtime texture is already gone by now, so GetTextureObject cannot hand
        // out the one just destroyed.
        m_ProbeIndex = index;
        manager->RefreshProbeTexture(*this, GetTextureObject());
        m_ProbeIndex = -1;
    }
}

void ReflectionProbe::SetDirty()
{
    // Set even when nothing is queued, as for a baked probe or with no manager.
    m_NeedsUpdate = true;
    ReflectionProbes* manager = GetReflectionProbes();
    // 63 is binary 111111, one bit for each of the six cube faces.
    if (m_Mode == kReflectionProbeRealtime && manager != nullptr && manager->IsEnabled(*this))
        manager->QueueJob(kReflectionProbeRenderAll, *this, 63);
}

Vector3f ReflectionProbe::GetPosition() const
{
    const Transform* transform = ProbeTransform(*this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f ReflectionProbe::GetBoxExtents() const
{
    return AbsoluteHalf(m_BoxSize);
}

AABB ReflectionProbe::GetBounds() const
{
    // The offset is added along the world axes; the transform's rotation and scale play no part in
    // the box.
    return AABB(GetPosition() + m_BoxOffset, GetBoxExtents());
}

RenderTexture* ReflectionProbe::GetTargetTexture() const
{
    return m_TargetTexture;
}

int32_t ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kReflectionProbeBaked:
        return m_BakedTexture.GetInstanceID();
    case kReflectionProbeRealtime:
        // A target wins over the probe's own texture. Until a render has finished, the baked
        // texture stands in, so a texture that exists but has not been filled is not shown.
        if (RenderTexture* target = GetTargetTexture())
            return target->GetInstanceID();
        if (m_RealtimeTexture != nullptr && m_RealtimeResultValid)
            return m_RealtimeTexture->GetInstanceID();
        return m_BakedTexture.GetInstanceID();
    case kReflectionProbeCustom:
        return m_CustomBakedTexture.GetInstanceID();
    default:
        // Reachable because neither SetMode nor CheckConsistency limits the mode to the known
        // values.
        LogProbeMessage(Format("Unknown probe mode: %d", m_Mode), kLogModeError, this);
        return 0;
    }
}

Texture* ReflectionProbe::GetTextureObject() const
{
    const int32_t id = GetTexture();
    return id != 0 ? static_cast<Texture*>(PPtr<Texture>::FromInstanceID(id)) : nullptr;
}

Vector4f ReflectionProbe::GetDecodeValues() const
{
    Texture* texture = GetTextureObject();
    // Without a texture the neutral values are returned and the intensity has no effect.
    if (texture == nullptr)
        return kNeutralReflectionDecodeValues;
    return GetReflectionTextureDecodeValues(*texture, m_IntensityMultiplier);
}

void ReflectionProbe::SetMode(int value)
{
    if (value == m_Mode)
        return;
    // Stored before SetDirty, which reads the mode: a switch to realtime then queues a render at
    // once.
    m_Mode = value;
    SetDirty();
}

void ReflectionProbe::SetRefreshMode(int value)
{
    if (value == m_RefreshMode)
        return;
    m_RefreshMode = value;
    SetDirty();
}

void ReflectionProbe::SetImportance(int value)
{
    if (value < 0)
    {
        LogProbeMessage("Reflection Probe importance should be positive. The new value will be 0.", kLogModeLog, this);
        value = 0;
    }
    // The field is 16 bits wide. 40000 is held at 32767, where a bare cast would wrap to -25536.
    m_Importance = static_cast<int16_t>(std::min(value, 32767));
}

void ReflectionProbe::SetBakedTexture(Texture* texture)
{
    // Compares instance ids, with null counting as 0, so setting the same texture again causes
    // neither a render nor a manager update.
    if (m_BakedTexture.GetInstanceID() == (texture != nullptr ? texture->GetInstanceID() : 0))
        return;
    m_BakedTexture = PPtr<Texture>(texture);
    SetDirty();
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->UpdateProbeData(*this, m_ProbeIndex);
}

void ReflectionProbe::SetCustomBakedTexture(Texture* texture)
{
    if (m_CustomBakedTexture.GetInstanceID() == (texture != nullptr ? texture->GetInstanceID() : 0))
        return;
    m_CustomBakedTexture = PPtr<Texture>(texture);
    SetDirty();
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->UpdateProbeData(*this, m_ProbeIndex);
}

int ReflectionProbe::ScheduleRender(int timeSlicingMode, RenderTexture* target)
{
    ReflectionProbes* manager = GetReflectionProbes();
    const bool enabled = manager != nullptr && manager->IsEnabled(*this);
    // The frame number serves as the id. A request made in frame 120 gets 120 and reads as
    // finished once m_LastFinishedFrame reaches 120 or more; requests in the same frame share an
    // id.
    const int renderID = GetTimeFrameCount();
    if (!enabled)
    {
        LogProbeMessage("Attempting to update a disabled Reflection Probe. Action will be ignored.", kLogModeWarning,
                        this);
        // Nothing will render for this request, so its id reports finished at once rather than
        // looking pending for ever.
        m_TargetTexture = PPtr<RenderTexture>(target);
        m_RenderPending = false;
        m_RenderContext = nullptr;
        m_LastRenderID = renderID;
        m_LastFinishedFrame = std::max(m_LastFinishedFrame, renderID);
        return renderID;
    }
    // While a request is in flight, a further call joins it: it gets the earlier id, and its own
    // target is ignored.
    if (m_RenderPending)
        return m_LastRenderID;
    m_TargetTexture = PPtr<RenderTexture>(target);
    m_RenderPending = false;
    // Gives the previous capture context back for reuse before the pointer is dropped.
    if (m_RenderContext != nullptr)
        m_RenderContext->free = true;
    m_RenderContext = nullptr;
    if (timeSlicingMode == kReflectionProbeTimeSlicingNone)
    {
        // Unlike the branch below, this queues work only for a realtime probe and leaves the
        // pending flag false.
        SetDirty();
    }
    else
    {
        // One job per face, with masks 1, 2, 4, 8, 16 and 32, against a single job carrying their
        // sum, 63.
        if (timeSlicingMode == kReflectionProbeTimeSlicingIndividualFaces)
            for (int face = 0; face < 6; ++face)
                manager->QueueJob(kReflectionProbeRenderFaces, *this, 1 << face);
        else
            manager->QueueJob(kReflectionProbeRenderFaces, *this, 63);
        // The filter jobs are queued behind the faces because they work on the captured cubemap.
        manager->QueueJob(kReflectionProbeFilterFirstMip, *this, 63);
        manager->QueueJob(kReflectionProbeFilterRemainingMips, *this, 63);
        m_RenderPending = true;
    }
    m_LastRenderID = renderID;
    return renderID;
}

void ReflectionProbe::CopyRenderResult(ReflectionProbeRenderContext& context)
{
    if (RenderTexture* target = GetTargetTexture())
    {
        // Blending the capture with itself at weight 1 amounts to a plain copy.
        BlendCubemap(context.renderTexture, context.renderTexture, 1.0f, target);
        // The target now shows the result, so the probe's own texture is released. This clears the
        // valid flag, which MarkRenderFinished sets again.
        DeleteRealtimeTexture();
    }
    else
    {
        // Created on first use and kept for later renders. If creation fails, the copy is skipped
        // but the request still ends below, so nobody waits on it for ever.
        if (m_RealtimeTexture == nullptr)
            m_RealtimeTexture = CreateReflectionProbeTexture(*this, SupportsReflectionProbeMipFiltering());
        if (m_RealtimeTexture != nullptr)
            BlendCubemap(context.renderTexture, context.renderTexture, 1.0f, m_RealtimeTexture);
    }
    MarkRenderFinished();
}

void ReflectionProbe::MarkRenderFinished()
{
    m_RealtimeResultValid = true;
    m_RenderPending = false;
    // Records the present frame rather than the request's id, so a request from frame 120 that
    // completes in frame 134 satisfies 134 >= 120.
    m_LastFinishedFrame = GetTimeFrameCount();
}

void ReflectionProbe::DeleteRealtimeTexture()
{
    if (m_RealtimeTexture == nullptr)
        return;
    // The member is cleared before the destruction, so code that asks for the texture meanwhile
    // does not get a dying object.
    RenderTexture* texture = m_RealtimeTexture;
    m_RealtimeTexture = nullptr;
    m_RealtimeResultValid = false;
    DestroyObjectChecked(texture, true);
}
