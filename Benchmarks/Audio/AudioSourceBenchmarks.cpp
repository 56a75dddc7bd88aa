// AudioSource::UpdateAllChannels of 512 playing sources (one channel each, half logarithmic and
// half custom rolloff, fully 3D with Doppler against a moving listener), beside a plain loop over
// the same 512 positions computing the same gains, pans and Doppler factors into arrays, in the
// same run: the difference is the kit calls and the channels' parameter buffering. Both print a
// hash of the values they hold per source.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Measures the per-frame update of many playing sources against the bare arithmetic behind it.
// SceneOnce builds one scene that both benchmarks share and that stays fixed afterwards, so each
// pass computes the same values. The first benchmark drives the real sources and then reads back
// what their channels hold; the second works from the stored positions and the first source's
// curves. Each puts a hash of its values in its label, for the reader to compare, as the code
// itself does not.
constexpr int kSources = 512;

// The node calls back with its owner pointer to fetch these values. The position stays at the
// origin while the velocity is not zero, so Doppler factors vary with direction though nothing
// moves.
struct Listener
{
    AudioListNode node;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {3.0f, 0.0f, 1.0f};
};

// Entry i of positions belongs to entry i of sources. The custom curve is kept here so that the
// plain loop evaluates the same keys the sources were given.
struct Scene
{
    Listener listener;
    std::vector<AudioSource*> sources;
    std::vector<Vector3f> positions;
    AnimationCurve custom;
    bool ok = false;
};

// Lays the sources on a 16 x 8 x 4 grid, one cell for each of the 512. Source 200 gives x = 8 * 3
// - 20 = 4, y = 12 % 8 - 4 = 0 and z = 1 * 7 + 1 = 8. As z is at least 1, no source sits on the
// listener.
Vector3f PositionOf(int i)
{
    return Vector3f(float(i % 16) * 3.0f - 20.0f, float(i / 16 % 8) - 4.0f, float(i / 128) * 7.0f + 1.0f);
}

Scene& SceneOnce()
{
    static Scene scene;
    static bool made = false;
    if (made)
        return scene;
    // Set before the first early return, so a failed set-up is remembered with ok false and is not
    // repeated.
    made = true;
    AudioManager* manager = audiotests::OpenAudioManagerOnce(false);
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return scene;
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (!clip->CreateUserSound("Loop", 44100, 1, 44100, false))
        return scene;
    // The scene is static, so the owner pointer and the node stay valid after this function
    // returns.
    scene.listener.node.owner = &scene.listener;
    scene.listener.node.getPositionAndVelocity = [](void* owner, float p[3], float v[3])
    {
        auto* self = static_cast<Listener*>(owner);
        // The sizes come from the member arrays, 12 bytes each; p and v are plain pointers here,
        // and their sizeof would be a pointer's.
        std::memcpy(p, self->position, sizeof(self->position));
        std::memcpy(v, self->velocity, sizeof(self->velocity));
    };
    manager->AddAudioListener(scene.listener.node);
    // Key times are distances divided by the maximum of 60: the gain falls to 0.5 at 12 units and
    // to 0 at 60.
    scene.custom.AddKey(Keyframe(0.0f, 1.0f));
    scene.custom.AddKey(Keyframe(0.2f, 0.5f));
    scene.custom.AddKey(Keyframe(1.0f, 0.0f));
    for (int i = 0; i < kSources; ++i)
    {
        GameObject* go = CreateGameObject("Source", true, 0, "Transform", "AudioSource", nullptr);
        auto* source = static_cast<AudioSource*>(go->QueryComponentByType(AudioSource::s_TypeRecord));
        auto* transform = static_cast<Transform*>(go->QueryComponentByType(Transform::s_TypeRecord));
        transform->SetPosition(PositionOf(i));
        // Reset comes ahead of the setters, so the values given below are the ones that stand.
        source->Reset();
        source->SetAudioClip(clip);
        source->SetLoop(true);
        source->SetSpatialBlend(1.0f);
        source->SetMaxDistance(60.0f);
        // Even sources are logarithmic and odd ones custom; the plain loop repeats this i % 2
        // test, and the distance 60 set above, so they must change together.
        source->SetRolloffMode(i % 2 == 0 ? kRolloffLogarithmic : kRolloffCustom);
        source->SetCustomCurve(AudioSource::kCurveRolloff, scene.custom);
        source->Play(0.0);
        scene.sources.push_back(source);
        scene.positions.push_back(PositionOf(i));
    }
    manager->Update();
    scene.ok = true;
    return scene;
}

// FNV-1a over each source's pan level, spread, pan, reverb room and Doppler factor, in source
// order: both sides print it, ours from what its channels were sent (the rolloff gain is the kit's
// own, so it is not in it).
struct SourceValuesHash
{
    uint32_t hash = 2166136261u;
    // Hashes raw bytes, with the product wrapping at 32 bits. A last-bit rounding difference, or
    // -0.0 in place of 0.0, therefore changes the label.
    void Add(const void* value, size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*>(value);
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ p[i]) * 16777619u;
    }
    void AddSource(float panLevel, float spread, float pan, int room, float doppler)
    {
        for (float value : {panLevel, spread, pan})
            Add(&value, sizeof(value));
        Add(&room, sizeof(room));
        Add(&doppler, sizeof(doppler));
    }
    std::string Label() const
    {
        char text[32];
        std::snprintf(text, sizeof(text), "hash=%08x", hash);
        return text;
    }
};

