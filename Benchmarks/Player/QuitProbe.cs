// The player benchmarks' scene script: logs its first and last update with the real time in
// microseconds, asks the player to quit at the last (update quitAfter) and logs its OnDestroy, the
// last script call before the player shuts down.
using NimboEngine;

public class QuitProbe : MonoBehaviour
{
    public int quitAfter = 3;
    int updates;

    void Update()
    {
        ++updates;
        if (updates == 1 || updates == quitAfter)
            Debug.Log("Update " + updates + " " + (long)(Time.realtimeSinceStartup * 1000000.0));
        if (updates == quitAfter)
            Application.Quit();
    }
    void OnDestroy() { Debug.Log("OnDestroy"); }
}
