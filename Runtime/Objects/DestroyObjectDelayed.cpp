/*
 * Queues a one-shot call that runs DestroyObjectChecked when due, and does nothing if there is no
 * DelayedCallManager to hold it.
 */
#include "Runtime/Objects/DestroyObjectDelayed.h"

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"

namespace
{
int32_t DestroyWhenDue(Object* object, void*)
{
    DestroyObjectChecked(object, false);
    return 0;
}
} // namespace

void DestroyObjectDelayed(Object* object, float delay)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CallDelayed(&DestroyWhenDue, object, delay, nullptr, 0.0f, nullptr, kDestroyObjectDelayedMode);
}
