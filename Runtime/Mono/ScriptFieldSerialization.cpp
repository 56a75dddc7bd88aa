/*
 * Compiles the serializable fields of a script class into a flat list of commands and supplies the
 * functions those commands run under each transfer. BuildSerializationCommands walks the bases and
 * the class, filters the fields and appends one command for a simple field, or a composite command
 * followed directly by its nested ones. At run time a composite command executes that nested range
 * itself and moves context.current past it. Array commands share their array with the element
 * callback through a ScriptArraySlot. Finished lists are kept per script class and published with
 * an atomic exchange.
 */
#include "Runtime/Mono/ScriptFieldSerialization.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ScriptFieldKinds.h"
#include "Runtime/Mono/ScriptJsonFields.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// Bits of a field's metadata flags. ShouldSerializeScriptField refuses a field with one or more of
// them set, a combined mask of 0xB0.
constexpr uint32_t kFieldStatic = 0x10;
constexpr uint32_t kFieldInitOnly = 0x20;
constexpr uint32_t kFieldNotSerialized = 0x80;

// Counts the caches that GetSerializationCommands built and threw away because another thread
// published first; atomic because the losers can be on different threads.
std::atomic<int> s_RaceLosses{0};

// The pointer lives inside a function so that it is initialised before its first use, even by a
// registration that runs during static initialisation. It is returned by reference because callers
// allocate, replace and clear it.
std::vector<SerializationCommandBuilder>*& Builders()
{
    static std::vector<SerializationCommandBuilder>* builders = nullptr;
    return builders;
}

// Frees the registry at shutdown and nulls the pointer, so an unregistration that runs later in
// static destruction finds nothing to edit instead of freed memory.
struct BuilderRegistryCleanup
{
    ~BuilderRegistryCleanup()
    {
        delete Builders();
        Builders() = nullptr;
    }
} s_BuilderRegistryCleanup;

// The image is compared as well as the name, so a script's own class called List or Dictionary is
// not mistaken for the core one. The namespace is not compared; callers that depend on it must do
// so themselves.
bool IsCoreClassNamed(ScriptingClassHandle klass, const char* name)
{
    return klass != nullptr && ScriptingClassGetImage(klass) == ScriptingGetCorlib() &&
           std::strcmp(ScriptingClassGetName(klass), name) == 0;
}

// The metadata name holds the generic arity and not the argument, so lists of int and lists of
// string both match.
bool IsCoreList(ScriptingClassHandle klass)
{
    return IsCoreClassNamed(klass, "List`1");
}

// The dictionary among the class's ancestors, stopping at the roots scripts derive from.
bool DerivesFromCoreDictionary(ScriptingClassHandle klass, const CommonScriptingClasses* common)
{
    for (ScriptingClassHandle current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        if (IsCoreClassNamed(current, "Dictionary`2"))
            return true;
        // Reaching one of these roots proves there is no dictionary above, so the walk can end.
        // Object needs its namespace checked because IsCoreClassNamed looks only at image and
        // name.
        if ((IsCoreClassNamed(current, "Object") && std::strcmp(ScriptingClassGetNamespace(current), "System") == 0) ||
            current == common->engineObject || current == common->scriptableObject || current == common->monoBehaviour)
            return false;
    }
    return false;
}

// Delegate types declared in C# have MulticastDelegate as an ancestor, so walking the parents
// recognises any of them without knowing its name.
bool DerivesFromCoreDelegate(ScriptingClassHandle klass)
{
    for (ScriptingClassHandle current = klass; current != nullptr; current = ScriptingClassGetParent(current))
        if (IsCoreClassNamed(current, "MulticastDelegate"))
            return true;
    return false;
}

// Decides from the transfer type whether this is the moment for the callback. Writers run the
// before-serialize command and skip the after-deserialize one, readers do the opposite, and the
// type tree runs neither because it moves no values.
template <typename Transfer>
void InvokeSerializationCallback(const SerializationCommand& command, SerializationExecutionContext& context)
{
    bool runs;
    if constexpr (std::is_same_v<Transfer, StreamWriteTransfer> || std::is_same_v<Transfer, JsonWriteTransfer>)
        runs = command.isBeforeSerialize != 0;
    else if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
        runs = false;
    else if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        runs = command.isBeforeSerialize != 0 ||
               (command.isAfterDeserialize != 0 && context.GetTransfer<Transfer>().GetWriteBack());
    else
        runs = command.isAfterDeserialize != 0;
    const ScriptInstanceContext& instance = context.instance;
    if (!runs || instance.object == nullptr)
        return;
    // A class instance passes its own reference. A struct has none, and its field offsets count
    // the header of the boxed form, so the header size taken as an offset lands on the first byte
    // of the value.
    if (instance.isObject)
    {
        ScriptingInvocation invocation(instance.object, command.callbackMethod);
        invocation.Invoke();
    }
    else
    {
        // A struct's method takes the address of the value itself.
        ScriptingInvocation invocation(static_cast<ScriptingObjectPtr>(instance.FieldAddress(
                                           static_cast<uint32_t>(GetScriptingObjectLayout().headerSize))),
                                       command.callbackMethod);
        invocation.Invoke();
    }
}

// Where a list object keeps its item array and its item count.
struct ListLayout
{
    uint32_t itemsOffset = 0;
    uint32_t sizeOffset = 0;
    // Stays false when either field is not found; the zero offsets mean nothing then and must not
    // be used.
    bool valid = false;
};

// The offsets are asked of the concrete list class in use, by way of its fields, and are not
// assumed to be fixed.
ListLayout GetListLayout(ScriptingClassHandle listClass)
{
    ListLayout layout;
    ScriptingFieldPtr items = GetGenericListItemsField(listClass);
    ScriptingFieldPtr size = ScriptingClassGetFieldFromName(listClass, "_size");
    if (items == nullptr || size == nullptr)
        return layout;
    layout.itemsOffset = ScriptingFieldGetOffset(items);
    layout.sizeOffset = ScriptingFieldGetOffset(size);
    layout.valid = true;
    return layout;
}

