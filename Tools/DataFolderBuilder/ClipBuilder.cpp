#include "Tools/DataFolderBuilder/ClipBuilder.h"

#include "Runtime/Core/Math/CRC32.h"

#include <cmath>
#include <new>
#include <string>

namespace
{
constexpr float kKeySpacing = 0.1f;

template <typename T>
T* AllocateArray(ClipBlockAllocator& allocator, BlobArray<T>& array, uint32_t count)
{
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, 4));
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    array.count = count;
    allocator.SetOffset(array.data, elements);
    return elements;
}

// Allocated in the order a read allocates them, so the stored size is what a read reserves.
void MakeMuscleClip(AnimationClip& clip, const BuilderClipOptions& options)
{
    ClipBlockAllocator& a = clip.GetClipAllocator();
    const uint32_t curves = uint32_t(options.floatCurves);
    a.Reserve(sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(ValueArrayConstant) +
              curves * (sizeof(float) + sizeof(ValueConstant)) + 256);
    ClipMuscleConstant* muscle = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* sampled = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(muscle->m_Clip, sampled);
    if (float* values = AllocateArray(a, sampled->m_ConstantClip.data, curves))
        for (uint32_t i = 0; i < curves; ++i)
            values[i] = 0.5f * float(i);
    ValueArrayConstant* binding = new (a.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    a.SetOffset(sampled->m_Binding, binding);
    if (ValueConstant* values = AllocateArray(a, binding->m_ValueArray, curves))
        for (uint32_t i = 0; i < curves; ++i)
            values[i] = {i + 1, 1, i};
    muscle->m_StopTime = kKeySpacing * float(options.keysPerCurve > 0 ? options.keysPerCurve - 1 : 0);
    muscle->m_LoopTime = options.wrapMode == kWrapModeLoop;
    muscle->m_AverageSpeed = float3(0.0f, 0.0f, 1.0f);
    clip.SetMuscleClip(muscle, uint32_t(a.GetUsedSize()));
}

template <typename T>
void AddKeys(AnimationCurveTpl<T>& curve, int keys, int curveIndex, T (*value)(int curve, int key))
{
    for (int k = 0; k < keys; ++k)
    {
        typename AnimationCurveTpl<T>::Keyframe key(kKeySpacing * float(k), value(curveIndex, k));
        key.inSlope = value(curveIndex + 1, k);
        key.outSlope = key.inSlope;
        curve.AddKey(key);
    }
}

Quaternionf RotationValue(int curve, int key)
{
    const float angle = 0.1f * float(curve + key);
    return Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle));
}
Vector3f VectorValue(int curve, int key)
{
    return Vector3f(float(curve), float(key), 0.25f * float(curve + key));
}
float FloatValue(int curve, int key)
{
    return 0.5f * float(curve) + 0.125f * float(key);
}

std::string PathOf(int i)
{
    return i == 0 ? std::string() : "Root/Bone" + std::to_string(i);
}
} // namespace

AnimationClip* MakeBuilderClip(const char* name, const BuilderClipOptions& options)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->SetName(name);
    clip->m_Legacy = options.legacy;
    clip->m_Compressed = options.compressed;
    clip->m_SampleRate = options.sampleRate;
    clip->m_WrapMode = options.wrapMode;
    const float length = kKeySpacing * float(options.keysPerCurve > 0 ? options.keysPerCurve - 1 : 0);
    clip->m_Bounds = AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f + length));
    for (int i = 0; i < options.rotationCurves; ++i)
    {
        QuaternionCurve curve;
        curve.path = PathOf(i).c_str();
        AddKeys(curve.curve, options.keysPerCurve, i, &RotationValue);
        clip->m_RotationCurves.push_back(curve);
    }
    for (auto [count, curves] : {std::pair{options.eulerCurves, &clip->m_EulerCurves},
                                 std::pair{options.positionCurves, &clip->m_PositionCurves},
                                 std::pair{options.scaleCurves, &clip->m_ScaleCurves}})
        for (int i = 0; i < count; ++i)
        {
            Vector3Curve curve;
            curve.path = PathOf(i).c_str();
            AddKeys(curve.curve, options.keysPerCurve, i, &VectorValue);
            curves->push_back(curve);
        }
    for (int i = 0; i < options.floatCurves; ++i)
    {
        FloatCurve curve;
        curve.path = PathOf(i).c_str();
        curve.attribute = ("m_Values.v" + std::to_string(i)).c_str();
        curve.classID = 23;
        AddKeys(curve.curve, options.keysPerCurve, i, &FloatValue);
        clip->m_FloatCurves.push_back(curve);
        GenericBinding binding;
        binding.path = ComputeCRC32OfString(curve.path.c_str());
        binding.attribute = ComputeCRC32OfString(curve.attribute.c_str());
        binding.classID = 23;
        clip->m_ClipBindingConstant.genericBindings.push_back(binding);
    }
    for (int i = 0; i < options.pptrCurves; ++i)
    {
        PPtrCurve curve;
        curve.path = PathOf(i).c_str();
        curve.attribute = "m_Sprite";
        curve.classID = 212;
        for (int k = 0; k < options.keysPerCurve; ++k)
            curve.curve.push_back({kKeySpacing * float(k), k % 2 == 0 ? PPtr<Object>(options.reference) : PPtr<Object>()});
        clip->m_PPtrCurves.push_back(curve);
    }
    if (options.pptrCurves != 0)
        clip->m_ClipBindingConstant.pptrCurveMapping.push_back(PPtr<Object>(options.reference));
    for (int i = 0; i < options.events; ++i)
    {
        AnimationEvent event;
        event.time = length * float(i) / float(options.events);
        event.functionName = ("OnEvent" + std::to_string(i)).c_str();
        event.data = i % 2 == 0 ? "even" : "";
        event.objectReferenceParameter = PPtr<Object>(options.reference);
        event.floatParameter = 0.25f * float(i);
        event.intParameter = i;
        event.messageOptions = i % 2;
        clip->m_Events.push_back(event);
    }
    if (options.muscleClip)
        MakeMuscleClip(*clip, options);
    return clip;
}
