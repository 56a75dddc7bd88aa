/*
 * Gives the field transfers their access to record-backed managed objects: locating an object's
 * record, creating an object for a null field and running the style callback after a read.
 */
#include "Runtime/Mono/ScriptNativeBackedFields.h"

#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

#include <cstring>

ScriptingClassHandle GetGUIStyleScriptingClass()
{
    IMGUIModuleInterface* gui = GetIMGUIModule();
    const IMGUIScriptingClasses* classes = gui != nullptr ? gui->GetScriptingClasses() : nullptr;
    // Null never selects the style kind, because the choosers reject a null class before
    // comparing.
    return classes != nullptr ? classes->guiStyle : nullptr;
}

void InvokeGUIStyleAfterDeserialize(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    const ScriptingMethodHandle method =
        ScriptingFindMethodInHierarchy(GetGUIStyleScriptingClass(), "InternalOnAfterDeserialize", 0);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(object, method);
    invocation.Invoke();
}

void* GetNativeRecordAddress(ScriptingObjectPtr object)
{
    void* address = nullptr;
    // Copies the pointer, not the record, so writes through it change the object's own record;
    // with a 16-byte header it is read from offset 16. The object must not be null, which RecordOf
    // checks first.
    std::memcpy(&address, reinterpret_cast<const char*>(object) + GetScriptingObjectLayout().headerSize,
                sizeof(address));
    return address;
}

ScriptingObjectPtr NewNativeBackedObject(ScriptingClassHandle klass)
{
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    // Must run before the record is used: while the address field is null, CopyInto copies
    // nothing.
    ScriptingObjectInvokeDefaultConstructor(object);
    return object;
}
