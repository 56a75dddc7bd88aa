#pragma once
// The internal calls of the managed "Input", "Gyroscope", "LocationService" and "Compass": keys
// by code and by name, virtual axes and buttons, the mouse, touches, typed text and the input
// method, over the InputManager of the frame and the platform input object. Every call is static
// and tests no self (the instance members of Compass and LocationService take theirs and ignore
// it). The device sensors are absent on this platform: their calls answer fixed values. Main
// thread only, like every script call; nothing locks.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Player/TouchInput.h"

#include <cstddef>
#include <cstdint>

// One acceleration sample as the managed "AccelerationEvent" holds it.
struct AccelerationEvent
{
    Vector3f acceleration;
    float deltaTime;
};
static_assert(sizeof(AccelerationEvent) == 16);

// The managed "LocationInfo": 32 bytes, the time stamp first.
struct LocationInfo
{
    double timestamp;
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};
static_assert(sizeof(LocationInfo) == 32);

namespace InputBindings
{
// Code 0: false; 1 to 569: held or pressed this frame; anything else raises "Invalid KeyCode
// enum.".
bool GetKeyInt(int32_t key);
bool GetKeyDownInt(int32_t key);
bool GetKeyUpInt(int32_t key);
// An empty or unknown name raises "Input Key named: <name> is unknown".
bool GetKeyString(ICallString name);
bool GetKeyDownString(ICallString name);
bool GetKeyUpString(ICallString name);
// Buttons above 6 (negatives read as unsigned) raise "Invalid mouse button index.".
bool GetMouseButton(int32_t button);
bool GetMouseButtonDown(int32_t button);
bool GetMouseButtonUp(int32_t button);
bool get_anyKey();
bool get_anyKeyDown();
// Unknown names answer 0 or false and log nothing.
float GetAxis(ICallString axisName);
float GetAxisRaw(ICallString axisName);
bool GetButton(ICallString buttonName);
bool GetButtonDown(ICallString buttonName);
bool GetButtonUp(ICallString buttonName);
void ResetInputAxes();
// The platform input object's names by joystick number, then the input layer's joystick list.
ScriptingArrayPtr GetJoystickNames();

void INTERNAL_get_mousePosition(Vector3f* value);
void INTERNAL_get_mouseScrollDelta(Vector2f* value);
bool get_mousePresent();
bool get_simulateMouseWithTouches();
void set_simulateMouseWithTouches(bool value);
ScriptingStringPtr get_inputString();
ScriptingStringPtr get_compositionString();
int32_t get_imeCompositionMode();
void set_imeCompositionMode(int32_t value);
bool get_imeIsSelected();
void INTERNAL_get_compositionCursorPos(Vector2f* value);
void INTERNAL_set_compositionCursorPos(const Vector2f* value);
bool get_eatKeyPressOnTextFieldFocus();
void set_eatKeyPressOnTextFieldFocus(bool value);

int32_t get_touchCount();
// An index outside the touch count raises "Index out of bounds."; a touch the layer then does not
// find raises the engine's "Internal error.".
void INTERNAL_CALL_GetTouch(int32_t index, Touch* value);
bool get_touchSupported();
bool get_multiTouchEnabled();
void set_multiTouchEnabled(bool value);
bool get_touchPressureSupported();
bool get_stylusTouchSupported();

void INTERNAL_get_acceleration(Vector3f* value);
int32_t get_accelerationEventCount();
// There are no events: every index raises "Index out of bounds.".
void INTERNAL_CALL_GetAccelerationEvent(int32_t index, AccelerationEvent* value);
int32_t get_deviceOrientation();
int32_t mainGyroIndex_Internal();
bool get_compensateSensors();
void set_compensateSensors(bool value);
bool get_isGyroAvailable();
bool get_backButtonLeavesApp();
void set_backButtonLeavesApp(bool value);
} // namespace InputBindings

namespace GyroscopeBindings
{
void INTERNAL_CALL_rotationRate_Internal(int32_t index, Vector3f* value);
void INTERNAL_CALL_rotationRateUnbiased_Internal(int32_t index, Vector3f* value);
void INTERNAL_CALL_gravity_Internal(int32_t index, Vector3f* value);
void INTERNAL_CALL_userAcceleration_Internal(int32_t index, Vector3f* value);
void INTERNAL_CALL_attitude_Internal(int32_t index, Quaternionf* value);
bool getEnabled_Internal(int32_t index);
void setEnabled_Internal(int32_t index, bool enabled);
float getUpdateInterval_Internal(int32_t index);
void setUpdateInterval_Internal(int32_t index, float interval);
} // namespace GyroscopeBindings

namespace LocationServiceBindings
{
bool get_isEnabledByUser(ScriptingObjectPtr self);
int32_t get_status(ScriptingObjectPtr self);
void Start(ScriptingObjectPtr self, float desiredAccuracyInMeters, float updateDistanceInMeters);
void Stop(ScriptingObjectPtr self);
// Prints that updates are not enabled, on every call, and answers zeros.
LocationInfo get_lastData(ScriptingObjectPtr self);
} // namespace LocationServiceBindings

namespace CompassBindings
{
float get_magneticHeading(ScriptingObjectPtr self);
float get_trueHeading(ScriptingObjectPtr self);
float get_headingAccuracy(ScriptingObjectPtr self);
void INTERNAL_get_rawVector(ScriptingObjectPtr self, Vector3f* value);
double get_timestamp(ScriptingObjectPtr self);
bool get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, bool value);
} // namespace CompassBindings

// Where the touch calls read the platform's touch layer: its functions by default. A test puts a
// recording layer here to reach what the platform's own layer never answers (a touch missing
// below the count).
struct InputBindingsTouchLayer
{
    int (*getTouchCount)();
    bool (*getTouch)(int index, Touch& touch);
};
InputBindingsTouchLayer& GetInputBindingsTouchLayer();
void ResetInputBindingsTouchLayer();

DECLARE_SCRIPTING_INTERNAL_CALLS(Input);
