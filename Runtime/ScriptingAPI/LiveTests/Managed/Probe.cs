// Calls the script API the way a game does and keeps what a call raised, so native tests can
// read the exception's class and message.
using System;
using NimboEngine;

public static class Probe
{
    static string s_Raised = "";

    static string Describe(Exception e) { return e.GetType().FullName + ": " + e.Message; }

    public static string TakeRaised()
    {
        string raised = s_Raised;
        s_Raised = "";
        return raised;
    }

    public static NimboEngine.Object Load(string path, Type type)
    {
        try { return Resources.Load(path, type); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static NimboEngine.Object[] LoadAll(string path, Type type)
    {
        try { return Resources.LoadAll(path, type); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }

    public static NimboEngine.Object GetBuiltinResource(Type type, string path)
    {
        try { return Resources.GetBuiltinResource(type, path); }
        catch (Exception e) { s_Raised = Describe(e); return null; }
    }
}
