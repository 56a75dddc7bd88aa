// The script of the batch-mode run: it logs each message it gets, counts its updates, runs a
// coroutine that yields null, and asks the player to quit at update number quitAfterUpdates.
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
