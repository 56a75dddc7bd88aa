#pragma once
// Every call the player makes that has nothing behind it yet, with the subsystem folder it waits
// for. A stand-in names itself to the call record (CallTrace.h) and answers its own answer, which
// a test may turn around. A row waits for a subsystem folder or, where the folder's library is
// already built piece by piece, for the source file that will hold the real class. When the
// folder gets its library in ENGINE_SUBSYSTEMS, or that file exists, StandIns.Waiting fails
// until the row is replaced by the real call: a stand-in cannot outlive what it stands for.
// Main thread only.
#include "Platform/Host/CallTrace.h"

#include <array>
#include <cstddef>

// X(enumerator, name in the call record, subsystem folder or source file it waits for)
// No call waits for anything now; a new stand-in adds its row here.
#define HOST_STAND_INS(X)

namespace host
{
enum class StandIn
{
#define HOST_STAND_IN_ENUM(id, name, subsystem) id,
    HOST_STAND_INS(HOST_STAND_IN_ENUM)
#undef HOST_STAND_IN_ENUM
        Count
};

struct StandInRow
{
    const char* name;
    const char* subsystem;
};

// An array, so that the table may be empty.
inline constexpr std::array<StandInRow, size_t(StandIn::Count)> kStandIns = {{
#define HOST_STAND_IN_ROW(id, name, subsystem) {name, subsystem},
    HOST_STAND_INS(HOST_STAND_IN_ROW)
#undef HOST_STAND_IN_ROW
}};

// Records the stand-in (with its detail parts, as TraceCall does) and answers `answer`, turned
// around when a test flipped its name.
template <class... Parts>
inline bool StandInAnswer(StandIn which, bool answer = true, const Parts&... detail)
{
    const char* name = kStandIns[size_t(which)].name;
    TraceCall(name, detail...);
    return InjectableAnswer(name, answer);
}
} // namespace host
