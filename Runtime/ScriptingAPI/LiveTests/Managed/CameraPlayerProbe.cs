// The script of the cube in "level0": in its first frame it narrows the main camera's field of
// view, turns the cube's own material red, logs the main camera with the new value, the colour it
// reads back and the number of cameras, and quits.
using System;
using NimboEngine;

public class CameraPlayerProbe : MonoBehaviour
{
    // Three decimals from whole numbers: the player's class library formats no floats without its
    // native part.
    static string F(float v)
    {
        int milli = (int)Math.Round(v * 1000f);
        string sign = milli < 0 ? "-" : "";
        milli = Math.Abs(milli);
        string fraction = (milli % 1000).ToString();
        while (fraction.Length < 3)
            fraction = "0" + fraction;
        return sign + (milli / 1000) + "." + fraction;
    }

    void Update()
    {
        Camera main = Camera.main;
        if (main == null)
        {
            Debug.Log("camera: no main camera");
            Application.Quit();
            return;
        }
        main.fieldOfView = 45;
        Renderer renderer = GetComponent<Renderer>();
        renderer.material.color = Color.red;
        Debug.Log("camera: main " + main.name + ", fieldOfView " + (int)Camera.main.fieldOfView);
        Color color = renderer.material.color;
        Debug.Log("material: color " + F(color.r) + " " + F(color.g) + " " + F(color.b) + " " + F(color.a));
        Debug.Log("camera: count " + Camera.allCamerasCount);
        Application.Quit();
    }
}
