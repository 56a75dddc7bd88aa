/*
 * Turns key, mouse and joystick state into named axis values and button answers. State arrives
 * through the setters; ProcessInput then merges the joysticks and updates the axes, which the
 * by-name queries read until the next pass. ClearInputFrameState ends the frame by dropping
 * presses, releases and movement, so it has to run after their readers. The player loop reaches
 * the manager through hooks installed at class initialization. The same state can be written to a
 * snapshot and read back whole, and the last part draws a software cursor at the stored mouse
 * position.
 */
#include "Runtime/Player/InputManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/HashString32.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Loading/PlayerSceneLoading.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
constexpr int kInputManagerVersion = 2;
constexpr int kInputAxisVersion = 3;
// Seven strings (each at least its length word), three floats, two bools padded to four bytes
// and three ints: what one stored axis takes at the least, so a stored count is bounded by it.
constexpr size_t kMinStoredAxisBytes = 7 * 4 + 3 * 4 + 4 + 3 * 4;

// The snapshot's key bits travel as 32-bit words: 18 of them for the 570 codes.
constexpr int kKeyBitWords = (kKeyCodeCount + 31) / 32;
constexpr uint32_t kKeyBitBytes = kKeyBitWords * 4;
static_assert(kKeyBitBytes == 72);
// What follows the axes in a snapshot: the joystick rows, three bit arrays, six mouse values and
// two reserved words.
constexpr size_t kSnapshotTailBytes =
    4 + kJoystickAxisRows * (4 + kJoystickAxisColumns * 4) + 3 * (4 + 4 + kKeyBitBytes) + 6 * 4 + 2 * 4;

// One row of the default table. Buttons are kept as key names and become codes when MakeAxis
// builds the axis, which lets the table be a compile-time constant.
struct DefaultAxis
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    int32_t axis;
    bool invert;
};

// Rows 15 to 17 are the submit and cancel axes that old data gets appended as well.
constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, 0, false},
    {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, 0, false},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, 0, false},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, 0, false},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, 0, false},
    {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, 0, false},
    {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, 1, false},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, 2, false},
    {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, 0, false},
    {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, 1, true},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, 0, false},
    {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, 0, false},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, 0, false},
};
constexpr int kDefaultAxisCount = sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]);
// Pins the row count because AppendSubmitAndCancelAxes copies from row 15 to the end, 18 - 15 = 3
// rows. A row added or moved in the table needs kFirstSubmitAxis checked as well.
static_assert(kDefaultAxisCount == 18);
constexpr int kFirstSubmitAxis = 15;

// The joystick number and the descriptive names have no column in the table, so they stay as the
// InputAxis constructor left them.
InputAxis MakeAxis(const DefaultAxis& row)
{
    InputAxis axis(row.name);
    axis.type = row.type;
    axis.positiveButton = NameToKeyCode(row.positive);
    axis.negativeButton = NameToKeyCode(row.negative);
    axis.altPositiveButton = NameToKeyCode(row.altPositive);
    axis.altNegativeButton = NameToKeyCode(row.altNegative);
    axis.gravity = row.gravity;
    axis.dead = row.dead;
    axis.sensitivity = row.sensitivity;
    axis.snap = row.snap;
    axis.axis = row.axis;
    axis.invert = row.invert;
    return axis;
}

// A button travels as its key name; a code with no name is written as "".
template <typename TransferFunction>
void TransferButton(TransferFunction& transfer, int32_t& code, const char* name)
{
    core::string text = KeyCodeToName(code);
    transfer.Transfer(text, name, kMetaFlagAlignBytes);
    // Converting back only while reading leaves the code untouched on a write. WriteState depends
    // on that when it casts away const.
    if constexpr (TransferFunction::IsReading())
        code = NameToKeyCode(text);
}

uint32_t HashOf(const core::string& name)
{
    return HashString32(name.data(), name.size());
}

