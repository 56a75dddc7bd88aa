// The engine's managed assembly "NimboEngine.dll": compute buffers.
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
    [Flags]
    public enum ComputeBufferType { Default = 0, Raw = 1, Append = 2, Counter = 4, IndirectArguments = 0x100 }

    // count elements of stride bytes on the graphics device; m_Ptr holds the native buffer until
    // Release, after which the data calls raise.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type) { InitBuffer(this, count, stride, type); }

        public void Release() { DestroyBuffer(this); }
        public void Dispose() { DestroyBuffer(this); }

        public void SetData(Array data) { InternalSetData(data, ElementSize(data)); }
        public void GetData(Array data) { InternalGetData(data, ElementSize(data)); }

        // A null array has no elements to size; the call passes 0 bytes for it.
        static int ElementSize(Array data) { return data == null ? 0 : Marshal.SizeOf(data.GetType().GetElementType()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitBuffer(ComputeBuffer buffer, int count, int stride, ComputeBufferType type);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyBuffer(ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetData(Array data, int elementSize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalGetData(Array data, int elementSize);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCounterValue(uint counterValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffset);
        public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int stride { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public IntPtr GetNativeBufferPtr() { return INTERNAL_CALL_GetNativeBufferPtr(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr INTERNAL_CALL_GetNativeBufferPtr(ComputeBuffer self);
    }
}
