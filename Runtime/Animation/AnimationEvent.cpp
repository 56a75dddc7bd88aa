// Delivery of animation events to scripts: the method is found by name in each script class of
// the game object and called with at most one argument chosen from its signature. The managed
// "AnimationEvent" class and its fields are looked up once per loaded engine assembly.
#include "Runtime/Objects/CoreClassIDs.h"
#include "Runtime/Animation/Bindings/AnimationBindings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstdio>
#include <cstring>

namespace
{
// A persistent id, to be compared with persistentTypeID. The component loop in FireOnGameObject
// uses runtime type indices instead, and the two kinds of number must not be mixed.
constexpr int32_t kMonoBehaviourClassID = CoreClassPersistentID("MonoBehaviour");

// The managed record's fields in the order the engine reads and writes them.
#define ANIMATION_EVENT_MANAGED_FIELDS(X)                                                                          \
    X(time, "time")                                                                                                \
    X(functionName, "functionName")                                                                                \
    X(stringParameter, "stringParameter")                                                                          \
    X(objectReferenceParameter, "objectReferenceParameter")                                                        \
    X(floatParameter, "floatParameter")                                                                            \
    X(intParameter, "intParameter")                                                                                \
    X(messageOptions, "messageOptions")                                                                            \
    X(source, "m_Source")                                                                                          \
    X(stateSender, "m_StateSender")                                                                                \
    X(animatorStateInfo, "m_AnimatorStateInfo")                                                                    \
    X(animatorClipInfo, "m_AnimatorClipInfo")

// Holds the class and the byte offset of each listed field. klass is set last, after each offset
// was found, so a non-null klass is the sign that the offsets can be used.
struct ManagedAnimationEventClass
{
    // The key of the cache: the other members belong to this image and are looked up again when
    // the engine image changes.
    ScriptingImagePtr image = nullptr;
    ScriptingClassHandle klass = nullptr;
#define DECLARE_OFFSET(member, name) uint32_t member = 0;
    ANIMATION_EVENT_MANAGED_FIELDS(DECLARE_OFFSET)
#undef DECLARE_OFFSET
};

const ManagedAnimationEventClass& GetManagedAnimationEventClass()
{
    static ManagedAnimationEventClass cached;
    const MonoManager* manager = GetMonoManagerPtr();
    ScriptingImagePtr image = manager != nullptr ? manager->GetCoreClasses().engineImage : nullptr;
    // Also true when a lookup for this image has failed before, so a missing class or field is not
    // searched for again at each event. Without a manager both sides start as null, and the empty
    // record is returned.
    if (image == cached.image)
        return cached;
    // Clearing the record first keeps offsets of a previously loaded assembly from surviving a
    // failed lookup, and storing the image before the search makes a failure count as cached.
    cached = ManagedAnimationEventClass();
    cached.image = image;
    if (image == nullptr)
        return cached;
    ScriptingClassHandle klass = ScriptingClassFromName(image, kEngineNamespace, "AnimationEvent");
    if (klass == nullptr)
        return cached;
// The first field that is not found leaves the whole function. The offsets found up to then stay
// in the record, but klass is still null, so callers do not use them.
#define FIND_OFFSET(member, name)                                                                                  \
    if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name))                                     \
        cached.member = ScriptingFieldGetOffset(field);                                                            \
    else                                                                                                           \
        return cached;
    ANIMATION_EVENT_MANAGED_FIELDS(FIND_OFFSET)
#undef FIND_OFFSET
    cached.klass = klass;
    return cached;
}

// Copies the raw bytes of the value without conversion. T must have the size and layout of the
// managed field, because a wider type would overwrite the field that follows. The object must not
// be null.
template <typename T>
void WriteField(ScriptingObjectPtr object, uint32_t offset, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

// The counterpart of WriteField, with the same demand on T: the bytes are taken as they are, so
// reading a 32-bit field as a wider type would include part of its neighbour.
template <typename T>
T ReadField(ScriptingObjectPtr object, uint32_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(T));
    return value;
}

// The managed class an engine object answers to: its script class for a behaviour.
ScriptingClassHandle ManagedClassOf(Object& object)
{
    // The id check is what makes the cast valid. A behaviour knows its script class directly,
    // while another object is asked through its managed wrapper and yields null if it has none.
    if (object.GetTypeRecord()->persistentTypeID == kMonoBehaviourClassID)
        return static_cast<MonoBehaviour&>(object).GetScriptingClass();
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(&object);
    return wrapper != nullptr ? ScriptingObjectGetClass(wrapper) : nullptr;
}

