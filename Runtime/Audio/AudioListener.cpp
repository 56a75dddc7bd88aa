/*
 * Turns a game object's Transform into the position, velocity and axes that the kit takes as
 * listener 0. AddToManager links the object's node into the AudioManager's listener list, and the
 * manager then calls back through the node's function pointers; the velocity mode decides whether
 * Update or FixedUpdate reaches DoUpdate. DoUpdate measures movement from m_LastPosition, so that
 * field has to be seeded before the first update. Separately, ApplyFilters puts the units supplied
 * by g_FilterDSPOf into the manager's FX_IgnoreVolume group, and ReleaseFilterDSPs gives them up
 * before the kit system closes.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>

TypeRecord AudioListener::s_TypeRecord{};

namespace
{
// Shared by all listeners: a new source also applies to listeners that already exist, from their
// next ApplyFilters or ReleaseFilterDSPs on.
AudioListener::FilterDSPOf g_FilterDSPOf = &FilterDSPOfComponent;

// Walks the whole object again when a component is added, so a filter added after the listener
// still reaches the group. Units already there are not doubled, because ApplyFilters removes each
// one before adding it.
void OnListenerDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}

// A direction for the kit: unit length, or zero when it is too short to have one.
FMOD_VECTOR KitDirection(const Vector3f& direction)
{
    const float length = Magnitude(direction);
    // The negated comparison also catches a NaN length, and isfinite catches one that overflowed
    // to infinity. A vector (0, 0, 0.5) passes and becomes (0, 0, 1).
    if (!(length > 0.00001f) || !std::isfinite(length))
        return FMOD_VECTOR{0.0f, 0.0f, 0.0f};
    return FMOD_VECTOR{direction.x / length, direction.y / length, direction.z / length};
}

// Script-moved transforms can hold NaN: such a vector reaches the kit as zero (the kit refuses
// non-finite vectors and would keep the previous ones).
Vector3f FiniteOrZero(const Vector3f& value)
{
    // One bad component discards the whole vector: (NaN, 5, 0) becomes (0, 0, 0), not (0, 5, 0).
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z) ? value
                                                                                        : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_WorldToLocal.SetIdentity();
    // The manager knows only the node, so the lambdas cast this raw owner pointer back. It is
    // valid only while the object lives, which is why the destructor unlinks the node.
    m_Node.owner = this;
    m_Node.update = [](void* owner) { static_cast<AudioListener*>(owner)->Update(); };
    m_Node.fixedUpdate = [](void* owner) { static_cast<AudioListener*>(owner)->FixedUpdate(); };
    m_Node.getPositionAndVelocity = [](void* owner, float position[3], float velocity[3])
    {
        const auto* self = static_cast<const AudioListener*>(owner);
        // Copies three floats from the vector's address, so Vector3f must keep x, y and z adjacent
        // and in that order.
        std::memcpy(position, &self->m_LastPosition, sizeof(float) * 3);
        std::memcpy(velocity, &self->m_Velocity, sizeof(float) * 3);
    };
}

AudioListener::~AudioListener()
{
    m_Node.Unlink();
}

template <typename TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    AudioBehaviour::Transfer(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioListener, "AudioListener")

void AudioListener::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
}

void AudioListener::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidAddComponent, &OnListenerDidAddComponent,
                                    kOnDidAddComponent.parameterType);
}

void AudioListener::SetFilterDSPSource(FilterDSPOf source)
{
    g_FilterDSPOf = source != nullptr ? source : &FilterDSPOfComponent;
}

void AudioListener::AddToManager()
{
    // Seeds the last position so that the DoUpdate below sees no movement. Otherwise a listener
    // enabled at x = 50 would report the jump from the origin, or from where it was last disabled,
    // as velocity.
    if (GetGameObjectPtr() != nullptr)
        if (auto* transform = static_cast<Transform*>(GetGameObject().QueryComponentByType(Transform::s_TypeRecord)))
            m_LastPosition = FiniteOrZero(transform->GetPosition());
    if (AudioManager* manager = GetAudioManager())
        manager->AddAudioListener(m_Node);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    // The filter DSPs stay where they are: their components bypass them when disabled.
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveAudioListener(m_Node);
}

int AudioListener::ResolveVelocityUpdateMode()
{
    // The resolved mode replaces Auto, so reparenting the object later does not change it until
    // SetVelocityUpdateMode sets Auto again.
    if (m_VelocityUpdateMode == kVelocityUpdateAuto && GetGameObjectPtr() != nullptr)
        m_VelocityUpdateMode = GetAutomaticUpdateMode(GetGameObject());
    return m_VelocityUpdateMode;
}

void AudioListener::Update()
{
    if (ResolveVelocityUpdateMode() == kVelocityUpdateDynamic)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    if (ResolveVelocityUpdateMode() == kVelocityUpdateFixed)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    auto* transform = static_cast<Transform*>(GetGameObject().QueryComponentByType(Transform::s_TypeRecord));
    if (transform == nullptr)
        return;
    const Vector3f position = FiniteOrZero(transform->GetPosition());
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManager();
    // Moving 2 units in a 0.02 s step gives 2 * 50 = 100 units/s. Without a time manager the
    // factor is 0 and so is the velocity.
    m_Velocity = FiniteOrZero((position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f));
    // The scaled axes: a transform flattened along one sends a zero vector for it.
    const FMOD_VECTOR forward = KitDirection(FiniteOrZero(transform->TransformVector(Vector3f(0.0f, 0.0f, 1.0f))));
    const FMOD_VECTOR up = KitDirection(FiniteOrZero(transform->TransformVector(Vector3f(0.0f, 1.0f, 0.0f))));
    AudioManager* manager = GetAudioManager();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        const FMOD_VECTOR kitPosition = {position.x, position.y, position.z};
        const FMOD_VECTOR kitVelocity = {m_Velocity.x, m_Velocity.y, m_Velocity.z};
        CHECK_FMOD_RESULT(manager->GetFMODSystem()->set3DListenerAttributes(0, &kitPosition, &kitVelocity, &forward, &up));
    }
    // Stored after the velocity is computed, and also when there is no kit system, so the next
    // update measures one step of movement.
    m_LastPosition = position;
    // Listeners have no distance: a low-pass filter beside one takes its own cutoff.
    if (auto* lowPass = static_cast<AudioLowPassFilter*>(GetGameObject().QueryComponentByType(AudioLowPassFilter::s_TypeRecord)))
        lowPass->SetDSPCutoff(lowPass->GetCutoffFrequency());
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManager();
    if (g_FilterDSPOf == nullptr || manager == nullptr || GetGameObjectPtr() == nullptr ||
        manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    const GameObject& gameObject = GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // Passing true lets the source make the unit on demand, so this walk can create units as
        // well as move them.
        FMOD::DSP* dsp = g_FilterDSPOf(gameObject.GetComponentAtIndex(i), true);
        if (dsp == nullptr)
            continue;
        // A failure is logged and the walk goes on with the next component.
        CheckFMODResult(dsp->remove(), "Runtime/Audio/AudioListener", __LINE__, "dsp->remove()");
        CheckFMODResult(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr), "Runtime/Audio/AudioListener",
                        __LINE__, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

// CloseFMOD calls this on registered and unregistered listeners alike, while the system still
// exists. The units are requested with false, so that releasing does not create one first.
void AudioListener::ReleaseFilterDSPs()
{
    if (g_FilterDSPOf == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const GameObject& gameObject = GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        // A filter component forgets the unit it releases, so the next request makes a new one.
        if (component.IsDerivedFrom(AudioFilter::s_TypeRecord))
            static_cast<AudioFilter&>(component).ReleaseDSP();
        else if (FMOD::DSP* dsp = g_FilterDSPOf(component, false))
            CHECK_FMOD_RESULT(dsp->release());
    }
}
