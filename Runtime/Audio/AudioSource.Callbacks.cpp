// The kit's 3D rolloff callback: it runs inside the audio manager's System::update, on the main
// thread, and answers the owner source's attenuation for the channel it is asked about.
#include "Runtime/Audio/AudioSource.h"

namespace
{
AudioSource* SourceOfChannel(FMOD::Channel* channel)
{
    void* data = nullptr;
    if (channel == nullptr || channel->getUserData(&data) != FMOD_OK || data == nullptr)
        return nullptr;
    const auto* userData = static_cast<const SoundUserDataGeneric*>(data);
    if (userData->tag != SoundChannelUserDataTag() || userData->owner == nullptr)
        return nullptr;
    return static_cast<SoundChannelInstance*>(userData->owner)->m_AudioSource;
}

} // namespace

float AudioSource::RolloffCallback(FMOD_CHANNEL* channel, float)
{
    AudioSource* source = SourceOfChannel(reinterpret_cast<FMOD::Channel*>(channel));
    if (source == nullptr)
        return 1.0f;
    return source->m_SpatializerDSP == nullptr ? source->GetAttenuation() : 1.0f;
}
