// Static methods the player calls around the first scene's awake. Each appends its name to the
// process environment, where the native test reads the order back.
namespace Game
{
    public static class Boot
    {
        public static void Add(string name)
        {
            string so = System.Environment.GetEnvironmentVariable("INITIALIZE_ON_LOAD_ORDER") ?? "";
            System.Environment.SetEnvironmentVariable("INITIALIZE_ON_LOAD_ORDER", so + name + ";");
        }
        public static void First() { Add("First"); }
        public static void Second() { Add("Second"); }
        public static void Throws()
        {
            Add("Throws");
            throw new System.InvalidOperationException("boot failed");
        }
        public static void Late() { Add("Late"); }
    }
}

public static class EngineBoot
{
    public static void Early() { Game.Boot.Add("EngineEarly"); }
    public static void Late() { Game.Boot.Add("EngineLate"); }
}
