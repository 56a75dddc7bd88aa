#include "Runtime/ScriptingAPI/CrashReportBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"

#include <vector>

namespace CrashReportBindings
{
ScriptingArrayPtr GetReports()
{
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

#define CRASH_REPORT_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.CrashReport", CrashReportBindings, name)
DEFINE_SCRIPTING_INTERNAL_CALLS(CrashReport,
    CRASH_REPORT_CALL(GetReports),
    CRASH_REPORT_CALL(GetReportData),
    CRASH_REPORT_CALL(RemoveReport))
#undef CRASH_REPORT_CALL
