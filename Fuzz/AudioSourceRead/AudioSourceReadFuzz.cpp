// An AudioSource as scene files store it, read with the stream readers (either byte order) or the
// tolerant reader over a stored tree (versions 1, 2 and 4), then made consistent and asked what a
// playing source asks of its fields: every curve at a spread of distances, the rolloff gain of
// each mode, and a play of a clip of ours through the kit. The first byte picks the reader. A
// hostile curve or distance gets its clamps; the version-1 conversion stays bounded whatever
// MaxDistance holds. The seeds are sources as the builder writes them: a reset one, one with a
// custom rolloff curve, and the older layouts. The same bytes are read as an AudioListener too
// (only the Behaviour fields), which then updates listener 0 as a live one does.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Platform/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTransfer.h"

#include <string>
#include <vector>

namespace
{
AudioManager* FuzzAudio()
{
    return audiotests::OpenAudioManagerOnce(true);
}

AudioSource* NewSource()
{
    auto* source = static_cast<AudioSource*>(
        Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    source->Reset();
    return source;
}

// The first stored layout: gains in place of the rolloff curve.
struct VersionOneRecord
{
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        PPtr<Object> clip;
        bool playOnAwake = true, loop = false;
        float volume = 1.0f, pitch = 1.0f, minVolume = 0.0f, maxVolume = 1.0f, rolloff = 1.0f;
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake", kMetaFlagAlignBytes);
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloff, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop", kMetaFlagAlignBytes);
    }
};

dynamic_array<uint8_t> StreamBytes(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    object.VirtualTransfer(writer);
    writer.CompleteWriting();
    return bytes;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    AudioSource* reset = NewSource();
    WriteObjectFuzzSeeds(folder, "reset", *reset, sizeof(AudioSource));
    AudioSource* custom = NewSource();
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(0.3f, 0.4f));
    curve.AddKey(Keyframe(1.0f, 0.0f));
    custom->SetCustomCurve(AudioSource::kCurveRolloff, curve);
    custom->SetRolloffMode(kRolloffCustom);
    custom->SetMaxDistance(40.0f);
    custom->SetSpatialBlend(1.0f);
    WriteObjectFuzzSeeds(folder, "custom", *custom, sizeof(AudioSource));
    // Version 2: the current fields, curve times in distance units.
    {
        TypeTree tree;
        TypeTreeTransfer generate(tree, 0, custom, sizeof(AudioSource));
        custom->VirtualTransfer(generate);
        tree.GetNode(0).m_Version = 2;
        WriteSeedFile(folder, "version2-tree", FuzzTreeSeed(tree, StreamBytes(*custom)));
    }
    {
        VersionOneRecord record;
        TypeTree tree;
        TypeTreeTransfer generate(tree, 0, &record, sizeof(record));
        TransferObjectRoot(generate, record, "AudioSource");
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter sink(bytes);
        StreamWriteTransfer writer(0);
        writer.SetupWrite(sink);
        record.Transfer(writer);
        writer.CompleteWriting();
        WriteSeedFile(folder, "version1-tree", FuzzTreeSeed(tree, bytes));
    }
    DeleteObjectImmediate(reset);
    DeleteObjectImmediate(custom);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    AudioManager* audio = FuzzAudio();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr)
        return 0;
    AudioSource* read = NewSource();
    FuzzReadObjectEitherOrder(*read, data[0] & 3, data + 1, data + size);
    read->CheckConsistency();
    // Its values on a live source, as a load gives them.
    GameObject* owner = CreateGameObject("Fuzzed", true, 0, "Transform", "AudioSource", nullptr);
    auto* live = owner != nullptr ? static_cast<AudioSource*>(owner->QueryComponentByType(AudioSource::s_TypeRecord))
                                  : nullptr;
    if (live != nullptr)
    {
        FuzzCopyStoredValues(*read, *live);
        live->CheckConsistency();
        for (float distance : {0.0f, 0.5f, 1.0f, 10.0f, 1e6f})
        {
            for (auto kind : {AudioSource::kCurveRolloff, AudioSource::kCurveSpatialBlend, AudioSource::kCurveSpread,
                              AudioSource::kCurveReverbZoneMix})
                (void)live->EvaluateCurve(live->GetCustomCurve(kind), distance);
            (void)live->GetRolloffGain(distance);
        }
        live->ApplyAllParameters();
        live->UpdateAllChannels();
        live->Stop(true);
    }
    if (owner != nullptr)
        DestroyObjectChecked(owner, true);
    DeleteObjectImmediate(read);
    auto* listener = static_cast<AudioListener*>(
        Object::Produce(TypeOf<AudioListener>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    FuzzReadObjectEitherOrder(*listener, data[0] & 3, data + 1, data + size);
    listener->CheckConsistency();
    GameObject* ears = CreateGameObject("Fuzzed ears", true, 0, "Transform", "AudioListener", nullptr);
    if (auto* live = ears != nullptr ? static_cast<AudioListener*>(ears->QueryComponentByType(AudioListener::s_TypeRecord))
                                     : nullptr)
    {
        FuzzCopyStoredValues(*listener, *live);
        live->DoUpdate();
    }
    if (ears != nullptr)
        DestroyObjectChecked(ears, true);
    DeleteObjectImmediate(listener);
    audio->GetFMODSystem()->update();
    return 0;
}
