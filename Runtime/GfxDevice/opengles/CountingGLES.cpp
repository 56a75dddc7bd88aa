/*
 * Counts, and on request records, the GL calls made through an ApiGLES function table. One macro
 * list generates the slot indices, the slot table, the wrappers and the code that installs and
 * removes them, so these cannot drift apart. While a CountingGLES lives, the table's pointers lead
 * to wrappers that note the call and forward it to the saved real pointer. The state is file-wide
 * because a plain GL signature has no room for an object, so one instance at a time may be alive;
 * the table must be loaded before it and outlive it.
 */
#include "Runtime/GfxDevice/opengles/CountingGLES.h"

#include <cstring>

// Wrapped functions: name, return type, parameter list, argument list, recorded arguments.
#define COUNTING_GLES_FUNCTIONS(X)                                                                           \
    X(glEnable, void, (GLenum a), (a), {a})                                                                  \
    X(glDisable, void, (GLenum a), (a), {a})                                                                 \
    X(glCullFace, void, (GLenum a), (a), {a})                                                                \
    X(glFrontFace, void, (GLenum a), (a), {a})                                                               \
    X(glPolygonMode, void, (GLenum a, GLenum b), (a, b), X_ARGS(a, b))                                       \
    X(glPatchParameteri, void, (GLenum a, GLint b), (a, b), X_ARGS(a, b))                                    \
    X(glStencilFuncSeparate, void, (GLenum a, GLenum b, GLint c, GLuint d), (a, b, c, d), X_ARGS(a, b, c, d)) \
    X(glStencilOpSeparate, void, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d), X_ARGS(a, b, c, d))  \
    X(glStencilMask, void, (GLuint a), (a), {a})                                                             \
    X(glDepthMask, void, (GLboolean a), (a), {a})                                                            \
    X(glDepthFunc, void, (GLenum a), (a), {a})                                                               \
    X(glColorMask, void, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d), X_ARGS(a, b, c, d)) \
    X(glBlendFuncSeparate, void, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d), X_ARGS(a, b, c, d))  \
    X(glBlendEquationSeparate, void, (GLenum a, GLenum b), (a, b), X_ARGS(a, b))                             \
    X(glColorMaski, void, (GLuint a, GLboolean b, GLboolean c, GLboolean d, GLboolean e), (a, b, c, d, e),   \
      X_ARGS(a, b, c, d, e))                                                                                 \
    X(glBlendFuncSeparatei, void, (GLuint a, GLenum b, GLenum c, GLenum d, GLenum e), (a, b, c, d, e),        \
      X_ARGS(a, b, c, d, e))                                                                                 \
    X(glBlendEquationSeparatei, void, (GLuint a, GLenum b, GLenum c), (a, b, c), X_ARGS(a, b, c))            \
    X(glBlendEquation, void, (GLenum a), (a), {a})                                                           \
    X(glPolygonOffset, void, (float a, float b), (a, b), X_ARGS(static_cast<int64_t>(a), static_cast<int64_t>(b))) \
    X(glBlendBarrier, void, (), (), {})                                                                      \
    X(glMapBufferRange, void*, (GLenum a, intptr_t b, intptr_t c, GLbitfield d), (a, b, c, d), X_ARGS(a, b, c, d)) \
    X(glDrawArraysIndirect, void, (GLenum a, const void* b), (a, b), X_ARGS(a, reinterpret_cast<intptr_t>(b))) \
    X(glDrawBuffer, void, (GLenum a), (a), {a})                                                              \
    X(glDrawBuffers, void, (GLsizei a, const GLenum* b), (a, b), X_ARGS(a, a > 0 ? b[0] : 0))                \
    X(glUseProgram, void, (GLuint a), (a), {a})                                                              \
    X(glDrawArrays, void, (GLenum a, GLint b, GLsizei c), (a, b, c), X_ARGS(a, b, c))                        \
    X(glDrawArraysInstanced, void, (GLenum a, GLint b, GLsizei c, GLsizei d), (a, b, c, d), X_ARGS(a, b, c, d)) \
    X(glDrawElements, void, (GLenum a, GLsizei b, GLenum c, const void* d), (a, b, c, d),                      \
      X_ARGS(a, b, c, reinterpret_cast<intptr_t>(d)))                                                        \
    X(glDrawElementsInstanced, void, (GLenum a, GLsizei b, GLenum c, const void* d, GLsizei e), (a, b, c, d, e), \
      X_ARGS(a, b, c, e))                                                                                    \
    X(glDrawElementsBaseVertex, void, (GLenum a, GLsizei b, GLenum c, const void* d, GLint e), (a, b, c, d, e), \
      X_ARGS(a, b, c, e))                                                                                    \
    X(glDrawElementsInstancedBaseVertex, void, (GLenum a, GLsizei b, GLenum c, const void* d, GLsizei e, GLint f), \
      (a, b, c, d, e, f), X_ARGS(a, b, c, e, f))                                                             \
    X(glClear, void, (GLbitfield a), (a), {a})                                                               \
    X(glClearColor, void, (float a, float b, float c, float d), (a, b, c, d), {})                            \
    X(glClearDepthf, void, (float a), (a), {})                                                               \
    X(glClearDepth, void, (double a), (a), {})                                                               \
    X(glClearStencil, void, (GLint a), (a), {a})                                                             \
    X(glBindVertexArray, void, (GLuint a), (a), {a})                                                         \
    X(glEnableVertexAttribArray, void, (GLuint a), (a), {a})                                                 \
    X(glDisableVertexAttribArray, void, (GLuint a), (a), {a})                                                \
    X(glVertexAttribPointer, void, (GLuint a, GLint b, GLenum c, GLboolean d, GLsizei e, const void* f),     \
      (a, b, c, d, e, f), X_ARGS(a, b, c, d, e, reinterpret_cast<intptr_t>(f)))                             \
    X(glVertexAttribIPointer, void, (GLuint a, GLint b, GLenum c, GLsizei d, const void* e), (a, b, c, d, e), \
      X_ARGS(a, b, c, d, reinterpret_cast<intptr_t>(e)))                                                    \
    X(glBindBuffer, void, (GLenum a, GLuint b), (a, b), X_ARGS(a, b))                                        \
    X(glBindBufferBase, void, (GLenum a, GLuint b, GLuint c), (a, b, c), X_ARGS(a, b, c))                    \
    X(glActiveTexture, void, (GLenum a), (a), {a})                                                           \
    X(glBindTexture, void, (GLenum a, GLuint b), (a, b), X_ARGS(a, b))                                       \
    X(glBindSampler, void, (GLuint a, GLuint b), (a, b), X_ARGS(a, b))                                       \
    X(glBindFramebuffer, void, (GLenum a, GLuint b), (a, b), X_ARGS(a, b))                                   \
    X(glPixelStorei, void, (GLenum a, GLint b), (a, b), X_ARGS(a, b))                                        \
    X(glCheckFramebufferStatus, GLenum, (GLenum a), (a), {a})                                               \
    X(glInvalidateFramebuffer, void, (GLenum a, GLsizei b, const GLenum* c), (a, b, c),                      \
      X_ARGS(a, b, b > 0 ? c[0] : 0, b > 1 ? c[1] : 0, b > 2 ? c[2] : 0))                                   \
    X(glBufferData, void, (GLenum a, intptr_t b, const void* c, GLenum d), (a, b, c, d), X_ARGS(a, b, d))    \
    X(glBufferSubData, void, (GLenum a, intptr_t b, intptr_t c, const void* d), (a, b, c, d), X_ARGS(a, b, c)) \
    X(glGenBuffers, void, (GLsizei a, GLuint* b), (a, b), {a})                                               \
    X(glDeleteBuffers, void, (GLsizei a, const GLuint* b), (a, b), X_ARGS(a, a > 0 ? b[0] : 0))              \
    X(glFlush, void, (), (), {})                                                                             \
    X(glClientWaitSync, GLenum, (void* a, GLbitfield b, uint64_t c), (a, b, c), X_ARGS(b))                 \
    X(glCompileShader, void, (GLuint a), (a), {a})                                                           \
    X(glUniform1fv, void, (GLint a, GLsizei b, const float* c), (a, b, c), X_ARGS(a, b))                     \
    X(glUniform2fv, void, (GLint a, GLsizei b, const float* c), (a, b, c), X_ARGS(a, b))                     \
    X(glUniform3fv, void, (GLint a, GLsizei b, const float* c), (a, b, c), X_ARGS(a, b))                     \
    X(glUniform4fv, void, (GLint a, GLsizei b, const float* c), (a, b, c), X_ARGS(a, b))                     \
    X(glUniform1iv, void, (GLint a, GLsizei b, const GLint* c), (a, b, c), X_ARGS(a, b, b > 0 ? c[0] : 0))   \
    X(glUniform2iv, void, (GLint a, GLsizei b, const GLint* c), (a, b, c), X_ARGS(a, b, b > 0 ? c[0] : 0))   \
    X(glUniform3iv, void, (GLint a, GLsizei b, const GLint* c), (a, b, c), X_ARGS(a, b, b > 0 ? c[0] : 0))   \
    X(glUniform4iv, void, (GLint a, GLsizei b, const GLint* c), (a, b, c), X_ARGS(a, b, b > 0 ? c[0] : 0))   \
    X(glUniformMatrix3fv, void, (GLint a, GLsizei b, GLboolean c, const float* d), (a, b, c, d), X_ARGS(a, b)) \
    X(glUniformMatrix4fv, void, (GLint a, GLsizei b, GLboolean c, const float* d), (a, b, c, d), X_ARGS(a, b)) \
    X(glTexImage2D, void, (GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h, const void* i), \
      (a, b, c, d, e, f, g, h, i), X_ARGS(a, b, c, d, e, g, h))                                             \
    X(glTexSubImage2D, void,                                                                                 \
      (GLenum a, GLint b, GLint c, GLint d, GLsizei e, GLsizei f, GLenum g, GLenum h, const void* i),        \
      (a, b, c, d, e, f, g, h, i), X_ARGS(a, b, c, d, e, f, g, h, reinterpret_cast<intptr_t>(i)))          \
    X(glTexSubImage3D, void,                                                                                 \
      (GLenum a, GLint b, GLint c, GLint d, GLint e, GLsizei f, GLsizei g, GLsizei h, GLenum i, GLenum j,    \
       const void* k),                                                                                       \
      (a, b, c, d, e, f, g, h, i, j, k), X_ARGS(a, b, e, f, g, h, i, j, reinterpret_cast<intptr_t>(k)))    \
    X(glCompressedTexImage2D, void,                                                                          \
      (GLenum a, GLint b, GLenum c, GLsizei d, GLsizei e, GLint f, GLsizei g, const void* h),                \
      (a, b, c, d, e, f, g, h), X_ARGS(a, b, c, d, e, g))                                                   \
    X(glCompressedTexSubImage2D, void,                                                                       \
      (GLenum a, GLint b, GLint c, GLint d, GLsizei e, GLsizei f, GLenum g, GLsizei h, const void* i),       \
      (a, b, c, d, e, f, g, h, i), X_ARGS(a, b, c, d, e, f, g, h))                                          \
    X(glTexStorage2D, void, (GLenum a, GLsizei b, GLenum c, GLsizei d, GLsizei e), (a, b, c, d, e),          \
      X_ARGS(a, b, c, d, e))                                                                                 \
    X(glTexStorage3D, void, (GLenum a, GLsizei b, GLenum c, GLsizei d, GLsizei e, GLsizei f), (a, b, c, d, e, f), \
      X_ARGS(a, b, c, d, e, f))                                                                              \
    X(glTexParameteri, void, (GLenum a, GLenum b, GLint c), (a, b, c), X_ARGS(a, b, c))                      \
    X(glTexParameterf, void, (GLenum a, GLenum b, float c), (a, b, c), X_ARGS(a, b, static_cast<int64_t>(c))) \
    X(glGenerateMipmap, void, (GLenum a), (a), {a})                                                          \
    X(glGenSamplers, void, (GLsizei a, GLuint* b), (a, b), {a})                                              \
    X(glSamplerParameteri, void, (GLuint a, GLenum b, GLint c), (a, b, c), X_ARGS(a, b, c))                  \
    X(glCopyImageSubData, void,                                                                              \
      (GLuint a, GLenum b, GLint c, GLint d, GLint e, GLint f, GLuint g, GLenum h, GLint i, GLint j, GLint k, \
       GLint l, GLsizei m, GLsizei n, GLsizei o),                                                            \
      (a, b, c, d, e, f, g, h, i, j, k, l, m, n, o), X_ARGS(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o))    \
    X(glGenFramebuffers, void, (GLsizei a, GLuint* b), (a, b), {a})                                         \
    X(glDeleteFramebuffers, void, (GLsizei a, const GLuint* b), (a, b), X_ARGS(a, a > 0 ? b[0] : 0))         \
    X(glFramebufferTexture2D, void, (GLenum a, GLenum b, GLenum c, GLuint d, GLint e), (a, b, c, d, e),      \
      X_ARGS(a, b, c, d, e))                                                                                 \
    X(glFramebufferRenderbuffer, void, (GLenum a, GLenum b, GLenum c, GLuint d), (a, b, c, d), X_ARGS(a, b, c, d)) \
    X(glBlitFramebuffer, void,                                                                               \
      (GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield i, GLenum j),      \
      (a, b, c, d, e, f, g, h, i, j), X_ARGS(a, b, c, d, e, f, g, h, i, j))                                  \
    X(glReadBuffer, void, (GLenum a), (a), {a})                                                              \
    X(glReadPixels, void, (GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void* g),             \
      (a, b, c, d, e, f, g), X_ARGS(a, b, c, d, e, f))                                                       \
    X(glCopyTexSubImage2D, void, (GLenum a, GLint b, GLint c, GLint d, GLint e, GLint f, GLsizei g, GLsizei h), \
      (a, b, c, d, e, f, g, h), X_ARGS(a, b, c, d, e, f, g, h))                                              \
    X(glGenRenderbuffers, void, (GLsizei a, GLuint* b), (a, b), {a})                                         \
    X(glDeleteRenderbuffers, void, (GLsizei a, const GLuint* b), (a, b), X_ARGS(a, a > 0 ? b[0] : 0))        \
    X(glRenderbufferStorageMultisample, void, (GLenum a, GLsizei b, GLenum c, GLsizei d, GLsizei e),         \
      (a, b, c, d, e), X_ARGS(a, b, c, d, e))                                                                \
    X(glGenTextures, void, (GLsizei a, GLuint* b), (a, b), {a})                                              \
    X(glDeleteTextures, void, (GLsizei a, const GLuint* b), (a, b), X_ARGS(a, a > 0 ? b[0] : 0))             \
    X(glViewport, void, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d), X_ARGS(a, b, c, d))          \
    X(glScissor, void, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d), X_ARGS(a, b, c, d))           \
    X(glTexPageCommitment, void,                                                                             \
      (GLenum a, GLint b, GLint c, GLint d, GLint e, GLsizei f, GLsizei g, GLsizei h, GLboolean i),          \
      (a, b, c, d, e, f, g, h, i), X_ARGS(a, b, c, d, e, f, g, h, i))                                      \
    X(glMemoryBarrier, void, (GLbitfield a), (a), {a})                                                       \
    X(glDispatchCompute, void, (GLuint a, GLuint b, GLuint c), (a, b, c), X_ARGS(a, b, c))                   \
    X(glDispatchComputeIndirect, void, (intptr_t a), (a), {a})                                               \
    X(glDrawElementsIndirect, void, (GLenum a, GLenum b, const void* c), (a, b, c),                          \
      X_ARGS(a, b, reinterpret_cast<intptr_t>(c)))                                                           \
    X(glBindImageTexture, void, (GLuint a, GLuint b, GLint c, GLboolean d, GLint e, GLenum f, GLenum g),     \
      (a, b, c, d, e, f, g), X_ARGS(a, b, c, d, e, f, g))                                                    \
    X(glCopyBufferSubData, void, (GLenum a, GLenum b, intptr_t c, intptr_t d, intptr_t e), (a, b, c, d, e),  \
      X_ARGS(a, b, c, d, e))                                                                                 \
    X(glProgramUniform4fv, void, (GLuint a, GLint b, GLsizei c, const float* d), (a, b, c, d), X_ARGS(a, b, c)) \
    X(glProgramUniform2iv, void, (GLuint a, GLint b, GLsizei c, const GLint* d), (a, b, c, d), X_ARGS(a, b, c)) \
    X(glProgramUniform3uiv, void, (GLuint a, GLint b, GLsizei c, const GLuint* d), (a, b, c, d), X_ARGS(a, b, c)) \
    X(glProgramUniformMatrix4fv, void, (GLuint a, GLint b, GLsizei c, GLboolean d, const float* e), (a, b, c, d, e), \
      X_ARGS(a, b, c, d))

