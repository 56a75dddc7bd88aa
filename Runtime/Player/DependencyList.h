#pragma once
// Two-way dependency links between objects (controllers, override controllers, avatars and
// animators): every link is stored on both sides, each side remembering the other's position,
// so that removing one costs constant time. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class Object;
struct MessageIdentifier;
struct MessageData;
struct DependencyNode;

class DependencyList
{
public:
    struct Link
    {
        // Exactly one of the two is set.
        DependencyList* list = nullptr;
        DependencyNode* node = nullptr;
        // The back link's index in the partner list; -1 when the partner is a single node.
        int32_t backIndex = -1;
    };

    explicit DependencyList(Object* owner = nullptr) : m_Owner(owner) {}
    ~DependencyList() { Clear(); }
    DependencyList(const DependencyList&) = delete;
    DependencyList& operator=(const DependencyList&) = delete;

    // Links both ways.
    void Add(DependencyList& partner);
    // The node leaves its previous list first.
    void AddNode(DependencyNode& node);
    // The last link takes the removed one's place and its partner learns the new index; the
    // partner's side of the removed link goes too.
    void RemoveAt(int32_t index);
    // Detaches every partner and frees the array.
    void Clear();
    void Reserve(size_t count) { m_Links.reserve(count); }
    // From the last link to the first; the count is read again after each call, so a partner
    // may remove itself (or others) while it is told.
    void SendMessageToUsers(const MessageIdentifier& message, MessageData& data);

    Object* GetOwner() const { return m_Owner; }
    size_t Size() const { return m_Links.size(); }
    const Link& operator[](size_t index) const { return m_Links[index]; }

private:
    friend struct DependencyNode;
    // Removes only this side's entry at index, fixing the back index of the moved one.
    void RemoveOwnEntry(int32_t index);

    Object* m_Owner;
    dynamic_array<Link> m_Links{kMemDefault};
};

struct DependencyNode
{
    explicit DependencyNode(Object* nodeOwner = nullptr) : owner(nodeOwner) {}
    ~DependencyNode() { Detach(); }
    DependencyNode(const DependencyNode&) = delete;
    DependencyNode& operator=(const DependencyNode&) = delete;

    void Detach();
    bool IsAttached() const { return index != -1; }

    Object* owner;
    DependencyList* list = nullptr;
    int32_t index = -1;
};
