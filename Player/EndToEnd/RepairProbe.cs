// The script of the load-repair runs: at Start it logs the quality level's vSyncCount and what
// its game object holds after the load's repairs, and it asks the player to quit at its third
// update; its destruction at quit is logged.
using NimboEngine;

public class RepairProbe : MonoBehaviour
{
    int updates;

    void Start()
    {
        Debug.Log("vSyncCount " + QualitySettings.vSyncCount);
        Debug.Log("components " + gameObject.GetComponents(typeof(Component)).Length + " transforms " +
                  gameObject.GetComponents(typeof(Transform)).Length + " own transform " +
                  (gameObject.transform == transform));
    }
    void Update()
    {
        if (++updates == 3)
            Application.Quit();
    }
    void OnDestroy() { Debug.Log("OnDestroy"); }
}