// Among the axes of that name (compared by hash, length and bytes) the value of largest
// magnitude, the first of equal magnitudes winning, 0 for none; only the axes the index gives for
// the name's hash are visited, in list order.
template <typename Reading>
float LargestByIndexedName(const std::vector<InputAxis>& axes, const std::vector<uint64_t>& index, const char* name,
                           size_t length, Reading reading)
{
    // Index entries hold the hash in the high half and the axis position in the low half, so the
    // search for hash << 32 lands on the first entry of that hash. With the default axes,
    // "Horizontal" finds positions 0 and 9; values of 0.4 and -0.7 there give -0.7.
    const uint32_t hash = HashString32(name, length);
    float result = 0.0f;
    for (auto entry = std::lower_bound(index.begin(), index.end(), static_cast<uint64_t>(hash) << 32);
         entry != index.end() && static_cast<uint32_t>(*entry >> 32) == hash; ++entry)
    {
        const InputAxis& axis = axes[static_cast<uint32_t>(*entry)];
        if (axis.NameMatches(name, length, hash))
        {
            const float value = reading(axis);
            // Magnitudes are compared but the signed value is kept. A NaN reading fails the
            // comparison and so is never taken.
            if (std::fabs(value) > std::fabs(result))
                result = value;
        }
    }
    return result;
}

float AxisValue(const InputAxis& axis)
{
    return axis.value;
}

// Key-or-button axes have a raw value of their own; the others' value is already raw.
float AxisRawValue(const InputAxis& axis)
{
    return axis.type == InputAxis::kKeyOrMouseButton ? axis.rawValue : axis.value;
}

// The callbacks capture nothing and look the manager up when called, so they do nothing, or answer
// false, while there is no manager. The event flush needs only the queue.
void InstallInputHooks()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    services.processInput = []
    {
        if (InputManager* input = GetInputManager())
            input->ProcessInput();
    };
    services.getTextFieldInput = []
    {
        const InputManager* input = GetInputManager();
        return input != nullptr && input->GetTextFieldInput();
    };
    services.clearInputFrameState = []
    {
        if (InputManager* input = GetInputManager())
            input->ClearInputFrameState();
    };
    services.resetInputAxes = []
    {
        if (InputManager* input = GetInputManager())
            input->ResetInputAxes();
    };
    services.flushInputEvents = [] { GetGUIEventManager().Clear(); };
    // The same callback sits in two hook tables, and CleanupClass has to clear both.
    GetPlayerInputHooks().resetInputAxes = services.resetInputAxes;
}
} // namespace

// ---- InputAxis

uint32_t InputAxis::HashOfEmptyName()
{
    return HashString32("", 0);
}

void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    RecomputeNameHash();
}

void InputAxis::RecomputeNameHash()
{
    m_NameHash = HashOf(m_Name);
}

