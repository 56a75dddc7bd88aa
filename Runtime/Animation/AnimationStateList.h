#pragma once
// The legacy component's list of its states: the first kInlineStates pointers live inside the
// list itself, so the frame's walk reaches a component's states from the component's own lines
// (a separate block would be one more miss between the component and its states); a longer list
// moves to a block of the "Animation" label. Only pointers are held: a state never moves when the
// list grows, shrinks or is sorted. A growth the heap refuses adds nothing, as dynamic_array's.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class AnimationState;

class AnimationStateList
{
public:
    using iterator = AnimationState**;
    using const_iterator = AnimationState* const*;
    static constexpr uint32_t kInlineStates = 6;

    AnimationStateList() = default;
    AnimationStateList(const AnimationStateList&) = delete;
    AnimationStateList& operator=(const AnimationStateList&) = delete;
    ~AnimationStateList() { clear(); }

    iterator begin() { return Data(); }
    iterator end() { return Data() + m_Size; }
    const_iterator begin() const { return Data(); }
    const_iterator end() const { return Data() + m_Size; }
    AnimationState** data() { return Data(); }
    AnimationState* const* data() const { return Data(); }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity; }
    // Whether the pointers live in the list itself.
    bool IsInline() const { return m_Heap == nullptr; }
    AnimationState*& operator[](size_t i) { return Data()[i]; }
    AnimationState* operator[](size_t i) const { return Data()[i]; }

    void push_back(AnimationState* state)
    {
        if (m_Size == m_Capacity && !Grow())
            return;
        Data()[m_Size++] = state;
    }
    void erase(iterator at)
    {
        std::memmove(static_cast<void*>(at), at + 1, size_t(end() - (at + 1)) * sizeof(AnimationState*));
        --m_Size;
    }
    // Empties the list and gives back its block.
    void clear()
    {
        if (m_Heap != nullptr)
            NIMBO_FREE(kMemAnimation, m_Heap);
        m_Heap = nullptr;
        m_Size = 0;
        m_Capacity = kInlineStates;
    }

private:
    AnimationState** Data() { return m_Heap != nullptr ? m_Heap : m_Inline; }
    AnimationState* const* Data() const { return m_Heap != nullptr ? m_Heap : m_Inline; }
    bool Grow()
    {
        if (m_Capacity > UINT32_MAX / 2)
            return false;
        const uint32_t capacity = m_Capacity * 2;
        AnimationState** block = static_cast<AnimationState**>(NIMBO_MALLOC_ALIGNED(
            kMemAnimation, size_t(capacity) * sizeof(AnimationState*), alignof(AnimationState*)));
        if (block == nullptr)
            return false;
        std::memcpy(static_cast<void*>(block), Data(), m_Size * sizeof(AnimationState*));
        if (m_Heap != nullptr)
            NIMBO_FREE(kMemAnimation, m_Heap);
        m_Heap = block;
        m_Capacity = capacity;
        return true;
    }

    AnimationState** m_Heap = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Capacity = kInlineStates;
    AnimationState* m_Inline[kInlineStates] = {};
};
