// The engine's managed assembly "NimboEngine.dll": the space a transform moves or turns in.
namespace NimboEngine
{
    public enum Space
    {
        World = 0,
        Self = 1
    }
}
