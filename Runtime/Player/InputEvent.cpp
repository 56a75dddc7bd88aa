/*
 * Copies and frees the command name that an input event owns, and runs the queue that stores such
 * events by value. Since the name is a raw heap buffer, construction, assignment, renaming and
 * destruction all follow one rule: an event has its own buffer or null. The queue relies on this
 * when it copies events in and out.
 */
#include "Runtime/Player/InputEvent.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"

#include <cstring>

namespace
{
RuntimeStatic<GUIEventManager> s_GUIEventManager(kMemInput, "GUIEventManager");

// Returns a new[] buffer that the caller must release with delete[]. The terminator is copied too,
// so "Cut" takes 4 bytes.
char* DuplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}
} // namespace

void InputEvent::Init(int32_t display)
{
    // Also runs from the default constructor, where the member initializer has already made the
    // pointer null, so the delete does nothing there.
    delete[] commandName;
    commandName = nullptr;
    type = kIgnore;
    mousePosition = Vector2f(0.0f, 0.0f);
    mouseDelta = Vector2f(0.0f, 0.0f);
    button = 0;
    modifiers = 0;
    pressure = 0.0f;
    clickCount = 0;
    character = 0;
    keyCode = 0;
    displayIndex = display;
    keyRepeat = 0;
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), mousePosition(other.mousePosition), mouseDelta(other.mouseDelta),
      button(other.button), modifiers(other.modifiers), pressure(other.pressure),
      clickCount(other.clickCount), character(other.character), keyCode(other.keyCode),
      displayIndex(other.displayIndex), commandName(DuplicateName(other.commandName)),
      keyRepeat(other.keyRepeat)
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // Duplicated before the old buffer goes, so assigning from an alias of it stays sound.
    char* name = DuplicateName(other.commandName);
    delete[] commandName;
    type = other.type;
    mousePosition = other.mousePosition;
    mouseDelta = other.mouseDelta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    keyRepeat = other.keyRepeat;
    return *this;
}

InputEvent::~InputEvent()
{
    delete[] commandName;
}

void InputEvent::SetCommandName(const char* name)
{
    // Copied before the old buffer is freed, so an event may be given its own current name.
    char* copy = DuplicateName(name);
    delete[] commandName;
    commandName = copy;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kReserved)
        return;
    m_Events.push_back(event);
}

bool GUIEventManager::PopEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    out = m_Events.front();
    m_Events.pop_front();
    return true;
}

InputEvent* GUIEventManager::FindLastEventForDisplay(int32_t display)
{
    // Searches from the back, so the newest match comes first. The pointer refers to the queue's
    // own element and must not be used after that event is removed.
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == display)
            return &*it;
    return nullptr;
}

void GUIEventManager::RemoveEvent(int index)
{
    // No bounds check: index must be from 0 to the count minus 1. Later events move down by one.
    m_Events.erase(m_Events.begin() + index);
}

GUIEventManager& GetGUIEventManager()
{
    return *s_GUIEventManager.GetOrCreate();
}
