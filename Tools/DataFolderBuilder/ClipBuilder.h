#pragma once
// Animation clip objects for data folders: curves of every kind with keys made from their
// index, events, and a muscle clip whose constant curves match the clip's float curves, each
// with its generic binding. The builder writes them through the clip's own Transfer. Main thread.
#include "Runtime/Animation/AnimationClip.h"

#include <cstdint>
#include <utility>
#include <vector>

struct BuilderClipOptions
{
    bool legacy = false;
    // The rotation curves are stored compressed.
    bool compressed = false;
    float sampleRate = 60.0f;
    int32_t wrapMode = 0;
    // Curves of each kind, each with keysPerCurve keys 1 / 10 s apart (rotation keys on whole
    // hundredths, so that compression keeps their times).
    int rotationCurves = 1;
    int eulerCurves = 1;
    int positionCurves = 1;
    int scaleCurves = 1;
    int floatCurves = 1;
    int pptrCurves = 1;
    int keysPerCurve = 3;
    int events = 3;
    // A muscle clip with one constant curve per float curve, stopping at the last key's time.
    bool muscleClip = true;
    // The object the object-reference curves and events point at (null: none).
    Object* reference = nullptr;
};

// A live clip registered under a new instance id; the caller deletes it once the file is written.
AnimationClip* MakeBuilderClip(const char* name, const BuilderClipOptions& options = {});

// The options of a legacy clip of position curves only (no muscle clip, no events), with keys
// 1 / 10 s apart: what a legacy Animation plays in the end-to-end tests.
inline BuilderClipOptions LegacyPositionClipOptions(int positionCurves, int keysPerCurve, int32_t wrapMode = 0)
{
    BuilderClipOptions options;
    options.legacy = true;
    options.muscleClip = false;
    options.events = 0;
    options.rotationCurves = options.eulerCurves = options.scaleCurves = options.floatCurves = 0;
    options.pptrCurves = 0;
    options.positionCurves = positionCurves;
    options.keysPerCurve = keysPerCurve;
    options.wrapMode = wrapMode;
    return options;
}

// A one-second clip that walks the root along z at speed units per second: its motion curve
// "MotionT.z" goes where a clip build puts it, the muscle clip's root-motion slot. With rootCurve
// it also moves the root's own local x from 0 to 3 over the second.
AnimationClip* MakeBuilderWalkClip(const char* name, float speed, bool rootCurve);

// One curve of a humanoid clip: a built-in animator value by name ("RootT.y", "Spine Front-Back"),
// through (time, value) keys joined by straight lines.
struct BuilderMuscleCurve
{
    const char* attribute;
    std::vector<std::pair<float, float>> keys;
};

// A human motion: the curves drive the animator values of their names, each sampled into the slot
// the muscle clip's index array gives its value. With loop the clip loops.
AnimationClip* MakeBuilderMuscleClip(const char* name, const std::vector<BuilderMuscleCurve>& curves, bool loop);

// Gives a clip without muscle clip the binding constant and muscle clip of all its curves, as a
// clip build makes them: one generic binding per curve (transform curves on class 4 with their
// attribute codes, Euler curves with 10 + their rotation order as custom type; float and
// object-reference curves through the binding registry, so the classes' custom bindings apply
// when their handlers are registered), the curves whose keys differ first and those holding one
// value after them, each group in the order rotation, Euler, position, scale, float, object
// reference. The varying curves are sampled into dense frames at the clip's sample rate from the
// first key to the last, the others stored as constants; an object-reference curve samples the
// index of its current key's object in the rebuilt object mapping (one without keys gets no
// binding).
void AddBuilderClipBindings(AnimationClip& clip);
