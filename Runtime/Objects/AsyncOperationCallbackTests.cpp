// The completion record of asynchronous operations, with the object model's resolver installed
// by class registration: live, destroyed and not-yet-loaded waiter objects.
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records the order of the calls as strings, so one comparison checks which callbacks ran, how
// often and in what sequence.
struct Waiter
{
    std::vector<std::string> events;
    Object* received = nullptr;
};

void Complete(Object* object, void* userData)
{
    static_cast<Waiter*>(userData)->events.push_back("callback");
    static_cast<Waiter*>(userData)->received = object;
}
void Cleanup(void* userData)
{
    static_cast<Waiter*>(userData)->events.push_back("cleanup");
}

// The base's destructor is protected; making it public here lets a test hold an operation as a
// member or a local instead of through Release. IsDone stays false because neither telling nor
// cancelling a waiter asks it.
class Operation : public AsyncOperation
{
public:
    ~Operation() override = default;
    bool IsDone() const override { return false; }
};

class AsyncOperationCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        // Goes by id, not by pointer: an object the test has already destroyed no longer resolves
        // and is skipped instead of being destroyed twice.
        for (InstanceID id : m_Created)
            if (Object* object = Object::IDToPointer(id))
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
    }
    GameObject* NewObject()
    {
        GameObject* go = CreateGameObjectWithComponents("Waiter", "Transform", nullptr);
        m_Created.push_back(go->GetInstanceID());
        return go;
    }

    std::vector<InstanceID> m_Created;
    Waiter m_Waiter;
    Operation m_Operation;
};
} // namespace

TEST_F(AsyncOperationCallbackTest, InvokingTellsTheWaiterOnce)
{
    GameObject* go = NewObject();
    m_Operation.SetCompletionCallback(&Complete, go, &m_Waiter, &Cleanup);
    m_Operation.InvokeCompletionCallback();
    m_Operation.InvokeCompletionCallback();
    EXPECT_EQ(m_Waiter.events, (std::vector<std::string>{"callback", "cleanup"}));
    EXPECT_EQ(m_Waiter.received, go);
}

// The operation keeps only the id, so destroying the object after registration leaves nothing
// dangling. The clean-up must still run, since it is the waiter's one chance to release its user
// data.
TEST_F(AsyncOperationCallbackTest, AGoneObjectSkipsTheCallbackButNotTheCleanup)
{
    GameObject* go = NewObject();
    m_Operation.SetCompletionCallback(&Complete, go, &m_Waiter, &Cleanup);
    DestroyGameObjectHierarchy(*go);
    m_Operation.InvokeCompletionCallback();
    EXPECT_EQ(m_Waiter.events, (std::vector<std::string>{"cleanup"}));

    Waiter nullObject;
    Operation other;
    other.SetCompletionCallback(&Complete, nullptr, &nullObject, &Cleanup);
    other.InvokeCompletionCallback();
    EXPECT_EQ(nullObject.events, (std::vector<std::string>{"cleanup"}));
}

TEST_F(AsyncOperationCallbackTest, AnObjectNotInMemoryIsLoadedForTheWaiter)
{
    // The waiter's object is a persistent one (positive id) that is not in memory yet; the
    // persistent manager brings it in on the dereference.
    constexpr InstanceID kOnDisk = 424242;
    // Were an object already live under this id, the resolver would find it in memory and the load
    // would go untested.
    ASSERT_EQ(Object::IDToPointer(kOnDisk), nullptr);
    GameObject* go = NewObject();
    const InstanceID live = go->GetInstanceID();
    // SetCompletionCallback reads the id at the moment of the call, so the object wears the
    // on-disk id just for that call and gets its own back afterwards.
    go->SetInstanceID(kOnDisk);
    m_Operation.SetCompletionCallback(&Complete, go, &m_Waiter, &Cleanup);
    go->SetInstanceID(live);

    GameObject* loaded = NewObject();
    CountingPersistentManager persistent;
    persistent.loadable[kOnDisk] = loaded;
    m_Operation.InvokeCompletionCallback();
    // One load for one completion, and the callback receives the loaded object, not the one it was
    // registered with.
    EXPECT_EQ(persistent.loadObjectCalls, 1);
    EXPECT_EQ(m_Waiter.received, loaded);
    EXPECT_EQ(m_Waiter.events, (std::vector<std::string>{"callback", "cleanup"}));
}

TEST_F(AsyncOperationCallbackTest, CancellingRunsOnlyTheCleanupOnce)
{
    m_Operation.CancelCompletionCallback(); // no waiter: nothing happens
    EXPECT_TRUE(m_Waiter.events.empty());

    GameObject* go = NewObject();
    m_Operation.SetCompletionCallback(&Complete, go, &m_Waiter, &Cleanup);
    m_Operation.CancelCompletionCallback();
    m_Operation.CancelCompletionCallback();
    // Cancelling left no callback behind, so a late completion reaches neither function.
    m_Operation.InvokeCompletionCallback();
    EXPECT_EQ(m_Waiter.events, (std::vector<std::string>{"cleanup"}));

    // A waiter without a clean-up is cancelled without calling through null.
    Waiter bare;
    Operation noCleanup;
    noCleanup.SetCompletionCallback(&Complete, go, &bare, nullptr);
    noCleanup.CancelCompletionCallback();
    noCleanup.InvokeCompletionCallback();
    EXPECT_TRUE(bare.events.empty());
}

// Detaching overwrites the record without running the clean-up, unlike cancelling. The user data
// therefore stays with whoever registered it.
TEST_F(AsyncOperationCallbackTest, AllNullDetachesTheWaiter)
{
    GameObject* go = NewObject();
    m_Operation.SetCompletionCallback(&Complete, go, &m_Waiter, &Cleanup);
    m_Operation.SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    m_Operation.InvokeCompletionCallback();
    m_Operation.CancelCompletionCallback();
    EXPECT_TRUE(m_Waiter.events.empty());
}
