using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

// Stands in for the engine assembly: the classes the scripting layer looks up there.
namespace NimboEngine
{
    public class NimboException : Exception
    {
        public NimboException()
        {
        }

        public NimboException(string message) : base(message)
        {
        }
    }

    public static class StackTraceUtility
    {
        public static int calls;

        public static void ExtractStringFromExceptionInternal(object exception, out string message, out string stackTrace)
        {
            ++calls;
            var thrown = (Exception)exception;
            if (thrown.Message == "throw while extracting")
                throw new FormatException("extracting failed");
            message = thrown.GetType().Name + ": " + thrown.Message;
            stackTrace = "raw trace of " + thrown.Message;
        }

        public static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            ++calls;
            return "processed(" + oldString + ", " + stripEngineInternalInformation + ")\n" +
                   "Foo.Run () (at C:/other/Foo.cs:3)\n" +
                   "Bar.Run () (at Assets\\Bar.cs:12)\n";
        }

        public static int Calls()
        {
            return calls;
        }
    }
}

namespace ApiProbe
{
    public class Base
    {
        public void Pair(int a, int b)
        {
        }
    }

    public class Derived : Base
    {
        public void Pair(int a)
        {
        }
    }

    // Same-named methods in the order the lookup flags have to skip.
    public class Kinds
    {
        public static void M()
        {
        }

        public void M(int a)
        {
        }

        public void N()
        {
        }

        public static void N(int a)
        {
        }

        public void P(int a)
        {
        }

        public static void P()
        {
        }
    }

    public class GenericOnly
    {
        public static void G<T>()
        {
        }
    }

    public class Counted
    {
        public static int parentRuns;
        public static int childRuns;

        public static int Runs()
        {
            return parentRuns * 100 + childRuns;
        }
    }

    public class CtorParent
    {
        public CtorParent()
        {
            ++Counted.parentRuns;
        }
    }

    public class CtorChild : CtorParent
    {
        public CtorChild()
        {
            ++Counted.childRuns;
        }
    }

    // Only the parent has a parameterless constructor.
    public class NoDefaultCtor : CtorParent
    {
        public NoDefaultCtor(int value)
        {
        }
    }

    public class ThrowingCtor
    {
        public ThrowingCtor()
        {
            throw new InvalidOperationException("the constructor threw");
        }
    }

    public abstract class AbstractThing
    {
    }

    public interface IThing
    {
    }

    // A script class whose runtime name is "List`1".
    public class List<T>
    {
    }

    public enum Wide : long
    {
        A
    }

    public class Holder
    {
        public Wide wide;
        public System.Collections.Generic.List<int> numbers;
    }

    public static class Raiser
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Raise(int kind, string message);

        public static string Catch(int kind, string message)
        {
            try
            {
                Raise(kind, message);
                return "returned";
            }
            catch (ArgumentNullException e)
            {
                return e.GetType().FullName + "|" + e.ParamName;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + "|" + e.GetType().Assembly.GetName().Name + "|" + e.Message;
            }
        }

        public static object MakeException(string message)
        {
            return new InvalidOperationException(message);
        }
    }

    public static class Arrays
    {
        public static int Sum(int[] values)
        {
            int sum = 0;
            foreach (int v in values)
                sum += v;
            return sum * 1000 + values.Length;
        }

        public static string Join(object[] values)
        {
            return values.Length + ":" + string.Join(",", values);
        }

        public static int[] MakeInts()
        {
            return new int[] { 7, 8, 9, 10 };
        }

        public static object[] MakeObjects()
        {
            return new object[] { "first", null, "third" };
        }

        public static string Shape(Array array)
        {
            string shape = array.Rank.ToString();
            for (int i = 0; i < array.Rank; ++i)
                shape += (i == 0 ? ":" : "x") + array.GetLength(i);
            return shape + ":" + array.GetType().GetElementType().Name;
        }
    }
}