// Copies bytes instead of dereferencing a cast pointer, so neither the alignment nor the declared
// type of the memory matters.
template <typename T>
T LoadFieldAt(const void* base, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof(T));
    return value;
}

template <typename T>
void StoreFieldAt(void* base, size_t offset, const T& value)
{
    std::memcpy(static_cast<char*>(base) + offset, &value, sizeof(T));
}

// Finds the field's array (a new empty one for writers), lets the element callback move it and
// stores the result back for the readers. A list field works on the list's item array and count.
template <typename Transfer>
void TransferScriptArrayField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    const SerializationFieldDescription& field = command.description;
    void* address = context.instance.FieldAddress(field.offset);
    // AddFieldCommand sends only one-dimensional arrays and core lists here, so whatever is not an
    // array is a list.
    const bool isList = field.typeCode != kScriptingTypeSZArray;
    ListLayout list;
    ScriptingObjectPtr listObject = nullptr;
    ScriptArraySlot slot;
    if (isList)
    {
        list = GetListLayout(field.fieldClass);
        if (!list.valid)
            return;
        if (address != nullptr)
            listObject = LoadFieldAt<ScriptingObjectPtr>(address, 0);
        // A null list gets a fresh object so that the steps below have something to work on. Under
        // a writer it stays local: storeBack is false there and the field remains null.
        if (listObject == nullptr && address != nullptr)
        {
            ScriptingExceptionPtr exception = nullptr;
            listObject = ScriptingObjectNewWithDefaultConstructor(field.fieldClass, &exception);
        }
        if (listObject != nullptr)
        {
            slot.array = LoadFieldAt<ScriptingArrayPtr>(listObject, list.itemsOffset);
            // A list's item array is usually longer than its contents. After three additions the
            // array may have room for four; the count must be 3, or the unused slot would be
            // transferred too.
            if (slot.array != nullptr)
                slot.count = LoadFieldAt<int32_t>(listObject, list.sizeOffset);
        }
    }
    else if (address != nullptr)
    {
        slot.array = LoadFieldAt<ScriptingArrayPtr>(address, 0);
        if (slot.array != nullptr)
            slot.count = static_cast<int64_t>(ScriptingArrayLength(slot.array));
    }
    // These transfers walk or write the elements straight away, so they are given an empty array
    // instead of null, and a null field is stored as a count of zero.
    constexpr bool kWrites = std::is_same_v<Transfer, StreamWriteTransfer> || std::is_same_v<Transfer, RemapTransfer>;
    if constexpr (kWrites)
        if (slot.array == nullptr)
        {
            slot.array = ScriptingArrayNew(field.elementClass, ScriptingClassGetArrayElementSize(field.elementClass), 0);
            slot.count = 0;
        }
    // The slot lives on this stack frame. The previous pointer is put back after the callback so
    // that the context never keeps an address that is about to go out of scope.
    ScriptArraySlot* outer = context.arraySlot;
    context.arraySlot = &slot;
    command.elementCallback(command, context);
    context.arraySlot = outer;
    // For most transfers the direction is fixed at compile time. The type tree is excluded because
    // it only describes, and the remap is asked at run time whether it writes back.
    bool storeBack = Transfer::IsReading() && !std::is_same_v<Transfer, TypeTreeTransfer>;
    if constexpr (std::is_same_v<Transfer, RemapTransfer>)
        storeBack = context.GetTransfer<Transfer>().GetWriteBack();
    // The element callback sets converted when it has already filled the field by conversion, or
    // when the field must keep its value; storing the slot then would overwrite that.
    if (!storeBack || address == nullptr || slot.converted)
        return;
    if (isList)
    {
        if (listObject == nullptr)
            return;
        // The array and the count change together, then the list itself is stored, because it may
        // be the object created above for a null field. A negative count is stored as zero.
        StoreFieldAt(listObject, list.itemsOffset, slot.array);
        StoreFieldAt(listObject, list.sizeOffset, static_cast<int32_t>(slot.count < 0 ? 0 : slot.count));
        StoreFieldAt(address, 0, listObject);
    }
    else
        StoreFieldAt(address, 0, slot.array);
}

// A nested object under the JSON transfers: the member's object receives (or gives) the fields
// its nested commands move, with the class name as the reader's current type name.
struct JsonNestedObject
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    ScriptInstanceContext instance;
    const char* typeName;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
            transfer.SetCurrentTypeName(typeName);
        ExecuteSerializationCommands(begin, end, transfer, instance);
    }
};

