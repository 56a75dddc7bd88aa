#pragma once
// What the texture bindings files share: self and the readable test as every texture call makes
// them, and the managed pixel and byte arrays they pass and allocate. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstddef>

namespace TextureScripting
{
// Scripts reach the CPU pixels only of textures that keep them; the test follows the null test
// and comes before anything else.
template <typename T>
T& Readable(ScriptingObjectPtr self)
{
    T& texture = ScriptingSelf<T>(self);
    if (!texture.IsReadable())
        RaiseEngineException(
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
            "can make the texture readable in the Texture Import Settings.",
            texture.GetName());
    return texture;
}

// Element 0 of a managed array, null for a null or empty one.
template <typename T>
T* ArrayData(ScriptingArrayPtr array)
{
    return array == nullptr || GetScriptingArrayLength(array) == 0
               ? nullptr
               : static_cast<T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

inline int ArrayLength(ScriptingArrayPtr array)
{
    return array == nullptr ? 0 : static_cast<int>(GetScriptingArrayLength(array));
}

inline ScriptingArrayPtr NewArray(ScriptingClassHandle klass, size_t elementSize, size_t count)
{
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    return ScriptingArrayNew(klass, static_cast<int>(elementSize), count);
}

// A managed Color32[] (bytes) or Color[] of count elements.
inline ScriptingArrayPtr NewColorArray(bool bytes, size_t count)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ScriptingClassHandle klass = classes == nullptr ? nullptr : bytes ? classes->color32 : classes->color;
    return NewArray(klass, bytes ? sizeof(ColorRGBA32) : sizeof(ColorRGBAf), count);
}

inline ScriptingArrayPtr NewByteArray(size_t count)
{
    return NewArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Byte"), 1, count);
}

// A side of mip level mip: never below 1.
inline int MipSide(int side, int mip)
{
    return mip < 0 ? side : mip > 30 ? 1 : (side >> mip) > 1 ? side >> mip : 1;
}
} // namespace TextureScripting
