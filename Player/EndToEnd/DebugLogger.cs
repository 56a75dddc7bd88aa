// The script of the batch-mode log run: in its first Update it logs one message of each severity
// through Debug, hearing their types through the application's log callback, parses an HTML
// colour, logs what it heard and the colour in bytes, and asks the player to quit.
using System.Collections.Generic;
using NimboEngine;

public class DebugLogger : MonoBehaviour
{
    public int quitAfterUpdates;
    List<LogType> heard = new List<LogType>();

    void Hear(string condition, string stackTrace, LogType type)
    {
        if (condition.StartsWith("severity "))
            heard.Add(type);
    }

    static int Byte(float value) { return (int)(value * 255f + 0.5f); }

    void Update()
    {
        Application.logMessageReceived += Hear;
        Debug.Log("severity log");
        Debug.LogWarning("severity warning");
        Debug.LogError("severity error");
        Application.logMessageReceived -= Hear;
        Debug.Log("heard " + string.Join(" ", heard.ConvertAll(t => t.ToString()).ToArray()));
        Color color;
        bool parsed = ColorUtility.TryParseHtmlString("#00FF0080", out color);
        Debug.Log("colour " + parsed + " " + Byte(color.r) + " " + Byte(color.g) + " " + Byte(color.b) + " " + Byte(color.a) +
                  " " + ColorUtility.ToHtmlStringRGBA(color));
        Application.Quit();
    }
}
