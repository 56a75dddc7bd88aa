// The batch-mode GUI state run's script, on the camera: in its first Update, outside any GUI
// pass, it takes two permanent control ids, makes an event for display 0 and reads its type as a
// key press and as a mouse press (which the GUI filters, the mouse being outside every clip
// area), uses it, pushes a clip rectangle on the empty stack (refused, logged), logs what it read
// and asks the player to quit.
using NimboEngine;

public class GUIStateProbe : MonoBehaviour
{
    void Update()
    {
        int first = GUIUtility.GetPermanentControlID();
        int second = GUIUtility.GetPermanentControlID();
        Debug.Log("ids " + first + " " + second);

        Event e = new Event(0);
        e.type = EventType.KeyDown;
        int key = (int)e.type;
        e.type = EventType.MouseDown;
        int mouse = (int)e.type;
        e.Use();
        Debug.Log("event key " + key + " mouse " + mouse + " used " + (int)e.type);

        GUIClip.Push(new Rect(10, 10, 100, 50), Vector2.zero, Vector2.zero, false);
        Application.Quit();
        enabled = false;
    }
}
