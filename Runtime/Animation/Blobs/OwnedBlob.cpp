/*
 * Builds one error text from the blob's kind, owner, reason and optional field, then logs it.
 */
#include "Runtime/Animation/Blobs/OwnedBlob.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"

void ReportRefusedBlob(const char* kind, const char* ownerName, const char* reason, const char* field)
{
    core::string message("The ");
    message += kind;
    message += " of '";
    // A null name leaves empty quotes, since appending a null C string is undefined.
    message += ownerName != nullptr ? ownerName : "";
    message += "' is damaged (";
    message += reason != nullptr ? reason : "";
    if (field != nullptr)
    {
        message += " at ";
        message += field;
    }
    message += ") and was not loaded.";
    ErrorString(message.c_str());
}
