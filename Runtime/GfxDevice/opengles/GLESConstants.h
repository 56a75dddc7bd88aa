/*
 * Gives engine code the GL scalar types and enumerants as compile-time values, with no dependency
 * on driver headers. The type widths have to match the GL ABI, because functions loaded into
 * untyped slots are called with signatures spelled in these types; the two pointer-sized ones grow
 * with the platform. Names are grouped by the calls that take them, and a value is unique only
 * within such a group: 0 is at once GL_NO_ERROR, GL_ZERO, GL_NONE and GL_POINTS. Bit masks are
 * typed GLbitfield and may be combined with |, while the GLenum values may not.
 */
#pragma once
// The GL enumerants the device uses, by value: engine code outside the host layer does not
// include the driver's headers.
#include <cstdint>

using GLenum = uint32_t;
using GLuint = uint32_t;
using GLint = int32_t;
using GLsizei = int32_t;
using GLboolean = unsigned char;
using GLbitfield = uint32_t;
using GLsizeiptr = intptr_t;
using GLintptr = intptr_t;

// Differs from every enumerant below, so it can be told apart from a real value. Zero could not do
// that, as it already means GL_NONE, GL_ZERO and GL_POINTS.
constexpr GLenum kGLNotSupported = 0xBEEFBEEFu;

// glGetError hands back one recorded error and clears it, so draining the errors means calling it
// until it returns this value.
constexpr GLenum GL_NO_ERROR = 0;
constexpr GLenum GL_INVALID_ENUM = 0x0500;
constexpr GLenum GL_INVALID_VALUE = 0x0501;
constexpr GLenum GL_INVALID_OPERATION = 0x0502;
constexpr GLenum GL_STACK_OVERFLOW = 0x0503;
constexpr GLenum GL_STACK_UNDERFLOW = 0x0504;
constexpr GLenum GL_OUT_OF_MEMORY = 0x0505;
constexpr GLenum GL_INVALID_FRAMEBUFFER_OPERATION = 0x0506;

constexpr GLenum GL_VENDOR = 0x1F00;
// A core profile rejects this name in glGetString. There the extensions are counted with
// GL_NUM_EXTENSIONS and read one at a time with glGetStringi.
constexpr GLenum GL_EXTENSIONS = 0x1F03;
constexpr GLenum GL_NUM_EXTENSIONS = 0x821D;

constexpr GLenum GL_COMPILE_STATUS = 0x8B81;
constexpr GLenum GL_LINK_STATUS = 0x8B82;
// The length includes the terminating zero, so a log of 10 characters reports 11, and 0 means
// there is no log.
constexpr GLenum GL_INFO_LOG_LENGTH = 0x8B84;
constexpr GLenum GL_SHADER_SOURCE_LENGTH = 0x8B88;
constexpr GLenum GL_SHADER_TYPE = 0x8B4F;
constexpr GLenum GL_CURRENT_PROGRAM = 0x8B8D;

// The stage values are not consecutive and do not follow pipeline order, so a stage index needs a
// table or a switch, not an addition.
constexpr GLenum GL_VERTEX_SHADER = 0x8B31;
constexpr GLenum GL_TESS_CONTROL_SHADER = 0x8E88;
constexpr GLenum GL_TESS_EVALUATION_SHADER = 0x8E87;
constexpr GLenum GL_GEOMETRY_SHADER = 0x8DD9;
constexpr GLenum GL_FRAGMENT_SHADER = 0x8B30;
constexpr GLenum GL_COMPUTE_SHADER = 0x91B9;

// The eight comparisons run without a gap from 0x0200 to 0x0207, in the same order for depth,
// stencil and sampler comparison.
constexpr GLenum GL_NEVER = 0x0200;
constexpr GLenum GL_LESS = 0x0201;
constexpr GLenum GL_EQUAL = 0x0202;
constexpr GLenum GL_LEQUAL = 0x0203;
constexpr GLenum GL_GREATER = 0x0204;
constexpr GLenum GL_NOTEQUAL = 0x0205;
constexpr GLenum GL_GEQUAL = 0x0206;
constexpr GLenum GL_ALWAYS = 0x0207;

