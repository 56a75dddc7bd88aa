#pragma once
// What the textures and materials below reach of the procedural materials: the texture reloads
// ask every procedural material to unload and upload its own textures (nothing generates them
// yet, so the request reaches nobody; it is counted so that tests see it made), and materials
// clone a procedural one through its class hooks. Main thread.
class Material;
struct TypeRecord;

// The procedural material class's record and its clone operation, which materials use when
// they instantiate one; null until its class is registered.
struct ProceduralMaterialClassHooks
{
    const TypeRecord* typeRecord = nullptr;
    Material* (*clone)(Material& source) = nullptr;
};

inline ProceduralMaterialClassHooks& GetProceduralMaterialClassHooks()
{
    static ProceduralMaterialClassHooks s_Hooks;
    return s_Hooks;
}

class ProceduralMaterialReloads
{
public:
    struct ReloadRequests
    {
        int count = 0;
        bool lastUnload = false;
        bool lastUpload = false;
    };

    // Unloads (when unload) and uploads (when upload) the textures of every procedural material.
    static void ReloadAllTextures(bool unload, bool upload)
    {
        ReloadRequests& requests = Requests();
        ++requests.count;
        requests.lastUnload = unload;
        requests.lastUpload = upload;
    }
    static ReloadRequests& Requests()
    {
        static ReloadRequests s_Requests;
        return s_Requests;
    }
};