// Runs the nested program of a class or struct field on the value the field holds; the outer
// loop continues behind the nested commands.
template <typename Transfer>
void TransferScriptCompositeField(const SerializationCommand& command, SerializationExecutionContext& context)
{
    const SerializationFieldDescription& field = command.description;
    // The nested commands lie directly behind their composite command in the same list.
    const SerializationCommand* nested = context.current + 1;
    // Skips the nested range for the outer loop. A composite at index 5 with three nested commands
    // covers 6 to 8, so current becomes 8 and the loop's next step is 9. Without this the nested
    // fields would run again on the outer instance.
    context.current += command.nestedCommandCount;
    ScriptInstanceContext inner;
    inner.klass = field.fieldClass;
    void* address = context.instance.FieldAddress(field.offset);
    if (field.typeCode == kScriptingTypeValueType)
    {
        // A struct lies inside its owner, so the context keeps the owner as its object and records
        // how far in the value starts. With the owner at 0x1000 and the field at 0x1018, base is
        // 0x18.
        inner.isObject = 0;
        inner.object = context.instance.object;
        if (address != nullptr)
            inner.base = static_cast<char*>(address) - reinterpret_cast<char*>(context.instance.object);
    }
    else
    {
        inner.isObject = 1;
        if (address != nullptr)
        {
            inner.object = LoadFieldAt<ScriptingObjectPtr>(address, 0);
            // A null class reference is replaced by a new object and stored in the field whatever
            // the transfer, writers included, so serializing an instance can fill its null nested
            // fields. The nested commands always have an object to work on.
            if (inner.object == nullptr)
            {
                ScriptingExceptionPtr exception = nullptr;
                inner.object = ScriptingObjectNewWithDefaultConstructor(field.fieldClass, &exception);
                if (exception != nullptr)
                    LogScriptingException(exception); // the object is used anyway
                StoreFieldAt(address, 0, inner.object);
            }
        }
        else
            inner.object = ScriptingObjectNew(field.fieldClass); // stands in while there is no instance
    }
    Transfer& transfer = context.GetTransfer<Transfer>();
    const SerializationCommand* end = nested + command.nestedCommandCount;
    if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        transfer.BeginTransfer(field.name, field.typeName, nullptr, field.metaFlags);
        ExecuteSerializationCommands(nested, end, transfer, inner);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
    {
        SafeReadTransfer::ConversionFunction conversion = nullptr;
        // A positive result means the stored field can be read member by member; otherwise a
        // conversion may be offered that writes the field as a whole. An absent field was never
        // entered, so that path leaves without EndTransfer and the field keeps its value.
        const int result = transfer.BeginTransfer(field.name, field.typeName, &conversion, false);
        if (result == SafeReadTransfer::kFieldAbsent)
            return;
        if (result > 0)
            ExecuteSerializationCommands(nested, end, transfer, inner);
        else if (conversion != nullptr && address != nullptr)
            conversion(address, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<Transfer, RemapTransfer>)
    {
        // The flags are meant for the references found inside, so they stay pushed while the
        // nested commands run. Push and pop test the same condition, which keeps the stack
        // balanced.
        if (field.metaFlags != 0)
            transfer.PushMetaFlag(field.metaFlags);
        ExecuteSerializationCommands(nested, end, transfer, inner);
        if (field.metaFlags != 0)
            transfer.PopMetaFlag();
    }
    else if constexpr (kIsJsonTransfer<Transfer>)
    {
        JsonNestedObject object{nested, end, inner, field.typeName != nullptr ? field.typeName : "Generic Mono"};
        transfer.Transfer(object, field.name);
    }
    else
        ExecuteSerializationCommands(nested, end, transfer, inner);
}

// The context of element i of a composite array; a null class element becomes a new object.
ScriptInstanceContext CompositeElement(ScriptArraySlot& slot, ScriptingClassHandle elementClass, bool isValue,
                                       size_t index)
{
    ScriptInstanceContext element;
    element.klass = elementClass;
    if (isValue)
    {
        // Value elements sit inside the array's memory, so the array acts as the owning object and
        // base is the distance to the element. With 12-byte elements, element 2 starts 24 bytes
        // behind element 0.
        const size_t size = static_cast<size_t>(ScriptingClassGetArrayElementSize(elementClass));
        element.isObject = 0;
        element.object = reinterpret_cast<ScriptingObjectPtr>(slot.array);
        element.base = static_cast<char*>(ScriptingArrayElementAddress(slot.array, index, size)) -
                       reinterpret_cast<char*>(slot.array);
        return element;
    }
    element.object = ScriptingArrayGetRef(slot.array, index);
    if (element.object == nullptr)
    {
        ScriptingExceptionPtr exception = nullptr;
        element.object = ScriptingObjectNewWithDefaultConstructor(elementClass, &exception);
        if (exception != nullptr)
            LogScriptingException(exception);
        // The new object is put into the array, otherwise the values read into it would be lost
        // when the context goes away.
        ScriptingArraySetRef(slot.array, index, element.object);
    }
    return element;
}

// An equal count keeps the array and its elements, so reading fills existing objects in place. A
// different count makes a new array and copies nothing: going from 3 to 4 leaves all four elements
// null or zeroed until they are read.
void ResizeCompositeSlot(ScriptArraySlot& slot, ScriptingClassHandle elementClass, uint32_t count)
{
    if (slot.array == nullptr || slot.count != static_cast<int64_t>(count))
    {
        slot.array = ScriptingArrayNew(elementClass, ScriptingClassGetArrayElementSize(elementClass), count);
        slot.count = count;
    }
}

// An array of nested objects under the JSON transfers. Reading: JSON null gives an empty array,
// an array of another length a new array (elements start null or zeroed), one of the same length
// keeps the array and its elements; anything else is left alone.
struct JsonNestedArray
{
    ScriptArraySlot& slot;
    ScriptingClassHandle elementClass;
    bool isValue;
    const SerializationCommand* begin;
    const SerializationCommand* end;
    const char* className;

    void Transfer(JsonWriteTransfer& transfer)
    {
        transfer.GetCurrentNode().SetArray();
        // Each element gets a context of its own, and a null class element is created on the way,
        // so the output has an object in every position.
        for (int64_t i = 0; i < slot.count; ++i)
        {
            JsonNestedObject element{begin, end, CompositeElement(slot, elementClass, isValue, static_cast<size_t>(i)),
                                     className};
            transfer.Transfer(element, "data");
        }
    }

    void Transfer(JsonReadTransfer& transfer)
    {
        const JsonValue* node = transfer.GetCurrentNode();
        if (node->IsNull())
        {
            ResizeCompositeSlot(slot, elementClass, 0);
            return;
        }
        if (!node->IsArray())
        {
            ErrorString("Unexpected node type.");
            // Marks the slot so that TransferScriptArrayField skips its store and the field keeps
            // what it had.
            slot.converted = true;
            return;
        }
        const uint32_t count = node->Size();
        // The count comes from the document, so it is checked together with the element size
        // before memory is requested; a refused count leaves the field as it was.
        if (!CanCreateScriptArray(count, static_cast<size_t>(ScriptingClassGetArrayElementSize(elementClass))))
        {
            slot.converted = true;
            return;
        }
        ResizeCompositeSlot(slot, elementClass, count);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The elements are read by pointing the transfer at each node in turn, with the type
            // name set again every time because nested fields may change it.
            transfer.SetCurrentNode(&(*node)[i]);
            transfer.SetCurrentTypeName(className);
            ExecuteSerializationCommands(begin, end, transfer, CompositeElement(slot, elementClass, isValue, i));
        }
        // The transfer must look at the array again when this returns, since the caller goes on
        // from the node it handed in.
        transfer.SetCurrentNode(node);
    }
};

