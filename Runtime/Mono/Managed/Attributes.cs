// The engine's managed assembly "NimboEngine.dll": the attributes scripts put on their classes, fields and methods, and the engine's questions about them.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine
{
    [AttributeUsage(AttributeTargets.Assembly)]
    public sealed class AssemblyIsEditorAssembly : Attribute {}

    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute {}

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;
        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2) { m_Type0 = requiredComponent; m_Type1 = requiredComponent2; }
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class DefaultExecutionOrder : Attribute
    {
        public int order;
        public DefaultExecutionOrder(int order) { this.order = order; }
    }

    [AttributeUsage(AttributeTargets.Field)] public sealed class HideInInspector : Attribute {}
    [AttributeUsage(AttributeTargets.Field)] public sealed class SerializeField : Attribute {}
    public sealed class SerializePrivateVariables : Attribute {}
    [AttributeUsage(AttributeTargets.Class)] public sealed class PreferBinarySerialization : Attribute {}
    [AttributeUsage(AttributeTargets.Class)] public sealed class SharedBetweenAnimatorsAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class ImageEffectOpaque : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class ImageEffectTransformsToLDR : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class RPC : Attribute {}

    // The engine's questions about script classes, answered from their attributes.
    static class AttributeHelperEngine
    {
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type found = null;
            for (Type t = type; t != null && t != typeof(MonoBehaviour); t = t.BaseType)
                if (Attribute.IsDefined(t, typeof(DisallowMultipleComponent), false))
                    found = t;
            return found;
        }

        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type t = klass; t != null && t != typeof(MonoBehaviour); t = t.BaseType)
            {
                foreach (RequireComponent attribute in t.GetCustomAttributes(typeof(RequireComponent), false))
                {
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null) required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null) required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null) required.Add(attribute.m_Type2);
                }
            }
            return required == null ? null : required.ToArray();
        }

        static bool CheckIsEditorScript(Type klass) { return false; }

        static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] attributes = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), true);
            return attributes.Length == 0 ? 0 : ((DefaultExecutionOrder)attributes[0]).order;
        }
    }
}