// False when the method's parameters cannot be served from the event.
bool AddArgument(ScriptingInvocation& call, const AnimationEvent& event, ScriptingMethodHandle method)
{
    const int parameters = ScriptingMethodGetParamCount(method);
    // A method without parameters is served by adding nothing. Two or more parameters are refused
    // before a type is looked up.
    if (parameters == 0)
        return true;
    if (parameters != 1)
        return false;
    ScriptingClassHandle klass = ScriptingClassFromType(ScriptingMethodGetParamType(method, 0));
    const ScriptingCoreClasses& core = GetMonoManagerPtr()->GetCoreClasses();
    if (klass == nullptr)
        return false;
    // The float, int and string tests compare exact classes, so a parameter of type double or long
    // matches none of them and the method is refused.
    if (klass == core.single)
    {
        call.AddFloat(event.floatParameter);
        return true;
    }
    if (klass == core.int32)
    {
        call.AddInt(event.intParameter);
        return true;
    }
    if (klass == core.string)
    {
        call.AddString(event.data);
        return true;
    }
    const ManagedAnimationEventClass& managed = GetManagedAnimationEventClass();
    if (managed.klass != nullptr && klass == managed.klass)
    {
        // The managed copy is made at this moment, so the state and the infos must already be set
        // on the event. Fire sets them before it calls this function.
        call.AddObject(AnimationEvent::ToManaged(event));
        return true;
    }
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassHandle engineObject = common != nullptr ? common->engineObject : nullptr;
    if (engineObject != nullptr && (klass == engineObject || ScriptingClassIsSubclassOfNoInterfaces(klass, engineObject)))
    {
        Object* target = event.objectReferenceParameter;
        // A missing target is passed as null whatever engine class the parameter names, so the
        // method is still called.
        if (target == nullptr)
        {
            call.AddObject(nullptr);
            return true;
        }
        ScriptingClassHandle targetClass = ManagedClassOf(*target);
        // The target may be of the parameter's class or derived from it. If it is neither, control
        // leaves this block and reaches the final false: a method that takes a Texture is not
        // called for an event that refers to an AudioClip.
        if (targetClass != nullptr && (targetClass == klass || ScriptingClassIsSubclassOfNoInterfaces(targetClass, klass)))
        {
            call.AddObject(ScriptingWrapperFor(target));
            return true;
        }
    }
    // Enums are recognised by kind because each has a class of its own. The event's int is passed
    // on without a check that the enum has a member with that value.
    if (ScriptingClassIsEnum(klass))
    {
        call.AddEnum(event.intParameter);
        return true;
    }
    return false;
}
} // namespace

void AnimationClip::FireAnimationEvents(float from, float to, Component& animator, AnimatorStateInfo* stateInfo,
                                        AnimatorClipInfo* clipInfo, bool reverse)
{
    // These events come from an animator and not from an AnimationState, so the state is null. The
    // managed event then reports source 2 if clip info is given and 0 otherwise.
    ForEachEventBetween(from, to, reverse,
                        [&](AnimationEvent& event)
                        { AnimationEvent::FireOnGameObject(event, animator, nullptr, stateInfo, clipInfo); });
}

// Returns false only when the component has no game object or the object is inactive. True means
// that the scripts were searched, even if none of them has the method.
bool AnimationEvent::FireOnGameObject(AnimationEvent& event, Component& component, AnimationState* state,
                                      AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // The component list's type indices find the scripts without reading the other components.
    const uint32_t scriptType = TypeOf<MonoBehaviour>()->runtimeTypeIndex;
    // The count is read again on each pass because a called method can add components to the same
    // object.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentTypeIndexAtIndex(i) != scriptType)
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(gameObject->GetComponentAtIndex(i));
        const ScriptingMethodHandle method = MonoBehaviourFindMethod(behaviour, event.functionName.c_str());
        // Each script that has the method is called, not just the first one found. A script
        // without it is passed over silently, and the result of Fire is not used.
        if (!method.IsNull())
            Fire(event, state, behaviour, stateInfo, clipInfo, method);
    }
    return true;
}

