/*
 * Checks registration limits, the hasChanged system's exclusion from the queue, and queue
 * bookkeeping. The last two tests work on the global dispatch, because allocating and destroying a
 * hierarchy reach it through GetTransformChangeDispatch, so they create and tear it down
 * themselves.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

namespace
{
TEST(TransformChangeDispatchTest, RegistersUpToThirtyTwoSystems)
{
    TransformChangeDispatch dispatch;
    // System 1 alone watches parent changes, so that class's mask is 1 << 1 = 2. The other 31 bits
    // sit in the position mask, and the two together fill all 32.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(dispatch.RegisterSystem(i == 1 ? kInterestParent : kInterestPosition), i);
    LogCapture log;
    EXPECT_EQ(dispatch.RegisterSystem(kInterestPosition), -1);
    EXPECT_TRUE(log.Contains("Only up to 32 subystems are supported in TransformChangeDispatch"));
    EXPECT_EQ(dispatch.GetInterestMask(kInterestParent), 2u);
    EXPECT_EQ(dispatch.GetInterestMask(kInterestPosition | kInterestParent), 0xFFFFFFFFu);
    EXPECT_EQ(dispatch.GetInterestMask(0), 0u);
}

TEST(TransformChangeDispatchTest, HasChangedAloneNeverQueuesAndWatchesNoParentChange)
{
    // Start from no dispatch, as the engine does before Transform's class init ran.
    CleanupTransformChangeDispatch();
    InitializeTransformChangeDispatch();
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    EXPECT_EQ(GetHasChangedSystemIndex(), 0);
    EXPECT_EQ(dispatch.GetInterestMask(kInterestParent), 0u);
    TransformHierarchy* h = AllocateTransformHierarchy(1);
    EXPECT_EQ(h->positionInterest, 1u);
    EXPECT_EQ(h->scaleInterest, 1u);
    // Sets combinedSystemChanged to 1, which the no-queue mask of 1 cancels, so the call below
    // must not queue.
    h->SetSystemChanged(0, GetHasChangedSystemBit(), true);
    dispatch.QueueHierarchy(*h);
    EXPECT_EQ(h->dispatchQueueIndex, -1);
    EXPECT_EQ(dispatch.GetQueue().size(), 0u);
    DestroyTransformHierarchy(h);
    CleanupTransformChangeDispatch();
    EXPECT_EQ(GetTransformChangeDispatch(), nullptr);
    InitializeTransformChangeDispatch(); // leave the process as Transform's class init left it
}

TEST(TransformChangeDispatchTest, QueueOnceAndRemoveByMovingTheLast)
{
    CreateTransformChangeDispatch();
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    TransformHierarchy* h[3];
    for (TransformHierarchy*& one : h)
    {
        one = AllocateTransformHierarchy(1);
        // Bit 4 needs no registered system: QueueHierarchy tests only the changed bits against the
        // no-queue mask. The second call, through TransformAccess, must find the slot already set.
        one->SetSystemChanged(0, 4, true);
        dispatch.QueueHierarchy(*one);
        dispatch.QueueHierarchy(TransformAccess{one, 0});
    }
    ASSERT_EQ(dispatch.GetQueue().size(), 3u);
    // The queue goes from h0, h1, h2 to h2, h1: the last entry fills slot 0 and h1 keeps slot 1.
    dispatch.RemoveHierarchy(*h[0]);
    EXPECT_EQ(h[0]->dispatchQueueIndex, -1);
    EXPECT_EQ(dispatch.GetQueue()[0], h[2]);
    EXPECT_EQ(h[2]->dispatchQueueIndex, 0);
    EXPECT_EQ(h[1]->dispatchQueueIndex, 1);
    DestroyTransformHierarchy(h[2]); // leaves the queue on the way out
    DestroyTransformHierarchy(h[1]);
    EXPECT_EQ(dispatch.GetQueue().size(), 0u);
    DestroyTransformHierarchy(h[0]);
    DestroyTransformChangeDispatch();
}
} // namespace
