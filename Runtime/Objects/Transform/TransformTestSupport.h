#pragma once
// Real transforms on game objects for the component tests, and a stand-in tree of transforms
// for hierarchy tests: each node keeps its father, children,
// binding and serialized local values, and the links double points the hierarchy at them.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

struct FakeTransform
{
    FakeTransform* father = nullptr;
    std::vector<FakeTransform*> children;
    TransformAccess access{nullptr, -1};
    Vector3f t{0, 0, 0};
    Quaternionf q{0, 0, 0, 1};
    Vector3f s{1, 1, 1};
    bool handler = false;
};

inline FakeTransform* AsFake(const Transform* t)
{
    return reinterpret_cast<FakeTransform*>(const_cast<Transform*>(t));
}
inline Transform* AsTransform(FakeTransform* t)
{
    return reinterpret_cast<Transform*>(t);
}

inline const TransformLinks& FakeTransformLinks()
{
    static const TransformLinks links = {
        [](const Transform* t) { return AsFake(t)->access; },
        [](Transform* t, TransformAccess a) { AsFake(t)->access = a; },
        [](const Transform* t) { return AsTransform(AsFake(t)->father); },
        [](const Transform* t) { return static_cast<int>(AsFake(t)->children.size()); },
        [](const Transform* t, int i) { return AsTransform(AsFake(t)->children[i]); },
        [](const Transform* t, Vector3f& lt, Quaternionf& lq, Vector3f& ls)
        {
            lt = AsFake(t)->t;
            lq = AsFake(t)->q;
            ls = AsFake(t)->s;
        },
        [](Transform* t, const Vector3f& lt, const Quaternionf& lq, const Vector3f& ls)
        {
            AsFake(t)->t = lt;
            AsFake(t)->q = lq;
            AsFake(t)->s = ls;
        },
        [](const Transform* t) { return AsFake(t)->handler; },
    };
    return links;
}

// Owns the nodes; installs the links double for its lifetime and frees what it built.
class FakeTransformTree
{
public:
    FakeTransformTree() { SetTransformLinks(&FakeTransformLinks()); }
    ~FakeTransformTree()
    {
        for (FakeTransform& node : m_Nodes)
            if (node.father == nullptr && node.access.hierarchy != nullptr && node.access.index == 0)
                DestroyTransformHierarchy(node.access.hierarchy);
        SetTransformLinks(nullptr);
    }
    FakeTransform* Add(FakeTransform* father, Vector3f t = {0, 0, 0}, Vector3f s = {1, 1, 1})
    {
        FakeTransform& node = m_Nodes.emplace_back();
        node.father = father;
        node.t = t;
        node.s = s;
        if (father != nullptr)
            father->children.push_back(&node);
        return &node;
    }

private:
    std::deque<FakeTransform> m_Nodes;
};

// Walks the used chain from index 0.
inline std::vector<int32_t> UsedChain(const TransformHierarchy& h)
{
    std::vector<int32_t> chain;
    for (int32_t i = 0; i != -1; i = h.nextIndices[i])
        chain.push_back(i);
    return chain;
}

// The real links and dispatch, which other suites in this process swap for their doubles.
inline void UseRealTransforms()
{
    EnsureObjectModelInitialized();
    SetTransformLinks(&Transform::GetLinks());
    if (GetTransformChangeDispatch() == nullptr)
        InitializeTransformChangeDispatch();
}

class TransformTestObjectOwner : public TestObjectOwner
{
protected:
    // A transform on a new game object, linked under father; the root's AwakeFromLoad builds
    // the hierarchy.
    Transform* AddTransform(Transform* father, const char* name = "Node", Vector3f position = {0, 0, 0})
    {
        Transform* t = Make<Transform>();
        MakeNamedGameObject(name)->AttachComponentSilently(*t);
        t->SetSerializedTRS(position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        if (father != nullptr)
        {
            t->SetParentInternal(father);
            father->GetChildrenInternal().push_back(t);
        }
        return t;
    }
};

inline void PreOrderTransforms(Transform* t, std::vector<Transform*>& out)
{
    out.push_back(t);
    for (int i = 0; i < t->GetChildrenCount(); ++i)
        PreOrderTransforms(&t->GetChild(i), out);
}

// The hierarchy of root's tree mirrors the links: chain in child order, every member bound to
// its index, parent indices and deep counts right.
inline void ExpectHierarchyMirrorsLinks(Transform* root)
{
    std::vector<Transform*> order;
    PreOrderTransforms(root, order);
    const TransformHierarchy* h = root->GetTransformAccess().hierarchy;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(root->GetTransformAccess().index, 0);
    std::vector<Transform*> chain;
    for (int32_t i = 0; i != -1; i = h->nextIndices[i])
    {
        chain.push_back(h->transforms[i]);
        ASSERT_LE(chain.size(), order.size());
    }
    ASSERT_EQ(chain, order);
    for (Transform* t : order)
    {
        const TransformAccess a = t->GetTransformAccess();
        EXPECT_EQ(a.hierarchy, h);
        EXPECT_EQ(h->transforms[a.index], t);
        EXPECT_EQ(h->parentIndices[a.index],
                  t->GetParent() != nullptr ? t->GetParent()->GetTransformAccess().index : -1);
        std::vector<Transform*> subtree;
        PreOrderTransforms(t, subtree);
        EXPECT_EQ(h->deepChildCounts[a.index], subtree.size());
    }
}
