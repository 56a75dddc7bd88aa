/*
 * Records the initializing thread's id and the parsed engine version, and seeds the scripts'
 * random generator, all from the constructor of one static object; the getters only read the
 * stored results.
 */
#include "Runtime/Core/Init/EngineGlobals.h"

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <ctime>

namespace
{
// Constant initialization comes before any constructor runs, so it cannot overwrite what the
// constructor below stores.
constinit EngineVersion s_EngineVersion;
constinit uint32_t s_StaticInitializationThreadID = 0;

struct RecordStartUpFacts
{
    RecordStartUpFacts()
    {
        s_StaticInitializationThreadID = GetCurrentThreadID();
        SetMainThreadID(s_StaticInitializationThreadID);
        s_EngineVersion = ParseVersion(kEngineVersionText);
        // Each run of the player starts the scripts' random sequence somewhere else.
        GetScriptingRandom().SetSeed(static_cast<uint32_t>(std::time(nullptr)));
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
