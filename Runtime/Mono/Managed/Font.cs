// The engine's managed assembly "NimboEngine.dll": the font asset and the event raised when a
// font's glyph texture was rebuilt.
using System;

namespace NimboEngine
{
    public sealed class Font : Object
    {
        public static event Action<Font> textureRebuilt;

        // Called by the font when its texture was rebuilt (also once after a dynamic font loads).
        static void InvokeTextureRebuilt_Internal(Font font)
        {
            if (textureRebuilt != null)
                textureRebuilt(font);
        }
    }
}