// Returns false only when there is no managed instance or no method to call. A method whose
// parameters do not fit is logged as an error and still gives true.
bool AnimationEvent::Fire(AnimationEvent& event, AnimationState* state, MonoBehaviour& behaviour,
                          AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo, ScriptingMethodHandle method)
{
    ScriptingObjectPtr instance = behaviour.GetCachedScriptingObject();
    if (instance == nullptr || method.IsNull())
        return false;
    // Set before AddArgument, which may copy them into a managed event. They are valid only for
    // this call.
    event.stateSender = state;
    event.animatorStateInfo = stateInfo;
    event.animatorClipInfo = clipInfo;
    ScriptingInvocation call(instance, method);
    call.contextInstanceID = behaviour.GetInstanceID();
    if (AddArgument(call, event, method))
    {
        // Keeps a called script from destroying components immediately while the caller is still
        // walking the component list. The previous value is restored and not simply cleared, so an
        // event fired from inside another call leaves the outer restriction in place.
        const uint32_t previous = SetRestrictedOperations(kRestrictComponentDestroyImmediate);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(&exception);
        // Restored before the result is looked at, so a coroutine started from a returned
        // enumerator begins under the caller's restrictions.
        SetRestrictedOperations(previous);
        // The call logged a thrown exception with the behaviour as context.
        if (exception == nullptr && result != nullptr &&
                 ScriptingMethodReturnsEnumerator(method, GetMonoManagerPtr()->GetCoreClasses().iEnumerator))
            MonoBehaviourStartCoroutineManaged(behaviour, result, method, nullptr);
    }
    else
    {
        // snprintf cuts the text to fit and still terminates it, so very long method or class
        // names shorten the message and do not overrun the buffer.
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                      "and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                      ScriptingMethodGetName(method), behaviour.GetScriptClassName());
        ReportLogMessage(message, 0, "", 0, kLogModeError, behaviour.GetInstanceID(), 0, 0);
    }
    // The event stays with its owner after this call, while the state and infos belong to the
    // caller. Clearing them keeps the event from pointing at data that may be gone by the next
    // use.
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
    return true;
}

// Makes a new managed object on each call, so two scripts that receive the same event get separate
// copies, and changes a script makes do not reach the native event. Returns null when the managed
// class or one of its fields was not found.
ScriptingObjectPtr AnimationEvent::ToManaged(const AnimationEvent& event)
{
    const ManagedAnimationEventClass& managed = GetManagedAnimationEventClass();
    if (managed.klass == nullptr)
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(managed.klass);
    if (object == nullptr)
        return nullptr;
    WriteField(object, managed.time, event.time);
    WriteField(object, managed.functionName, ScriptingStringNewUTF8(event.functionName.c_str()));
    WriteField(object, managed.stringParameter, ScriptingStringNewUTF8(event.data.c_str()));
    WriteField(object, managed.objectReferenceParameter, ScriptingWrapperFor(event.objectReferenceParameter));
    WriteField(object, managed.floatParameter, event.floatParameter);
    WriteField(object, managed.intParameter, event.intParameter);
    WriteField(object, managed.messageOptions, event.messageOptions);
    // A state takes precedence over clip info: 1 when a state is set, 2 when only clip info is
    // set, and 0 when neither is. Animator info alone also gives 0.
    const int32_t source = event.stateSender != nullptr ? 1 : event.animatorClipInfo != nullptr ? 2 : 0;
    WriteField(object, managed.source, source);
    WriteField(object, managed.stateSender, WrapAnimationState(event.stateSender));
    // The info is stored by value inside the managed object, so a default one is written when the
    // caller gave none. The native struct therefore has to match the managed struct's layout.
    WriteField(object, managed.animatorStateInfo,
               event.animatorStateInfo != nullptr ? *event.animatorStateInfo : AnimatorStateInfo());
    WriteField(object, managed.animatorClipInfo,
               event.animatorClipInfo != nullptr ? *event.animatorClipInfo : AnimatorClipInfo());
    return object;
}

// Gives a default event for a null object or when the managed class is not available, so the
// caller gets no separate sign of failure.
AnimationEvent AnimationEvent::FromManaged(ScriptingObjectPtr managedEvent)
{
    AnimationEvent event;
    const ManagedAnimationEventClass& managed = GetManagedAnimationEventClass();
    if (managedEvent == nullptr || managed.klass == nullptr)
        return event;
    event.time = ReadField<float>(managedEvent, managed.time);
    event.functionName = ScriptingStringToUTF8(ReadField<ScriptingStringPtr>(managedEvent, managed.functionName));
    event.data = ScriptingStringToUTF8(ReadField<ScriptingStringPtr>(managedEvent, managed.stringParameter));
    // The managed reference is turned into its native object first and then into a PPtr, the form
    // in which an event keeps its reference.
    Object* target = ScriptingObjectToNative<Object>(
        ReadField<ScriptingObjectPtr>(managedEvent, managed.objectReferenceParameter));
    event.objectReferenceParameter = PPtr<Object>(target);
    event.floatParameter = ReadField<float>(managedEvent, managed.floatParameter);
    event.intParameter = ReadField<int32_t>(managedEvent, managed.intParameter);
    // The source, the state and the two infos are not read back. They describe one delivery, and
    // Fire sets the native ones anew for each call.
    event.messageOptions = ReadField<int32_t>(managedEvent, managed.messageOptions);
    return event;
}
