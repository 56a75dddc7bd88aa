#include "Runtime/ScriptingAPI/Managers/InputBindings.h"

#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/RawInput.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The manager of slot 1 exists for the whole run of a player; only a process without loaded
// managers (a tool, a test before loading) sees none, and then every query answers neutrally.
InputManager* Input()
{
    return GetInputManager();
}

bool KeyInRange(int32_t key)
{
    if (key < 0 || key >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    return key != 0;
}

// The code of a key name; raises for an empty or unknown one. The converted name is copied to
// the stack (cut on a whole character) and released before the raise, which does not return.
int KeyFromName(const ICallString& name)
{
    char given[kScriptingExceptionMessageSize];
    {
        const core::string utf8 = name.ToUTF8();
        const int code = NameToKeyCode(utf8);
        if (code != 0)
            return code;
        size_t length = std::min(utf8.size(), sizeof(given) - 1);
        while (length < utf8.size() && length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            --length;
        std::memcpy(given, utf8.data(), length);
        given[length] = '\0';
    }
    RaiseArgumentException("Input Key named: %s is unknown", given);
    return 0;
}

// Axis names of at most 256 units below 128 are read from the managed string in place, as the
// scripting host's conversion reads them, without making an engine string; others go through it.
template <typename Query>
float WithAxisName(const ICallString& name, Query query)
{
    constexpr int32_t kInPlaceUnits = 256;
    const uint16_t* units = name.GetChars();
    const int32_t length = name.GetLength();
    if (units != nullptr && length >= 0 && length <= kInPlaceUnits)
    {
        char bytes[kInPlaceUnits];
        int32_t i = 0;
        for (; i < length && units[i] < 128; ++i)
            bytes[i] = static_cast<char>(units[i]);
        if (i == length)
            return query(bytes, static_cast<size_t>(length));
    }
    const core::string utf8 = name.ToUTF8();
    return query(utf8.data(), utf8.size());
}

int MouseButtonKey(int32_t button)
{
    if (static_cast<uint32_t>(button) > 6u)
        RaiseArgumentException("Invalid mouse button index.");
    return kMouseButtonKeyCodeBase + button;
}

bool Held(int code)
{
    const InputManager* input = Input();
    return code != 0 && input != nullptr && input->GetKey(code);
}
bool Down(int code)
{
    const InputManager* input = Input();
    return code != 0 && input != nullptr && input->GetKeyDown(code);
}
bool Up(int code)
{
    const InputManager* input = Input();
    return code != 0 && input != nullptr && input->GetKeyUp(code);
}

ScriptingStringPtr StringOf(const core::string& text)
{
    return ScriptingStringNewLen(text.data(), static_cast<unsigned>(text.size()));
}

int PlatformTouchCount()
{
    return GetTouchCount();
}
bool PlatformTouch(int index, Touch& touch)
{
    return GetTouch(index, touch);
}

// The one compass record of the process, all zero: there is no compass here.
struct CompassRecord
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    float headingAccuracy = 0.0f;
    Vector3f rawVector{0.0f, 0.0f, 0.0f};
    double timestamp = 0.0;
    bool enabled = false;
};
const CompassRecord& Compass()
{
    static const CompassRecord s_Compass;
    return s_Compass;
}
} // namespace

InputBindingsTouchLayer& GetInputBindingsTouchLayer()
{
    static InputBindingsTouchLayer s_Layer{&PlatformTouchCount, &PlatformTouch};
    return s_Layer;
}

void ResetInputBindingsTouchLayer()
{
    GetInputBindingsTouchLayer() = InputBindingsTouchLayer{&PlatformTouchCount, &PlatformTouch};
}

