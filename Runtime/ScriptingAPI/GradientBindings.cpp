/*
 * Moves gradient keys between managed arrays and the native Gradient record. A setter validates
 * the array, views its elements in place as native keys and passes pointer and count to the
 * record. A getter expands the record's packed values into floats in a stack buffer, then copies
 * that into a new managed array. Colour and alpha keys share the slots of m_Keys, r, g and b for
 * colour key i and a for alpha key i, but have their own counts and times.
 */
#include "Runtime/ScriptingAPI/GradientBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"

#include <cstring>

namespace
{
// The managed key records are these native ones, field for field.
static_assert(sizeof(Gradient::ColorKey) == 20, "GradientColorKey is a colour and a time");
// The arrays are read and filled as raw memory with sizeof(Key) as the stride, so a changed size
// would shift every element after the first. Here that is two 4-byte floats.
static_assert(sizeof(Gradient::AlphaKey) == 8, "GradientAlphaKey is an alpha and a time");

// Finds the native record behind the managed object. The raise does not return, so the dereference
// is reached only with a record.
Gradient& Record(ScriptingObjectPtr self)
{
    Gradient* gradient = GetScriptNativePointer<Gradient>(self);
    if (gradient == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *gradient;
}

// kind names the keys in the count message, arrayName in the null-array one.
bool ValidKeys(ScriptingArrayPtr keys, const char* kind, const char* arrayName)
{
    // Only a missing array is an error; an empty one passes with a count of 0.
    if (keys == nullptr)
    {
        ErrorString(Format("SetKeys: Invalid input %s array", arrayName));
        return false;
    }
    // The count is compared at full width, before Keys narrows it to int. Nine colour keys log
    // "Max number of color keys is 8 (given 9)".
    const size_t count = GetScriptingArrayLength(keys);
    if (count > static_cast<size_t>(Gradient::kMaxKeys))
    {
        ErrorString(Format("Max number of %s keys is %d (given %d)", kind, Gradient::kMaxKeys, static_cast<int>(count)));
        return false;
    }
    return true;
}

// Gives a pointer into the managed array itself, not a copy, and sets count. An empty array gives
// null, as it has no element 0 to point at. Call ValidKeys first: nothing here checks for a null
// array.
template <typename Key>
const Key* Keys(ScriptingArrayPtr keys, int& count)
{
    count = static_cast<int>(GetScriptingArrayLength(keys));
    return count > 0 ? static_cast<const Key*>(ScriptingArrayElementAddress(keys, 0, sizeof(Key))) : nullptr;
}

// Returns null when the class is unknown or the allocation fails; a count of 0 still gives an
// array, of length zero.
template <typename Key>
ScriptingArrayPtr NewKeyArray(ScriptingClassHandle klass, const Key* keys, int count)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(Key), static_cast<size_t>(count));
    if (array != nullptr && count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Key)), keys, sizeof(Key) * static_cast<size_t>(count));
    return array;
}
} // namespace

namespace GradientBindings
{
ScriptingArrayPtr get_colorKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = Record(self);
    Gradient::ColorKey keys[Gradient::kMaxKeys];
    // The cap keeps the loop inside the stack buffer even if the record states a larger count.
    const int count = gradient.m_NumColorKeys < Gradient::kMaxKeys ? gradient.m_NumColorKeys : Gradient::kMaxKeys;
    for (int i = 0; i < count; ++i)
    {
        // Alpha comes only from the alpha keys.
        keys[i].color = ColorRGBAf(gradient.m_Keys[i].r / 255.0f, gradient.m_Keys[i].g / 255.0f,
                                   gradient.m_Keys[i].b / 255.0f, 1.0f);
        // Times are stored as 0 to 65535, so 65535 reads back as 1.0 and 32768 as about 0.50001.
        keys[i].time = gradient.m_ColorTimes[i] / 65535.0f;
    }
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return NewKeyArray(classes != nullptr ? classes->gradientColorKey : nullptr, keys, count);
}

void set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    if (!ValidKeys(keys, "color", "ColorKey"))
        return;
    int count = 0;
    const Gradient::ColorKey* values = Keys<Gradient::ColorKey>(keys, count);
    Record(self).SetColorKeys(values, count);
}

ScriptingArrayPtr get_alphaKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = Record(self);
    Gradient::AlphaKey keys[Gradient::kMaxKeys];
    const int count = gradient.m_NumAlphaKeys < Gradient::kMaxKeys ? gradient.m_NumAlphaKeys : Gradient::kMaxKeys;
    for (int i = 0; i < count; ++i)
    {
        // The slot's colour bytes may belong to no colour key: with 2 colour and 3 alpha keys,
        // slot 2 supplies alpha only.
        keys[i].alpha = gradient.m_Keys[i].a / 255.0f;
        keys[i].time = gradient.m_AlphaTimes[i] / 65535.0f;
    }
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return NewKeyArray(classes != nullptr ? classes->gradientAlphaKey : nullptr, keys, count);
}

void set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    if (!ValidKeys(keys, "alpha", "AlphaKey"))
        return;
    int count = 0;
    const Gradient::AlphaKey* values = Keys<Gradient::AlphaKey>(keys, count);
    Record(self).SetAlphaKeys(values, count);
}

int32_t get_mode(ScriptingObjectPtr self)
{
    return Record(self).m_Mode;
}

void set_mode(ScriptingObjectPtr self, int32_t mode)
{
    Record(self).m_Mode = mode;
}

void SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr colorKeys, ScriptingArrayPtr alphaKeys)
{
    // Both arrays are checked before the record is touched, so a bad alpha array leaves the colour
    // keys as they were too. A bad colour array ends the test, and the alpha array then logs
    // nothing.
    if (!ValidKeys(colorKeys, "color", "ColorKey") || !ValidKeys(alphaKeys, "alpha", "AlphaKey"))
        return;
    int colorCount = 0;
    int alphaCount = 0;
    const Gradient::ColorKey* colors = Keys<Gradient::ColorKey>(colorKeys, colorCount);
    const Gradient::AlphaKey* alphas = Keys<Gradient::AlphaKey>(alphaKeys, alphaCount);
    Record(self).SetKeys(colors, colorCount, alphas, alphaCount);
}
} // namespace GradientBindings

// Ties each function to the managed class named in the text; a new call needs an entry here as
// well as its declaration.
DEFINE_SCRIPTING_INTERNAL_CALLS(Gradient,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Gradient", GradientBindings, get_colorKeys),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Gradient", GradientBindings, set_colorKeys),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Gradient", GradientBindings, get_alphaKeys),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Gradient", GradientBindings, set_alphaKeys),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Gradient", GradientBindings, get_mode),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Gradient", GradientBindings, set_mode),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Gradient", GradientBindings, SetKeys))
