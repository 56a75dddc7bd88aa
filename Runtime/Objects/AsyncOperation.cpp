/*
 * A waiter counts as present exactly while its callback pointer is set, and telling or cancelling
 * clears that pointer, so whichever comes second does nothing.
 */
#include "Runtime/Objects/AsyncOperation.h"

namespace
{
AsyncOperationObjectResolver g_ObjectResolver = nullptr;
}

void SetAsyncOperationObjectResolver(AsyncOperationObjectResolver resolver)
{
    g_ObjectResolver = resolver;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    Object* object = m_Object != 0 && g_ObjectResolver != nullptr ? g_ObjectResolver(m_Object) : nullptr;
    if (object != nullptr)
        m_Callback(object, m_UserData);
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    // Cleared last, so HasCompletionCallback still answers true while the two callbacks run.
    m_Callback = nullptr;
}

void AsyncOperation::CancelCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    // A waiter may come without a clean-up; cancelling it must not call through null.
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    m_Callback = nullptr;
}
