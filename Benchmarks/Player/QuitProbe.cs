// The quit benchmark's scene script: logs each update, asks the player to quit at the third and
// logs its OnDestroy, the last script call before the player shuts down.
using NimboEngine;

public class QuitProbe : MonoBehaviour
{
    int updates;

    void Update()
    {
        ++updates;
        Debug.Log("Update " + updates);
        if (updates == 3)
            Application.Quit();
    }
    void OnDestroy() { Debug.Log("OnDestroy"); }
}
