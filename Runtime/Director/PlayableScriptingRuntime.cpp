#include "Runtime/Director/PlayableScriptingRuntime.h"

#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/ScriptingAPI.h"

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