// GL_ZERO serves both as a blend factor and as a stencil operation; GL_ONE is a blend factor only.
constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;
constexpr GLenum GL_KEEP = 0x1E00;
constexpr GLenum GL_REPLACE = 0x1E01;
// GL_INCR and GL_DECR stop at the ends of the stencil range, while the _WRAP forms go round: with
// 8 bits, 255 stays 255 under GL_INCR and becomes 0 under GL_INCR_WRAP.
constexpr GLenum GL_INCR = 0x1E02;
constexpr GLenum GL_DECR = 0x1E03;
constexpr GLenum GL_INVERT = 0x150A;
constexpr GLenum GL_INCR_WRAP = 0x8507;
constexpr GLenum GL_DECR_WRAP = 0x8508;

constexpr GLenum GL_SRC_COLOR = 0x0300;
constexpr GLenum GL_ONE_MINUS_SRC_COLOR = 0x0301;
constexpr GLenum GL_SRC_ALPHA = 0x0302;
constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr GLenum GL_DST_ALPHA = 0x0304;
constexpr GLenum GL_ONE_MINUS_DST_ALPHA = 0x0305;
constexpr GLenum GL_DST_COLOR = 0x0306;
constexpr GLenum GL_ONE_MINUS_DST_COLOR = 0x0307;
// The colour factor is min(source alpha, 1 - destination alpha) and the alpha factor is 1. With
// source alpha 0.75 and destination alpha 0.5, colour is scaled by 0.5.
constexpr GLenum GL_SRC_ALPHA_SATURATE = 0x0308;

constexpr GLenum GL_FUNC_ADD = 0x8006;
// GL_MIN and GL_MAX ignore the blend factors and compare the unscaled source and destination.
constexpr GLenum GL_MIN = 0x8007;
constexpr GLenum GL_MAX = 0x8008;
constexpr GLenum GL_FUNC_SUBTRACT = 0x800A;
constexpr GLenum GL_FUNC_REVERSE_SUBTRACT = 0x800B;
// The _KHR equations need the advanced blend extension. Their values have holes, for instance
// between 0x929C and 0x929E, so they cannot be computed from an index.
constexpr GLenum GL_MULTIPLY_KHR = 0x9294;
constexpr GLenum GL_SCREEN_KHR = 0x9295;
constexpr GLenum GL_OVERLAY_KHR = 0x9296;
constexpr GLenum GL_DARKEN_KHR = 0x9297;
constexpr GLenum GL_LIGHTEN_KHR = 0x9298;
constexpr GLenum GL_COLORDODGE_KHR = 0x9299;
constexpr GLenum GL_COLORBURN_KHR = 0x929A;
constexpr GLenum GL_HARDLIGHT_KHR = 0x929B;
constexpr GLenum GL_SOFTLIGHT_KHR = 0x929C;
constexpr GLenum GL_DIFFERENCE_KHR = 0x929E;
constexpr GLenum GL_EXCLUSION_KHR = 0x92A0;
constexpr GLenum GL_HSL_HUE_KHR = 0x92AD;
constexpr GLenum GL_HSL_SATURATION_KHR = 0x92AE;
constexpr GLenum GL_HSL_COLOR_KHR = 0x92AF;
constexpr GLenum GL_HSL_LUMINOSITY_KHR = 0x92B0;

constexpr GLenum GL_POINTS = 0x0000;
constexpr GLenum GL_LINES = 0x0001;
constexpr GLenum GL_LINE_STRIP = 0x0003;
// Six vertices make two separate triangles as GL_TRIANGLES but four connected ones as
// GL_TRIANGLE_STRIP.
constexpr GLenum GL_TRIANGLES = 0x0004;
constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;

constexpr GLenum GL_NONE = 0;
constexpr GLenum GL_BACK = 0x0405;
// Further attachments follow by addition: colour attachment 3 is 0x8CE0 + 3 = 0x8CE3.
constexpr GLenum GL_COLOR_ATTACHMENT0 = 0x8CE0;

constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
// The mipmap filters are valid for minification only; magnification accepts just GL_NEAREST and
// GL_LINEAR. The first word filters within a level, the last one between levels.
constexpr GLenum GL_NEAREST_MIPMAP_NEAREST = 0x2700;
constexpr GLenum GL_LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr GLenum GL_LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr GLenum GL_REPEAT = 0x2901;
constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;

// These are glClear masks. Clearing all three buffers passes 0x4000 | 0x0400 | 0x0100 = 0x4500.
constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
constexpr GLbitfield GL_STENCIL_BUFFER_BIT = 0x00000400;
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;

// Not every capability exists in both API families: GL_LINE_SMOOTH, for one, is desktop only, and
// glEnable on an unknown capability records GL_INVALID_ENUM.
constexpr GLenum GL_BLEND = 0x0BE2;
constexpr GLenum GL_CULL_FACE = 0x0B44;
constexpr GLenum GL_DEBUG_OUTPUT = 0x92E0;
// Makes the debug callback run on the calling thread before the GL call returns, so a stack trace
// taken there shows the call at fault.
constexpr GLenum GL_DEBUG_OUTPUT_SYNCHRONOUS = 0x8242;
constexpr GLenum GL_DEPTH_TEST = 0x0B71;
constexpr GLenum GL_DITHER = 0x0BD0;
constexpr GLenum GL_FRAMEBUFFER_SRGB = 0x8DB9;
constexpr GLenum GL_LINE_SMOOTH = 0x0B20;
constexpr GLenum GL_MULTISAMPLE = 0x809D;
constexpr GLenum GL_POLYGON_OFFSET_FILL = 0x8037;
constexpr GLenum GL_POLYGON_OFFSET_LINE = 0x2A02;
constexpr GLenum GL_RASTERIZER_DISCARD = 0x8C89;
constexpr GLenum GL_SAMPLE_ALPHA_TO_COVERAGE = 0x809E;
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
constexpr GLenum GL_STENCIL_TEST = 0x0B90;
constexpr GLenum GL_TEXTURE_CUBE_MAP_SEAMLESS = 0x884F;
constexpr GLenum GL_PROGRAM_POINT_SIZE = 0x8642;

// Values of the sRGB decode parameter: the first converts sRGB texels to linear when they are
// sampled, the second returns them as stored.
constexpr GLenum GL_DECODE_EXT = 0x8A49;
constexpr GLenum GL_SKIP_DECODE_EXT = 0x8A4A;

constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
// This binding is part of the bound vertex array object, unlike GL_ARRAY_BUFFER, so binding an
// index buffer changes whichever vertex array is current.
constexpr GLenum GL_ELEMENT_ARRAY_BUFFER = 0x8893;
// The two copy targets have no effect on drawing, which lets a buffer be filled or copied without
// disturbing the bindings a draw uses.
constexpr GLenum GL_COPY_READ_BUFFER = 0x8F36;
constexpr GLenum GL_COPY_WRITE_BUFFER = 0x8F37;
constexpr GLenum GL_DISPATCH_INDIRECT_BUFFER = 0x90EE;
constexpr GLenum GL_DRAW_INDIRECT_BUFFER = 0x8F3F;
constexpr GLenum GL_UNIFORM_BUFFER = 0x8A11;
constexpr GLenum GL_TRANSFORM_FEEDBACK_BUFFER = 0x8C8E;
constexpr GLenum GL_SHADER_STORAGE_BUFFER = 0x90D2;
constexpr GLenum GL_ATOMIC_COUNTER_BUFFER = 0x92C0;

constexpr GLenum GL_BYTE = 0x1400;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_UNSIGNED_INT = 0x1405;
constexpr GLenum GL_FLOAT = 0x1406;
constexpr GLenum GL_HALF_FLOAT = 0x140B;
// The ES 2.0 extension gave half floats a value of their own. It is not interchangeable with
// GL_HALF_FLOAT, so the choice depends on the context.
constexpr GLenum GL_HALF_FLOAT_OES = 0x8D61;

constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
constexpr GLenum GL_TEXTURE_3D = 0x806F;
constexpr GLenum GL_TEXTURE_CUBE_MAP = 0x8513;
// The six faces are consecutive in the order +X, -X, +Y, -Y, +Z, -Z; face 4 (+Z) is 0x8515 + 4 =
// 0x8519.
constexpr GLenum GL_TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515;
constexpr GLenum GL_TEXTURE_2D_ARRAY = 0x8C1A;
constexpr GLenum GL_TEXTURE_CUBE_MAP_ARRAY = 0x9009;

constexpr GLenum GL_READ_FRAMEBUFFER = 0x8CA8;
constexpr GLenum GL_DRAW_FRAMEBUFFER = 0x8CA9;
// Binding to GL_FRAMEBUFFER replaces both the read and the draw binding; the two targets above
// replace one each.
constexpr GLenum GL_FRAMEBUFFER = 0x8D40;
constexpr GLenum GL_RENDERBUFFER = 0x8D41;

// Object kinds for labels come in two sets: the _EXT names belong to the EXT label extension, the
// plain ones from GL_BUFFER on to KHR_debug. Passing one set to the other's function is an error.
constexpr GLenum GL_BUFFER_OBJECT_EXT = 0x9151;
constexpr GLenum GL_SHADER_OBJECT_EXT = 0x8B48;
constexpr GLenum GL_PROGRAM_OBJECT_EXT = 0x8B40;
constexpr GLenum GL_VERTEX_ARRAY_OBJECT_EXT = 0x9154;
constexpr GLenum GL_QUERY_OBJECT_EXT = 0x9153;
constexpr GLenum GL_BUFFER = 0x82E0;
constexpr GLenum GL_SHADER = 0x82E1;
constexpr GLenum GL_PROGRAM = 0x82E2;
constexpr GLenum GL_VERTEX_ARRAY = 0x8074;
constexpr GLenum GL_QUERY = 0x82E3;
constexpr GLenum GL_TRANSFORM_FEEDBACK = 0x8E22;
constexpr GLenum GL_SAMPLER = 0x82E6;
constexpr GLenum GL_TEXTURE = 0x1702;

constexpr GLenum GL_RED = 0x1903;
constexpr GLenum GL_GREEN = 0x1904;
constexpr GLenum GL_BLUE = 0x1905;
constexpr GLenum GL_ALPHA = 0x1906;

constexpr GLenum GL_RENDERER = 0x1F01;
constexpr GLenum GL_VERSION = 0x1F02;
// The integer version queries need GL 3.0 or ES 3.0; an ES 2.0 context has only the GL_VERSION
// string to parse.
constexpr GLenum GL_MAJOR_VERSION = 0x821B;
constexpr GLenum GL_MINOR_VERSION = 0x821C;

constexpr GLenum GL_MAX_VERTEX_ATTRIBS = 0x8869;
constexpr GLenum GL_MAX_SAMPLES = 0x8D57;
constexpr GLenum GL_MAX_SAMPLES_IMG = 0x9135;
constexpr GLenum GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS = 0x8B4C;
constexpr GLenum GL_MAX_UNIFORM_BUFFER_BINDINGS = 0x8A2F;
constexpr GLenum GL_MAX_TRANSFORM_FEEDBACK_BUFFERS = 0x8E70;
constexpr GLenum GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS = 0x8C8B;
constexpr GLenum GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS = 0x90DD;
constexpr GLenum GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS = 0x92DC;
constexpr GLenum GL_MAX_UNIFORM_BLOCK_SIZE = 0x8A30;
// Counts four-component vectors, while the next limit counts single components: 256 vectors equal
// 1024 components.
constexpr GLenum GL_MAX_VERTEX_UNIFORM_VECTORS = 0x8DFB;
constexpr GLenum GL_MAX_VERTEX_UNIFORM_COMPONENTS = 0x8B4A;
constexpr GLenum GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS = 0x8B4D;
constexpr GLenum GL_MAX_TEXTURE_SIZE = 0x0D33;
constexpr GLenum GL_MAX_CUBE_MAP_TEXTURE_SIZE = 0x851C;
constexpr GLenum GL_MAX_RENDERBUFFER_SIZE = 0x84E8;
constexpr GLenum GL_MAX_ARRAY_TEXTURE_LAYERS = 0x88FF;
constexpr GLenum GL_MAX_DRAW_BUFFERS = 0x8824;
constexpr GLenum GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF;
constexpr GLenum GL_MAX_IMAGE_UNITS = 0x8F38;
constexpr GLenum GL_NUM_PROGRAM_BINARY_FORMATS = 0x87FE;
constexpr GLenum GL_STEREO = 0x0C33;
constexpr GLenum GL_RED_BITS = 0x0D52;
constexpr GLenum GL_GREEN_BITS = 0x0D53;
constexpr GLenum GL_BLUE_BITS = 0x0D54;
constexpr GLenum GL_ALPHA_BITS = 0x0D55;
constexpr GLenum GL_DEPTH_BITS = 0x0D56;
constexpr GLenum GL_STENCIL_BITS = 0x0D57;
constexpr GLenum GL_SAMPLES = 0x80A9;
constexpr GLenum GL_SAMPLE_BUFFERS = 0x80A8;
constexpr GLenum GL_COVERAGE_SAMPLES_NV = 0x8ED4;
constexpr GLenum GL_COVERAGE_BUFFERS_NV = 0x8ED3;
constexpr GLenum GL_HIGH_FLOAT = 0x8DF2;

