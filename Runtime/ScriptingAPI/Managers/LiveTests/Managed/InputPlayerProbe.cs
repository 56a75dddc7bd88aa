// The script of the batch-mode player run: its first Update logs what a game reads of input and
// the screen, then asks the player to quit. The axis is logged in thousandths: formatting a float
// needs a native library the data folder lacks.
using System;
using NimboEngine;

public class InputPlayerProbe : MonoBehaviour
{
    bool logged;

    void Update()
    {
        if (logged)
            return;
        logged = true;
        int axis = (int)Math.Round(Input.GetAxis("Horizontal") * 1000.0);
        Debug.Log("input: axis " + axis + ", any " + Input.anyKey + ", screen " + Screen.width + "x" + Screen.height);
        Application.Quit();
    }
}
