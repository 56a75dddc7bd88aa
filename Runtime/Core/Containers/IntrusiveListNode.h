#pragma once
// Node of an intrusive, circular, doubly linked list. A node is unlinked when its previous
// pointer is null; a list is a head node of the same shape linked to itself when empty.
// Not synchronised.
class IntrusiveListNode
{
public:
    IntrusiveListNode() = default;
    IntrusiveListNode(const IntrusiveListNode&) = delete;
    IntrusiveListNode& operator=(const IntrusiveListNode&) = delete;
    ~IntrusiveListNode() { Unlink(); }

    // Makes this node the head of an empty list.
    void InitializeAsListHead()
    {
        m_Previous = this;
        m_Next = this;
    }

    bool IsInList() const { return m_Previous != nullptr; }

    // Returns whether the node was linked.
    bool Unlink()
    {
        if (m_Previous == nullptr)
            return false;
        m_Next->m_Previous = m_Previous;
        m_Previous->m_Next = m_Next;
        m_Previous = nullptr;
        m_Next = nullptr;
        return true;
    }

    // Moves this node in front of the given one (which must be linked or a list head).
    void InsertBefore(IntrusiveListNode& node)
    {
        if (&node == this)
            return;
        Unlink();
        m_Previous = node.m_Previous;
        m_Next = &node;
        node.m_Previous->m_Next = this;
        node.m_Previous = this;
    }

    IntrusiveListNode* GetPrevious() const { return m_Previous; }
    IntrusiveListNode* GetNext() const { return m_Next; }

private:
    IntrusiveListNode* m_Previous = nullptr;
    IntrusiveListNode* m_Next = nullptr;
};
