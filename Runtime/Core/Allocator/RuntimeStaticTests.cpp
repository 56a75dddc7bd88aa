/*
 * Checks the runtime-static table and the RuntimeStatic holder built on it. Most tests make a
 * private table, register callbacks that append to a log or holders that create a HeldObject, run
 * the inits and cleanups by hand and compare order, counts and pointers. Two tests use the
 * process-wide table, whose records stay for the life of the process, so they do not depend on how
 * full it is. Overflow is tested in death tests, because it ends the process that causes it.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <string>
#include <vector>

namespace
{
struct CallLog
{
    std::vector<std::string> calls;
};

// Passed as userData by address, so an Entry and its log must outlive the last execute call on the
// table that holds them.
struct Entry
{
    CallLog* log;
    const char* name;
};

void RecordInit(void* userData)
{
    auto* e = static_cast<Entry*>(userData);
    e->log->calls.push_back(std::string("init ") + e->name);
}

void RecordCleanup(void* userData)
{
    auto* e = static_cast<Entry*>(userData);
    e->log->calls.push_back(std::string("cleanup ") + e->name);
}

void DoNothing(void*) {}

// Each test owns its table for its own duration: a table kept past the test would hold heap
// memory (a whole pool) that later tests of the allocators do not expect.
std::unique_ptr<RuntimeStaticTable> FreshTable()
{
    return std::make_unique<RuntimeStaticTable>();
}
} // namespace

TEST(RuntimeStatic, InitsRunInKeyOrderAndCleanupsInReverseOfTheSortedTable)
{
    const std::unique_ptr<RuntimeStaticTable> owned = FreshTable();
    RuntimeStaticTable& table = *owned;
    CallLog log;
    Entry one{&log, "1"}, minus{&log, "-1"}, zero{&log, "0"};
    // Registered as 1, -1, 0, which is neither ascending nor descending, so the expected order can
    // only come from sorting.
    table.Register(RecordInit, RecordCleanup, 1, &one);
    table.Register(RecordInit, RecordCleanup, -1, &minus);
    table.Register(RecordInit, RecordCleanup, 0, &zero);

    table.ExecutePendingInitializers();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"init -1", "init 0", "init 1"}));

    log.calls.clear();
    table.ExecuteCleanups();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"cleanup 1", "cleanup 0", "cleanup -1"}));
}

TEST(RuntimeStatic, SecondExecutionRunsOnlyNewRecordsAndSortsThemIn)
{
    const std::unique_ptr<RuntimeStaticTable> owned = FreshTable();
    RuntimeStaticTable& table = *owned;
    CallLog log;
    Entry a{&log, "a"}, b{&log, "b"}, late{&log, "late"};
    table.Register(RecordInit, RecordCleanup, 0, &a);
    table.Register(RecordInit, RecordCleanup, 1, &b);
    table.ExecutePendingInitializers();

    log.calls.clear();
    // The next sort moves this record in front of two finished ones; their done flags travel with
    // them, so neither a nor b is initialised again.
    table.Register(RecordInit, RecordCleanup, -1, &late);
    table.ExecutePendingInitializers();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"init late"}));
    for (int i = 0; i < table.GetCount(); ++i)
        EXPECT_EQ(table.GetRecord(i).done, 1) << i;

    // Cleanups follow the order of the last sort: late (-1) is now first in the table.
    log.calls.clear();
    table.ExecuteCleanups();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"cleanup b", "cleanup a", "cleanup late"}));
}

TEST(RuntimeStatic, NullInitIsSkippedButItsCleanupRuns)
{
    const std::unique_ptr<RuntimeStaticTable> owned = FreshTable();
    RuntimeStaticTable& table = *owned;
    CallLog log;
    Entry e{&log, "x"};
    table.Register(nullptr, RecordCleanup, 0, &e);
    table.ExecutePendingInitializers();
    EXPECT_TRUE(log.calls.empty());
    // done stays 0 for a skipped init, which shows that the cleanup below does not depend on it.
    EXPECT_EQ(table.GetRecord(0).done, 0);
    table.ExecuteCleanups();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"cleanup x"}));
}

namespace
{
// The callback receives only userData, so it reaches the test's table through this pointer. The
// test sets it before the pass and clears it before the table is destroyed.
RuntimeStaticTable* s_ChainTable;
CallLog s_ChainLog;
Entry s_Chained{&s_ChainLog, "chained"};
void RegisterAnother(void*)
{
    s_ChainLog.calls.push_back("init first");
    // The key is smaller than that of the record now running, but sorting is over for this pass:
    // the record is appended at index 1 and runs second.
    s_ChainTable->Register(RecordInit, nullptr, -5, &s_Chained);
}
} // namespace

TEST(RuntimeStatic, RecordsRegisteredByAnInitRunInTheSamePass)
{
    const std::unique_ptr<RuntimeStaticTable> owned = FreshTable();
    s_ChainTable = owned.get();
    s_ChainLog.calls.clear();
    s_ChainTable->Register(RegisterAnother, nullptr, 0, nullptr);
    s_ChainTable->ExecutePendingInitializers();
    EXPECT_EQ(s_ChainLog.calls, (std::vector<std::string>{"init first", "init chained"}));
    s_ChainTable = nullptr;
}

TEST(RuntimeStaticDeathTest, The401stRegistrationEndsTheProcessWithExitCodeMinusOne)
{
    const std::unique_ptr<RuntimeStaticTable> owned = FreshTable();
    RuntimeStaticTable& table = *owned;
    for (int i = 0; i < RuntimeStaticTable::kMaxRecords; ++i)
        table.Register(DoNothing, nullptr, 0, nullptr);
    EXPECT_EQ(table.GetCount(), 400);
    // The statement runs in a child process, so the test program survives. An exit status keeps
    // only the low 8 bits, which turns -1 into 255.
    EXPECT_EXIT(table.Register(DoNothing, nullptr, 0, nullptr), ::testing::ExitedWithCode(255), "");
}

TEST(RuntimeStatic, ProcessTableRunsRegisteredInitsOnce)
{
    // The process table cannot forget a record: a repeated run adds one more, already-done
    // records stay done, and only the count of this run's init matters.
    static int runs;
    // Reset because a static keeps its value when the test is repeated in one process. It has to
    // be static, since a lambda that becomes a plain function pointer cannot capture.
    runs = 0;
    RegisterRuntimeStaticUnnamed([](void*) { ++runs; }, nullptr, 0, nullptr);
    ExecutePendingRuntimeStaticInitializers();
    // The second call finds done already set on the record and must leave the counter at 1.
    ExecutePendingRuntimeStaticInitializers();
    EXPECT_EQ(runs, 1);
}

TEST(RuntimeStaticDeathTest, OverflowingTheProcessTableEndsTheProcessWithExitCodeMinusOne)
{
    // The loop registers 401 times, one more than an empty table holds; records already present
    // only make the limit come sooner. All of this happens in the child, so the parent's table is
    // not filled. Reaching exit(0) would fail the check for 255.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= RuntimeStaticTable::kMaxRecords; ++i)
                RegisterRuntimeStatic(DoNothing, nullptr, 0, nullptr);
            std::exit(0); // not reached: the table holds 400 records at most
        },
        ::testing::ExitedWithCode(255), "");
}

namespace
{
// Counts constructions and destructions across the whole test program, so tests compare against a
// value taken beforehand rather than against zero. The value 7 shows that the constructor ran.
struct HeldObject
{
    HeldObject() { ++constructed; }
    ~HeldObject() { ++destroyed; }
    int value = 7;
    static inline int constructed = 0;
    static inline int destroyed = 0;
};
} // namespace

TEST(RuntimeStaticHolder, NamesAreCutTo31CharactersAndAlwaysTerminated)
{
    // The boundary case: 31 characters and the terminator exactly fill the 32-byte buffer. The
    // longer name has 39 characters and loses its last 8.
    const std::string exact(31, 'a');
    const std::string longer = std::string(31, 'b') + "cdefghij";
    const struct
    {
        const char* given;
        std::string expected;
    } cases[] = {
        {"AssetBundle", "AssetBundle"},         {"", ""}, {nullptr, ""}, {exact.c_str(), exact},
        {longer.c_str(), std::string(31, 'b')},
    };
    for (const auto& c : cases)
    {
        auto table = FreshTable();
        RuntimeStatic<HeldObject> holder(kMemManager, c.given, c.given, 0, RuntimeStaticCreation::kAtStartUp,
                                         table.get());
        // Comparing with a std::string compares the characters, not the pointers. The table is
        // never executed here, so no object is created.
        EXPECT_EQ(holder.GetAreaName(), c.expected);
        EXPECT_EQ(holder.GetObjectName(), c.expected);
    }
}

TEST(RuntimeStaticHolder, TableCreatesWithTheHolderLabelAndDestroysOnce)
{
    auto table = FreshTable();
    RuntimeStatic<HeldObject> holder(kMemRenderer, "Managers", "MeshVertexFormatManager", 1,
                                     RuntimeStaticCreation::kAtStartUp, table.get());
    ASSERT_EQ(table->GetCount(), 1);
    EXPECT_EQ(table->GetRecord(0).orderKey, 1);
    EXPECT_EQ(table->GetRecord(0).userData, &holder);
    EXPECT_EQ(holder.Get(), nullptr);
    // An object that holds one int needs less, so the minimum of 16 applies.
    EXPECT_EQ(holder.GetAlignment(), 16);

    const int constructedBefore = HeldObject::constructed;
    const int destroyedBefore = HeldObject::destroyed;
    // Started after the table is on the heap, so the single allocation expected below is the held
    // object itself.
    AllocationRecorder recorder;
    table->ExecutePendingInitializers();
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(holder->value, 7);
    EXPECT_EQ(HeldObject::constructed, constructedBefore + 1);
    const auto allocations = recorder.Events(MemoryTestEvent::kAllocate);
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].label, kMemRenderer);
    EXPECT_EQ(allocations[0].alignment, 16);

    // A second create keeps the existing object.
    HeldObject* first = holder.Get();
    RuntimeStatic<HeldObject>::Create(&holder);
    EXPECT_EQ(holder.Get(), first);

    table->ExecuteCleanups();
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(HeldObject::destroyed, destroyedBefore + 1);
    EXPECT_EQ(recorder.CountFreesOf(first), 1u);
    for (const MemoryTestEvent& e : recorder.Events(MemoryTestEvent::kFree))
    {
        // The object is already freed here; its pointer serves only as an address to find the
        // matching event.
        if (e.ptr == first)
        {
            EXPECT_EQ(e.label, kMemRenderer);
        }
    }
    // Destroying again does nothing.
    table->ExecuteCleanups();
    EXPECT_EQ(HeldObject::destroyed, destroyedBefore + 1);
}

TEST(RuntimeStaticHolder, HoldersRunByOrderKeyNotByDeclaration)
{
    auto table = FreshTable();
    std::vector<int> keyZeroRuns;
    struct Probe
    {
        static void Record(void* userData) { static_cast<std::vector<int>*>(userData)->push_back(0); }
    };
    RuntimeStatic<HeldObject> late(kMemDefault, "", "", 1, RuntimeStaticCreation::kAtStartUp, table.get());
    RuntimeStatic<HeldObject> early(kMemDefault, "", "", -1, RuntimeStaticCreation::kAtStartUp, table.get());
    // A plain callback with key 0 is placed between the two holders, which shows that holders and
    // other records share one ordering.
    table->Register(&Probe::Record, nullptr, 0, &keyZeroRuns);
    table->ExecutePendingInitializers();
    EXPECT_EQ(table->GetRecord(0).userData, &early);
    EXPECT_EQ(table->GetRecord(1).userData, &keyZeroRuns);
    EXPECT_EQ(table->GetRecord(2).userData, &late);
    EXPECT_EQ(keyZeroRuns.size(), 1u);
    EXPECT_NE(early.Get(), nullptr);
    EXPECT_NE(late.Get(), nullptr);
    // A holder has no destructor that frees its object, so without this call both objects would
    // outlive their holders and leak.
    table->ExecuteCleanups();
}

TEST(RuntimeStaticHolder, FirstUseHolderIsMadeByItsAccessorAndStillDestroyedAtShutdown)
{
    auto table = FreshTable();
    RuntimeStatic<HeldObject> holder(kMemUtility, "", "", 0, RuntimeStaticCreation::kOnFirstUse, table.get());
    // A record is still added although there is no init: it carries the cleanup that destroys the
    // object later.
    ASSERT_EQ(table->GetCount(), 1);
    EXPECT_EQ(table->GetRecord(0).init, nullptr);
    table->ExecutePendingInitializers();
    EXPECT_EQ(holder.Get(), nullptr);
    HeldObject* made = holder.GetOrCreate();
    ASSERT_NE(made, nullptr);
    // Create returns early once the pointer is set, so the accessor keeps giving the same object.
    EXPECT_EQ(holder.GetOrCreate(), made);
    table->ExecuteCleanups();
    EXPECT_EQ(holder.Get(), nullptr);
}