// Moves the axis on by one frame. The stored value of an inverted axis has its sign flipped, so it
// is flipped back first, worked on in plain direction and flipped again at the end. For example, a
// stored -0.5 with the positive key held becomes 0.5, rises to 0.8 and is stored as -0.8.
void InputAxis::Update(const InputManager& input, float deltaTime)
{
    const double dt = deltaTime;
    if (invert)
        value = -value;
    if (type == kJoystickAxis)
    {
        const float raw = input.GetJoystickAxis(joyNum, axis);
        rawValue = raw;
        // The dead zone applies after sensitivity, and what lies beyond it is stretched so that
        // output starts at 0 on its edge and still reaches 1. With sensitivity 1 and dead 0.19, a
        // raw 0.1 gives 0 and a raw 0.595 gives (0.595 - 0.19) / 0.81 = 0.5.
        const double v = static_cast<double>(sensitivity) * raw;
        if (v > 1.0)
            value = 1.0f;
        else if (v < -1.0)
            value = -1.0f;
        else if (dead > v && v > -dead)
            value = 0.0f;
        else
            value = static_cast<float>((v > 0.0 ? 1.0 : -1.0) * (std::fabs(v) - dead) / (1.0 - dead));
    }
    else if (type == kMouseMovement)
    {
        // Axis 0 and 1 are pointer movement, 3 is horizontal scroll, and any other number, 2
        // included, is vertical scroll. The movement is already per frame, so the frame time plays
        // no part, and the result is not clamped: 12 at sensitivity 0.1 gives 1.2.
        float d;
        if (axis == 0)
            d = input.GetMouseDelta().x;
        else if (axis == 1)
            d = input.GetMouseDelta().y;
        else if (axis == 3)
            d = input.GetMouseScrollDelta().x;
        else
            d = input.GetMouseScrollDelta().y;
        rawValue = d;
        value = static_cast<float>(static_cast<double>(sensitivity) * d);
    }
    else if (type == kKeyOrMouseButton)
    {
        // Code 0 means no key is assigned, so an empty slot never counts as held.
        auto held = [&input](int code) { return code != 0 && input.GetKey(code); };
        const bool pos = held(positiveButton) || held(altPositiveButton);
        const bool neg = held(negativeButton) || held(altNegativeButton);
        rawValue = 0.0f;
        // Opposite keys held together cancel out: the raw value is 0 and the smoothed value stays
        // where it was.
        if (pos && neg)
        {
        }
        else if (pos)
        {
            // With snap, a value on the opposite side spends this frame jumping to 0, and the
            // climb starts on the next one.
            if (snap && value < 0.0f)
                value = 0.0f;
            else
                value = static_cast<float>(value + sensitivity * dt);
            // Without snap, a value still on the opposite side gets gravity on top of sensitivity,
            // so reversing is quicker than starting from rest. From -0.5 with both at 3 and a 0.1
            // s frame: -0.5 + 0.3 = -0.2, then + 0.3 = 0.1.
            if (value < 0.0f)
                value = static_cast<float>(value + gravity * dt);
            // Limits the climb: at sensitivity 3 and 0.1 s frames it goes 0.3, 0.6, 0.9, 1. At
            // 1000, as on the fire buttons, a 0.02 s frame adds 20 and reaches 1 at once.
            value = std::min(value, 1.0f);
            rawValue = 1.0f;
        }
        else if (neg)
        {
            if (snap && value > 0.0f)
                value = 0.0f;
            else
                value = static_cast<float>(value - sensitivity * dt);
            if (value > 0.0f)
                value = static_cast<float>(value - gravity * dt);
            value = std::max(value, -1.0f);
            rawValue = -1.0f;
        }
        else if (gravity != 0.0f)
        {
            if (value > 0.0f)
            {
                value = static_cast<float>(value - gravity * dt);
                if (value < 0.0f)
                    value = 0.0f;
            }
            else if (value < 0.0f)
            {
                value = static_cast<float>(value + gravity * dt);
                if (value > 0.0f)
                    value = 0.0f;
            }
        }
    }
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// A missing negative name falls back to the positive one plus " (-)", even for an axis with no
// negative button. The " (+)" mark appears only when negativeButton is set; the alternative button
// does not count. By default "Horizontal" gives "Horizontal (+)" and "Horizontal (-)", while
// "Jump" stays "Jump" on the positive side.
core::string InputAxis::GetDescriptiveName(bool negative) const
{
    const bool hasNegativeButton = negativeButton != 0;
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
    }
    if (!descriptiveName.empty())
        return hasNegativeButton && descriptiveNegativeName.empty() ? descriptiveName + " (+)"
                                                                    : descriptiveName;
    return hasNegativeButton ? m_Name + " (+)" : m_Name;
}

template <typename TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    // The order of the calls below is the stored layout, in snapshots as well, so a moved or added
    // field changes both. The computed value and rawValue are not stored.
    transfer.SetVersion(kInputAxisVersion);
    transfer.Transfer(m_Name, "m_Name", kMetaFlagAlignBytes);
    // The hash is not stored, so it is rebuilt as soon as the name has been read; lookups by name
    // would otherwise compare against the old one.
    if constexpr (TransferFunction::IsReading())
        RecomputeNameHash();
    transfer.Transfer(descriptiveName, "descriptiveName", kMetaFlagAlignBytes);
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName", kMetaFlagAlignBytes);
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    // Alignment after the second bool pads the pair to four bytes, which kMinStoredAxisBytes
    // counts on.
    transfer.Transfer(invert, "invert", kMetaFlagAlignBytes);
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// ---- InputManager

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    AppendDefaultAxes();
}

void InputManager::AppendDefaultAxes()
{
    // The name index holds positions in m_Axes, so code that changes the list has to mark it
    // stale. The rows are added to whatever is there, which is why Reset clears the list first.
    m_AxisIndexStale = true;
    for (const DefaultAxis& row : kDefaultAxes)
        m_Axes.push_back(MakeAxis(row));
}

void InputManager::AppendSubmitAndCancelAxes()
{
    m_AxisIndexStale = true;
    for (int i = kFirstSubmitAxis; i < kDefaultAxisCount; ++i)
        m_Axes.push_back(MakeAxis(kDefaultAxes[i]));
}

