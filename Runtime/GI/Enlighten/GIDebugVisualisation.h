#pragma once
// The realtime GI runtime's debugging aid, until that runtime exists: it cycles through the GI
// instances of the scene (the renderers taking part in realtime GI, each with the identity of
// its GI system) and shows one instance's texture. The runtime owns it and hands it out through
// its module interface (GetGIDebugVisualisation, null when there is none); the instance list is
// the runtime's to build, so it is a virtual here. Main thread only.
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Objects/DestroyObject.h"

#include <cstdint>
#include <vector>

class Object;

// The four words that name a GI system.
struct GISystemIdentity
{
    uint32_t words[4] = {0, 0, 0, 0};
    bool operator==(const GISystemIdentity& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
    bool operator!=(const GISystemIdentity& other) const { return !(*this == other); }
};

struct GIInstanceEntry
{
    // 0 when the entry has no object.
    int32_t instanceID = 0;
    GISystemIdentity system;
};

class GIDebugVisualisation
{
public:
    virtual ~GIDebugVisualisation() { ResetTextures(); }

    // The renderers taking part in realtime GI with their systems, built on demand.
    virtual std::vector<GIInstanceEntry> GetGIInstanceList() const = 0;

    // Leaving or entering the cycle starts over at the first instance with nothing shown.
    void SetCycleMode(bool on)
    {
        if (on != m_CycleMode)
        {
            m_CurrentIndex = 0;
            m_ShownInstanceID = 0;
            m_ShownSystem = GISystemIdentity();
            ResetTextures();
        }
        m_CycleMode = on;
        if (on)
        {
            m_NextSwitchTime = GetElapsedRealtime() + m_CycleInterval;
            CycleSkipInstances(0);
        }
    }

    // Moves skip instances on (back for a negative skip), wrapping around the list, and shows
    // the instance there.
    void CycleSkipInstances(int32_t skip)
    {
        const std::vector<GIInstanceEntry> list = GetGIInstanceList();
        const int32_t n = static_cast<int32_t>(list.size());
        if (n == 0)
            return;
        int32_t index = m_CurrentIndex + skip % n;
        if (index >= n)
            index -= n;
        if (index < 0)
            index += n;
        index = index < 0 ? 0 : (index > n - 1 ? n - 1 : index);
        m_CurrentIndex = index;
        Show(list[index]);
    }

    // Moves on to the |skip|-th instance of another system than the shown one, in the skip's
    // direction, wrapping around; stops when a whole turn finds no other system.
    void CycleSkipSystems(int32_t skip)
    {
        const std::vector<GIInstanceEntry> list = GetGIInstanceList();
        const int32_t n = static_cast<int32_t>(list.size());
        if (n == 0 || skip == 0)
            return;
        const int32_t step = skip < 0 ? -1 : 1;
        // The list may have shrunk since the index was stored.
        int32_t start = m_CurrentIndex < 0 ? 0 : (m_CurrentIndex > n - 1 ? n - 1 : m_CurrentIndex);
        int32_t at = start;
        while (skip != 0)
        {
            at += step;
            if (at >= n)
                at = 0;
            if (at < 0)
                at = n - 1;
            if (list[at].system != m_ShownSystem)
            {
                Show(list[at]);
                m_CurrentIndex = at;
                start = at;
                skip -= step;
            }
            else if (at == start)
                break;
        }
    }

    // Destroys the shown texture; the next draw makes a new one.
    void ResetTextures()
    {
        if (m_Texture != nullptr)
            DestroyObjectChecked(m_Texture, true);
        m_Texture = nullptr;
    }

    int32_t m_ShownInstanceID = 0;
    GISystemIdentity m_ShownSystem;
    int32_t m_TexType = 0;
    Object* m_Texture = nullptr;
    bool m_CycleMode = false;
    bool m_PauseCycleMode = false;
    int32_t m_CurrentIndex = 0;
    float m_CycleInterval = 1.0f;
    double m_NextSwitchTime = 0.0;

private:
    void Show(const GIInstanceEntry& entry)
    {
        m_ShownInstanceID = entry.instanceID;
        m_ShownSystem = entry.system;
    }
};
