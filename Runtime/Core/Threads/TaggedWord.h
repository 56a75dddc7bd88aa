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

// One 16-byte atomic read: a compare-and-swap of {0, 0} with itself, which leaves any other
// value untouched and answers the whole word as it was at one instant. The word is only ever
// changed whole, so it is only ever read whole too; the pair is consistent and the read
// acquires what the last change released.
template <typename T>
inline TaggedWord<T> LoadTaggedWord(const TaggedWord<T>& word)
{
    const unsigned __int128 value = __sync_val_compare_and_swap(
        reinterpret_cast<unsigned __int128*>(const_cast<TaggedWord<T>*>(&word)), static_cast<unsigned __int128>(0),
        static_cast<unsigned __int128>(0));
    TaggedWord<T> w;
    __builtin_memcpy(&w, &value, sizeof(w));
    return w;
}

// A starting guess for a compare-and-swap loop: the two halves are read apart and may come from
// different changes, so the pair is only a guess that the compare-and-swap confirms or
// corrects (and acquires), at the price of one locked instruction instead of two. Each half on
// its own is a true value of some instant: a null pointer means the word held null then. The
// pointer is acquired, since a guess may be followed into a node before the swap proves it;
// the counter is read first, so two guesses with equal counters saw no change in between.
template <typename T>
inline TaggedWord<T> GuessTaggedWord(const TaggedWord<T>& word)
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
