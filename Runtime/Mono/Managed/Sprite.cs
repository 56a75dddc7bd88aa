// The engine's managed assembly "NimboEngine.dll": sprites and fonts, so far only as asset types.
namespace NimboEngine
{
    public sealed partial class Sprite : Object {}
    public class Font : Object {}
}
