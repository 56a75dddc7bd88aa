#pragma once
// The internal calls of the managed "CrashReport". This player keeps no reports of earlier runs
// for scripts (its crash folders are for the user), so the list is empty, a report has no data
// and none can be removed. Any thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>

namespace CrashReportBindings
{
ScriptingArrayPtr GetReports();
// Writes 0 to the time; null text.
ScriptingStringPtr GetReportData(ICallString id, double* secondsSinceUnixEpoch);
bool RemoveReport(ICallString id);
} // namespace CrashReportBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(CrashReport);
