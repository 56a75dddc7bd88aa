#include "Runtime/Core/Utilities/CallbackArray.h"

#include "Runtime/Core/Logging/LogAssert.h"

void ReportCallbackRegistrationFailed()
{
    NIMBO_LOG_WITH_MODE("Callback registration failed. Increase kMaxCallback.", kLogModeError | 0x10);
}
