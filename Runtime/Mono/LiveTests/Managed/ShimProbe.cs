using System;
using System.Collections.Generic;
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