// Beyond the base class reset, this puts back the axis list and the composition text. Held keys,
// joystick values and mouse state are not touched here; ResetInputAxes clears those.
void InputManager::Reset()
{
    GlobalGameManager::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    AppendDefaultAxes();
}

template <typename TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kInputManagerVersion);
    // Set for writing passes too, where the list does not change; the cost is one index rebuild at
    // the next lookup.
    m_AxisIndexStale = true;
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // No references: the remap pass only brings the cached hashes up to date.
        for (InputAxis& axis : m_Axes)
            axis.RecomputeNameHash();
    }
    else
    {
        TransferStdVector<kMinStoredAxisBytes>(transfer, m_Axes, "m_Axes", "vector");
        // Lists stored as version 1 lack the submit and cancel axes. They are added after the list
        // has been read, so 15 stored axes become 18.
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            if (transfer.IsFileVersionAtMost(1))
                AppendSubmitAndCancelAxes();
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(InputManager, "InputManager")

void InputManager::InitializeClass()
{
    CreateKeyNameMap();
    InstallInputHooks();
}

// Runs in the reverse order of InitializeClass: the hooks are cleared first, and the key names go
// once the player loop has no way in through them.
void InputManager::CleanupClass()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    services.processInput = nullptr;
    services.getTextFieldInput = nullptr;
    services.clearInputFrameState = nullptr;
    services.resetInputAxes = nullptr;
    services.flushInputEvents = nullptr;
    GetPlayerInputHooks().resetInputAxes = nullptr;
    DestroyKeyNameMap();
}

