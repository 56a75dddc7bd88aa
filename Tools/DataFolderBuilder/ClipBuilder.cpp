/*
 * Builds animation clips in memory: curve lists with computed keys, generic bindings, and the
 * packed muscle clip that holds the sampled curves. MakeBuilderClip fills the lists and can add a
 * small muscle clip of constants. AddBuilderClipBindings instead derives bindings and muscle clip
 * from whatever curves a clip holds. The walk and muscle makers start from an empty clip, add
 * their curves, run that step and then point the animator's index array at the sampled slots.
 * Bindings, slots and sampled floats have to keep one common order, since a value is found by
 * counting the floats before it.
 */
#include "Tools/DataFolderBuilder/ClipBuilder.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Core/Math/CRC32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace
{
constexpr float kKeySpacing = 0.1f;

// A count of zero allocates nothing, leaves the array as it was constructed and returns null,
// which callers use to skip their fill loop. Otherwise the elements are value-initialized in
// place, so floats start at zero.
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
    // The reserve covers the three structures, one float and one ValueConstant per curve, and 256
    // bytes more for alignment gaps. It has to come before the first Allocate.
    const uint32_t curves = uint32_t(options.floatCurves);
    a.Reserve(sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(ValueArrayConstant) +
              curves * (sizeof(float) + sizeof(ValueConstant)) + 256);
    ClipMuscleConstant* muscle = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* sampled = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(muscle->m_Clip, sampled);
    // Constant i equals FloatValue(i, 0), the first key of float curve i: 0, 0.5, 1 and so on.
    if (float* values = AllocateArray(a, sampled->m_ConstantClip.data, curves))
        for (uint32_t i = 0; i < curves; ++i)
            values[i] = 0.5f * float(i);
    ValueArrayConstant* binding = new (a.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    a.SetOffset(sampled->m_Binding, binding);
    // Entry i holds its number from one, a 1, and its place from zero: the third is {3, 1, 2}.
    if (ValueConstant* values = AllocateArray(a, binding->m_ValueArray, curves))
        for (uint32_t i = 0; i < curves; ++i)
            values[i] = {i + 1, 1, i};
    // The same length as MakeBuilderClip computes. The test for zero keys keeps the time from
    // becoming -0.1.
    muscle->m_StopTime = kKeySpacing * float(options.keysPerCurve > 0 ? options.keysPerCurve - 1 : 0);
    muscle->m_LoopTime = options.wrapMode == kWrapModeLoop;
    muscle->m_AverageSpeed = float3(0.0f, 0.0f, 1.0f);
    // The used size is taken after the last allocation, so that the stored size covers the whole
    // muscle clip.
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

// A unit quaternion about y whose turn is twice the angle: curve 1 at key 2 has angle 0.3 and
// turns by 0.6 radians.
Quaternionf RotationValue(int curve, int key)
{
    const float angle = 0.1f * float(curve + key);
    return Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle));
}
// Curve 1 at key 2 gives (1, 2, 0.75), so the three components can be told apart.
Vector3f VectorValue(int curve, int key)
{
    return Vector3f(float(curve), float(key), 0.25f * float(curve + key));
}
float FloatValue(int curve, int key)
{
    return 0.5f * float(curve) + 0.125f * float(key);
}

