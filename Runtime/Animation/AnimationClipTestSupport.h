/*
 * Builds a fully populated clip in memory and checks, field by field, that a clip read back from
 * storage matches it. Curves, events and bindings are assigned to the clip's members directly,
 * while the muscle clip is built in a separate holder and passed through a write and a read to
 * reach the clip. The comparison is not symmetric: its first clip is the loaded one, whose curve
 * hashes are expected to be zero and whose object ids may have been renumbered. Container sizes
 * are checked fatally before the element loops, so indexing stays inside both clips.
 */
#pragma once
// A clip with every kind of curve, three events and a muscle clip, filled by hand, and the
// comparison of two clips' stored data (the tests and the clip reader's fuzz seeds use them).
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/MuscleClipComparisonTestSupport.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

// T is deduced from the curve and from the three values alike, so they have to agree exactly: a
// float curve needs 0.25f, because the double 0.25 would make the deduction fail. The slopes are
// set before AddKey so that the curve receives a complete key.
template <typename T>
void AddTestKey(AnimationCurveTpl<T>& curve, float time, const T& value, const T& inSlope, const T& outSlope)
{
    typename AnimationCurveTpl<T>::Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    curve.AddKey(key);
}

// Rotation, Euler, position, scale, float and object-reference curves (the latter's keys point
// at reference), three events, and the hand-built muscle clip moved into the clip's allocator.
inline void FillTestClip(AnimationClip& clip, Object* reference, bool withMuscleClip = true)
{
    clip.m_SampleRate = 30.0f;
    clip.m_WrapMode = 2;
    clip.m_UseHighQualityCurve = false;
    clip.m_Bounds = AABB(Vector3f(0.5f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
    QuaternionCurve rotation;
    rotation.path = "Hips/Spine";
    AddTestKey(rotation.curve, 0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0.25f, 0, 0, 0), Quaternionf(0.25f, 0, 0, 0));
    // The in slope and the out slope of this key have opposite signs (0.5 and -0.5 in y), so the
    // comparison notices if the two are swapped or if one is stored for both.
    AddTestKey(rotation.curve, 0.5f, Quaternionf(0, 0.70710678f, 0, 0.70710678f), Quaternionf(0, 0.5f, 0, 0),
               Quaternionf(0, -0.5f, 0, 0));
    rotation.curve.SetPostInfinity(kWrapModeLoop);
    // The hashes in this function are nonzero because ExpectSameClip expects 0 on the loaded side.
    // If the hash were part of the stored data, 77 would come back and the comparison would fail.
    rotation.hash = 77;
    clip.m_RotationCurves.push_back(rotation);
    Vector3Curve euler;
    euler.path = "Hips";
    AddTestKey(euler.curve, 0.0f, Vector3f(0, 90, 0), Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    AddTestKey(euler.curve, 1.0f, Vector3f(0, 180, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    euler.curve.SetRotationOrder(2);
    euler.hash = 78;
    clip.m_EulerCurves.push_back(euler);
    // Position and scale start as copies of the Euler curve, including its slopes, rotation order
    // and hash. One key value is then changed in each, key 1 to (0, 1, 2) for position and key 0
    // to (1, 1, 1) for scale, so a reader that mixes up the three lists is noticed.
    Vector3Curve position = euler;
    position.path = "";
    position.curve.GetKey(1).value = Vector3f(0, 1, 2);
    clip.m_PositionCurves.push_back(position);
    Vector3Curve scale = euler;
    scale.path = "Hips/Spine/Chest";
    scale.curve.GetKey(0).value = Vector3f(1, 1, 1);
    clip.m_ScaleCurves.push_back(scale);
    FloatCurve value;
    value.path = "Hips/Spine";
    value.attribute = "material._Color.r";
    value.classID = 23;
    AddTestKey(value.curve, 0.0f, 0.25f, 1.0f, 2.0f);
    AddTestKey(value.curve, 2.0f, 0.75f, 0.0f, 0.0f);
    value.hash = 79;
    clip.m_FloatCurves.push_back(value);
    PPtrCurve reference_;
    reference_.path = "Hips";
    reference_.attribute = "m_Sprite";
    reference_.classID = 212;
    // One key holds the reference and the next holds null, so both forms of an object key go
    // through storage.
    reference_.curve.push_back({0.0f, PPtr<Object>(reference)});
    reference_.curve.push_back({0.5f, PPtr<Object>()});
    clip.m_PPtrCurves.push_back(reference_);
    // The events come out as times 0, 0.25 and 0.5, floats 0, 1.5 and 3, ints 10, 11 and 12, and
    // message options 0, 1 and 0. Only the second carries text and only the third carries the
    // reference.
    for (int i = 0; i < 3; ++i)
    {
        AnimationEvent event;
        event.time = 0.25f * float(i);
        event.functionName = i == 0 ? "Footstep" : i == 1 ? "Shout" : "Land";
        event.data = i == 1 ? "loud" : "";
        event.objectReferenceParameter = i == 2 ? PPtr<Object>(reference) : PPtr<Object>();
        event.floatParameter = 1.5f * float(i);
        event.intParameter = i + 10;
        event.messageOptions = i % 2;
        clip.m_Events.push_back(event);
    }
    GenericBinding binding;
    binding.path = 0x1234;
    binding.attribute = 0x5678;
    binding.classID = 95;
    binding.customType = 8;
    clip.m_ClipBindingConstant.genericBindings.push_back(binding);
    // The same local is pushed a second time, so this binding keeps the path 0x1234 and the
    // attribute 0x5678 of the first one and differs in the fields set here.
    binding.isPPtrCurve = 1;
    binding.classID = 212;
    binding.customType = 23;
    binding.script = PPtr<Object>(reference);
    clip.m_ClipBindingConstant.genericBindings.push_back(binding);
    // This is the fourth place that holds the reference, after the first object key, the third
    // event and the second binding. The remapping test counts these places, so adding or removing
    // one here changes its expected number.
    clip.m_ClipBindingConstant.pptrCurveMapping.push_back(PPtr<Object>(reference));
    if (withMuscleClip)
    {
        // The holder is gone at the end of this block, so the clip must not point into it. Writing
        // it to bytes and reading those through the clip's allocator gives the clip data that
        // lives as long as that allocator. The byte array has to stay alive until the transfer is
        // done.
        MuscleClipHolder built;
        BuildMuscleClip(built);
        const dynamic_array<uint8_t> bytes = WriteField(built);
        MemoryCacheReader source(bytes);
        StreamReadTransfer reader;
        reader.SetupRead(source, 0, bytes.size());
        ClipMuscleConstant* muscle = nullptr;
        uint32_t size = 0;
        TransferMuscleClip(reader, clip.GetClipAllocator(), muscle, size, clip.GetName());
        clip.SetMuscleClip(muscle, size);
    }
}

// Compares for exact equality without a tolerance, so it suits curves stored at full precision and
// not ones that went through compression. A differing key count returns from this function only,
// and the caller goes on with its next curve.
template <typename T>
void ExpectSameCurve(const AnimationCurveTpl<T>& a, const AnimationCurveTpl<T>& b)
{
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int k = 0; k < a.GetKeyCount(); ++k)
    {
        EXPECT_EQ(a.GetKey(k).time, b.GetKey(k).time) << k;
        // The traits give access to one scalar at a time, so a single loop serves float, vector
        // and quaternion curves, and a failure points at one component.
        for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
        {
            EXPECT_EQ(CurveValueTraits<T>::At(a.GetKey(k).value, c), CurveValueTraits<T>::At(b.GetKey(k).value, c));
            EXPECT_EQ(CurveValueTraits<T>::At(a.GetKey(k).inSlope, c), CurveValueTraits<T>::At(b.GetKey(k).inSlope, c));
            EXPECT_EQ(CurveValueTraits<T>::At(a.GetKey(k).outSlope, c),
                      CurveValueTraits<T>::At(b.GetKey(k).outSlope, c));
        }
    }
    EXPECT_EQ(a.GetPreInfinityInternal(), b.GetPreInfinityInternal());
    EXPECT_EQ(a.GetPostInfinityInternal(), b.GetPostInfinityInternal());
    EXPECT_EQ(a.GetRotationOrder(), b.GetRotationOrder());
}

// Object references compare through reference: the loaded side's ids map to loadedReference.
inline void ExpectSameClip(const AnimationClip& loaded, const AnimationClip& source, InstanceID sourceReference,
                           InstanceID loadedReference, bool rotationsCompressed = false)
{
    // Gives the id expected on the loaded side. With a source reference of 10 and a loaded
    // reference of 50, a source id of 10 must load as 50, while 0 and 7 must stay 0 and 7. The
    // test against 0 keeps null references null when the caller passes no source reference.
    auto same = [&](const PPtr<Object>& l, const PPtr<Object>& s)
    {
        EXPECT_EQ(l.GetInstanceID(), s.GetInstanceID() == sourceReference && sourceReference != 0 ? loadedReference
                                                                                                : s.GetInstanceID());
    };
    EXPECT_STREQ(loaded.GetName(), source.GetName());
    EXPECT_EQ(loaded.m_SampleRate, source.m_SampleRate);
    EXPECT_EQ(loaded.m_WrapMode, source.m_WrapMode);
    EXPECT_EQ(loaded.m_Legacy, source.m_Legacy);
    EXPECT_EQ(loaded.m_Compressed, source.m_Compressed);
    EXPECT_EQ(loaded.m_UseHighQualityCurve, source.m_UseHighQualityCurve);
    EXPECT_EQ(loaded.m_Bounds.m_Center, source.m_Bounds.m_Center);
    EXPECT_EQ(loaded.m_Bounds.m_Extent, source.m_Bounds.m_Extent);
    ASSERT_EQ(loaded.m_RotationCurves.size(), source.m_RotationCurves.size());
    for (size_t i = 0; i < loaded.m_RotationCurves.size(); ++i)
    {
        EXPECT_EQ(loaded.m_RotationCurves[i].path, source.m_RotationCurves[i].path);
        EXPECT_EQ(loaded.m_RotationCurves[i].hash, 0u);
        // Compression changes key times, for example 0.129 to 0.12, so the exact comparison would
        // fail for compressed rotations. Count, path and hash are still checked for them.
        if (!rotationsCompressed)
            ExpectSameCurve(loaded.m_RotationCurves[i].curve, source.m_RotationCurves[i].curve);
    }
    // Pairs of pointers avoid copying the lists. The three pairs must have one common type for the
    // braced list to be deduced, which holds while the three lists share a type.
    for (auto [l, s] : {std::pair{&loaded.m_EulerCurves, &source.m_EulerCurves},
                        std::pair{&loaded.m_PositionCurves, &source.m_PositionCurves},
                        std::pair{&loaded.m_ScaleCurves, &source.m_ScaleCurves}})
    {
        ASSERT_EQ(l->size(), s->size());
        for (size_t i = 0; i < l->size(); ++i)
        {
            EXPECT_EQ((*l)[i].path, (*s)[i].path);
            EXPECT_EQ((*l)[i].hash, 0u);
            ExpectSameCurve((*l)[i].curve, (*s)[i].curve);
        }
    }
    ASSERT_EQ(loaded.m_FloatCurves.size(), source.m_FloatCurves.size());
    for (size_t i = 0; i < loaded.m_FloatCurves.size(); ++i)
    {
        const FloatCurve &l = loaded.m_FloatCurves[i], &s = source.m_FloatCurves[i];
        EXPECT_EQ(l.path, s.path);
        EXPECT_EQ(l.attribute, s.attribute);
        EXPECT_EQ(l.classID, s.classID);
        EXPECT_EQ(l.hash, 0u);
        ExpectSameCurve(l.curve, s.curve);
    }
    ASSERT_EQ(loaded.m_PPtrCurves.size(), source.m_PPtrCurves.size());
    for (size_t i = 0; i < loaded.m_PPtrCurves.size(); ++i)
    {
        const PPtrCurve &l = loaded.m_PPtrCurves[i], &s = source.m_PPtrCurves[i];
        EXPECT_EQ(l.path, s.path);
        EXPECT_EQ(l.attribute, s.attribute);
        EXPECT_EQ(l.classID, s.classID);
        // This check sits directly in ExpectSameClip, so a differing key count ends the whole
        // comparison, and events, bindings and the muscle clip are then not looked at.
        ASSERT_EQ(l.curve.size(), s.curve.size());
        for (size_t k = 0; k < l.curve.size(); ++k)
        {
            EXPECT_EQ(l.curve[k].time, s.curve[k].time);
            same(l.curve[k].value, s.curve[k].value);
        }
    }
    ASSERT_EQ(loaded.m_Events.size(), source.m_Events.size());
    for (size_t i = 0; i < loaded.m_Events.size(); ++i)
    {
        const AnimationEvent &l = loaded.m_Events[i], &s = source.m_Events[i];
        EXPECT_EQ(l.time, s.time);
        EXPECT_EQ(l.functionName, s.functionName);
        EXPECT_EQ(l.data, s.data);
        same(l.objectReferenceParameter, s.objectReferenceParameter);
        EXPECT_EQ(l.floatParameter, s.floatParameter);
        EXPECT_EQ(l.intParameter, s.intParameter);
        EXPECT_EQ(l.messageOptions, s.messageOptions);
    }
    const AnimationClipBindingConstant &lb = loaded.m_ClipBindingConstant, &sb = source.m_ClipBindingConstant;
    ASSERT_EQ(lb.genericBindings.size(), sb.genericBindings.size());
    for (size_t i = 0; i < lb.genericBindings.size(); ++i)
    {
        EXPECT_EQ(lb.genericBindings[i].path, sb.genericBindings[i].path);
        EXPECT_EQ(lb.genericBindings[i].attribute, sb.genericBindings[i].attribute);
        same(lb.genericBindings[i].script, sb.genericBindings[i].script);
        EXPECT_EQ(lb.genericBindings[i].classID, sb.genericBindings[i].classID);
        EXPECT_EQ(lb.genericBindings[i].customType, sb.genericBindings[i].customType);
        EXPECT_EQ(lb.genericBindings[i].isPPtrCurve, sb.genericBindings[i].isPPtrCurve);
    }
    ASSERT_EQ(lb.pptrCurveMapping.size(), sb.pptrCurveMapping.size());
    for (size_t i = 0; i < lb.pptrCurveMapping.size(); ++i)
        same(lb.pptrCurveMapping[i], sb.pptrCurveMapping[i]);
    EXPECT_EQ(loaded.GetMuscleClipSize(), source.GetMuscleClipSize());
    // Compares presence first and fatally, because the code below tests only the source before it
    // dereferences both pointers. Two clips without a muscle clip count as equal.
    ASSERT_EQ(loaded.GetMuscleClip() != nullptr, source.GetMuscleClip() != nullptr);
    if (source.GetMuscleClip() != nullptr)
        ExpectSameMuscleClip(*loaded.GetMuscleClip(), *source.GetMuscleClip());
}