// Row 0 is the combined joystick, rebuilt here from the other rows, so a value set directly in row
// 0 does not last past this call. If one row has 0.3 in a column and another -0.8, the combined
// entry is -0.8. The merge must come before the axis updates, because axes with joystick number 0
// read that row.
void InputManager::ProcessInput()
{
    float* combined = m_JoystickAxes[0];
    for (int column = 0; column < kJoystickAxisColumns; ++column)
        combined[column] = 0.0f;
    // Strictly greater: on a tie the lower-numbered joystick keeps the entry.
    for (int row = 1; row < kJoystickAxisRows; ++row)
        for (int column = 0; column < kJoystickAxisColumns; ++column)
            if (std::fabs(m_JoystickAxes[row][column]) > std::fabs(combined[column]))
                combined[column] = m_JoystickAxes[row][column];

    const TimeManager* time = GetTimeManager();
    // Without a time manager the frame time is 0: key axes stop ramping, while joystick and mouse
    // axes, which do not use it, still follow their input.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::SetKeyState(int code, bool pressed)
{
    if (!InRange(code))
        return;
    // Only a change of state records a press or release, so repeated reports of a held key add no
    // second press. A key pressed and released within one frame ends up not held, but with both
    // its press and release bits set until the frame state is cleared.
    if (pressed && !m_KeyHeld[code])
        m_KeyDown[code] = true;
    if (!pressed && m_KeyHeld[code])
        m_KeyUp[code] = true;
    m_KeyHeld[code] = pressed;
}

// Reports the lowest code pressed this frame and leaves code untouched when there is none.
bool InputManager::GetFirstKeyDown(int& code) const
{
    for (int candidate = 0; candidate < kKeyCodeCount; ++candidate)
    {
        // The codes that stand for a button on any joystick are jumped over, so such a press is
        // reported under the code of the joystick it came from.
        if (candidate == kAnyJoystickButtonKeyCodeBase)
            candidate = kJoystickButtonKeyCodeBase;
        if (m_KeyDown[candidate])
        {
            code = candidate;
            return true;
        }
    }
    return false;
}

// Built on the first lookup after a change, even though the method is const. Sorting the packed
// entries orders them by hash and then by position, so axes of the same name stay in list order,
// as the tie rule of the lookup needs.
const std::vector<uint64_t>& InputManager::AxisIndex() const
{
    if (m_AxisIndexStale)
    {
        m_AxisIndex.clear();
        m_AxisIndex.reserve(m_Axes.size());
        for (size_t i = 0; i < m_Axes.size(); ++i)
            m_AxisIndex.push_back(static_cast<uint64_t>(m_Axes[i].GetNameHash()) << 32 | static_cast<uint32_t>(i));
        std::sort(m_AxisIndex.begin(), m_AxisIndex.end());
        m_AxisIndexStale = false;
    }
    return m_AxisIndex;
}

float InputManager::GetAxis(const char* name, size_t length) const
{
    return LargestByIndexedName(m_Axes, AxisIndex(), name, length, &AxisValue);
}

float InputManager::GetAxisRaw(const char* name, size_t length) const
{
    // For joystick and mouse axes this gives the same result as GetAxis, with sensitivity and dead
    // zone already applied; only key axes answer with the unsmoothed -1, 0 or 1.
    return LargestByIndexedName(m_Axes, AxisIndex(), name, length, &AxisRawValue);
}

// The range check matters because axis fields are public and a code outside the bit array must not
// be used as an index.
bool InputManager::AnyButton(const InputAxis& axis, const KeyBits& bits) const
{
    for (const int code :
         {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
        if (code != 0 && InRange(code) && bits[code])
            return true;
    return false;
}

// Unlike the down and up queries, this does not look at the axis type. Presses of this frame count
// as well, so a key tapped and released between two frames still reads as held for one.
bool InputManager::GetButton(const core::string& name) const
{
    const uint32_t hash = HashOf(name);
    for (const InputAxis& axis : m_Axes)
        if (axis.NameMatches(name.data(), name.size(), hash) &&
            (AnyButton(axis, m_KeyHeld) || AnyButton(axis, m_KeyDown)))
            return true;
    return false;
}

// True from the press until ClearInputFrameState, however often it is asked in between.
bool InputManager::GetButtonDown(const core::string& name) const
{
    const uint32_t hash = HashOf(name);
    for (const InputAxis& axis : m_Axes)
        if (axis.type == InputAxis::kKeyOrMouseButton && axis.NameMatches(name.data(), name.size(), hash) &&
            AnyButton(axis, m_KeyDown))
            return true;
    return false;
}

bool InputManager::GetButtonUp(const core::string& name) const
{
    const uint32_t hash = HashOf(name);
    for (const InputAxis& axis : m_Axes)
        if (axis.type == InputAxis::kKeyOrMouseButton && axis.NameMatches(name.data(), name.size(), hash) &&
            AnyButton(axis, m_KeyUp))
            return true;
    return false;
}

// Out-of-range numbers read as 0, which matters because an axis passes its stored joystick and
// axis numbers here unchecked.
float InputManager::GetJoystickAxis(int row, int column) const
{
    if (row < 0 || row >= kJoystickAxisRows || column < 0 || column >= kJoystickAxisColumns)
        return 0.0f;
    return m_JoystickAxes[row][column];
}

void InputManager::SetJoystickAxis(int row, int column, float value)
{
    if (row < 0 || row >= kJoystickAxisRows || column < 0 || column >= kJoystickAxisColumns)
        return;
    m_JoystickAxes[row][column] = value;
}

// Forgets held keys too, so a key that is physically still down counts as released until the next
// SetKeyState, which then records a fresh press. The mouse position and the typed text are kept.
void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    m_KeyHeld.reset();
    m_KeyDown.reset();
    m_KeyUp.reset();
    for (auto& row : m_JoystickAxes)
        for (float& entry : row)
            entry = 0.0f;
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_MouseScrollDelta = Vector2f(0.0f, 0.0f);
}

// Drops only what belongs to a single frame. Held keys and joystick values stay, since they last
// until a new state is reported.
void InputManager::ClearInputFrameState()
{
    m_KeyDown.reset();
    m_KeyUp.reset();
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_MouseScrollDelta = Vector2f(0.0f, 0.0f);
    m_InputString.clear();
}

// ---- Cluster frame snapshot

namespace
{
void WriteKeyBits(StreamWriteTransfer& transfer, const InputManager::KeyBits& bits)
{
    uint32_t words[kKeyBitWords] = {};
    // A code's bit sits in word code / 32 at place code % 32, so code 37 is bit 5 of word 1. The
    // last of the 18 words uses 570 - 17 * 32 = 26 bits.
    for (int bit = 0; bit < kKeyCodeCount; ++bit)
        if (bits[bit])
            words[bit / 32] |= 1u << (bit % 32);
    const int32_t bitCount = kKeyCodeCount;
    transfer.TransferBasicData(bitCount);
    transfer.TransferTypelessDataHeader(kKeyBitBytes);
    transfer.TransferTypelessData(kKeyBitBytes, words);
}

// A mismatch in the counts returns before the bits are touched. A stream that ends early is not
// noticed here; ReadState checks for that after its last read.
bool ReadKeyBits(StreamReadTransfer& transfer, InputManager::KeyBits& bits)
{
    int32_t bitCount = 0;
    transfer.TransferBasicData(bitCount);
    uint32_t byteCount = 0;
    transfer.TransferTypelessDataHeader(byteCount);
    // The words are sized by the bit count; any other byte count would not fit them.
    if (bitCount != kKeyCodeCount || byteCount != kKeyBitBytes)
        return false;
    uint32_t words[kKeyBitWords] = {};
    transfer.TransferTypelessData(byteCount, words);
    // Bits of the last word above the bit count are dropped here.
    for (int bit = 0; bit < kKeyCodeCount; ++bit)
        bits[bit] = ((words[bit / 32] >> (bit % 32)) & 1u) != 0;
    return true;
}

void WriteVector(StreamWriteTransfer& transfer, const Vector2f& value)
{
    transfer.TransferBasicData(value.x);
    transfer.TransferBasicData(value.y);
}

void ReadVector(StreamReadTransfer& transfer, Vector2f& value)
{
    transfer.TransferBasicData(value.x);
    transfer.TransferBasicData(value.y);
}

// Returns false so that ReadState can report and fail in one statement.
bool RejectSnapshot()
{
    ErrorString("The input state snapshot is malformed; the input keeps its state.");
    return false;
}
} // namespace

// ReadState expects exactly this order and these counts, and kSnapshotTailBytes adds up the part
// after the axes, so a change here has to be made in all three places.
void InputManager::WriteState(StreamWriteTransfer& transfer) const
{
    const int32_t axisCount = static_cast<int32_t>(m_Axes.size());
    transfer.TransferBasicData(axisCount);
    // The one transfer template serves reading too, hence not const; writing leaves the axis alone.
    for (const InputAxis& axis : m_Axes)
        transfer.Transfer(const_cast<InputAxis&>(axis), "data");

    const int32_t rowCount = kJoystickAxisRows;
    transfer.TransferBasicData(rowCount);
    for (const auto& row : m_JoystickAxes)
    {
        const int32_t valueCount = kJoystickAxisColumns;
        transfer.TransferBasicData(valueCount);
        // The row is a reference to an array, so sizeof covers all its columns and not just a
        // pointer.
        transfer.WriteDirect(row, sizeof(row));
    }

    WriteKeyBits(transfer, m_KeyHeld);
    WriteKeyBits(transfer, m_KeyDown);
    WriteKeyBits(transfer, m_KeyUp);
    WriteVector(transfer, m_MouseDelta);
    WriteVector(transfer, m_MouseScrollDelta);
    WriteVector(transfer, m_MousePosition);
    const int32_t reserved = 0;
    transfer.TransferBasicData(reserved);
    transfer.TransferBasicData(reserved);
}

bool InputManager::ReadState(StreamReadTransfer& transfer)
{
    CachedStreamReader& reader = transfer.GetCachedReader();
    int32_t axisCount = 0;
    transfer.TransferBasicData(axisCount);
    // Checked before the resize, so a damaged count cannot ask for a huge list. An axis takes at
    // least 28 + 12 + 4 + 12 = 56 bytes, so a count of 1000 needs 56000 bytes plus the tail. The
    // sum is done in 64 bits to keep it from overflowing, and negative counts are refused first.
    if (reader.IsOutOfBounds() || axisCount < 0 ||
        static_cast<uint64_t>(axisCount) * kMinStoredAxisBytes + kSnapshotTailBytes >
            reader.GetRemainingBytes())
        return RejectSnapshot();

    // Read into copies and taken over only whole. Axes that stay keep their computed values: the
    // snapshot carries none, and the next ProcessInput computes them from the received state.
    std::vector<InputAxis> axes(m_Axes);
    // Matching goes by position: a shorter snapshot drops the axes at the end, a longer one adds
    // newly constructed ones.
    axes.resize(static_cast<size_t>(axisCount));
    for (InputAxis& axis : axes)
    {
        transfer.Transfer(axis, "data");
        // Names vary in length, so the minimum size tested above does not guarantee that the data
        // lasts; reading stops at the first axis that runs past the end.
        if (reader.IsOutOfBounds())
            return RejectSnapshot();
    }

    int32_t rowCount = 0;
    transfer.TransferBasicData(rowCount);
    // The joystick table has a fixed size, so a snapshot with another shape is refused rather than
    // fitted.
    if (rowCount != kJoystickAxisRows)
        return RejectSnapshot();
    float joystickAxes[kJoystickAxisRows][kJoystickAxisColumns];
    for (auto& row : joystickAxes)
    {
        int32_t valueCount = 0;
        transfer.TransferBasicData(valueCount);
        if (valueCount != kJoystickAxisColumns)
            return RejectSnapshot();
        transfer.ReadDirect(row, sizeof(row));
    }

    KeyBits held, down, up;
    if (!ReadKeyBits(transfer, held) || !ReadKeyBits(transfer, down) || !ReadKeyBits(transfer, up))
        return RejectSnapshot();
    Vector2f mouseDelta, mouseScrollDelta, mousePosition;
    ReadVector(transfer, mouseDelta);
    ReadVector(transfer, mouseScrollDelta);
    ReadVector(transfer, mousePosition);
    int32_t reserved[2];
    transfer.TransferBasicData(reserved[0]);
    transfer.TransferBasicData(reserved[1]);
    // One check covers the reads since the last axis. Up to this point only locals have been
    // filled, so a rejection leaves the manager as it was.
    if (reader.IsOutOfBounds())
        return RejectSnapshot();

    // From here on nothing can fail. The list may have new names or a new length, hence the stale
    // index.
    m_Axes.swap(axes);
    m_AxisIndexStale = true;
    std::memcpy(m_JoystickAxes, joystickAxes, sizeof(m_JoystickAxes));
    m_KeyHeld = held;
    m_KeyDown = down;
    m_KeyUp = up;
    m_MouseDelta = mouseDelta;
    m_MouseScrollDelta = mouseScrollDelta;
    m_MousePosition = mousePosition;
    return true;
}

// ---- Software cursor

SoftwareCursorHooks& GetSoftwareCursorHooks()
{
    static SoftwareCursorHooks hooks;
    return hooks;
}

// Three hooks are required: without the texture, the visibility or the draw call nothing is drawn.
// The others are optional, and a missing hotspot or size counts as 0.
void DrawSoftwareCursor()
{
    const SoftwareCursorHooks& hooks = GetSoftwareCursorHooks();
    if (hooks.getSoftwareCursorTexture == nullptr || hooks.getShowCursor == nullptr ||
        hooks.drawGUITextureSimple == nullptr)
        return;
    Texture* texture = hooks.getSoftwareCursorTexture();
    if (texture == nullptr || !hooks.getShowCursor())
        return;
    const InputManager* input = GetInputManager();
    const Vector2f mouse = input != nullptr ? input->GetMousePosition() : Vector2f(0.0f, 0.0f);
    const Vector2f hotspot =
        hooks.getSoftwareCursorHotspot != nullptr ? hooks.getSoftwareCursorHotspot() : Vector2f(0.0f, 0.0f);
    const int width = hooks.getTextureWidth != nullptr ? hooks.getTextureWidth(*texture) : 0;
    const int height = hooks.getTextureHeight != nullptr ? hooks.getTextureHeight(*texture) : 0;

    // Saved before the pixel matrix replaces them and restored after the draw, so later drawing
    // finds its own matrices again.
    if (hooks.saveDeviceMatrices != nullptr)
        hooks.saveDeviceMatrices();
    if (hooks.loadPixelMatrix != nullptr)
        hooks.loadPixelMatrix();
    // Drawn downward from the hotspot-adjusted pointer: the height is negative.
    const Rectf rect(static_cast<float>(static_cast<int>(mouse.x - hotspot.x)),
                     static_cast<float>(static_cast<int>(mouse.y + hotspot.y)), static_cast<float>(width),
                     -static_cast<float>(height));
    // The position is cut to whole pixels. With the mouse at (100, 200), a hotspot of (4, 2) and a
    // 32 by 32 texture, the rectangle starts at (96, 202) and its height of -32 takes it to 170.
    hooks.drawGUITextureSimple(rect, *texture, ColorRGBA32(128, 128, 128, 128));
    if (hooks.restoreDeviceMatrices != nullptr)
        hooks.restoreDeviceMatrices();
}
