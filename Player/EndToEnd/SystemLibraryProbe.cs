// A game script that leans on the class library as any game does: it prints and parses floats,
// formats a string, reads the clock, makes a GUID and keeps a save file under the persistent data
// path, and uses the collections and queries of the assemblies beside the core one; then it throws
// from its first Update, so the log shows where.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using NimboEngine;

public class SystemLibraryProbe : MonoBehaviour
{
    void Start()
    {
        Debug.Log("x=" + 1.5f);
        Debug.Log(string.Format("pi {0:F2}", Mathf.PI));
        Debug.Log("parsed " + float.Parse("2.25") * 2);
        Debug.Log("year after 2000 " + (DateTime.Now.Year > 2000));
        Debug.Log("guid length " + Guid.NewGuid().ToString().Length);
        string path = Path.Combine(Application.persistentDataPath, "save.txt");
        Directory.CreateDirectory(Application.persistentDataPath);
        File.WriteAllText(path, "score " + 42.5);
        Debug.Log("read back " + File.ReadAllText(path)); Collections();
    }

    int updates;

    void Update()
    {
        if (++updates == 2)
        {
            Application.Quit();
            return;
        }
        throw new InvalidOperationException("the probe fails on purpose");
    }

    static void Collections()
    {
        HashSet<string> seen = new HashSet<string> { "a", "b", "a" };
        Queue<int> queue = new Queue<int>(new[] { 3, 1, 2 });
        Debug.Log("collections " + seen.Count + " " + queue.Peek() + " " + string.Join(",", queue.OrderBy(v => v)));
    }
}
