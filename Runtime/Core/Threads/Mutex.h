#pragma once
// The engine's one blocking lock: recursive, like the critical section it stands for (the
// object lock is taken again by the thread that holds it). Construction never allocates, so
// mutexes work in globals before the entry point. A critical section's spin count has no
// counterpart for a recursive system mutex. Never used on a path that must not block.
#include <pthread.h>

class Mutex
{
public:
    Mutex() { Initialize(); }
    ~Mutex() { pthread_mutex_destroy(&m_Mutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    // Whether the lock was taken (also true for the thread that holds it already).
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

    // In a forked child, for a lock its one thread took just before the fork: the lock is made
    // anew, free. Unlocking cannot do it: a recursive lock belongs to the thread id it was
    // taken under, and the thread has another id in the child.
    void ResetInForkedChild() { Initialize(); }

    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

private:
    void Initialize()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_Mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }

    pthread_mutex_t m_Mutex;
};