// The element callback for arrays and lists of nested classes or structs. TransferScriptArrayField
// must have set context.arraySlot first; a reader replaces the array and count in that slot, and
// the caller stores them in the field afterwards.
template <typename Transfer>
void TransferScriptCompositeArray(const SerializationCommand& command, SerializationExecutionContext& context)
{
    const SerializationFieldDescription& field = command.description;
    const SerializationCommand* nested = context.current + 1;
    const SerializationCommand* end = nested + command.nestedCommandCount;
    // Moved before any branch, so the early returns below also leave the outer loop behind the
    // nested commands.
    context.current += command.nestedCommandCount;
    ScriptArraySlot& slot = *context.arraySlot;
    ScriptingClassHandle elementClass = field.elementClass;
    const bool isValue = field.elementTypeCode == kScriptingTypeValueType;
    Transfer& transfer = context.GetTransfer<Transfer>();
    // Reads the array and the count from the slot while it runs, so a reader has to resize the
    // slot before calling it.
    auto each = [&] {
        for (int64_t i = 0; i < slot.count; ++i)
            ExecuteSerializationCommands(nested, end, transfer,
                                         CompositeElement(slot, elementClass, isValue, static_cast<size_t>(i)));
    };
    const char* className = command.elementClassName != nullptr ? command.elementClassName : "Generic Mono";
    if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        // The count goes first because the stream readers size the array from it before they reach
        // an element.
        const int32_t count = static_cast<int32_t>(slot.count < 0 ? 0 : slot.count);
        transfer.TransferBasicData(count);
        each();
    }
    else if constexpr (std::is_same_v<Transfer, StreamReadTransfer> || std::is_same_v<Transfer, SwappedStreamReadTransfer>)
    {
        // At least one byte per element must remain before the array is sized.
        ResizeCompositeSlot(slot, elementClass,
                            ReadCheckedCount(transfer.GetCachedReader(),
                                             std::is_same_v<Transfer, SwappedStreamReadTransfer>, 1));
        each();
    }
    else if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        transfer.BeginTransfer(field.name, className, nullptr, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        transfer.BeginTransfer("data", className, nullptr, kNoTransferMetaFlags);
        // The element is described once, whatever the length of the array, and without an
        // instance, because the tree holds names and types but no values.
        ExecuteSerializationCommands(nested, end, transfer, ScriptInstanceContext{1, nullptr, elementClass, -1});
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<Transfer, SafeReadTransfer>)
    {
        SafeReadTransfer::ConversionFunction conversion = nullptr;
        const int result = transfer.BeginTransfer(field.name, className, &conversion, false);
        if (result == SafeReadTransfer::kFieldAbsent)
            return;
        // The stored type differs from the class. A conversion writes straight into the field, so
        // converted is set to keep the untouched slot from being stored over its result.
        if (result < 0)
        {
            void* address = context.instance.FieldAddress(field.offset);
            if (conversion != nullptr && address != nullptr)
            {
                conversion(address, transfer);
                slot.converted = true;
            }
            transfer.EndTransfer();
            return;
        }
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            ResizeCompositeSlot(slot, elementClass, static_cast<uint32_t>(count));
            // Opens the first element to learn how the stored layout compares with the class. An
            // empty array has no element to open, so it is treated as absent and both branches
            // below are skipped.
            const int first = slot.count > 0 ? transfer.BeginTransfer("data", className, nullptr, false)
                                             : SafeReadTransfer::kFieldAbsent;
            if (first == SafeReadTransfer::kFieldMatchesTypeFixedSize)
            {
                // The stored elements have the class's own fixed layout: each lies one stored
                // element size behind the last, so none needs a lookup of its own.
                const size_t start = transfer.GetCurrentFieldPosition();
                // The step is the element size in the stored data, not the size in memory. With
                // the first element at 100 and a stored size of 12, element 2 is read at 124.
                const size_t size = static_cast<size_t>(transfer.GetCurrentStoredNode().GetNode().m_ByteSize);
                for (int64_t i = 0; i < slot.count; ++i)
                {
                    transfer.MoveCurrentFieldTo(start + static_cast<size_t>(i) * size);
                    ExecuteSerializationCommands(nested, end, transfer,
                                                 CompositeElement(slot, elementClass, isValue, static_cast<size_t>(i)));
                }
                transfer.EndTransfer();
            }
            else if (first != SafeReadTransfer::kFieldAbsent)
            {
                // The first element was opened only to compare layouts. It is closed and the
                // position reset so that the loop starts at element 0 again and looks up each
                // element separately.
                transfer.EndTransfer();
                transfer.ResetArrayPosition();
                for (int64_t i = 0; i < slot.count; ++i)
                {
                    // An element that is not found keeps its null or default value, and the loop
                    // goes on with the next one.
                    if (transfer.BeginTransfer("data", className, nullptr, true) == SafeReadTransfer::kFieldAbsent)
                        continue;
                    ExecuteSerializationCommands(nested, end, transfer,
                                                 CompositeElement(slot, elementClass, isValue, static_cast<size_t>(i)));
                    transfer.EndTransfer();
                }
            }
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<Transfer, RemapTransfer>)
    {
        if (field.metaFlags != 0)
            transfer.PushMetaFlag(field.metaFlags);
        each();
        if (field.metaFlags != 0)
            transfer.PopMetaFlag();
    }
    else if constexpr (kIsJsonTransfer<Transfer>)
    {
        if constexpr (Transfer::IsReading())
            if (ScriptJsonDetail::PeekMember(transfer, field.name) == nullptr)
            {
                slot.converted = true; // an absent member leaves the field, a null list included
                return;
            }
        JsonNestedArray array{slot, elementClass, isValue, nested, end, className};
        transfer.Transfer(array, field.name);
    }
    else
        each();
}

