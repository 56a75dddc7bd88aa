// The script on the tagged root's child in the batch-mode run: it finds the root by its tag,
// compares tags, reads the inactive grandchild, deactivates and destroys a game object it made,
// logs what it sees for three updates and asks the player to quit.
using NimboEngine;

public class SceneTagProbe : MonoBehaviour
{
    GameObject doomed;
    int updates;

    void Start()
    {
        GameObject root = GameObject.FindGameObjectWithTag("Enemy");
        Debug.Log("found by tag " + (root != null ? root.name : "nothing"));
        Debug.Log("root compares " + root.CompareTag("Enemy") + ", child compares " + CompareTag("Enemy") + ", child tag " + tag);
        GameObject grandchild = transform.GetChild(0).gameObject;
        Debug.Log("grandchild " + grandchild.name + " self " + grandchild.activeSelf + " in hierarchy " + grandchild.activeInHierarchy +
                  ", found by name " + (GameObject.Find("Grandchild") != null));
        doomed = new GameObject("Doomed");
        doomed.tag = "Enemy";
        Debug.Log("tagged " + GameObject.FindGameObjectsWithTag("Enemy").Length);
        doomed.SetActive(false);
        Debug.Log("tagged after deactivating " + GameObject.FindGameObjectsWithTag("Enemy").Length);
        Destroy(doomed, 0.0F);
        Debug.Log("destroyed later: " + (doomed != null) + " " + doomed.ToString());
    }
    void Update()
    {
        ++updates;
        Debug.Log("update " + updates + ": doomed " + (doomed == null ? "gone" : "alive") + " " + doomed);
        if (updates == 3)
            Application.Quit();
    }
}
