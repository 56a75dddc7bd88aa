#pragma once
// The 2D engine's fixed constants, its tunable globals, its heap entry points and its text
// output. Everything of the engine allocates through b2Alloc/b2Free, which route to the engine's
// memory manager under the "Physics2D" label. The tunables are plain floats read on every use:
// the 2D settings write them on the main thread, the only thread the engine runs on.
#include <cstddef>
#include <cstdint>

typedef signed char int8;
typedef signed short int16;
typedef signed int int32;
typedef unsigned char uint8;
typedef unsigned short uint16;
typedef unsigned int uint32;
typedef float float32;

constexpr float b2_epsilon = 1.1920929e-7f;
constexpr float b2_maxFloat = 3.4028235e38f;
constexpr float b2_pi = 3.14159274f;

constexpr float b2_linearSlop = 0.005f;
constexpr float b2_angularSlop = 2.0f / 180.0f * b2_pi;
constexpr int32 b2_maxPolygonVertices = 8;
constexpr float b2_aabbExtension = 0.1f;
constexpr float b2_aabbMultiplier = 2.0f;
// Continuous collision: a contact causes at most b2_maxSubSteps + 1 impacts per step, and an
// impact's island takes at most this many contacts.
constexpr int32 b2_maxSubSteps = 8;
constexpr int32 b2_maxTOIContacts = 32;

// Degrees as the settings enter them, to the radians the engine stores.
constexpr float b2_degreesToRadians = 0.017453292f;

// Written by the 2D settings; these initial values are the settings' defaults.
extern float b2_polygonRadius;
extern float b2_velocityThreshold;
extern float b2_maxLinearCorrection;
extern float b2_maxAngularCorrection;
extern float b2_maxTranslation;
extern float b2_maxTranslationSquared;
extern float b2_maxRotation;
extern float b2_maxRotationSquared;
extern float b2_baumgarte;
extern float b2_toiBaumgarte;
extern float b2_timeToSleep;
extern float b2_linearSleepTolerance;
extern float b2_angularSleepTolerance;

// Heap memory of the engine: 16-byte aligned unless asked for more, label "Physics2D". An
// allocation failure takes the memory manager's fatal out-of-memory path, so b2Alloc never
// returns null for a non-zero size.
void* b2Alloc(int32 size, int32 alignment = 16);
void b2Free(void* mem);

// printf-style text to standard output (the joint dumps).
void b2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