// One table for each transfer type, built on first use and alive until exit, so its address can be
// handed out freely. The entries are positional: field and array selectors, the array, callback,
// composite and composite array commands, then the two selectors for built-in kinds. A new member
// must be added in both branches.
template <typename Transfer>
const SerializationCommandTable& TableFor()
{
    if constexpr (kIsJsonTransfer<Transfer>)
    {
        static const SerializationCommandTable table{&SelectJsonPrimitiveKind<Transfer, false>,
                                                     &SelectJsonPrimitiveKind<Transfer, true>,
                                                     &TransferScriptArrayField<Transfer>,
                                                     &InvokeSerializationCallback<Transfer>,
                                                     &TransferScriptCompositeField<Transfer>,
                                                     &TransferScriptCompositeArray<Transfer>,
                                                     &SelectJsonBuiltinKind<Transfer, false>,
                                                     &SelectJsonBuiltinKind<Transfer, true>};
        return table;
    }
    else
    {
        static const SerializationCommandTable table{&SelectPrimitiveFieldCallback<Transfer>,
                                                     &SelectPrimitiveArrayCallback<Transfer>,
                                                     &TransferScriptArrayField<Transfer>,
                                                     &InvokeSerializationCallback<Transfer>,
                                                     &TransferScriptCompositeField<Transfer>,
                                                     &TransferScriptCompositeArray<Transfer>,
                                                     &SelectBuiltinFieldKind<Transfer, false>,
                                                     &SelectBuiltinFieldKind<Transfer, true>};
        return table;
    }
}

// Primitives and strings, the engine's value structs, enums of a supported underlying type and
// object references; null leaves the field to a composite command or none.
SerializationCommandFunction SelectKind(SerializationCommandFunction (*primitive)(int, SerializationFieldDescription&),
                                        SerializationCommandFunction (*builtin)(ScriptingClassHandle, int, bool&),
                                        ScriptingClassHandle klass, int typeCode, SerializationFieldDescription& description,
                                        ScriptingFieldPtr field, bool& hasReferences)
{
    // Cleared first so that a primitive or an enum reports no references; only the built-in
    // selector can set it.
    hasReferences = false;
    if (SerializationCommandFunction function = primitive(typeCode, description))
        return function;
    // Runs after the primitives and before the enum test, so a class known by identity is never
    // treated as an enum. The table may leave this selector null.
    if (builtin != nullptr)
        if (SerializationCommandFunction function = builtin(klass, typeCode, hasReferences))
            return function;
    if (klass == nullptr || !ScriptingClassIsEnum(klass))
        return nullptr;
    // An enum is moved as its underlying integer, so one based on byte uses the command for byte.
    const int baseCode = ScriptingTypeGetType(ScriptingClassGetEnumBaseType(klass));
    SerializationCommandFunction function = nullptr;
    // These two codes are the 8-byte integers. An enum based on either gets no command and is
    // reported below, so its field is left out.
    if (baseCode != kScriptingTypeI8 && baseCode != kScriptingTypeU8)
        function = primitive(baseCode, description);
    if (function == nullptr)
    {
        core::string message;
        FormatUnsupportedEnumTypeMessage(message, field);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    }
    return function;
}

// Must come before SelectKind, which passes the description on to the primitive selector by
// non-const reference. For a field that is no array, callers pass the field's own class and type
// code as the element's.
void FillDescription(const ScriptFieldInfo& info, ScriptingClassHandle elementClass, int elementTypeCode,
                     SerializationFieldDescription& description)
{
    description.field = info.field;
    description.name = info.name;
    description.typeName = ScriptingClassGetName(info.fieldClass);
    description.fieldClass = info.fieldClass;
    description.typeCode = info.typeCode;
    description.offset = ScriptingFieldGetOffset(info.field);
    description.metaFlags = info.metaFlags;
    description.elementClass = elementClass;
    description.elementTypeCode = elementTypeCode;
}
} // namespace

// Decides whether a type may be expanded into its own fields: it must be marked serializable, be
// concrete and come from a game assembly. Core library types are refused even if they are marked,
// and without a MonoManager nothing qualifies.
bool IsSerializableNestedType(ScriptingClassHandle klass)
{
    constexpr uint32_t kTypeSerializable = 0x2000;
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & kTypeSerializable) == 0 || ScriptingClassIsAbstract(klass) ||
        ScriptingClassIsInterface(klass))
        return false;
    ScriptingImagePtr image = ScriptingClassGetImage(klass);
    if (image == ScriptingGetCorlib())
        return false;
    MonoManager* manager = GetMonoManager();
    return manager != nullptr && manager->GetAssemblyIndex(image) >= MonoManager::kFirstGameAssemblyIndex;
}