// Index 0 is the animated object itself, index 2 is "Root/Bone2". Curves of different kinds with
// the same index share a path.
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
    // The z extent grows with the clip: three keys give 0.5 + 0.2 = 0.7.
    clip->m_Bounds = AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f + length));
    for (int i = 0; i < options.rotationCurves; ++i)
    {
        QuaternionCurve curve;
        curve.path = PathOf(i).c_str();
        AddKeys(curve.curve, options.keysPerCurve, i, &RotationValue);
        clip->m_RotationCurves.push_back(curve);
    }
    // The three kinds share value function and paths, so Euler, position and scale curve i have
    // the same keys and differ just in the list they go to.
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
        // The float curves alone get bindings here, in the order of the constants MakeMuscleClip
        // writes. AddBuilderClipBindings clears this list and makes its own.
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
        // Even keys hold the reference and odd ones null, so three keys switch the object on, off
        // and on again.
        for (int k = 0; k < options.keysPerCurve; ++k)
            curve.curve.push_back({kKeySpacing * float(k), k % 2 == 0 ? PPtr<Object>(options.reference) : PPtr<Object>()});
        clip->m_PPtrCurves.push_back(curve);
    }
    // One mapping entry, however many object-reference curves there are.
    if (options.pptrCurves != 0)
        clip->m_ClipBindingConstant.pptrCurveMapping.push_back(PPtr<Object>(options.reference));
    for (int i = 0; i < options.events; ++i)
    {
        AnimationEvent event;
        // Events are spread from zero and stop short of the end: three events in a 0.2 clip fall
        // at 0, 0.067 and 0.133. With no events the loop does not run, so the division is not
        // reached.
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

namespace
{
// One curve of the clip as the muscle clip holds it.
struct BindingSlot
{
    GenericBinding binding;
    // How many floats the curve takes in a frame: 4 for a rotation, 3 for a vector, 1 otherwise.
    uint32_t size = 1;
    bool constant = false;
    // Writes exactly `size` floats to out. For all but object-reference curves it reads the clip's
    // own curve through a pointer, so the clip's curve lists must not change while slots exist.
    std::function<void(float time, float* out)> sample;
};

// Values are compared bit for bit, so 0.0 and -0.0 count as different. A curve with no key or one
// key holds one value.
template <typename T>
bool HoldsOneValue(const AnimationCurveTpl<T>& curve)
{
    for (int k = 1; k < curve.GetKeyCount(); ++k)
        if (std::memcmp(&curve.GetKey(k).value, &curve.GetKey(0).value, sizeof(T)) != 0)
            return false;
    return true;
}

// Takes the first and last key as the time range, which relies on the keys being in time order. A
// curve without keys leaves the range alone.
template <typename T>
void WidenRange(const AnimationCurveTpl<T>& curve, float& begin, float& end)
{
    if (curve.GetKeyCount() == 0)
        return;
    begin = std::min(begin, curve.GetKey(0).time);
    end = std::max(end, curve.GetKey(curve.GetKeyCount() - 1).time);
}

// Here the attribute is a transform code, not the hash of a name as in the float bindings of
// MakeBuilderClip.
GenericBinding TransformBinding(const core::string& path, uint32_t code, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = ComputeCRC32OfString(path.c_str());
    binding.attribute = code;
    binding.classID = 4;
    binding.customType = customType;
    return binding;
}

void AddVectorSlots(const AnimationRecordVector<Vector3Curve>& curves, uint32_t code, bool euler,
                    std::vector<BindingSlot>& slots, float& begin, float& end)
{
    for (const Vector3Curve& curve : curves)
    {
        BindingSlot slot;
        slot.binding = TransformBinding(
            curve.path, code, euler ? static_cast<uint8_t>(10 + curve.curve.GetRotationOrder()) : 0);
        slot.size = 3;
        slot.constant = HoldsOneValue(curve.curve);
        // Points into the clip's list rather than at the slot, which is moved into the vector
        // below and may move again as that grows.
        const AnimationCurveVec3* source = &curve.curve;
        slot.sample = [source](float time, float* out)
        {
            const Vector3f value = source->EvaluateClamp(time);
            out[0] = value.x;
            out[1] = value.y;
            out[2] = value.z;
        };
        WidenRange(curve.curve, begin, end);
        slots.push_back(std::move(slot));
    }
}
} // namespace

void AddBuilderClipBindings(AnimationClip& clip)
{
    AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
    AnimationClipBindingConstant& constant = clip.m_ClipBindingConstant;
    // Both lists are rebuilt from nothing. Otherwise the float bindings that MakeBuilderClip adds
    // would stand in front of the new ones and shift the slots.
    constant.genericBindings.clear();
    constant.pptrCurveMapping.clear();
    std::vector<BindingSlot> slots;
    // Starts inverted, so the first key sets both ends. If no curve has a key, begin stays above
    // end and both become 0 further down.
    float begin = 1e30f, end = -1e30f;

    for (const QuaternionCurve& curve : clip.m_RotationCurves)
    {
        BindingSlot slot;
        slot.binding = TransformBinding(curve.path, kBindTransformRotation);
        slot.size = 4;
        slot.constant = HoldsOneValue(curve.curve);
        const AnimationCurveQuat* source = &curve.curve;
        slot.sample = [source](float time, float* out)
        {
            const Quaternionf value = source->EvaluateClamp(time);
            out[0] = value.x;
            out[1] = value.y;
            out[2] = value.z;
            out[3] = value.w;
        };
        WidenRange(curve.curve, begin, end);
        slots.push_back(std::move(slot));
    }
    AddVectorSlots(clip.m_EulerCurves, kBindTransformEuler, true, slots, begin, end);
    AddVectorSlots(clip.m_PositionCurves, kBindTransformPosition, false, slots, begin, end);
    AddVectorSlots(clip.m_ScaleCurves, kBindTransformScale, false, slots, begin, end);
    for (const FloatCurve& curve : clip.m_FloatCurves)
    {
        BindingSlot slot;
        registry.CreateGenericBinding(curve.path, curve.classID, curve.script.GetInstanceID(), curve.attribute, false,
                                      slot.binding);
        slot.constant = HoldsOneValue(curve.curve);
        const AnimationCurve* source = &curve.curve;
        slot.sample = [source](float time, float* out) { out[0] = source->EvaluateClamp(time); };
        WidenRange(curve.curve, begin, end);
        slots.push_back(std::move(slot));
    }
    for (const PPtrCurve& curve : clip.m_PPtrCurves)
    {
        // Without keys there is no mapping entry for its value to name.
        if (curve.curve.empty())
            continue;
        BindingSlot slot;
        registry.CreateGenericBinding(curve.path, curve.classID, curve.script.GetInstanceID(), curve.attribute, true,
                                      slot.binding);
        // Each key's object joins the mapping; the sampled value is its index there.
        const float first = float(constant.pptrCurveMapping.size());
        // Copied into the sampling function below, since this list ends with the loop body.
        std::vector<std::pair<float, float>> keys;
        slot.constant = true;
        for (const PPtrKeyframe& key : curve.curve)
        {
            // Equal objects are recognised by instance id, yet each key still adds its own mapping
            // entry: keys A, A, B on an empty mapping get the indices 0, 1, 2.
            slot.constant = slot.constant && key.value.GetInstanceID() == curve.curve[0].value.GetInstanceID();
            keys.push_back({key.time, float(constant.pptrCurveMapping.size())});
            constant.pptrCurveMapping.push_back(key.value);
            begin = std::min(begin, key.time);
            end = std::max(end, key.time);
        }
        // Steps rather than blends: the last key not after `time` gives the index. With keys at 0,
        // 0.1 and 0.2, time 0.15 samples the second; a time before the first key takes the first.
        slot.sample = [keys, first](float time, float* out)
        {
            out[0] = first;
            for (const auto& [keyTime, index] : keys)
                if (keyTime <= time)
                    out[0] = index;
        };
        slots.push_back(std::move(slot));
    }
    if (begin > end)
        begin = end = 0.0f;
    // Varying curves before the constant ones, each group in kind order.
    std::stable_partition(slots.begin(), slots.end(), [](const BindingSlot& slot) { return !slot.constant; });

    // Counted in floats, not in bindings: a varying rotation and a constant position make 4 dense
    // and 3 constant curves.
    uint32_t denseCurves = 0, constantCurves = 0;
    for (const BindingSlot& slot : slots)
    {
        (slot.constant ? constantCurves : denseCurves) += slot.size;
        constant.genericBindings.push_back(slot.binding);
    }
    const float rate = clip.m_SampleRate > 0.0f ? clip.m_SampleRate : 60.0f;
    // Rounded to the nearest frame, plus one so that both ends are sampled: 0 to 0.2 at 60 a
    // second gives 13 frames.
    const uint32_t frames = denseCurves == 0 ? 0 : uint32_t(std::floor((end - begin) * rate + 0.5f)) + 1;
    const uint32_t curves = denseCurves + constantCurves;

    // Allocated in the order a read allocates them, so the stored size is what a read reserves:
    // in one block from the start (a clip that was read holds the block its read reserved).
    ClipBlockAllocator& a = clip.GetClipAllocator();
    // The clip lets go of its muscle clip before the block that holds it is released.
    clip.SetMuscleClip(nullptr, 0);
    a.Release();
    a.Reserve(sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(ValueArrayConstant) +
              (frames * denseCurves + constantCurves) * sizeof(float) + curves * sizeof(ValueConstant) + 256);
    ClipMuscleConstant* muscle = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* sampled = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(muscle->m_Clip, sampled);
    DenseClip& dense = sampled->m_DenseClip;
    dense.m_FrameCount = int32_t(frames);
    dense.m_CurveCount = denseCurves;
    dense.m_SampleRate = rate;
    dense.m_BeginTime = begin;
    if (float* samples = AllocateArray(a, dense.m_SampleArray, frames * denseCurves))
        for (uint32_t f = 0; f < frames; ++f)
        {
            // Rounding the frame count up can put the last frame past the range: 0 to 0.11 at 60 a
            // second has 8 frames, and the last, at 0.1167, is sampled at 0.11.
            const float time = std::min(begin + float(f) / rate, end);
            // Frame after frame, each with its varying curves in slot order.
            float* out = samples + size_t(f) * denseCurves;
            for (const BindingSlot& slot : slots)
                if (!slot.constant)
                {
                    slot.sample(time, out);
                    out += slot.size;
                }
        }
    if (float* values = AllocateArray(a, sampled->m_ConstantClip.data, constantCurves))
        for (const BindingSlot& slot : slots)
            if (slot.constant)
            {
                // A constant curve has the same value throughout, so its first moment will do.
                slot.sample(begin, values);
                values += slot.size;
            }
    ValueArrayConstant* binding = new (a.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    a.SetOffset(sampled->m_Binding, binding);
    // One float value per curve.
    if (ValueConstant* values = AllocateArray(a, binding->m_ValueArray, curves))
        for (uint32_t i = 0; i < curves; ++i)
            values[i] = {i + 1, 1, i};
    muscle->m_StartTime = begin;
    muscle->m_StopTime = end;
    muscle->m_LoopTime = clip.m_WrapMode == kWrapModeLoop;
    clip.SetMuscleClip(muscle, uint32_t(a.GetUsedSize()));
}

namespace
{
// Each built-in animator value a binding drives reads the sampled slot of that binding: the slots
// follow the bindings, a rotation taking four, a position, Euler or scale three, anything else one.
void PointAnimatorValuesAtTheirSlots(AnimationClip& clip)
{
    // The accessor gives a const pointer; the index array is filled in place, inside the block the
    // clip already holds.
    ClipMuscleConstant* muscle = const_cast<ClipMuscleConstant*>(clip.GetMuscleClip());
    int32_t slot = 0;
    for (const GenericBinding& binding : clip.m_ClipBindingConstant.genericBindings)
    {
        // The bound on the attribute guards the array index below.
        if (binding.classID == Animator::kClassID && binding.customType == kAnimatorBuiltinCurveCustomType &&
            binding.attribute < uint32_t(kClipMuscleIndexCount))
            muscle->m_IndexArray[binding.attribute] = slot;
        // Advances for bindings that drive no animator value too. A root position in front of
        // "MotionT.z" puts that one at slot 3, and without it the slot is 0.
        slot += binding.classID == 4 ? (binding.attribute == kBindTransformRotation ? 4 : 3) : 1;
    }
}
} // namespace

AnimationClip* MakeBuilderWalkClip(const char* name, float speed, bool rootCurve)
{
    // With the counts at zero the clip starts without curves or events, and the muscle clip is
    // left to AddBuilderClipBindings.
    BuilderClipOptions options;
    options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
    options.floatCurves = options.pptrCurves = options.events = 0;
    options.muscleClip = false;
    AnimationClip* clip = MakeBuilderClip(name, options);
    FloatCurve curve;
    curve.path = "";
    curve.attribute = "MotionT.z";
    curve.classID = Animator::kClassID;
    for (const float time : {0.0f, 1.0f})
    {
        // Equal slopes on both keys make the curve a straight line from 0 to speed.
        AnimationCurve::Keyframe key(time, speed * time);
        key.inSlope = key.outSlope = speed;
        curve.curve.AddKey(key);
    }
    clip->m_FloatCurves.push_back(curve);
    if (rootCurve)
    {
        Vector3Curve root;
        root.path = "";
        for (const float time : {0.0f, 1.0f})
        {
            AnimationCurveVec3::Keyframe key(time, Vector3f(3.0f * time, 0, 0));
            key.inSlope = key.outSlope = Vector3f(3, 0, 0);
            root.curve.AddKey(key);
        }
        clip->m_PositionCurves.push_back(root);
    }
    AddBuilderClipBindings(*clip);
    // Needs both the bindings and the muscle clip of the call before it.
    PointAnimatorValuesAtTheirSlots(*clip);
    return clip;
}

AnimationClip* MakeBuilderMuscleClip(const char* name, const std::vector<BuilderMuscleCurve>& curves, bool loop)
{
    BuilderClipOptions options;
    options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
    options.floatCurves = options.pptrCurves = options.events = 0;
    options.muscleClip = false;
    AnimationClip* clip = MakeBuilderClip(name, options);
    for (const BuilderMuscleCurve& described : curves)
    {
        FloatCurve curve;
        curve.path = "";
        curve.attribute = described.attribute;
        curve.classID = Animator::kClassID;
        const auto& keys = described.keys;
        // The slope of the segment that starts at key `from`, so a key has to follow it. Two keys
        // at one time give 0 instead of a division by zero.
        const auto slope = [&keys](size_t from) {
            const float span = keys[from + 1].first - keys[from].first;
            return span > 0.0f ? (keys[from + 1].second - keys[from].second) / span : 0.0f;
        };
        for (size_t k = 0; k < keys.size(); ++k)
        {
            // Straight segments: each side of a key takes the slope of the segment on that side.
            AnimationCurve::Keyframe key(keys[k].first, keys[k].second);
            const bool single = keys.size() < 2;
            // The outer sides of the first and last key take the nearest segment. Keys (0,0),
            // (1,2), (3,2) have segment slopes 2 and 0, so the middle key enters with 2 and leaves
            // with 0.
            key.inSlope = single ? 0.0f : slope(k > 0 ? k - 1 : 0);
            key.outSlope = single ? 0.0f : slope(k + 1 < keys.size() ? k : k - 1);
            curve.curve.AddKey(key);
        }
        clip->m_FloatCurves.push_back(curve);
    }
    AddBuilderClipBindings(*clip);
    PointAnimatorValuesAtTheirSlots(*clip);
    // Set afterwards, because AddBuilderClipBindings derives the flag from the wrap mode, which
    // the options here leave at its default.
    const_cast<ClipMuscleConstant*>(clip->GetMuscleClip())->m_LoopTime = loop;
    return clip;
}
