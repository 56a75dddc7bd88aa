// An AnimationClip as serialized files store it, read into a fresh clip with the stream reader,
// the byte-swapping reader or the tolerant reader over a stored tree. Every count (curves, keys,
// events, compressed entries and their packed items, bindings, the muscle clip's size and blob
// counts) comes from the input and must be checked against the bytes present. A clip that was
// read is then walked (every key, event and binding, its muscle clip) and written back, which
// compresses its rotation curves again when the input says so.
//
// A clip that was read is also sampled onto a small hierarchy through the legacy binder, its kept
// muscle clip's curves are sampled forward and back, and every float curve's attribute is parsed
// as a material attribute: paths, attributes and curve counts come from the file. The root
// carries a particle system, so float curves of class 198 bind through the particle property
// registry (the path's hash decides) and write its settings.
//
// The first input byte picks the reader: 0 native stream, 1 swapped stream, else a tree blob and
// then the data.
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Controller/ClipSampling.h"
#include "Runtime/Animation/LegacyAnimationBinding.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticlePropertyBindings.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

#include <algorithm>
#include <string>

namespace
{
volatile float g_Sink;

template <typename T>
float SumKeys(const AnimationCurveTpl<T>& curve)
{
    float sum = 0.0f;
    for (int k = 0; k < curve.GetKeyCount(); ++k)
    {
        sum += curve.GetKey(k).time;
        for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
            sum += CurveValueTraits<T>::At(curve.GetKey(k).value, c) + CurveValueTraits<T>::At(curve.GetKey(k).outSlope, c);
    }
    return sum;
}

// A kept muscle clip's curves sampled as its playable samples them, forward and then back: the
// cache and output are sized from the counts the read let through.
float SampleMuscleCurves(const Clip& curves)
{
    if (curves.GetCurveCount() == 0)
        return 0.0f;
    LabelAllocator allocator(kMemAnimation);
    ClipMemory* memory = CreateClipMemory(curves, allocator);
    ClipOutput* output = CreateClipOutput(curves, allocator);
    float sum = 0.0f;
    for (float time : {0.0f, 0.15f, 2.0f, 0.05f})
    {
        EvaluateClip(curves, *memory, time, output->m_Values);
        sum += output->m_Values[0] + output->m_Values[output->m_Count - 1];
    }
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    return sum;
}

void Walk(AnimationClip& clip)
{
    float sum = clip.m_SampleRate;
    for (const QuaternionCurve& curve : clip.m_RotationCurves)
        sum += SumKeys(curve.curve);
    for (const auto* curves : {&clip.m_EulerCurves, &clip.m_PositionCurves, &clip.m_ScaleCurves})
        for (const Vector3Curve& curve : *curves)
            sum += SumKeys(curve.curve);
    for (const FloatCurve& curve : clip.m_FloatCurves)
        sum += SumKeys(curve.curve) + float(curve.attribute.size());
    for (const PPtrCurve& curve : clip.m_PPtrCurves)
        for (const PPtrKeyframe& key : curve.curve)
            sum += key.time + float(key.value.GetInstanceID());
    for (const AnimationEvent& event : clip.m_Events)
        sum += event.time + float(event.functionName.size() + event.data.size());
    for (const GenericBinding& binding : clip.m_ClipBindingConstant.genericBindings)
        sum += float(binding.path ^ binding.attribute);
    if (const ClipMuscleConstant* muscle = clip.GetMuscleClip())
    {
        sum += muscle->m_StopTime;
        if (const Clip* curves = muscle->m_Clip.Get())
        {
            for (float value : curves->m_ConstantClip.data)
                sum += value;
            sum += SampleMuscleCurves(*curves);
        }
    }
    sum += float(clip.isHumanMotion()) + clip.averageDuration();
    // The run-time queries over what was read: the range, the statistics and the events chosen
    // between two times each way (a file's events need not be sorted, its rate may be zero).
    const auto range = clip.GetRange();
    sum += range.first + range.second;
    AnimationClipStats stats;
    clip.GetStatistics(stats);
    sum += float(stats.totalCurves);
    int chosen = 0;
    clip.ForEachEventBetween(0.0f, 2.0f, false, [&](AnimationEvent&) { ++chosen; });
    clip.ForEachEventBetween(2.0f, 0.0f, false, [&](AnimationEvent&) { ++chosen; });
    sum += float(chosen);
    g_Sink = sum;

    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    clip.VirtualTransfer(writer);
    writer.CompleteWriting();
}

// The animation module's interface and, through it, the particle property registry, as the
// player's start-up publishes them (the fuzzing start-up runs no module initialization).
void InitializeAnimationBindings()
{
    if (GetAnimationInterface() == nullptr)
        CreateAnimationModuleInterface();
    RegisterParticlePropertyBindings();
}

void SampleOntoHierarchy(AnimationClip& clip)
{
    GameObject* root = CreateGameObject("Fuzzed", true, 0, "Transform", "ParticleSystem", nullptr);
    GameObject* child = CreateGameObject("Child", true, 0, "Transform", nullptr);
    static_cast<Transform*>(child->FindTransform())->SetParent(static_cast<Transform*>(root->FindTransform()), 2);
    AnimationClip::SampleAnimation(*root, clip, 0.5f, kWrapLoop);
    for (const FloatCurve& curve : clip.m_FloatCurves)
    {
        void* address = nullptr;
        g_Sink = float(GetLegacyAnimationBinder().ResolveAttribute(21, clip, curve.attribute.c_str(), address));
    }
    DestroyObjectChecked(root, true);
}

AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    InitializeObjectModelForFuzzing();
    InitializeAnimationBindings();
    AnimationClip* clip = NewClip();
    clip->SetName("Fuzzed");
    FuzzReadObject(*clip, data[0], data + 1, data + size);
    Walk(*clip);
    SampleOntoHierarchy(*clip);
    DestroyObjectChecked(clip, true);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    struct Seed
    {
        const char* name;
        bool legacy, compressed, muscleClip;
        int events;
    };
    for (const Seed& seed : {Seed{"generic", false, false, true, 3}, Seed{"compressed", false, true, true, 3},
                             Seed{"legacy", true, false, false, 1}, Seed{"legacy-compressed", true, true, false, 0}})
    {
        BuilderClipOptions options;
        options.legacy = seed.legacy;
        options.compressed = seed.compressed;
        options.muscleClip = seed.muscleClip;
        options.events = seed.events;
        AnimationClip* clip = MakeBuilderClip(seed.name, options);
        WriteObjectFuzzSeeds(folder, seed.name, *clip, sizeof(AnimationClip));
        DestroyObjectChecked(clip, true);
    }
    // A muscle clip derived from every curve: dense frames, constants and their bindings.
    BuilderClipOptions derivedOptions;
    derivedOptions.muscleClip = false;
    AnimationClip* derived = MakeBuilderClip("derived", derivedOptions);
    AddBuilderClipBindings(*derived);
    WriteObjectFuzzSeeds(folder, "derived", *derived, sizeof(AnimationClip));
    // The same with a dense curve count past its samples, which the read refuses.
    derived->GetMuscleClip()->m_Clip->m_DenseClip.m_CurveCount = 0x40000000;
    WriteObjectFuzzSeeds(folder, "derived-dense-count-past-samples", *derived, sizeof(AnimationClip));
    DestroyObjectChecked(derived, true);
    // What a reader must survive at run time: events out of order, no frame rate, a curve without keys.
    BuilderClipOptions options;
    options.legacy = true;
    options.events = 3;
    AnimationClip* unsorted = MakeBuilderClip("unsorted-events", options);
    std::reverse(unsorted->m_Events.begin(), unsorted->m_Events.end());
    WriteObjectFuzzSeeds(folder, "unsorted-events", *unsorted, sizeof(AnimationClip));
    DestroyObjectChecked(unsorted, true);
    AnimationClip* rateless = MakeBuilderClip("zero-sample-rate", options);
    rateless->m_SampleRate = 0.0f;
    WriteObjectFuzzSeeds(folder, "zero-sample-rate", *rateless, sizeof(AnimationClip));
    DestroyObjectChecked(rateless, true);
    AnimationClip* empty = MakeBuilderClip("empty-curve", options);
    empty->m_FloatCurves.emplace_back();
    empty->m_PositionCurves.emplace_back();
    WriteObjectFuzzSeeds(folder, "empty-curve", *empty, sizeof(AnimationClip));
    DestroyObjectChecked(empty, true);
    // Material attributes the binder must refuse or bound: an index past any int, a bare '['.
    AnimationClip* material = MakeBuilderClip("material-attributes", options);
    for (const char* attribute : {"[99999999999].x", "[", "[1].Tint.a", "Tex.offset.y", "Tint.rg"})
    {
        FloatCurve curve;
        curve.path = "Child";
        curve.classID = 21;
        curve.attribute = attribute;
        curve.curve.AddKey(Keyframe(0.0f, 1.0f));
        curve.curve.AddKey(Keyframe(1.0f, 0.0f));
        material->m_FloatCurves.push_back(curve);
    }
    WriteObjectFuzzSeeds(folder, "material-attributes", *material, sizeof(AnimationClip));
    DestroyObjectChecked(material, true);
    // Particle system curves on the root: animatable paths of each value kind, a path no module
    // exposes, a whole colour, an empty attribute, and values past the integer and byte ranges.
    AnimationClip* particles = MakeBuilderClip("particle-paths", options);
    struct ParticleCurve
    {
        const char* attribute;
        float value;
    };
    for (const ParticleCurve& entry : {ParticleCurve{"EmissionModule.rateOverTime.scalar", 25.0f},
                                       ParticleCurve{"EmissionModule.m_BurstCount", 3e9f},
                                       ParticleCurve{"ColorModule.gradient.minColor.r", 300.0f},
                                       ParticleCurve{"looping", 0.0f}, ParticleCurve{"NoiseModule.damping", 1.0f},
                                       ParticleCurve{"ShapeModule.m_MeshMaterialIndex", -7.0f},
                                       ParticleCurve{"ColorModule.gradient.minColor", 1.0f},
                                       ParticleCurve{"NoSuchModule.value.scalar", 1.0f}, ParticleCurve{"", 1.0f}})
    {
        FloatCurve curve;
        curve.path = "";
        curve.classID = 198;
        curve.attribute = entry.attribute;
        curve.curve.AddKey(Keyframe(0.0f, entry.value));
        curve.curve.AddKey(Keyframe(1.0f, entry.value));
        particles->m_FloatCurves.push_back(curve);
    }
    WriteObjectFuzzSeeds(folder, "particle-paths", *particles, sizeof(AnimationClip));
    DestroyObjectChecked(particles, true);
}