constexpr GLenum GL_FRAMEBUFFER_COMPLETE = 0x8CD5;
constexpr GLenum GL_FRAMEBUFFER_BINDING = 0x8CA6;
// Has the same value as GL_FRAMEBUFFER_BINDING, so the two cannot both be case labels of one
// switch.
constexpr GLenum GL_DRAW_FRAMEBUFFER_BINDING = 0x8CA6;
constexpr GLenum GL_READ_FRAMEBUFFER_BINDING = 0x8CAA;
// Texture units are addressed by addition, so unit 5 is 0x84C5. GL_ACTIVE_TEXTURE reports the
// value in this form, not as a bare index.
constexpr GLenum GL_TEXTURE0 = 0x84C0;
constexpr GLenum GL_ACTIVE_TEXTURE = 0x84E0;
constexpr GLenum GL_TEXTURE_BINDING_2D = 0x8069;
constexpr GLenum GL_SAMPLER_BINDING = 0x8919;
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
constexpr GLenum GL_TEXTURE_BASE_LEVEL = 0x813C;
constexpr GLenum GL_TEXTURE_MAX_LEVEL = 0x813D;
constexpr GLenum GL_TEXTURE_IMMUTABLE_FORMAT = 0x912F;
constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
// 0 means that rows are as long as the uploaded width. A value left over from a partial upload
// skews the next one.
constexpr GLenum GL_UNPACK_ROW_LENGTH = 0x0CF2;
constexpr GLenum GL_DEPTH_FUNC = 0x0B74;
constexpr GLenum GL_DEPTH_WRITEMASK = 0x0B72;
constexpr GLenum GL_FRONT_FACE = 0x0B46;
constexpr GLenum GL_CULL_FACE_MODE = 0x0B45;
constexpr GLenum GL_COLOR_WRITEMASK = 0x0C23;
constexpr GLenum GL_VERTEX_ARRAY_BINDING = 0x85B5;
constexpr GLenum GL_ARRAY_BUFFER_BINDING = 0x8894;

constexpr GLenum GL_FRONT = 0x0404;
constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
constexpr GLenum GL_CW = 0x0900;
constexpr GLenum GL_CCW = 0x0901;
constexpr GLenum GL_LINE = 0x1B01;
constexpr GLenum GL_FILL = 0x1B02;
constexpr GLenum GL_PATCHES = 0x000E;
constexpr GLenum GL_PATCH_VERTICES = 0x8E72;
constexpr GLenum GL_UNSIGNED_SHORT = 0x1403;
constexpr GLenum GL_INT = 0x1404;
// Takes effect at the next link, so it has to be set before glLinkProgram.
constexpr GLenum GL_PROGRAM_BINARY_RETRIEVABLE_HINT = 0x8257;

