/*
 * Connects the playable class services to the scripting runtime and copies playable handles
 * between the native struct and the managed value. Reads and writes share one cached layout,
 * measured from the managed class on first use and marked unmeasured when the scripting domain is
 * torn down, so offsets from one domain are not carried into the next. Casting a playable makes a
 * managed object of the requested class, stores the handle in it and then runs its constructor.
 */
#include "Runtime/Director/PlayableScriptingRuntime.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

#include <cstring>

void InstallPlayableScriptingRuntime()
{
    PlayableScriptingServices& services = GetPlayableScriptingServices();
    services.classOf = &ScriptingObjectGetClass;
    services.parentOf = &ScriptingClassGetParent;
    services.isGeneric = [](ScriptingClassPtr klass) {
        return ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass);
    };
    // The runtime's search also walks the bases; the callers walk them too and stop before the
    // runtime's object class, which has none of the callbacks' names.
    services.findMethod = [](ScriptingClassPtr klass, const char* name) {
        return ScriptingFindMethodByName(klass, name, -1);
    };
    services.objectNew = &ScriptingObjectNew;
}

namespace
{
struct MeasuredPlayableLayout
{
    ManagedPlayableLayout layout;
    // Also set when the class or a field was not found, so the default layout then stands until
    // the next teardown instead of being looked up on every call.
    bool measured = false;
};

MeasuredPlayableLayout& PlayableLayoutCache()
{
    static MeasuredPlayableLayout cache;
    return cache;
}

void ForgetPlayableLayout()
{
    PlayableLayoutCache().measured = false;
}

void MeasurePlayableLayout(ManagedPlayableLayout& layout)
{
    // Resetting first means that the early returns below leave the native defaults, not offsets
    // from an earlier domain.
    layout = ManagedPlayableLayout();
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassHandle klass = common != nullptr ? common->playable : nullptr;
    if (klass == nullptr)
        return;
    ScriptingFieldPtr node = ScriptingClassGetFieldFromName(klass, "m_Handle");
    ScriptingFieldPtr version = ScriptingClassGetFieldFromName(klass, "m_Version");
    if (node == nullptr || version == nullptr)
        return;
    // Field offsets count the header of the boxed form; the value starts after it.
    const size_t header = GetScriptingObjectLayout().headerSize;
    // With a 16-byte header, fields at 16 and 24 and an instance size of 32 give offsets 0 and 8
    // and a size of 16.
    layout.nodeOffset = ScriptingFieldGetOffset(node) - header;
    layout.versionOffset = ScriptingFieldGetOffset(version) - header;
    layout.size = static_cast<size_t>(ScriptingClassGetInstanceSize(klass)) - header;
}
} // namespace

const ManagedPlayableLayout& GetManagedPlayableLayout()
{
    MeasuredPlayableLayout& cache = PlayableLayoutCache();
    // The teardown callback clears only the flag, so each new domain measures again into the same
    // static object; the registration check keeps the callback from being added a second time.
    if (!cache.measured)
    {
        MeasurePlayableLayout(cache.layout);
        cache.measured = true;
        // A domain reload may lay the class out anew.
        if (!GetScriptingDomainTeardownCallbacks().IsRegistered(&ForgetPlayableLayout))
            RegisterScriptingDomainCallbacks(nullptr, &ForgetPlayableLayout);
    }
    return cache.layout;
}

PlayableHandle ReadManagedPlayable(const void* value)
{
    PlayableHandle handle;
    if (value == nullptr)
        return handle;
    const ManagedPlayableLayout& layout = GetManagedPlayableLayout();
    const char* bytes = static_cast<const char*>(value);
    // Copied field by field at the measured offsets, because the managed order and padding need
    // not match the native struct.
    std::memcpy(&handle.node, bytes + layout.nodeOffset, sizeof(handle.node));
    std::memcpy(&handle.version, bytes + layout.versionOffset, sizeof(handle.version));
    return handle;
}

void WriteManagedPlayable(void* value, const PlayableHandle& handle)
{
    if (value == nullptr)
        return;
    const ManagedPlayableLayout& layout = GetManagedPlayableLayout();
    char* bytes = static_cast<char*>(value);
    std::memcpy(bytes + layout.nodeOffset, &handle.node, sizeof(handle.node));
    std::memcpy(bytes + layout.versionOffset, &handle.version, sizeof(handle.version));
}

void SetPlayableHandle(ScriptingObjectPtr object, const PlayableHandle& handle)
{
    if (object == nullptr)
        return;
    ScriptingClassHandle klass = ScriptingObjectGetClass(object);
    if (ScriptingClassIsValueType(klass))
    {
        // The playable value types begin with their Playable; a smaller value (any struct a
        // script names) is left as it is rather than written past its end.
        const size_t header = GetScriptingObjectLayout().headerSize;
        const int32_t size = ScriptingClassGetInstanceSize(klass);
        // The sign is tested before the cast, since a negative size would turn into a huge
        // unsigned one and pass. With a 16-byte header and a 16-byte layout, a boxed size of 24 is
        // skipped and 32 is written.
        if (size >= 0 && static_cast<size_t>(size) >= header + GetManagedPlayableLayout().size)
            WriteManagedPlayable(reinterpret_cast<char*>(object) + header, handle);
    }
    else
    {
        ScriptingInvocation invocation(ScriptingFindMethodByName(klass, "SetHandle", 2));
        if (!invocation.method.IsNull())
        {
            invocation.object = object;
            // The arguments go in by position, version before node, as SetHandle takes them.
            invocation.AddInt(handle.version);
            invocation.AddPointer(handle.node);
            invocation.Invoke();
        }
    }
    ScriptingObjectInvokeDefaultConstructor(object);
}

ScriptingObjectPtr Playable::CastTo(ScriptingClassPtr klass)
{
    if (klass == nullptr || !IsOfClass(klass))
        return nullptr;
    // Each successful cast makes a new object, so several managed objects can carry the same
    // handle.
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    SetPlayableHandle(object, GetHandle());
    return object;
}
