using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;

namespace ShimProbe
{
    public abstract class Probe
    {
        public List<int> numbers;

        public static void Generic<T>()
        {
        }

        public static void Take(ShimProbeDependency.Missing missing)
        {
        }

        public static string[] Arguments()
        {
            return Environment.GetCommandLineArgs();
        }

        // An exception nobody catches on a thread of its own; the caller goes on.
        public static int ThrowOnAThread()
        {
            var thread = new Thread(() => { throw new InvalidOperationException("thrown on a managed thread"); });
            thread.Start();
            thread.Join();
            return 7;
        }

        // Sets up every class of the class library, as reflection over it does, taking the
        // runtime's loader lock once a class or more; returns how many it set up.
        public static int SetUpTheClassLibrary()
        {
            int count = 0;
            foreach (Type type in typeof(object).Assembly.GetTypes())
            {
                try
                {
                    type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static);
                    type.GetProperties(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static);
                    ++count;
                }
                catch (Exception)
                {
                }
            }
            return count;
        }

        [DllImport("nimboshimprobe")]
        static extern int NimboShimProbeAnswer();

        public static int AskThePlugin()
        {
            return NimboShimProbeAnswer();
        }

        // The same export under a second declaration, resolved on its own.
        [DllImport("nimboshimprobe", EntryPoint = "NimboShimProbeAnswer")]
        static extern int NimboShimProbeAnswerEarly();

        public static int AskThePluginEarly()
        {
            return NimboShimProbeAnswerEarly();
        }
    }
}