constexpr GLenum GL_RGBA = 0x1908;
constexpr GLenum GL_RGB = 0x1907;
constexpr GLenum GL_RG = 0x8227;
// The _INTEGER formats go with the integer internal formats such as GL_R32I; pairing those with
// GL_RED is rejected.
constexpr GLenum GL_RED_INTEGER = 0x8D94;
constexpr GLenum GL_RG_INTEGER = 0x8228;
constexpr GLenum GL_RGBA_INTEGER = 0x8D99;
constexpr GLenum GL_BGRA_EXT = 0x80E1;
constexpr GLenum GL_BGRA8_EXT = 0x93A1;
constexpr GLenum GL_RGBA8 = 0x8058;
constexpr GLenum GL_RGB10_A2 = 0x8059;
constexpr GLenum GL_R8 = 0x8229;
constexpr GLenum GL_RGB565 = 0x8D62;
constexpr GLenum GL_RGB5_A1 = 0x8057;
constexpr GLenum GL_RGBA4 = 0x8056;
constexpr GLenum GL_R16F = 0x822D;
constexpr GLenum GL_RG16F = 0x822F;
constexpr GLenum GL_RGBA16F = 0x881A;
constexpr GLenum GL_R32F = 0x822E;
constexpr GLenum GL_RG32F = 0x8230;
constexpr GLenum GL_RGBA32F = 0x8814;
constexpr GLenum GL_R11F_G11F_B10F = 0x8C3A;
constexpr GLenum GL_R32I = 0x8235;
constexpr GLenum GL_RG32I = 0x823B;
constexpr GLenum GL_RGBA32I = 0x8D82;
constexpr GLenum GL_UNSIGNED_SHORT_5_6_5 = 0x8363;
constexpr GLenum GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033;
constexpr GLenum GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034;
// _REV puts the first component in the lowest bits: red takes bits 0 to 9 and alpha bits 30 and
// 31.
constexpr GLenum GL_UNSIGNED_INT_2_10_10_10_REV = 0x8368;
constexpr GLenum GL_UNSIGNED_INT_10F_11F_11F_REV = 0x8C3B;

// Buffers and sync objects.
constexpr GLenum GL_STATIC_DRAW = 0x88E4;
constexpr GLenum GL_STREAM_DRAW = 0x88E0;
constexpr GLenum GL_DYNAMIC_DRAW = 0x88E8;
constexpr GLenum GL_STATIC_COPY = 0x88E6;
constexpr GLbitfield GL_MAP_READ_BIT = 0x0001;
constexpr GLbitfield GL_MAP_WRITE_BIT = 0x0002;
// The two invalidate bits and the unsynchronized bit cannot be combined with GL_MAP_READ_BIT, and
// explicit flushing requires GL_MAP_WRITE_BIT.
constexpr GLbitfield GL_MAP_INVALIDATE_RANGE_BIT = 0x0004;
constexpr GLbitfield GL_MAP_INVALIDATE_BUFFER_BIT = 0x0008;
constexpr GLbitfield GL_MAP_FLUSH_EXPLICIT_BIT = 0x0010;
constexpr GLbitfield GL_MAP_UNSYNCHRONIZED_BIT = 0x0020;
constexpr GLenum GL_SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
// A client wait succeeds with this value or GL_CONDITION_SATISFIED; a timeout is no error, and the
// fence may be waited on again.
constexpr GLenum GL_ALREADY_SIGNALED = 0x911A;
constexpr GLenum GL_TIMEOUT_EXPIRED = 0x911B;
constexpr GLenum GL_CONDITION_SATISFIED = 0x911C;
constexpr GLenum GL_WAIT_FAILED = 0x911D;
constexpr GLenum GL_BUFFER_SIZE = 0x8764;

// Default-framebuffer attachments of glInvalidateFramebuffer, draw buffers and read-back.
constexpr GLenum GL_COLOR = 0x1800;
constexpr GLenum GL_DEPTH = 0x1801;
constexpr GLenum GL_STENCIL = 0x1802;
// The left and right back buffers are separate only in a stereo default framebuffer.
constexpr GLenum GL_BACK_LEFT = 0x0402;
constexpr GLenum GL_BACK_RIGHT = 0x0403;
