#pragma once
// Fixed-capacity lists of plain functions through which engine events fan out. An array owns
// nothing, never allocates and never locks: registration, removal and invocation happen on the
// main thread (the log-message array is also invoked on logging threads, but only changed on
// the main thread). Construction is constant, so arrays that are globals exist before any
// static initializer runs and need no destruction.
//
// Every entry of one array receives the same event arguments; an entry registered with user
// data receives it first. Invocation reads the count again before every call, so a callback
// that registers or unregisters during a walk affects the rest of that walk.
#include <cstdint>
#include <type_traits>

// Logs the refused-registration error; shared by every instantiation.
void ReportCallbackRegistrationFailed();

template <typename... Args>
class CallbackArray
{
public:
    static constexpr uint32_t kMaxCallback = 64;

    using CallbackFunction = void (*)(Args...);
    using CallbackFunctionWithUserData = void (*)(void* userData, Args...);

    constexpr CallbackArray() : m_Entries{}, m_Count(0) {}

    // Stores function (called without user data) when given, else userDataFunction (called
    // with userData first).
    void Register(CallbackFunction function, CallbackFunctionWithUserData userDataFunction = nullptr,
                  void* userData = nullptr)
    {
        if (function != nullptr)
            Append(reinterpret_cast<GenericFunction>(function), userData, false);
        else
            Append(reinterpret_cast<GenericFunction>(userDataFunction), userData, true);
    }
    void RegisterWithUserData(CallbackFunctionWithUserData userDataFunction, void* userData)
    {
        Append(reinterpret_cast<GenericFunction>(userDataFunction), userData, true);
    }
    // Removes the earliest entry holding the function (its user data is not compared).
    void Unregister(CallbackFunction function) { Remove(reinterpret_cast<GenericFunction>(function)); }
    void Unregister(CallbackFunctionWithUserData function)
    {
        Remove(reinterpret_cast<GenericFunction>(function));
    }

    bool IsRegistered(CallbackFunction function) const
    {
        return Find(reinterpret_cast<GenericFunction>(function)) >= 0;
    }
    bool IsRegistered(CallbackFunctionWithUserData function) const
    {
        return Find(reinterpret_cast<GenericFunction>(function)) >= 0;
    }
    bool IsEmpty() const { return m_Count == 0; }
    uint32_t GetCount() const { return m_Count; }

    void Invoke() requires(sizeof...(Args) == 0) { InvokeAll(); }
    template <typename A>
    void InvokeWithArg(A&& a) requires(sizeof...(Args) == 1)
    {
        InvokeAll(a);
    }
    template <typename A, typename B>
    void InvokeWithTwoArgs(A&& a, B&& b) requires(sizeof...(Args) == 2)
    {
        InvokeAll(a, b);
    }
    template <typename A, typename B, typename C>
    void InvokeWithThreeArgs(A&& a, B&& b, C&& c) requires(sizeof...(Args) == 3)
    {
        InvokeAll(a, b, c);
    }
    template <typename A, typename B, typename C, typename D>
    void InvokeWithFourArgs(A&& a, B&& b, C&& c, D&& d) requires(sizeof...(Args) == 4)
    {
        InvokeAll(a, b, c, d);
    }
    template <typename A, typename B, typename C, typename D, typename E>
    void InvokeWithFiveArgs(A&& a, B&& b, C&& c, D&& d, E&& e) requires(sizeof...(Args) == 5)
    {
        InvokeAll(a, b, c, d, e);
    }
    // The log core's form: (message, stripped stack trace, log type, isMainThread).
    template <typename A, typename B, typename C, typename D>
    void InvokeLogMessage(A&& message, B&& trace, C&& type, D&& isMainThread) requires(sizeof...(Args) == 4)
    {
        InvokeAll(message, trace, type, isMainThread);
    }

private:
    // Both kinds of function are kept as one code pointer and cast back by the flag, so that
    // removal compares the function alone.
    using GenericFunction = void (*)();

    struct Entry
    {
        GenericFunction function;
        void* userData;
        bool takesUserData;
    };

    void Append(GenericFunction function, void* userData, bool takesUserData)
    {
        if (m_Count >= kMaxCallback)
        {
            ReportCallbackRegistrationFailed();
            return;
        }
        m_Entries[m_Count] = {function, userData, takesUserData};
        ++m_Count;
    }

    int Find(GenericFunction function) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].function == function)
                return static_cast<int>(i);
        return -1;
    }

    void Remove(GenericFunction function)
    {
        const int found = Find(function);
        if (found < 0)
            return;
        --m_Count;
        for (uint32_t j = static_cast<uint32_t>(found); j < m_Count; ++j)
            m_Entries[j] = m_Entries[j + 1];
        m_Entries[m_Count] = {};
    }

    template <typename... CallArgs>
    void InvokeAll(CallArgs&... args)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry entry = m_Entries[i];
            if (entry.takesUserData)
                reinterpret_cast<CallbackFunctionWithUserData>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<CallbackFunction>(entry.function)(args...);
        }
    }

    Entry m_Entries[kMaxCallback];
    uint32_t m_Count;
};

static_assert(std::is_trivially_destructible_v<CallbackArray<>>, "globals of this type are never destroyed");