// Carries a recorded list with commas through the preprocessor. Braces do not shield commas in a
// macro argument, so {a, b} in the list would arrive as two arguments, while the parentheses of
// X_ARGS(a, b) keep it one, which then expands to {a, b}. A single value or an empty list has no
// comma and can be written directly as {a} or {}. The definition may follow the list because
// macros expand where they are used.
#define X_ARGS(...) {__VA_ARGS__}

namespace
{
// Bookkeeping for one wrapped function. Slots outlive any CountingGLES, so the constructor sets
// the pointer and the count afresh.
struct Slot
{
    // A string literal made from the list entry, so it is never freed.
    const char* name;
    // The table's pointer from before the wrapper went in; null when the table had none.
    void* real;
    uint64_t count;
};

// Indices into s_Slots in list order: k_glEnable is 0, k_glDisable is 1, and kSlotCount, coming
// last, equals the number of functions. A function listed twice stops the build, since its
// enumerator would be defined twice.
enum SlotIndex
{
#define X(name, ret, params, args, recorded) k_##name,
    COUNTING_GLES_FUNCTIONS(X)
#undef X
        kSlotCount
};

// Filled from the same list as the enum, which is what makes s_Slots[k_glClear] the entry of
// glClear. Reordering the list is harmless as long as both are expanded from it.
Slot s_Slots[kSlotCount] = {
#define X(name, ret, params, args, recorded) {#name, nullptr, 0},
    COUNTING_GLES_FUNCTIONS(X)
#undef X
};
// When off, only the counters move and a long run does not grow the log.
bool s_Record = false;
// Holds the calls of all wrapped functions in the order they were made, so sequences can be
// checked as well as numbers.
std::vector<CountingGLES::Call> s_Calls;
// Not owned. Kept so that the destructor can write the saved pointers back; null while nothing is
// wrapped.
ApiGLES* s_CountedApi = nullptr;

// Reached from every wrapper. Values are widened to int64_t, so enums, sizes and offsets compare
// as plain numbers. The counter and the log are updated without a lock, so wrapped calls have to
// come from one thread at a time.
void Record(int slot, std::initializer_list<int64_t> arguments)
{
    ++s_Slots[slot].count;
    // The array behind the initializer list dies with the wrapper's call expression, so the values
    // are copied into a vector that the log entry owns.
    if (s_Record)
        s_Calls.push_back({s_Slots[slot].name, std::vector<int64_t>(arguments)});
}

// Defines one wrapper per function. The parameter list serves twice, as the wrapper's own
// parameters and in the type Fn that the untyped saved pointer is cast back to, so a wrong type in
// the list would make the forwarded call undefined. args is already parenthesised and becomes the
// call's argument list. Recording comes first, when output arguments are not filled yet:
// glGenBuffers(2, ids) records just {2}. The return also suits void functions, since C++ lets them
// return a void expression.
#define X(name, ret, params, args, recorded)                                                                  \
    ret Counting_##name params                                                                                \
    {                                                                                                         \
        Record(k_##name, std::initializer_list<int64_t> recorded);                                           \
        using Fn = ret params;                                                                                \
        return reinterpret_cast<Fn*>(s_Slots[k_##name].real) args;                                           \
    }
// Recorded values can be fewer than the parameters, which shifts positions:
// glDrawElementsInstanced leaves out the index pointer, so the instance count sits at position 3,
// counting from 0, instead of 4. Arrays are sampled behind a count test that avoids reading past
// their end: glInvalidateFramebuffer with two attachments records the target, 2, both attachments
// and a 0. Floats need an explicit cast, as braces refuse a narrowing conversion, and lose their
// fraction: glPolygonOffset(-1.5, 2) gives {-1, 2}.
COUNTING_GLES_FUNCTIONS(X)
#undef X
} // namespace

// Installs the wrappers with an empty log. A second instance on the same table while one is alive
// would save the wrappers as the real functions, and the next call would recurse without end.
// Pointers that other code copied from the table earlier still lead straight to the real
// functions, so calls through them go unseen.
CountingGLES::CountingGLES(ApiGLES& api, bool record)
{
    s_CountedApi = &api;
    s_Record = record;
    s_Calls.clear();
// name is the macro parameter, so api.name turns into api.glEnable and so on. The pointer has to
// be saved before it is replaced. A null one stays null, so code that tests the table for an
// optional function gets the same answer as without counting, and no wrapper ever forwards to
// null.
#define X(name, ret, params, args, recorded)                                                                  \
    s_Slots[k_##name].real = api.name;                                                                        \
    s_Slots[k_##name].count = 0;                                                                              \
    if (api.name != nullptr)                                                                                  \
        api.name = reinterpret_cast<void*>(&Counting_##name);
    COUNTING_GLES_FUNCTIONS(X)
#undef X
}

// Puts the saved pointers back, null ones included. Whatever was loaded into the table for a
// listed function in the meantime is overwritten. The counts stay in the slots until the next
// constructor zeroes them.
CountingGLES::~CountingGLES()
{
#define X(name, ret, params, args, recorded) s_CountedApi->name = s_Slots[k_##name].real;
    COUNTING_GLES_FUNCTIONS(X)
#undef X
    s_CountedApi = nullptr;
    // A reference obtained from Calls sees an empty log from here on.
    s_Calls.clear();
}

// Takes the GL name as spelled in the list, for example glBindBuffer. It works with recording off.
uint64_t CountingGLES::Count(const char* name) const
{
    for (const Slot& slot : s_Slots)
        if (std::strcmp(slot.name, name) == 0)
            return slot.count;
    // An unknown name gives the same 0 as a function that was not called, so a misspelled name
    // passes a check for no calls.
    return 0;
}

// Sums the slots and not the log, so recording need not be on. Three glEnable and two glDrawArrays
// calls give 5. Functions outside the list add nothing.
uint64_t CountingGLES::Total() const
{
    uint64_t total = 0;
    for (const Slot& slot : s_Slots)
        total += slot.count;
    return total;
}

// Starts a new measurement while the wrappers and the recording choice stay as they are: make the
// setup calls, then Reset, then the calls of interest. Counts and log are cleared together so that
// they go on describing the same span.
void CountingGLES::Reset()
{
    for (Slot& slot : s_Slots)
        slot.count = 0;
    s_Calls.clear();
}

// Gives the live log, not a snapshot. Later wrapped calls append to it and may move its elements,
// so with recording on, a reference to an entry holds only until the next wrapped call. With
// recording off the log stays empty even though the counts rise.
const std::vector<CountingGLES::Call>& CountingGLES::Calls() const
{
    return s_Calls;
}

// Copies the matching entries in call order, so the result outlasts further GL calls and a Reset.
// What an entry holds depends on its line in the list: glUniform4fv keeps the location and count
// but none of the floats, while glUniform4iv adds the first integer, or 0 when the count is 0.
std::vector<CountingGLES::Call> CountingGLES::CallsOf(const char* name) const
{
    std::vector<Call> out;
    for (const Call& call : s_Calls)
        if (call.name == name)
            out.push_back(call);
    return out;
}
