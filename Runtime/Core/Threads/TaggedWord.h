#pragma once
// A {pointer, change counter} pair swapped as one unit. The counter grows with every successful
// change, so a pointer that left and came back (ABA) no longer matches an old snapshot. On
// x86_64 the pair is 16 bytes wide and changes with one 16-byte compare-and-swap (-mcx16).
#include <cstdint>

template <typename T>
struct alignas(16) TaggedWord
{
    T* pointer;
    uint64_t counter;
};

// Counter first, then pointer: a torn snapshot pairs an old counter with a newer pointer, which
// no compare-and-swap accepts, and the pointer alone is never older than the counter.
template <typename T>
inline TaggedWord<T> LoadTaggedWord(const TaggedWord<T>& word)
{
    TaggedWord<T> w;
    w.counter = __atomic_load_n(&word.counter, __ATOMIC_ACQUIRE);
    w.pointer = __atomic_load_n(&word.pointer, __ATOMIC_ACQUIRE);
    return w;
}

// On failure expected receives the current word.
template <typename T>
inline bool CompareExchangeTaggedWord(TaggedWord<T>& word, TaggedWord<T>& expected, TaggedWord<T> desired)
{
    unsigned __int128 exp;
    unsigned __int128 des;
    __builtin_memcpy(&exp, &expected, sizeof(exp));
    __builtin_memcpy(&des, &desired, sizeof(des));
    const unsigned __int128 old =
        __sync_val_compare_and_swap(reinterpret_cast<unsigned __int128*>(&word), exp, des);
    if (old == exp)
        return true;
    __builtin_memcpy(&expected, &old, sizeof(old));
    return false;
}
