/*
 * Answers the managed crash report calls with fixed empty results, without looking at the id or
 * keeping state.
 */
#include "Runtime/ScriptingAPI/CrashReportBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"

#include <vector>

namespace CrashReportBindings
{
ScriptingArrayPtr GetReports()
{
    // The empty vector becomes a zero-length array, so a script can loop over the result without a
    // special case.
    return StringVectorToScriptingArray(std::vector<core::string>());
}

ScriptingStringPtr GetReportData(ICallString, double* secondsSinceUnixEpoch)
{
    *secondsSinceUnixEpoch = 0.0;
    return nullptr;
}

bool RemoveReport(ICallString)
{
    return false;
}
} // namespace CrashReportBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(CrashReport,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.CrashReport", CrashReportBindings,
                                                             GetReports, GetReportData, RemoveReport))
