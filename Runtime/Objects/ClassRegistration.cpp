#include "Runtime/Objects/ClassRegistration.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/UserAuthorizationDialog.h"

#include <algorithm>
#include <vector>

namespace
{
TypeRecord s_PseudoTypeRecords[kPseudoTypeCount];
bool s_ClassesRegistered = false;
std::vector<ClassListRegistrar>& ClassListRegistrars()
{
    static std::vector<ClassListRegistrar> registrars;
    return registrars;
}

struct PseudoTypeEntry
{
    const char* name;
    int32_t persistentTypeID;
};
constexpr PseudoTypeEntry kPseudoTypes[] = {
#define PSEUDO_TYPE(identifier, name, id) {name, id},
#include "Runtime/Objects/PseudoTypes.inc"
#undef PSEUDO_TYPE
};
static_assert(sizeof(kPseudoTypes) / sizeof(kPseudoTypes[0]) == kPseudoTypeCount);

} // namespace

// Storage of the records; filled by registration.
TypeRecord EditorExtension::s_TypeRecord{};
TypeRecord NamedObject::s_TypeRecord{};
TypeRecord Component::s_TypeRecord{};
TypeRecord GameObject::s_TypeRecord{};
TypeRecord Behaviour::s_TypeRecord{};
TypeRecord Transform::s_TypeRecord{};
TypeRecord RectTransform::s_TypeRecord{};
TypeRecord GameManager::s_TypeRecord{};
TypeRecord GlobalGameManager::s_TypeRecord{};
TypeRecord LevelGameManager::s_TypeRecord{};
TypeRecord TagManager::s_TypeRecord{};
TypeRecord DelayedCallManager::s_TypeRecord{};
TypeRecord MonoBehaviour::s_TypeRecord{};
// The scripting host registers MonoScript; the record lives here, where the loaders below the
// host test their objects against it.
TypeRecord MonoScript::s_TypeRecord{};

const TypeRecord* GetPseudoTypeRecord(PseudoType type)
{
    if (type < 0 || type >= kPseudoTypeCount)
        return nullptr;
    return &s_PseudoTypeRecords[type];
}

void RegisterPseudoTypes()
{
    for (int i = 0; i < kPseudoTypeCount; ++i)
        GetTypeRegistry()->RegisterPseudoType(kPseudoTypes[i].persistentTypeID, &s_PseudoTypeRecords[i],
                                              kPseudoTypes[i].name, "");
}

void RegisterCoreClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Objects/CoreClasses.inc"
#undef ENGINE_CLASS
}

bool AddClassListRegistrar(ClassListRegistrar registrar, const char* addedBy, int line)
{
    std::vector<ClassListRegistrar>& registrars = ClassListRegistrars();
    if (registrar == nullptr ||
        std::find(registrars.begin(), registrars.end(), registrar) != registrars.end())
        return true;
    // The registry's runtime type indices are already assigned: until registration runs again, a
    // late list's classes have no factory, and the caller would meet a null object far from here.
    // The list is still kept for such a second run.
    registrars.push_back(registrar);
    if (!s_ClassesRegistered)
        return true;
    const char* by = addedBy != nullptr ? addedBy : "?";
    const core::string where = line > 0 ? Format("added at %s:%d", by, line) : Format("of %s", by);
    ErrorString(Format("The class list %s came after the classes were registered; its classes are not "
                       "registered until registration runs again. Add it before the object model starts.",
                       where.c_str()));
    return false;
}

namespace
{
Object* ResolveAsyncOperationObject(InstanceID id)
{
    return PPtr<Object>::FromInstanceID(id);
}
} // namespace

void RegisterAllClasses()
{
    ExecutePendingRuntimeStaticInitializers();
    RegisterPseudoTypes();
    RegisterCoreClasses();
    for (ClassListRegistrar registrar : ClassListRegistrars())
        registrar();
    InitializeModuleRegistry();
    // The core's user-authorization dialog is a game object.
    SetUserAuthorizationDialogFunction(&SyncUserAuthorizationDialog);
    // Waiters of asynchronous operations get their object through the persistent pointer,
    // which loads it when it is not in memory.
    SetAsyncOperationObjectResolver(&ResolveAsyncOperationObject);
    s_ClassesRegistered = true;
}
