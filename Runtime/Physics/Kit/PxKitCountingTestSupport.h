#pragma once
// Counts the kit queries made while it lives, by kind, through the kit's query observer: the
// counting kit of the query tests ("capacity 0 never asks the kit", "a far packet is never
// swept"). One at a time; counts from any thread.
#include "Runtime/Physics/Kit/PxKit.h"

#include <atomic>

class CountingKitQueries
{
public:
    CountingKitQueries()
    {
        for (std::atomic<int>& count : Counts())
            count.store(0);
        PxKitSetQueryObserver(&Count);
    }
    ~CountingKitQueries() { PxKitSetQueryObserver(nullptr); }
    CountingKitQueries(const CountingKitQueries&) = delete;
    CountingKitQueries& operator=(const CountingKitQueries&) = delete;

    int Of(PxKitQueryKind kind) const { return Counts()[static_cast<int>(kind)].load(); }
    int All() const
    {
        int total = 0;
        for (const std::atomic<int>& count : Counts())
            total += count.load();
        return total;
    }

private:
    static std::atomic<int> (&Counts())[4]
    {
        static std::atomic<int> counts[4];
        return counts;
    }
    static void Count(PxKitQueryKind kind) { Counts()[static_cast<int>(kind)].fetch_add(1); }
};