namespace
{
void AddCompositeFieldCommands(const ScriptFieldInfo& info, const SerializationCommandTable& table,
                               SerializationCommandList& list)
{
    if (!IsSerializableNestedType(info.fieldClass))
        return;
    SerializationCommandList nested;
    // The flag is copied in and merged back out, so one build warns about the depth limit once,
    // however many nested types run into it.
    nested.depthReported = list.depthReported;
    // The nested type is built as a class of its own, not as a base, so it gets its own
    // serialization callbacks. The field is passed as the parent so that ReportDepthLimit can
    // print the way down to it.
    BuildSerializationCommands({info.fieldClass, info.commonClasses, info.depth + 1, info.key}, table, nested, false,
                               &info);
    list.depthReported |= nested.depthReported;
    // In a references-only program, a nested type that yields no command has nothing to visit and
    // is dropped whole. A callback command counts as content, so such a type stays.
    if ((info.key & kSerializationKeyReferencesOnly) && nested.commands.empty())
        return;
    SerializationCommand command;
    command.function = table.compositeCommand;
    FillDescription(info, info.fieldClass, info.typeCode, command.description);
    // Counts everything nested at any depth, since inner composites are already flattened. A class
    // with one int and a struct of two ints gives 1 + 1 + 2 = 4.
    command.nestedCommandCount = static_cast<int>(nested.commands.size());
    list.commands.push_back(command);
    for (const SerializationCommand& inner : nested.commands)
        list.commands.push_back(inner);
}

// The command arrives by value with its function and description filled in by
// AddArrayFieldCommand; this adds the element part and appends it in front of the nested commands.
void AddCompositeArrayCommands(const ScriptFieldInfo& info, ScriptingClassHandle elementClass, int elementTypeCode,
                               const SerializationCommandTable& table, SerializationCommand command,
                               SerializationCommandList& list)
{
    if (!IsSerializableNestedType(elementClass))
        return;
    ScriptFieldInfo element = info;
    element.fieldClass = elementClass;
    element.typeCode = elementTypeCode;
    element.depth = info.depth + 1;
    SerializationCommandList nested;
    nested.depthReported = list.depthReported;
    // The commands are built for the element class, one level deeper, and are run again for each
    // element at run time.
    BuildSerializationCommands({elementClass, info.commonClasses, element.depth, info.key}, table, nested, false, &info);
    list.depthReported |= nested.depthReported;
    if ((info.key & kSerializationKeyReferencesOnly) && nested.commands.empty())
        return;
    command.elementClassName = ScriptingClassGetName(elementClass);
    command.elementCallback = table.compositeArrayCommand;
    command.nestedCommandCount = static_cast<int>(nested.commands.size());
    list.commands.push_back(command);
    for (const SerializationCommand& inner : nested.commands)
        list.commands.push_back(inner);
}

void AddArrayFieldCommand(const ScriptFieldInfo& info, const SerializationCommandTable& table,
                          SerializationCommandList& list)
{
    ScriptingClassHandle arrayClass = info.fieldClass;
    if (info.typeCode != kScriptingTypeSZArray)
    {
        // A list has no element class of its own here, so it is taken from the type of its item
        // array field. If that field is missing, the list gets no command.
        ScriptingFieldPtr items = GetGenericListItemsField(info.fieldClass);
        arrayClass = items != nullptr ? ScriptingFieldGetClass(items) : nullptr;
    }
    ScriptingClassHandle elementClass = arrayClass != nullptr ? ScriptingClassGetElementClass(arrayClass) : nullptr;
    if (elementClass == nullptr)
        return;
    const int elementTypeCode = ScriptingTypeGetType(ScriptingClassGetType(elementClass));
    SerializationCommand command;
    command.function = table.arrayCommand;
    FillDescription(info, elementClass, elementTypeCode, command.description);
    bool hasReferences = false;
    SerializationCommandFunction element = SelectKind(table.selectArrayElement, table.selectBuiltinArrayElement,
                                                      elementClass, elementTypeCode, command.description, info.field,
                                                      hasReferences);
    if (element == nullptr)
    {
        // No selector took the element, so only a class or a struct can still be serialized, by
        // way of its fields. Other element types get no command and the field is left out without
        // a message.
        if (elementTypeCode == kScriptingTypeClass || elementTypeCode == kScriptingTypeValueType)
            AddCompositeArrayCommands(info, elementClass, elementTypeCode, table, command, list);
        return;
    }
    if ((info.key & kSerializationKeyReferencesOnly) && !hasReferences)
        return;
    command.elementCallback = element;
    list.commands.push_back(command);
}

void AddFieldCommand(const ScriptFieldInfo& info, const SerializationCommandTable& table, SerializationCommandList& list)
{
    // Tested before the selectors, because a list also has a class of its own and would otherwise
    // be treated as a nested object.
    if (info.typeCode == kScriptingTypeSZArray || IsCoreList(info.fieldClass))
    {
        AddArrayFieldCommand(info, table, list);
        return;
    }
    SerializationCommand command;
    FillDescription(info, info.fieldClass, info.typeCode, command.description);
    bool hasReferences = false;
    SerializationCommandFunction function = SelectKind(table.selectField, table.selectBuiltinField, info.fieldClass,
                                                       info.typeCode, command.description, info.field, hasReferences);
    if (function == nullptr)
    {
        if (info.typeCode == kScriptingTypeClass || info.typeCode == kScriptingTypeValueType)
            AddCompositeFieldCommands(info, table, list);
        return;
    }
    // The remap key keeps only fields that can lead to an object reference, so an int or a string
    // field gets no command there.
    if ((info.key & kSerializationKeyReferencesOnly) && !hasReferences)
        return;
    command.function = function;
    list.commands.push_back(command);
}

// Resolves the interface method to the one the class really runs and stores that in the command,
// so no lookup is needed at run time. Classes without the interface get no command.
void AddSerializationCallbackCommand(ScriptingClassHandle interfaceClass, ScriptingClassHandle klass,
                                     ScriptingMethodHandle method, const SerializationCommandTable& table,
                                     SerializationCommandList& list, bool isAfterDeserialize, bool isBeforeSerialize)
{
    if (interfaceClass == nullptr || method.IsNull() || !ScriptingClassIsSubclassOf(klass, interfaceClass))
        return;
    // The class's own implementation, asked of an instance that is never constructed.
    ScriptingObjectPtr probe = ScriptingObjectNew(klass);
    if (probe == nullptr)
        return;
    const ScriptingMethodHandle implementation = ScriptingObjectGetVirtualMethod(probe, method);
    if (implementation.IsNull())
        return;
    SerializationCommand command;
    command.function = table.callbackCommand;
    command.callbackMethod = implementation;
    command.isAfterDeserialize = isAfterDeserialize ? 1 : 0;
    command.isBeforeSerialize = isBeforeSerialize ? 1 : 0;
    list.commands.push_back(command);
}

// The fields of the script itself have depth 0, so a class, array or list field is still accepted
// at depth 7 and refused at depth 8.
constexpr int kSerializationDepthLimit = 7;

// Names the class that declares the field, which can be a base of the one being built. A field
// items of Boot in the namespace Game reads Game::Boot.items, and without a namespace Boot.items.
core::string DescribeField(const ScriptFieldInfo& info)
{
    ScriptingClassHandle owner = ScriptingFieldGetParent(info.field);
    const char* space = ScriptingClassGetNamespace(owner);
    core::string out;
    if (space != nullptr && space[0] != '\0')
        out = Format("%s::%s.%s", space, ScriptingClassGetName(owner), info.name);
    else
        out = Format("%s.%s", ScriptingClassGetName(owner), info.name);
    return out;
}

void ReportDepthLimit(const ScriptFieldInfo& field)
{
    core::string hierarchy;
    // Starts at the refused field and follows the parents outward, so the deepest level is printed
    // first: a field at depth 8 gives lines numbered 8 down to 0.
    int level = field.depth;
    for (const ScriptFieldInfo* info = &field; info != nullptr; info = info->parent, --level)
        hierarchy += Format("%i: %s\n", level, DescribeField(*info).c_str());
    const core::string message = Format("Serialization depth limit %i exceeded at '%s'. There may be an object "
                                        "composition cycle in one or more of your serialized classes.\n\n"
                                        "Serialization hierarchy:\n%s",
                                        kSerializationDepthLimit, DescribeField(field).c_str(), hierarchy.c_str());
    // The script of the declaring class names the context, but only the main thread may look it up.
    int32_t context = 0;
    if (CurrentThreadIsMainThread())
        if (MonoManager* manager = GetMonoManager())
            if (MonoScript* script = manager->FindScriptByClass(ScriptingFieldGetParent(field.field)))
                context = script->GetInstanceID();
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, context, 0, 0);
}
} // namespace

