// A game script that builds a drawn object from parts at run time, as a level generator does: on
// "Root 2" it adds a MeshFilter given the mesh of the template "Root 1", then a MeshRenderer given
// the template's material, and logs the new renderer's bounds. It captures the second frame into
// "AddedRenderer.png" in the data folder and quits two frames later.
using NimboEngine;

public class AddedRendererProbe : MonoBehaviour
{
    int frames;

    void Start()
    {
        GameObject template = GameObject.Find("Root 1");
        GameObject target = GameObject.Find("Root 2");
        target.AddComponent<MeshFilter>().sharedMesh = template.GetComponent<MeshFilter>().sharedMesh;
        MeshRenderer added = target.AddComponent<MeshRenderer>();
        added.sharedMaterial = template.GetComponent<Renderer>().sharedMaterial;
        Debug.Log("added renderer bounds " + added.bounds.center.ToString("F2") + " " + added.bounds.size.ToString("F2"));
    }

    void Update()
    {
        ++frames;
        if (frames == 2)
            Application.CaptureScreenshot(Application.dataPath + "/AddedRenderer.png");
        else if (frames == 4)
            Application.Quit();
    }
}