namespace InputBindings
{
bool GetKeyInt(int32_t key)
{
    return KeyInRange(key) && Held(key);
}
bool GetKeyDownInt(int32_t key)
{
    return KeyInRange(key) && Down(key);
}
bool GetKeyUpInt(int32_t key)
{
    return KeyInRange(key) && Up(key);
}

bool GetKeyString(ICallString name)
{
    return Held(KeyFromName(name));
}
bool GetKeyDownString(ICallString name)
{
    return Down(KeyFromName(name));
}
bool GetKeyUpString(ICallString name)
{
    return Up(KeyFromName(name));
}

bool GetMouseButton(int32_t button)
{
    return Held(MouseButtonKey(button));
}
bool GetMouseButtonDown(int32_t button)
{
    return Down(MouseButtonKey(button));
}
bool GetMouseButtonUp(int32_t button)
{
    return Up(MouseButtonKey(button));
}

bool get_anyKey()
{
    const InputManager* input = Input();
    return input != nullptr && input->AnyKey();
}
bool get_anyKeyDown()
{
    const InputManager* input = Input();
    return input != nullptr && input->AnyKeyDown();
}

float GetAxis(ICallString axisName)
{
    const InputManager* input = Input();
    if (input == nullptr)
        return 0.0f;
    return WithAxisName(axisName, [input](const char* name, size_t length) { return input->GetAxis(name, length); });
}
float GetAxisRaw(ICallString axisName)
{
    const InputManager* input = Input();
    if (input == nullptr)
        return 0.0f;
    return WithAxisName(axisName,
                        [input](const char* name, size_t length) { return input->GetAxisRaw(name, length); });
}
bool GetButton(ICallString buttonName)
{
    const InputManager* input = Input();
    return input != nullptr && input->GetButton(buttonName.ToUTF8());
}
bool GetButtonDown(ICallString buttonName)
{
    const InputManager* input = Input();
    return input != nullptr && input->GetButtonDown(buttonName.ToUTF8());
}
bool GetButtonUp(ICallString buttonName)
{
    const InputManager* input = Input();
    return input != nullptr && input->GetButtonUp(buttonName.ToUTF8());
}

void ResetInputAxes()
{
    ResetPlatformInputAxes();
}

ScriptingArrayPtr GetJoystickNames()
{
    std::vector<core::string> names;
    ::GetJoystickNames(names);
    std::vector<core::string> listed;
    GetRegisteredJoystickNames(listed);
    names.insert(names.end(), listed.begin(), listed.end());
    return StringVectorToScriptingArray(names);
}

void INTERNAL_get_mousePosition(Vector3f* value)
{
    const InputManager* input = Input();
    const Vector2f position = input != nullptr ? input->GetMousePosition() : Vector2f(0.0f, 0.0f);
    *value = Vector3f(position.x, position.y, 0.0f);
}
void INTERNAL_get_mouseScrollDelta(Vector2f* value)
{
    const InputManager* input = Input();
    *value = input != nullptr ? input->GetMouseScrollDelta() : Vector2f(0.0f, 0.0f);
}
bool get_mousePresent()
{
    return IsMousePresent();
}
bool get_simulateMouseWithTouches()
{
    const InputManager* input = Input();
    return input != nullptr && input->GetSimulateMouseWithTouches();
}
void set_simulateMouseWithTouches(bool value)
{
    if (InputManager* input = Input())
        input->SetSimulateMouseWithTouches(value);
}
ScriptingStringPtr get_inputString()
{
    const InputManager* input = Input();
    return StringOf(input != nullptr ? input->GetInputString() : core::string());
}
ScriptingStringPtr get_compositionString()
{
    const InputManager* input = Input();
    return StringOf(input != nullptr ? input->GetCompositionString() : core::string());
}
int32_t get_imeCompositionMode()
{
    const InputManager* input = Input();
    return input != nullptr ? input->GetIMECompositionMode() : 0;
}
void set_imeCompositionMode(int32_t value)
{
    if (InputManager* input = Input())
        input->SetIMECompositionMode(value);
}
bool get_imeIsSelected()
{
    const InputManager* input = Input();
    return input != nullptr && input->GetIMEIsSelected();
}
void INTERNAL_get_compositionCursorPos(Vector2f* value)
{
    const InputManager* input = Input();
    *value = input != nullptr ? input->GetCompositionCursorPos() : Vector2f(0.0f, 0.0f);
}
void INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    if (InputManager* input = Input())
        input->SetCompositionCursorPos(*value);
}
bool get_eatKeyPressOnTextFieldFocus()
{
    const InputManager* input = Input();
    return input != nullptr && input->GetEatKeyPressOnTextFieldFocus();
}
void set_eatKeyPressOnTextFieldFocus(bool value)
{
    if (InputManager* input = Input())
        input->SetEatKeyPressOnTextFieldFocus(value);
}

int32_t get_touchCount()
{
    return GetInputBindingsTouchLayer().getTouchCount();
}
void INTERNAL_CALL_GetTouch(int32_t index, Touch* value)
{
    const InputBindingsTouchLayer& layer = GetInputBindingsTouchLayer();
    if (index < 0 || index >= layer.getTouchCount())
        RaiseArgumentException("Index out of bounds.");
    if (!layer.getTouch(index, *value))
        RaiseEngineException("Internal error.");
}
bool get_touchSupported()
{
    return IsTouchSupported();
}
bool get_multiTouchEnabled()
{
    return IsMultiTouchEnabled();
}
void set_multiTouchEnabled(bool value)
{
    SetMultiTouchEnabled(value);
}
bool get_touchPressureSupported()
{
    return false;
}
bool get_stylusTouchSupported()
{
    return false;
}

void INTERNAL_get_acceleration(Vector3f* value)
{
    *value = Vector3f(0.0f, 0.0f, 0.0f);
}
int32_t get_accelerationEventCount()
{
    return 0;
}
void INTERNAL_CALL_GetAccelerationEvent(int32_t index, AccelerationEvent*)
{
    if (index < 0 || index >= get_accelerationEventCount())
        RaiseArgumentException("Index out of bounds.");
}
int32_t get_deviceOrientation()
{
    return 0;
}
int32_t mainGyroIndex_Internal()
{
    return 0;
}
bool get_compensateSensors()
{
    return false;
}
void set_compensateSensors(bool) {}
bool get_isGyroAvailable()
{
    return false;
}
bool get_backButtonLeavesApp()
{
    return false;
}
void set_backButtonLeavesApp(bool) {}
} // namespace InputBindings

