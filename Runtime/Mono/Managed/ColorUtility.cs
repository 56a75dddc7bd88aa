// The engine's managed assembly "NimboEngine.dll": HTML colour texts parsed by the engine and
// written here.
using System;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public sealed class ColorUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool DoTryParseHtmlColor(string htmlString, out Color32 color);

        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 parsed;
            bool result = DoTryParseHtmlColor(htmlString, out parsed);
            color = parsed;
            return result;
        }

        public static string ToHtmlStringRGB(Color color)
        {
            Color32 c = new Color32((byte)Mathf.Clamp(Mathf.RoundToInt(color.r * 255f), 0, 255),
                                    (byte)Mathf.Clamp(Mathf.RoundToInt(color.g * 255f), 0, 255),
                                    (byte)Mathf.Clamp(Mathf.RoundToInt(color.b * 255f), 0, 255), 1);
            return String.Format("{0:X2}{1:X2}{2:X2}", c.r, c.g, c.b);
        }

        public static string ToHtmlStringRGBA(Color color)
        {
            Color32 c = new Color32((byte)Mathf.Clamp(Mathf.RoundToInt(color.r * 255f), 0, 255),
                                    (byte)Mathf.Clamp(Mathf.RoundToInt(color.g * 255f), 0, 255),
                                    (byte)Mathf.Clamp(Mathf.RoundToInt(color.b * 255f), 0, 255),
                                    (byte)Mathf.Clamp(Mathf.RoundToInt(color.a * 255f), 0, 255));
            return String.Format("{0:X2}{1:X2}{2:X2}{3:X2}", c.r, c.g, c.b, c.a);
        }
    }
}
