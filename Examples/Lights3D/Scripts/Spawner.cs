// Spawns copies of an inactive template in a row, destroys another object, captures the third frame
// and quits two frames later.
using NimboEngine;

public class Spawner : MonoBehaviour
{
    public GameObject template;
    public int count = 3;
    public float spacing = 2.0f;
    public GameObject doomed;
    int frames;

    void Start()
    {
        for (int i = 0; i < count; ++i)
        {
            Vector3 at = new Vector3((i - (count - 1) * 0.5f) * spacing, 0.0f, 0.0f);
            GameObject copy = (GameObject)Instantiate(template, at, Quaternion.identity);
            copy.name = "Spawned " + i;
            copy.SetActive(true);
        }
        Debug.Log("Spawned " + count + " copies of " + template.name);
        Destroy(doomed);
        Time.captureFramerate = 30;
    }

    void Update()
    {
        ++frames;
        if (frames == 2)
            Debug.Log(doomed == null ? "Doomed is gone" : "Doomed is still there");
        if (frames == 3)
            Application.CaptureScreenshot("Frame.png");
        else if (frames == 5)
            Application.Quit();
    }
}
