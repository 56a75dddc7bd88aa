#pragma once
// The global manager of manager slot 1 that turns raw device state into what scripts ask for:
// named virtual axes with smoothing, dead zones and inversion, held / pressed / released bits
// for the 570 key codes, mouse and joystick values, the text typed this frame and the quit
// request. The platform layer writes the raw state between frames; the player loop evaluates
// the axes (ProcessInput) and clears the per-frame state at the end of the frame. Only the axis
// list is serialized. By-name queries compare the cached name hash first, then the bytes; the
// list is scanned linearly. Main thread only; no locks.
#include "Runtime/Player/PlayerClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/KeyNames.h"

#include <bitset>
#include <cstdint>
#include <vector>

class InputManager;
class StreamReadTransfer;
class StreamWriteTransfer;
class Texture;

inline constexpr int32_t kInputManagerClassID = PlayerClassPersistentID("InputManager");
inline constexpr int kJoystickAxisRows = 12;
inline constexpr int kJoystickAxisColumns = 28;

class InputAxis
{
public:
    enum Type : int32_t
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis() = default;
    explicit InputAxis(const char* name) { SetName(name); }
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;
    virtual ~InputAxis() = default;

    // One frame's evaluation from the manager's raw state, with the active clock's delta.
    virtual void Update(const InputManager& input, float deltaTime);

    void SetName(const core::string& name);
    const core::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }
    void RecomputeNameHash();
    bool NameMatches(const char* name, size_t length, uint32_t hash) const
    {
        return m_NameHash == hash && m_Name.size() == length && m_Name.compare(0, length, name, length) == 0;
    }

    // The screen selector's label of one direction.
    core::string GetDescriptiveName(bool negative) const;

    static const char* GetTypeString() { return "InputAxis"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrMouseButton;
    float value = 0.0f;
    float rawValue = 0.0f;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    core::string m_Name;
    uint32_t m_NameHash = HashOfEmptyName();
    static uint32_t HashOfEmptyName();
};

class InputManager : public GlobalGameManager
{
public:
    using KeyBits = std::bitset<kKeyCodeCount>;

    InputManager(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CheckConsistency() override { ResetInputAxes(); }
    void Reset() override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Builds the key-name map and installs the player-loop and reset hooks; the clean-up undoes
    // both.
    static void InitializeClass();
    static void CleanupClass();

    void ProcessInput();
    void SetKeyState(int code, bool pressed);
    bool GetKey(int code) const { return InRange(code) && (m_KeyDown[code] || m_KeyHeld[code]); }
    bool GetKeyDown(int code) const { return InRange(code) && m_KeyDown[code]; }
    bool GetKeyUp(int code) const { return InRange(code) && m_KeyUp[code]; }
    bool AnyKey() const { return m_KeyHeld.any() || m_KeyDown.any(); }
    bool AnyKeyDown() const { return m_KeyDown.any(); }
    // The lowest code pressed this frame, skipping the any-joystick buttons 330-349.
    bool GetFirstKeyDown(int& code) const;

    float GetAxis(const core::string& name) const { return GetAxis(name.data(), name.size()); }
    float GetAxisRaw(const core::string& name) const { return GetAxisRaw(name.data(), name.size()); }
    // The same for a name the caller holds as bytes (a script's name read in place).
    float GetAxis(const char* name, size_t length) const;
    float GetAxisRaw(const char* name, size_t length) const;
    bool GetButton(const core::string& name) const;
    bool GetButtonDown(const core::string& name) const;
    bool GetButtonUp(const core::string& name) const;

    float GetJoystickAxis(int row, int column) const;
    void SetJoystickAxis(int row, int column, float value);

    void ResetInputAxes();
    void ClearInputFrameState();

    // The cluster frame snapshot: the axis settings and the raw device state (key bits,
    // joystick table, mouse), never the computed axis values, which every node computes in its
    // own ProcessInput.
    void WriteState(StreamWriteTransfer& transfer) const;
    // The snapshot comes from a peer: one without the fixed table sizes (12 rows of 28 values,
    // 570 bits in 72 bytes), with more axes than its bytes can hold, or cut short is rejected
    // whole (false, reported) and the manager keeps its state.
    bool ReadState(StreamReadTransfer& transfer);

    // Mutable access may rename, add or remove axes: the name index is rebuilt at the next query.
    std::vector<InputAxis>& GetAxes()
    {
        m_AxisIndexStale = true;
        return m_Axes;
    }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
    const Vector2f& GetMouseScrollDelta() const { return m_MouseScrollDelta; }
    void SetMouseScrollDelta(const Vector2f& delta) { m_MouseScrollDelta = delta; }
    const core::string& GetInputString() const { return m_InputString; }
    void AppendInputString(const core::string& text) { m_InputString += text; }
    const core::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const core::string& text) { m_CompositionString = text; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool eat) { m_EatKeyPressOnTextFieldFocus = eat; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetIMEIsSelected() const { return m_IMEIsSelected; }
    void SetIMEIsSelected(bool selected) { m_IMEIsSelected = selected; }
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }
    bool IsIMECompositionEnabled() const { return true; }

