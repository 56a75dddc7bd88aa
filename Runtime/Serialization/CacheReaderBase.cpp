/*
 * Lets sources and sinks that lack one contiguous memory block inherit a refusal: an error is
 * logged and callers must expect null.
 */
#include "Runtime/Serialization/CacheReaderBase.h"

#include "Runtime/Core/Logging/LogAssert.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
