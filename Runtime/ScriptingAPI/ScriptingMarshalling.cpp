/*
 * Builds managed string arrays from engine strings and compares the size of managed structs with
 * their native counterparts. Both functions look up the managed class first and report failure
 * through their result, null or false, rather than by raising.
 */
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

ScriptingArrayPtr StringVectorToScriptingArray(const std::vector<core::string>& texts)
{
    // The array's elements are references to strings, hence the pointer-sized element.
    ScriptingClassHandle stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), texts.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // The length is passed explicitly, so the text is not cut at an inner zero byte.
        ScriptingStringPtr text = ScriptingStringNewLen(texts[i].data(), static_cast<unsigned>(texts[i].size()));
        ScriptingArraySetRef(array, i, reinterpret_cast<ScriptingObjectPtr>(text));
    }
    return array;
}

bool CheckScriptingStructLayout(const char* classNamespace, const char* className, size_t nativeSize)
{
    ScriptingClassHandle klass = FindScriptingClass(kEngineAssemblyName, classNamespace, className);
    if (klass == nullptr || !ScriptingClassIsValueType(klass))
    {
        ErrorString(Format("Managed struct %s.%s is missing from the engine assembly", classNamespace, className));
        return false;
    }
    // A value type's instance size counts the header of its boxed form.
    const size_t managedSize =
        static_cast<size_t>(ScriptingClassGetInstanceSize(klass)) - GetScriptingObjectLayout().headerSize;
    // Only sizes are compared, not field order or types. With a 16-byte header, a struct of three
    // floats has instance size 28, giving 12, which matches a native size of 12.
    if (managedSize == nativeSize)
        return true;
    ErrorString(Format("Managed struct %s.%s has %zu bytes, the engine's has %zu", classNamespace, className,
                       managedSize, nativeSize));
    return false;
}
