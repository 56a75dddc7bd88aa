#include "Runtime/Objects/ClassRegistration.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"

#include <type_traits>

namespace
{
TypeRecord s_PseudoTypeRecords[kPseudoTypeCount];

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

template <typename T>
void RegisterClass(TypeRecord* base, const char* classNamespace, int32_t persistentTypeID, bool isAbstract,
                   uint8_t classFlag, const char* name)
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
    desc.classInitHook = InitHookOf<T>();
    desc.classPostInitHook = PostInitHookOf<T>();
    desc.classCleanupHook = CleanupHookOf<T>();
    GetTypeRegistry()->RegisterType(desc);
}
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
TypeRecord MonoScript::s_TypeRecord{};
TypeRecord PreloadData::s_TypeRecord{};
TypeRecord BuildSettings::s_TypeRecord{};
TypeRecord TimeManager::s_TypeRecord{};
TypeRecord InputManager::s_TypeRecord{};
TypeRecord PlayerSettings::s_TypeRecord{};
TypeRecord QualitySettings::s_TypeRecord{};
TypeRecord OcclusionCullingSettings::s_TypeRecord{};
TypeRecord RenderSettings::s_TypeRecord{};
TypeRecord LightmapSettings::s_TypeRecord{};
TypeRecord NavMeshSettings::s_TypeRecord{};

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
#define CORE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClass<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Objects/CoreClasses.inc"
#undef CORE_CLASS
}

void RegisterAllClasses()
{
    ExecutePendingRuntimeStaticInitializers();
    RegisterPseudoTypes();
    RegisterCoreClasses();
    InitializeModuleRegistry();
}
