#pragma once
// Start-up registration of every class: the pseudo types, the object model's classes, the class
// lists of the libraries above it, then the modules' classes through the module registry. Main
// thread, once, before TypeRegistry::InitializeAllTypes.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <type_traits>

enum PseudoType
{
#define PSEUDO_TYPE(identifier, name, id) kPseudoType##identifier,
#include "Runtime/Objects/PseudoTypes.inc"
#undef PSEUDO_TYPE
    kPseudoTypeEnd
};
static_assert(kPseudoTypeEnd == kPseudoTypeCount, "the registry keeps ranges for 12 pseudo types");

const TypeRecord* GetPseudoTypeRecord(PseudoType type);

void RegisterPseudoTypes();
// The object model's own classes (without Object, which registers with the id map).
void RegisterCoreClasses();
// A library above the object model registers its own classes with one function; whatever
// starts the engine (player initialization, a tool, a test executable) adds the lists it links,
// lowest library first, before RegisterAllClasses, which runs them after the object model's own
// classes. Adding a list twice keeps the first. A new list added after registration ran logs an
// error naming where it was added and answers false: its classes wait for a second registration,
// which a player never runs (a test executable adds its lists at static initialization, before any
// test starts the object model). `addedBy` and `line`
// default to the caller's file and line; a table of lists passes its row's name and line 0.
using ClassListRegistrar = void (*)();
bool AddClassListRegistrar(ClassListRegistrar registrar, const char* addedBy = __builtin_FILE(),
                           int line = __builtin_LINE());
void RegisterAllClasses();

namespace class_registration_detail
{
template <typename T>
constexpr ClassHook InitHookOf()
{
    if constexpr (requires { &T::InitializeClass; })
        return &T::InitializeClass;
    else
        return nullptr;
}
template <typename T>
constexpr ClassHook PostInitHookOf()
{
    if constexpr (requires { &T::PostInitializeClass; })
        return &T::PostInitializeClass;
    else
        return nullptr;
}
template <typename T>
constexpr ClassHook CleanupHookOf()
{
    if constexpr (requires { &T::CleanupClass; })
        return &T::CleanupClass;
    else
        return nullptr;
}
} // namespace class_registration_detail

// Registers one class with the registry; T::s_TypeRecord receives its record.
template <typename T>
void RegisterClassOfType(TypeRecord* base, const char* classNamespace, int32_t persistentTypeID,
                         bool isAbstract, uint8_t classFlag, const char* name)
{
    TypeRegistrationDesc desc{};
    desc.init.baseType = base;
    if constexpr (std::is_abstract_v<T>)
        desc.init.factory = &ProduceAbstractObject;
    else
        desc.init.factory = isAbstract ? &ProduceAbstractObject : &ProduceObjectOfClass<T>;
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.persistentTypeID = persistentTypeID;
    desc.init.size = static_cast<int32_t>(sizeof(T));
    desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    desc.init.isAbstract = isAbstract ? 1 : 0;
    desc.init.classFlag = classFlag;
    desc.typeRecordStorage = &T::s_TypeRecord;
    desc.classInitHook = class_registration_detail::InitHookOf<T>();
    desc.classPostInitHook = class_registration_detail::PostInitHookOf<T>();
    desc.classCleanupHook = class_registration_detail::CleanupHookOf<T>();
    GetTypeRegistry()->RegisterType(desc);
}
