#include "Runtime/Core/Init/EngineGlobals.h"

#include "Runtime/Core/Threads/CurrentThread.h"

namespace
{
constinit EngineVersion s_EngineVersion;
constinit uint32_t s_StaticInitializationThreadID = 0;

struct RecordStartUpFacts
{
    RecordStartUpFacts()
    {
        s_StaticInitializationThreadID = GetCurrentThreadID();
        SetMainThreadID(s_StaticInitializationThreadID);
        s_EngineVersion = ParseVersion(kEngineVersionText);
    }
} s_RecordStartUpFacts;
} // namespace

const EngineVersion& GetEngineVersionRecord()
{
    return s_EngineVersion;
}

uint32_t GetStaticInitializationThreadID()
{
    return s_StaticInitializationThreadID;
}
