#pragma once
// Least form of the LOD group manager until the meshes subsystem lands: the two values the
// quality settings write. GetLODGroupManager answers null until a manager is installed (the
// subsystem at start-up, tests through SetLODGroupManager). Main thread only.
class LODGroupManager
{
public:
    void SetLODBias(float bias) { m_LODBias = bias; }
    float GetLODBias() const { return m_LODBias; }
    void SetMaximumLOD(int level) { m_MaximumLOD = level; }
    int GetMaximumLOD() const { return m_MaximumLOD; }

private:
    float m_LODBias = 1.0f;
    int m_MaximumLOD = 0;
};

namespace lodgroupmanager_detail
{
inline LODGroupManager*& Instance()
{
    static LODGroupManager* s_Manager = nullptr;
    return s_Manager;
}
} // namespace lodgroupmanager_detail

inline LODGroupManager* GetLODGroupManager()
{
    return lodgroupmanager_detail::Instance();
}

inline void SetLODGroupManager(LODGroupManager* manager)
{
    lodgroupmanager_detail::Instance() = manager;
}