    static TypeRecord s_TypeRecord;

private:
    static bool InRange(int code) { return code >= 0 && code < kKeyCodeCount; }
    bool IsHeldOrDown(int code) const { return code != 0 && GetKey(code); }
    bool AnyButton(const InputAxis& axis, const KeyBits& bits) const;
    void AppendDefaultAxes();
    void AppendSubmitAndCancelAxes();
    // The axis name index, brought up to date with the axis list first.
    const std::vector<uint64_t>& AxisIndex() const;

    std::vector<InputAxis> m_Axes;
    // The axis positions by name hash, each entry hash << 32 | position, in ascending order (so
    // the axes of one hash keep their list order), so a by-name axis query visits only the axes
    // of its hash instead of the whole list. Rebuilt lazily after anything that may change names.
    mutable std::vector<uint64_t> m_AxisIndex;
    mutable bool m_AxisIndexStale = true;
    KeyBits m_KeyHeld;
    KeyBits m_KeyDown;
    KeyBits m_KeyUp;
    Vector2f m_MouseDelta{0.0f, 0.0f};
    Vector2f m_MouseScrollDelta{0.0f, 0.0f};
    Vector2f m_MousePosition{0.0f, 0.0f};
    float m_JoystickAxes[kJoystickAxisRows][kJoystickAxisColumns] = {};
    core::string m_InputString;
    core::string m_CompositionString;
    Vector2f m_CompositionCursorPos{0.0f, 0.0f};
    bool m_TextFieldInput = false;
    bool m_EatKeyPressOnTextFieldFocus = true;
    int32_t m_IMECompositionMode = 0;
    bool m_IMEIsSelected = false;
    bool m_ShouldQuit = false;
    bool m_SimulateMouseWithTouches = true;
};

// The manager of slot 1, or null before the global managers are loaded.
inline InputManager* GetInputManager()
{
    Object* manager = GetManagerFromContext(kManagerInputManager);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<InputManager>())
               ? static_cast<InputManager*>(manager)
               : nullptr;
}

// ---- The software cursor: what it needs of the platform's cursor, the device matrices and the
// GUI drawing, installed by those subsystems when they start. Any entry unset: nothing drawn.

struct SoftwareCursorHooks
{
    // The script-set cursor texture, or null while the hardware cursor is used.
    Texture* (*getSoftwareCursorTexture)() = nullptr;
    Vector2f (*getSoftwareCursorHotspot)() = nullptr;
    int (*getTextureWidth)(const Texture& texture) = nullptr;
    int (*getTextureHeight)(const Texture& texture) = nullptr;
    // The screen manager's cursor visibility.
    bool (*getShowCursor)() = nullptr;
    void (*saveDeviceMatrices)() = nullptr;
    void (*restoreDeviceMatrices)() = nullptr;
    void (*loadPixelMatrix)() = nullptr;
    void (*drawGUITextureSimple)(const Rectf& screenRect, Texture& texture,
                                 const ColorRGBA32& tint) = nullptr;
};
SoftwareCursorHooks& GetSoftwareCursorHooks();

// Draws the script-set cursor texture at the pointer with its hotspot, in pixel coordinates.
void DrawSoftwareCursor();