void BM_AudioSource_UpdateAllChannels512(benchmark::State& state)
{
    Scene& scene = SceneOnce();
    if (!scene.ok)
    {
        state.SkipWithError("the output did not open");
        return;
    }
    for (auto _ : state)
        for (AudioSource* source : scene.sources)
            source->UpdateAllChannels();
    // Runs after the timed loop. A source without a channel instance adds nothing to the hash, so
    // a channels counter below 512 can explain labels that differ.
    int playing = 0;
    SourceValuesHash hash;
    for (AudioSource* source : scene.sources)
    {
        playing += source->GetMainChannel().IsValid() ? 1 : 0;
        if (const SoundChannelInstance* channel = source->GetMainChannel().GetInstance())
        {
            const SoundChannelInstance::ParameterBuffer& sent = channel->GetBuffer();
            hash.AddSource(sent.panLevel, sent.spread, sent.pan, sent.reverb.Room, channel->m_DopplerPitch);
        }
    }
    state.counters["channels"] = playing;
    state.SetLabel(hash.Label());
}
BENCHMARK(BM_AudioSource_UpdateAllChannels512);

// The same values, computed plainly from the same curves: spatial blend, spread, pan, reverb
// send level and Doppler factor per position, and the rolloff gain the kit's callback asks for.
void BM_PlainLoop_GainsPansAndDoppler512(benchmark::State& state)
{
    Scene& scene = SceneOnce();
    if (!scene.ok)
    {
        state.SkipWithError("the output did not open");
        return;
    }
    std::vector<float> gains(kSources), pans(kSources), panLevels(kSources), dopplers(kSources), spreads(kSources);
    std::vector<int> rooms(kSources);
    const Vector3f listener(scene.listener.position[0], scene.listener.position[1], scene.listener.position[2]);
    const Vector3f listenerVelocity(scene.listener.velocity[0], scene.listener.velocity[1], scene.listener.velocity[2]);
    // One source can stand for all here, because the set-up differs between sources only in
    // position and rolloff mode.
    const AudioSource& first = *scene.sources[0];
    const AnimationCurve& blendCurve = first.GetCustomCurve(AudioSource::kCurveSpatialBlend);
    const AnimationCurve& spreadCurve = first.GetCustomCurve(AudioSource::kCurveSpread);
    const AnimationCurve& mixCurve = first.GetCustomCurve(AudioSource::kCurveReverbZoneMix);
    for (auto _ : state)
    {
        for (int i = 0; i < kSources; ++i)
        {
            const Vector3f dp = scene.positions[size_t(i)] - listener;
            const float distance = Magnitude(dp);
            // A logarithmic source at distance 4 gets 0.25; a custom one at distance 12 evaluates
            // the curve at 0.2 and gets 0.5. The gains are computed for the work's sake and are
            // not hashed.
            const float gain = i % 2 == 0 ? 1.0f / std::max(distance, 0.000001f) : scene.custom.Evaluate(distance / 60.0f);
            gains[size_t(i)] = std::clamp(gain, 0.0f, 1.0f);
            // Reads only the first key, here and for spread and reverb mix, which matches the
            // curve as long as it has a single key.
            const float blend = std::clamp(blendCurve.GetKey(0).value, 0.0f, 1.0f);
            panLevels[size_t(i)] = blend;
            spreads[size_t(i)] = std::clamp(spreadCurve.GetKey(0).value, 0.0f, 1.0f) * 360.0f;
            pans[size_t(i)] = std::clamp(first.GetPanStereo(), -1.0f, 1.0f);
            const float mix = mixCurve.GetKey(0).value;
            // Maps the mix to hundredths of a decibel: 0.5 gives 2000 * log10(0.5), cut to -602,
            // 1.0 gives 0, 1.0625 gives 625, above 1.1 stays at 1000, and zero or less is -10000.
            rooms[size_t(i)] = mix > 1.1f ? 1000 : mix > 1.0f ? int((mix - 1.0f) * 10000.0f)
                                                              : mix > 0.0f ? int(2000.0f * std::log10(mix)) : -10000;
            // The speed at which source and listener part, negative when the listener approaches.
            // For source 200 at (4, 0, 8) it is -20 / 8.944 = -2.236, so the factor is 342.236 /
            // 340, about 1.0066.
            const float v = distance > 0.0f ? Dot(-listenerVelocity, dp) / distance : 0.0f;
            const float doppler = std::max((340.0f - v) / 340.0f, 0.000001f);
            // Blends between no Doppler at 0 and the full factor at 1; a blend of 0.5 would turn
            // 1.0066 into 1.0033.
            dopplers[size_t(i)] = 1.0f - blend + doppler * blend;
        }
        benchmark::DoNotOptimize(gains.data());
        benchmark::DoNotOptimize(rooms.data());
        benchmark::DoNotOptimize(dopplers.data());
        benchmark::ClobberMemory();
    }
    // Adds the sources in the same order as the other benchmark, since the hash depends on order.
    SourceValuesHash hash;
    for (size_t i = 0; i < size_t(kSources); ++i)
        hash.AddSource(panLevels[i], spreads[i], pans[i], rooms[i], dopplers[i]);
    state.SetLabel(hash.Label());
}
BENCHMARK(BM_PlainLoop_GainsPansAndDoppler512);
} // namespace
