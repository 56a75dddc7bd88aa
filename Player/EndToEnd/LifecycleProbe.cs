// The script of the batch-mode run: it logs each message it gets, counts its updates, runs a
// coroutine that yields null, asks the player to quit at update number quitAfterUpdates, and at
// Start calls one binding of each registered library and logs what they answered.
using System.Collections;
using NimboEngine;

public class LifecycleProbe : MonoBehaviour
{
    public int quitAfterUpdates;
    int updates;
    int lateUpdates;

    void Awake() { Debug.Log("Awake"); }
    void OnEnable() { Debug.Log("OnEnable"); }
    void Start()
    {
        Debug.Log("Start");
        StartCoroutine(Steps());
        int probes = Object.FindObjectsOfType(typeof(LifecycleProbe)).Length;
        GameObject made = new GameObject("Made by script");
        Transform placed = made.GetComponent(typeof(Transform)) as Transform;
        Vector3 position = new Vector3();
        position.x = 1; position.y = 2; position.z = 3;
        placed.position = position;
        // Whole numbers: formatting a float needs a native library the data folder lacks.
        Vector3 read = placed.position;
        Debug.Log("bindings: probes " + probes + ", transform " + (placed != null) + ", position " + (int)read.x + " " + (int)read.y + " " + (int)read.z);
    }
    IEnumerator Steps()
    {
        for (int step = 0; ; ++step)
        {
            Debug.Log("coroutine step " + step);
            yield return null;
        }
    }
    void FixedUpdate() { Debug.Log("FixedUpdate"); }
    void Update()
    {
        ++updates;
        Debug.Log("Update " + updates);
        if (updates == quitAfterUpdates)
            Application.Quit();
    }
    void LateUpdate() { ++lateUpdates; Debug.Log("LateUpdate " + lateUpdates); }
    void OnApplicationQuit() { Debug.Log("OnApplicationQuit"); }
    void OnDisable() { Debug.Log("OnDisable"); }
    void OnDestroy() { Debug.Log("OnDestroy"); }
}
