// The script of "level0" in the batch-mode player: it reads a text asset found by path, loads the
// second scene beside the first and, one frame later, reads the scenes; a delayed call quits.
using NimboEngine;
using NimboEngine.SceneManagement;

public class ScenesResourcesPlayerProbe : MonoBehaviour
{
    int framesSinceLoad = -1;

    void Start()
    {
        TextAsset notes = Resources.Load<TextAsset>("Notes/ReadMe");
        Debug.Log("resources: " + (notes != null ? "'" + notes.text + "'" : "none"));
        SceneManager.LoadScene(1, LoadSceneMode.Additive);
        Debug.Log("scenes: loading level1");
        framesSinceLoad = 0;
    }

    void Update()
    {
        // The first Update comes in the frame of Start, so the next frame's is the second.
        if (framesSinceLoad < 0 || ++framesSinceLoad != 2)
            return;
        Debug.Log("scenes: count " + SceneManager.sceneCount);
        Scene second = SceneManager.GetSceneByBuildIndex(1);
        string names = "";
        foreach (GameObject root in second.GetRootGameObjects())
            names += (names.Length > 0 ? ", " : "") + root.name;
        Debug.Log("scenes: level1 loaded " + second.isLoaded + ", roots " + names);
        Invoke("Quit", 0);
    }

    void Quit()
    {
        Debug.Log("quitting");
        Application.Quit();
    }
}
