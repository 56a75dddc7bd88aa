/*
 * Keeps both ends of a link in step while the arrays grow and shrink. Adding appends to both sides
 * and stores the crossed positions. Removing fills the hole with the last link, so the move has to
 * be reported to the moved link's partner, and the order within a list is not kept.
 */
#include "Runtime/Player/DependencyList.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"

void DependencyList::Add(DependencyList& partner)
{
    const int32_t mine = static_cast<int32_t>(m_Links.size());
    // On a self-link the forward entry goes in first and shifts the back one: in an empty list
    // mine is 0 and theirs is 1.
    const int32_t theirs = static_cast<int32_t>(partner.m_Links.size()) + (&partner == this ? 1 : 0);
    Link forward;
    forward.list = &partner;
    forward.backIndex = theirs;
    m_Links.push_back(forward);
    Link back;
    back.list = this;
    back.backIndex = mine;
    partner.m_Links.push_back(back);
}

void DependencyList::AddNode(DependencyNode& node)
{
    // Leaving first matters when the node is already in this list: the array gets shorter before
    // its size becomes the new index.
    node.Detach();
    Link link;
    link.node = &node;
    link.backIndex = -1;
    node.list = this;
    node.index = static_cast<int32_t>(m_Links.size());
    m_Links.push_back(link);
}

void DependencyList::RemoveOwnEntry(int32_t index)
{
    const int32_t last = static_cast<int32_t>(m_Links.size()) - 1;
    if (index < 0 || index > last)
        return;
    if (index != last)
    {
        // Removing index 1 of 4 puts link 3 in slot 1, and its partner then stores 1.
        const Link moved = m_Links[last];
        m_Links[index] = moved;
        // Tell the moved link's partner where its back link now is.
        if (moved.node != nullptr)
            moved.node->index = index;
        else if (moved.list != nullptr && moved.backIndex >= 0 &&
                 static_cast<size_t>(moved.backIndex) < moved.list->m_Links.size())
            moved.list->m_Links[moved.backIndex].backIndex = index;
    }
    m_Links.resize_uninitialized(last);
}

void DependencyList::RemoveAt(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Links.size())
        return;
    // Copied, because RemoveOwnEntry overwrites or drops the slot.
    const Link link = m_Links[index];
    RemoveOwnEntry(index);
    if (link.node != nullptr)
    {
        // Detach would remove by the old index, where another link may now sit.
        link.node->list = nullptr;
        link.node->index = -1;
    }
    else if (link.list != nullptr)
        link.list->RemoveOwnEntry(link.backIndex);
}

void DependencyList::Clear()
{
    while (!m_Links.empty())
        RemoveAt(static_cast<int32_t>(m_Links.size()) - 1);
    m_Links.clear_dealloc();
}

void DependencyList::SendMessageToUsers(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    for (size_t i = m_Links.size(); i-- > 0;)
    {
        if (i >= m_Links.size())
            continue; // an earlier partner removed more than itself
        // A target that removes itself is replaced by the last link, which has already had its
        // turn, so none is skipped.
        const Link& link = m_Links[i];
        Object* target = link.node != nullptr ? link.node->owner : (link.list != nullptr ? link.list->m_Owner : nullptr);
        if (target == nullptr)
            continue;
        const uint32_t typeIndex = target->GetRuntimeTypeIndex();
        if (handler.HasMessageCallback(message.messageID, typeIndex))
            MessageHandler::HandleMessage(handler.GetClassTable(typeIndex), target, message.messageID, data);
    }
}

void DependencyNode::Detach()
{
    if (list == nullptr)
        return;
    DependencyList* from = list;
    const int32_t at = index;
    list = nullptr;
    index = -1;
    from->RemoveOwnEntry(at);
}
