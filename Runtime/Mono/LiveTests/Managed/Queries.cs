// Test scripts for component queries by type, and calls of the query API that keep what a call
// raised so that native tests can read it.
using System;
using System.Collections.Generic;
using NimboEngine;

public class QueryBase : MonoBehaviour {}
public class QueryDerived : QueryBase {}
public class QueryMarked : MonoBehaviour, IQueryMarker {}
public class QueryMarkedBase : MonoBehaviour, IQueryMarker {}
// Implements the interface only through its base.
public class QueryMarkedDerived : QueryMarkedBase {}
public class QueryPlain : MonoBehaviour {}

public static class QueryProbe
{
    static string s_Raised = "";

    public static string TakeRaised()
    {
        string raised = s_Raised;
        s_Raised = "";
        return raised;
    }

    static void Keep(Exception e) { s_Raised = e.GetType().FullName + ": " + e.Message; }

    public static Component First(GameObject gameObject, Type type)
    {
        try { return gameObject.GetComponent(type); }
        catch (Exception e) { Keep(e); return null; }
    }

    public static Component InChildren(GameObject gameObject, Type type, bool includeInactive)
    {
        return gameObject.GetComponentInChildren(type, includeInactive);
    }

    public static Component InParent(GameObject gameObject, Type type)
    {
        return gameObject.GetComponentInParent(type);
    }

    public static Component[] All(GameObject gameObject, Type type) { return gameObject.GetComponents(type); }

    public static QueryBase[] AllTyped(GameObject gameObject) { return gameObject.GetComponents<QueryBase>(); }

    public static Component[] InAllChildren(GameObject gameObject, Type type, bool includeInactive)
    {
        return gameObject.GetComponentsInChildren(type, includeInactive);
    }

    public static Component[] InAllParents(GameObject gameObject, Type type, bool includeInactive)
    {
        return gameObject.GetComponentsInParent(type, includeInactive);
    }

    public static Component Fast(Component component, Type type) { return component.GetComponent(type); }

    // A list whose item array already holds capacity slots, filled with placeholders.
    public static List<Component> ListWithCapacity(int capacity, Component placeholder)
    {
        var list = new List<Component>(capacity);
        for (int i = 0; i < capacity; ++i)
            list.Add(placeholder);
        return list;
    }

    public static int Capacity(List<Component> list) { return list.Capacity; }

    public static void Fill(Component component, Type type, List<Component> list)
    {
        component.GetComponents(type, list);
    }
}
