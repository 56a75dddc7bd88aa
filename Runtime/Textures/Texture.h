#pragma once
// Least form of the texture-wide quality state until the textures subsystem lands: the
// anisotropic filtering mode and the master texture limit, stored and counted so tests see what
// the quality settings push. Main thread only.
class Texture
{
public:
    // 0 off, 1 per texture, 2 forced; nothing happens when the mode is unchanged.
    static void SetAnisotropicFiltering(int mode)
    {
        if (mode == State().anisoMode)
            return;
        State().anisoMode = mode;
        ++State().anisoChanges;
    }
    // Mip levels dropped at upload; with reload, textures that can reload are uploaded again.
    static void SetMasterTextureLimit(int limit, bool reloadTextures)
    {
        if (limit == State().masterTextureLimit)
            return;
        State().masterTextureLimit = limit;
        State().lastLimitReloaded = reloadTextures;
        ++State().limitChanges;
    }
    static int GetAnisotropicFiltering() { return State().anisoMode; }
    static int GetMasterTextureLimit() { return State().masterTextureLimit; }

    struct GlobalState
    {
        int anisoMode = 1;
        int masterTextureLimit = 0;
        bool lastLimitReloaded = false;
        int anisoChanges = 0;
        int limitChanges = 0;
    };
    static GlobalState& State()
    {
        static GlobalState s_State;
        return s_State;
    }
};
