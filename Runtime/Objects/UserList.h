#pragma once
// Mutual links between an object and the objects that use it (a motion and its animators, a
// controller and its clips): each side keeps one entry per link holding the other side's list
// and the index of the matching entry there, so either side can unlink in constant time.
// Header-only, beside the message handler it delivers through, so every library above the
// object model keeps user lists without linking more.
// Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <algorithm>
#include <cstdint>

class UserList;

struct UserListLink
{
    UserList* list;
    int32_t index;
};

class UserList
{
public:
    explicit UserList(Object* owner) : m_Owner(owner), m_Links(kMemDynamicArray) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    Object* GetOwner() const { return m_Owner; }
    size_t size() const { return m_Links.size(); }
    bool empty() const { return m_Links.empty(); }
    const UserListLink& GetLink(size_t index) const { return m_Links[index]; }

    // A two-way link between a and b.
    static void AddLink(UserList& a, UserList& b)
    {
        const int32_t indexInA = static_cast<int32_t>(a.m_Links.size());
        const int32_t indexInB = static_cast<int32_t>(b.m_Links.size());
        a.Append({&b, indexInB});
        b.Append({&a, indexInA});
    }
    void AddLink(UserList& other) { AddLink(*this, other); }

    // Unlinks the entry at index on both sides. A list is never linked to itself.
    void RemoveLink(size_t index)
    {
        const UserListLink link = m_Links[index];
        link.list->RemoveEntry(static_cast<size_t>(link.index));
        RemoveEntry(index);
    }

    // Delivers message to the owner of every linked list whose class handles it, last link
    // first. A handler may unlink entries: the walk goes on below what is left, so no other
    // user is skipped or reached twice.
    void SendMessage(const MessageIdentifier& message)
    {
        MessageHandler& handler = GetMessageHandler();
        const int messageID = message.messageID;
        for (size_t i = m_Links.size(); i > 0;)
        {
            --i;
            Object* receiver = m_Links[i].list->GetOwner();
            if (receiver != nullptr && handler.HasMessageCallback(messageID, receiver->GetRuntimeTypeIndex()))
            {
                MessageData data;
                MessageHandler::HandleMessage(handler.GetClassTable(receiver->GetRuntimeTypeIndex()), receiver,
                                              messageID, data);
            }
            i = std::min(i, m_Links.size());
        }
    }

    // Unlinks every link, then frees the entries.
    void Clear()
    {
        while (!m_Links.empty())
        {
            const UserListLink link = m_Links.back();
            m_Links.pop_back();
            if (link.list != this)
                link.list->RemoveEntry(static_cast<size_t>(link.index));
        }
        m_Links.clear_dealloc();
    }

private:
    void Append(const UserListLink& link)
    {
        if (m_Links.size() == m_Links.capacity())
            m_Links.reserve(m_Links.capacity() == 0 ? 1 : m_Links.capacity() * 2);
        m_Links.push_back(link);
    }
    // Removes one entry: the last entry moves into its place and its partner learns the new index.
    void RemoveEntry(size_t index)
    {
        const size_t last = m_Links.size() - 1;
        if (index != last)
        {
            m_Links[index] = m_Links[last];
            const UserListLink& moved = m_Links[index];
            moved.list->m_Links[static_cast<size_t>(moved.index)].index = static_cast<int32_t>(index);
        }
        m_Links.pop_back();
    }

    Object* m_Owner;
    dynamic_array<UserListLink> m_Links;
};