ScriptingClassHandle ScriptingClassGetElementClass(ScriptingClassHandle arrayClass)
{
    return reinterpret_cast<ScriptingClassHandle>(
        GetScriptingFunctionTable().mono_class_get_element_class(reinterpret_cast<MonoClass*>(arrayClass)));
}

// Maps a key to the table of its transfer type. An unknown key answers null, and the overload of
// BuildSerializationCommands that takes no table then adds no commands.
const SerializationCommandTable* GetSerializationCommandTable(SerializationCommandKey key)
{
    switch (key)
    {
    case kSerializationKeyStreamRead: return &TableFor<StreamReadTransfer>();
    case kSerializationKeySwappedStreamRead: return &TableFor<SwappedStreamReadTransfer>();
    case kSerializationKeyStreamWrite: return &TableFor<StreamWriteTransfer>();
    case kSerializationKeySafeRead: return &TableFor<SafeReadTransfer>();
    case kSerializationKeyTypeTree: return &TableFor<TypeTreeTransfer>();
    case kSerializationKeyRemap: return &TableFor<RemapTransfer>();
    case kSerializationKeyJsonWrite: return &TableFor<JsonWriteTransfer>();
    case kSerializationKeyJsonRead: return &TableFor<JsonReadTransfer>();
    default: return nullptr;
    }
}

// A builder is kept once, however often it is registered. No lock is taken, so registration must
// not overlap with a cache being built, which walks the same vector. Caches that already exist do
// not get the new builder's lists.
void RegisterSerializationCommandBuilder(SerializationCommandBuilder builder)
{
    if (Builders() == nullptr)
        Builders() = new std::vector<SerializationCommandBuilder>();
    if (std::find(Builders()->begin(), Builders()->end(), builder) == Builders()->end())
        Builders()->push_back(builder);
}

// Removing a builder that was never registered changes nothing, and lists it already added to a
// cache stay there.
void UnregisterSerializationCommandBuilder(SerializationCommandBuilder builder)
{
    if (Builders() != nullptr)
        Builders()->erase(std::remove(Builders()->begin(), Builders()->end(), builder), Builders()->end());
}

bool ShouldSerializeScriptField(SerializationCommandList& list, ScriptingClassHandle klass, int depth,
                                ScriptFieldInfo& field, const CommonScriptingClasses* common)
{
    // Reset before any test, since FillDescription copies the flags into the command.
    field.metaFlags = 0;
    if (field.fieldFlags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized))
        return false;
    if (DerivesFromCoreDictionary(field.fieldClass, common))
        return false;
    if (field.typeCode == kScriptingTypeClass)
    {
        if (DerivesFromCoreDelegate(field.fieldClass))
            return false;
        // A class that holds a field of its own type would expand without end, so the field is
        // refused at once. Engine objects are exempt because they are stored as references. A list
        // of the own type is not caught here and runs on to the depth limit.
        if (field.fieldClass == klass && !ScriptingClassIsSubclassOf(klass, common->engineObject))
            return false;
    }
    // Only types that can lead back to themselves are limited. A struct cannot contain itself, so
    // structs and primitives are still accepted below the limit.
    if (depth > kSerializationDepthLimit &&
        (field.typeCode == kScriptingTypeClass || field.typeCode == kScriptingTypeSZArray || IsCoreList(field.fieldClass)))
    {
        if (!list.depthReported)
            ReportDepthLimit(field);
        list.depthReported = 1;
        return false;
    }
    if (std::strchr(field.name, '.') != nullptr)
        return false;
    // A private field needs the attribute on itself or on the class that declares it. When a base
    // is walked klass is that base, so an attribute on the derived class is not consulted for the
    // base's fields here.
    return ScriptingFieldIsPublic(field.fieldFlags) ||
           (common->serializePrivateVariables != nullptr &&
            ScriptingClassHasAttribute(klass, common->serializePrivateVariables)) ||
           (common->serializeField != nullptr && ScriptingFieldHasAttribute(klass, field.field, common->serializeField));
}

