// The filter components, the reverb filter and the reverb zone as scene files store them, read
// with the stream readers (either byte order) or the tolerant reader over a stored tree, made
// consistent and applied as a load applies them: to a kit unit of the filter's type on a live
// game object (a low-pass filter also gets its cutoff from the source beside it), or, for a zone,
// to a kit reverb; then a few blocks are mixed through them. Bits 0-1 of the first byte pick the
// reader, the next ones the class. Every field the consistency check covers must hold a number
// afterwards, so the kit never sees a NaN from one. The seeds are each class as the builder
// writes it, reset and with values of a game's.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Platform/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
AudioManager* FuzzAudio()
{
    return audiotests::OpenAudioManagerOnce(true);
}

constexpr const char* kClasses[] = {"AudioChorusFilter",  "AudioDistortionFilter", "AudioEchoFilter",
                                    "AudioHighPassFilter", "AudioLowPassFilter",   "AudioReverbFilter",
                                    "AudioReverbZone"};
constexpr int kClassCount = 7;

Object* Produce(int kind)
{
    const TypeRecord* type = FindTypeByName(kClasses[kind]);
    Object* made = type != nullptr ? Object::Produce(type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked) : nullptr;
    if (made != nullptr)
        made->Reset();
    return made;
}

size_t SizeOf(int kind)
{
    const size_t sizes[] = {sizeof(AudioChorusFilter),   sizeof(AudioDistortionFilter), sizeof(AudioEchoFilter),
                            sizeof(AudioHighPassFilter), sizeof(AudioLowPassFilter),    sizeof(AudioReverbFilter),
                            sizeof(AudioReverbZone)};
    return sizes[kind];
}

template <typename Owner>
void RequireNumbers(const Owner& owner)
{
    for (const AudioFieldRow<Owner>& row : Owner::kFields)
        if (row.clamped && std::isnan(row.Get(owner)))
            std::abort();
}

void RequireCheckedNumbers(Object& object)
{
    if (auto* chorus = dynamic_cast<AudioChorusFilter*>(&object))
        RequireNumbers(*chorus);
    else if (auto* distortion = dynamic_cast<AudioDistortionFilter*>(&object))
        RequireNumbers(*distortion);
    else if (auto* echo = dynamic_cast<AudioEchoFilter*>(&object))
        RequireNumbers(*echo);
    else if (auto* highPass = dynamic_cast<AudioHighPassFilter*>(&object))
        RequireNumbers(*highPass);
    else if (auto* lowPass = dynamic_cast<AudioLowPassFilter*>(&object))
        RequireNumbers(*lowPass);
    else if (auto* reverb = dynamic_cast<AudioReverbFilter*>(&object))
        RequireNumbers(*reverb);
    else if (auto* zone = dynamic_cast<AudioReverbZone*>(&object))
    {
        RequireNumbers(*zone);
        if (!(zone->m_MaxDistance >= zone->m_MinDistance))
            std::abort();
    }
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    for (int kind = 0; kind < kClassCount; ++kind)
    {
        Object* reset = Produce(kind);
        if (reset == nullptr)
            continue;
        WriteObjectFuzzSeeds(folder, std::string(kClasses[kind]) + "-reset", *reset, SizeOf(kind), uint8_t(kind << 2));
        DeleteObjectImmediate(reset);
    }
    // Values a game sets.
    auto* echo = static_cast<AudioEchoFilter*>(Produce(2));
    echo->m_Delay = 120;
    echo->m_DecayRatio = 0.7f;
    WriteObjectFuzzSeeds(folder, "echo-game", *echo, sizeof(AudioEchoFilter), 2 << 2);
    DeleteObjectImmediate(echo);
    auto* lowPass = static_cast<AudioLowPassFilter*>(Produce(4));
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(1.0f, 0.05f));
    lowPass->SetCustomCutoffCurve(curve);
    lowPass->m_LowpassResonanceQ = 3.0f;
    WriteObjectFuzzSeeds(folder, "lowpass-curve", *lowPass, sizeof(AudioLowPassFilter), 4 << 2);
    DeleteObjectImmediate(lowPass);
    auto* reverb = static_cast<AudioReverbFilter*>(Produce(5));
    reverb->SetReverbPreset(9);
    WriteObjectFuzzSeeds(folder, "reverb-preset", *reverb, sizeof(AudioReverbFilter), 5 << 2);
    DeleteObjectImmediate(reverb);
    auto* zone = static_cast<AudioReverbZone*>(Produce(6));
    zone->SetReverbPreset(kReverbPresetUser);
    zone->m_MinDistance = 2.0f;
    zone->m_MaxDistance = 30.0f;
    zone->m_Room = -300;
    WriteObjectFuzzSeeds(folder, "zone-user", *zone, sizeof(AudioReverbZone), 6 << 2);
    DeleteObjectImmediate(zone);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    AudioManager* audio = FuzzAudio();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr)
        return 0;
    const int kind = (data[0] >> 2) % kClassCount;
    Object* read = Produce(kind);
    if (read == nullptr)
        return 0;
    FuzzReadObjectEitherOrder(*read, data[0] & 3, data + 1, data + size);
    read->CheckConsistency();
    RequireCheckedNumbers(*read);
    // Its values on a live component, as a load gives them.
    const bool zone = kind == 6;
    GameObject* owner = CreateGameObject("Fuzzed", true, 0, "Transform", "AudioListener", zone ? nullptr : "AudioSource",
                                         zone ? nullptr : kClasses[kind], nullptr);
    if (zone && owner != nullptr)
        AddComponentByName(*owner, kClasses[kind], nullptr);
    const TypeRecord* type = FindTypeByName(kClasses[kind]);
    Object* live = owner != nullptr && type != nullptr ? owner->QueryComponentByType(*type) : nullptr;
    if (live != nullptr)
    {
        FuzzCopyStoredValues(*read, *live);
        live->CheckConsistency();
        RequireCheckedNumbers(*live);
        live->AwakeFromLoad(kDefaultAwakeFromLoad);
        if (auto* filter = dynamic_cast<AudioFilter*>(live))
        {
            filter->GetDSP();
            filter->ApplyParameters();
            auto* source = static_cast<AudioSource*>(owner->QueryComponentByType(AudioSource::s_TypeRecord));
            if (source != nullptr)
            {
                source->Play(0.0);
                source->UpdateLowPassFromDistance(3.0f);
            }
        }
        else if (auto* reverbZone = dynamic_cast<AudioReverbZone*>(live))
        {
            reverbZone->UpdateReverb();
            reverbZone->Update();
        }
        audio->GetFMODSystem()->update();
        audiokit::MixBlocks(audio->GetFMODSystem(), 2, nullptr);
    }
    if (owner != nullptr)
        DestroyObjectChecked(owner, true);
    DeleteObjectImmediate(read);
    audio->GetFMODSystem()->update();
    return 0;
}