namespace GyroscopeBindings
{
void INTERNAL_CALL_rotationRate_Internal(int32_t, Vector3f* value)
{
    *value = Vector3f(0.0f, 0.0f, 0.0f);
}
void INTERNAL_CALL_rotationRateUnbiased_Internal(int32_t, Vector3f* value)
{
    *value = Vector3f(0.0f, 0.0f, 0.0f);
}
void INTERNAL_CALL_gravity_Internal(int32_t, Vector3f* value)
{
    *value = Vector3f(0.0f, 0.0f, 0.0f);
}
void INTERNAL_CALL_userAcceleration_Internal(int32_t, Vector3f* value)
{
    *value = Vector3f(0.0f, 0.0f, 0.0f);
}
void INTERNAL_CALL_attitude_Internal(int32_t, Quaternionf* value)
{
    *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}
bool getEnabled_Internal(int32_t)
{
    return false;
}
void setEnabled_Internal(int32_t, bool) {}
float getUpdateInterval_Internal(int32_t)
{
    return 0.0f;
}
void setUpdateInterval_Internal(int32_t, float) {}
} // namespace GyroscopeBindings

namespace LocationServiceBindings
{
bool get_isEnabledByUser(ScriptingObjectPtr)
{
    return true;
}
int32_t get_status(ScriptingObjectPtr)
{
    return 0; // stopped, and never running here
}
void Start(ScriptingObjectPtr, float, float) {}
void Stop(ScriptingObjectPtr) {}
LocationInfo get_lastData(ScriptingObjectPtr)
{
    PrintToConsole("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    LocationInfo info;
    std::memset(&info, 0, sizeof(info));
    return info;
}
} // namespace LocationServiceBindings

namespace CompassBindings
{
float get_magneticHeading(ScriptingObjectPtr)
{
    return Compass().magneticHeading;
}
float get_trueHeading(ScriptingObjectPtr)
{
    return Compass().trueHeading;
}
float get_headingAccuracy(ScriptingObjectPtr)
{
    return Compass().headingAccuracy;
}
void INTERNAL_get_rawVector(ScriptingObjectPtr, Vector3f* value)
{
    *value = Compass().rawVector;
}
double get_timestamp(ScriptingObjectPtr)
{
    return Compass().timestamp;
}
bool get_enabled(ScriptingObjectPtr)
{
    return Compass().enabled;
}
void set_enabled(ScriptingObjectPtr, bool) {}
} // namespace CompassBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    Input,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Input", InputBindings, GetKeyInt, GetKeyString, GetKeyUpInt, GetKeyUpString,
        GetKeyDownInt, GetKeyDownString, GetAxis, GetAxisRaw, GetButton, GetButtonDown, GetButtonUp,
        GetMouseButton, GetMouseButtonDown, GetMouseButtonUp, ResetInputAxes, GetJoystickNames, get_anyKey,
        get_anyKeyDown, INTERNAL_get_mousePosition, INTERNAL_get_mouseScrollDelta, get_mousePresent,
        get_simulateMouseWithTouches, set_simulateMouseWithTouches, get_inputString, get_compositionString,
        get_imeCompositionMode, set_imeCompositionMode, get_imeIsSelected, INTERNAL_get_compositionCursorPos,
        INTERNAL_set_compositionCursorPos, get_eatKeyPressOnTextFieldFocus, set_eatKeyPressOnTextFieldFocus,
        get_touchCount, INTERNAL_CALL_GetTouch, get_touchSupported, get_multiTouchEnabled,
        set_multiTouchEnabled, get_touchPressureSupported, get_stylusTouchSupported,
        INTERNAL_get_acceleration, get_accelerationEventCount, INTERNAL_CALL_GetAccelerationEvent,
        get_deviceOrientation, mainGyroIndex_Internal, get_compensateSensors, set_compensateSensors,
        get_isGyroAvailable, get_backButtonLeavesApp, set_backButtonLeavesApp),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Gyroscope", GyroscopeBindings,
                                 INTERNAL_CALL_rotationRate_Internal,
                                 INTERNAL_CALL_rotationRateUnbiased_Internal, INTERNAL_CALL_gravity_Internal,
                                 INTERNAL_CALL_userAcceleration_Internal, INTERNAL_CALL_attitude_Internal,
                                 getEnabled_Internal, setEnabled_Internal, getUpdateInterval_Internal,
                                 setUpdateInterval_Internal),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.LocationService", LocationServiceBindings, get_isEnabledByUser,
                                 get_status, Start, Stop, get_lastData),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Compass", CompassBindings, get_magneticHeading, get_trueHeading,
                                 get_headingAccuracy, INTERNAL_get_rawVector, get_timestamp, get_enabled,
                                 set_enabled))