void BuildSerializationCommands(const ScriptClassBuildInfo& info, const SerializationCommandTable& table,
                                SerializationCommandList& list, bool isBase, const ScriptFieldInfo* parent)
{
    const CommonScriptingClasses* common = info.commonClasses;
    if (info.klass == nullptr || common == nullptr)
        return;
    // The before callback leads the list so that the object can prepare its fields before the
    // first one is read. Bases are skipped because the virtual lookup already finds the most
    // derived implementation, and a second command would call it twice.
    if (!isBase)
        AddSerializationCallbackCommand(common->iSerializationCallbackReceiver, info.klass,
                                        common->iSerializationCallbackReceiverOnBeforeSerialize, table, list, false, true);
    ScriptingClassHandle base = ScriptingClassGetParent(info.klass);
    // Base fields come before the class's own, and the walk stops at the engine's base classes, so
    // their internal fields are never included.
    if (base != nullptr && base != common->monoBehaviour && base != common->scriptableObject && base != common->engineObject)
    {
        ScriptClassBuildInfo baseInfo = info;
        baseInfo.klass = base;
        BuildSerializationCommands(baseInfo, table, list, true, parent);
    }
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    // The fields keep the order the runtime lists them in, and that order becomes the order of the
    // stored data.
    ScriptingClassGetFields(info.klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        ScriptFieldInfo fieldInfo;
        fieldInfo.field = field;
        fieldInfo.fieldType = ScriptingFieldGetType(field);
        fieldInfo.fieldClass = ScriptingFieldGetClass(field);
        fieldInfo.typeCode = ScriptingTypeGetType(fieldInfo.fieldType);
        fieldInfo.fieldFlags = ScriptingFieldGetFlags(field);
        fieldInfo.name = ScriptingFieldGetName(field);
        fieldInfo.key = info.key;
        fieldInfo.depth = info.depth;
        fieldInfo.commonClasses = common;
        // The field that holds this nested class, or null for the script itself, where the chain
        // ends.
        fieldInfo.parent = parent;
        if (ShouldSerializeScriptField(list, info.klass, info.depth, fieldInfo, common))
            AddFieldCommand(fieldInfo, table, list);
    }
    // Comes last, so that every field, those of the bases included, has its value when the object
    // is told that reading is done.
    if (!isBase)
        AddSerializationCallbackCommand(common->iSerializationCallbackReceiver, info.klass,
                                        common->iSerializationCallbackReceiverOnAfterDeserialize, table, list, true, false);
}

void BuildSerializationCommands(const ScriptClassBuildInfo& info, SerializationCommandList& list, bool isBase,
                                const ScriptFieldInfo* parent)
{
    if (const SerializationCommandTable* table = GetSerializationCommandTable(info.key))
        BuildSerializationCommands(info, *table, list, isBase, parent);
}

// A key and its list share one index. A full cache answers null and stays unchanged, so builders
// have to check the result before they fill it.
SerializationCommandList* AddSerializationCommandSlot(SerializationCommandCache& cache, SerializationCommandKey key)
{
    if (cache.count >= SerializationCommandCache::kSlotCount)
        return nullptr;
    cache.keys[cache.count] = key;
    return &cache.lists[cache.count++];
}

SerializationCommandCache* BuildSerializationCommandCache(ScriptingClassHandle klass, uint8_t& depthReported)
{
    SerializationCommandCache* cache = NIMBO_NEW(SerializationCommandCache, kMemMono);
    // Only these keys are built for each class. The JSON and swapped-read keys are not among them,
    // so a lookup finds those only if a registered builder has added a slot.
    static constexpr SerializationCommandKey kCachedKeys[] = {kSerializationKeyStreamRead, kSerializationKeyStreamWrite,
                                                              kSerializationKeyTypeTree, kSerializationKeyRemap,
                                                              kSerializationKeySafeRead};
    for (SerializationCommandKey key : kCachedKeys)
    {
        SerializationCommandList* list = AddSerializationCommandSlot(*cache, key);
        // The flag travels from list to list, so a class that exceeds the depth limit warns for
        // the first key and stays quiet for the others.
        list->depthReported = depthReported;
        BuildSerializationCommands({klass, GetCommonScriptingClasses(), 0, key}, *list, false, nullptr);
        depthReported |= list->depthReported;
    }
    // Registered builders run after the fixed keys and take the slots that are left.
    if (Builders() != nullptr)
        for (SerializationCommandBuilder builder : *Builders())
            builder(klass, *cache, depthReported);
    return cache;
}

// The label must match the one the cache was allocated with. The lists go with the cache, so
// pointers from GetSerializationCommands end here as well.
void DestroySerializationCommandCache(SerializationCommandCache* cache)
{
    if (cache == nullptr)
        return;
    NIMBO_DELETE(cache, kMemMono);
}

const SerializationCommandList* GetSerializationCommands(MonoScriptCache* scriptCache, SerializationCommandKey key,
                                                         uint8_t& depthReported)
{
    if (scriptCache == nullptr || scriptCache->klass == nullptr)
        return nullptr;
    // The acquire pairs with the release in the exchange below, so a thread that sees the pointer
    // also sees the finished lists behind it.
    SerializationCommandCache* cache = scriptCache->serializationCommands.load(std::memory_order_acquire);
    if (cache == nullptr)
    {
        SerializationCommandCache* built = BuildSerializationCommandCache(scriptCache->klass, depthReported);
        // Several threads may build at the same time, but only the first exchange succeeds. On
        // failure the call loads the winner's pointer into cache, so every thread goes on with the
        // same lists.
        if (scriptCache->serializationCommands.compare_exchange_strong(cache, built, std::memory_order_acq_rel))
            cache = built;
        else
        {
            ++s_RaceLosses;
            // This copy was never published, so no other thread can hold a pointer into it.
            DestroySerializationCommandCache(built);
        }
    }
    // Null after this loop means that the key has no slot in the cache, which differs from a slot
    // whose list is empty because the class has nothing to serialize.
    for (int i = 0; i < cache->count; ++i)
        if (cache->keys[i] == key)
            return &cache->lists[i];
    return nullptr;
}

int GetSerializationCommandCacheRaceLosses()
{
    return s_RaceLosses.load();
}
