#pragma once
// Least form of Sprite until meshes and sprites land: what the texture code asks of sprites is
// that every live sprite rebuilds its texture-dependent data after the master texture limit
// changed. No sprite exists yet, so the request reaches nobody; it is counted so that tests see
// it made. Main thread.
class Sprite
{
public:
    // Sets the refresh flag of every live sprite.
    static void SetRefreshFlagOnAllSprites() { ++RefreshRequestCount(); }
    static int& RefreshRequestCount()
    {
        static int s_Count = 0;
        return s_Count;
    }
};
