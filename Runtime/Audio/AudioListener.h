#pragma once
// The Behaviour that carries the scene's ears. While enabled it is in the audio manager's listener
// list, whose first entry (the one enabled last) is the active listener: its position and
// velocity are what sources read for distance and Doppler, and each update it sends its
// position, velocity and orientation to the kit as listener 0. The filter components of its game
// object are put into the "FX_IgnoreVol" group, where they process every source that does not
// bypass listener effects. Main thread only.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

class Component;
class MessageHandler;

class AudioListener : public AudioBehaviour
{
public:
    AudioListener(MemoryLabel label, ObjectCreationMode mode);
    ~AudioListener() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void RegisterMessageCallbacks(MessageHandler& handler);

    void DoUpdate();
    void ApplyFilters();
    void ReleaseFilterDSPs();

    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    bool IsRegistered() const { return m_Node.IsInList(); }

    // The filter DSPs of a game object's components: the built-in filter components'
    // (AudioFilter::DSPOfComponent, also what null puts back); script filters join them when
    // they land. Each answer is a unit for the component (made on demand) or null.
    using FilterDSPOf = FMOD::DSP* (*)(Component& component, bool create);
    static void SetFilterDSPSource(FilterDSPOf source);

    static TypeRecord s_TypeRecord;

private:
    int ResolveVelocityUpdateMode();

    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    int m_VelocityUpdateMode = kVelocityUpdateAuto;
    Matrix4x4f m_WorldToLocal; // identity until the first update
    AudioListNode m_Node;
};
