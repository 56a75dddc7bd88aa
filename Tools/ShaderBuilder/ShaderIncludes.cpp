/*
 * Expands #include lines in GLSL texts from a table in memory and generates the text that declares
 * the built-in uniforms. ExpandShaderIncludes starts a recursive walk that copies ordinary lines
 * to the output and replaces include lines by the expanded text of the named file. One list of
 * names already included is shared by the whole recursion, which is what makes a second mention
 * add nothing and stops cycles. Errors travel back as false with a message.
 */
#include "Tools/ShaderBuilder/ShaderIncludes.h"

#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>

namespace ShaderBuilder
{
namespace
{
// The program itself is depth 0, so a chain of 16 files within files still expands and the 17th is
// refused.
constexpr int kMaxIncludeDepth = 16;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool Fail(core::string* error, const core::string& message)
{
    // Callers that pass no error string still get the false, just without the message.
    if (error != nullptr)
        *error = message;
    return false;
}

// The include name of a line "#include "name"" (blanks allowed around the hash and the name),
// empty when the line is no include; malformed set when it starts as one and is not.
core::string IncludeName(const core::string& line, bool& malformed)
{
    malformed = false;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] != '#')
        return {};
    ++i;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    static constexpr char kWord[] = "include";
    if (line.compare(i, sizeof(kWord) - 1, kWord) != 0)
        return {};
    i += sizeof(kWord) - 1;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const size_t close = i < line.size() && line[i] == '"' ? line.find('"', i + 1) : core::string::npos;
    // An empty name counts as malformed because an empty result already means that the line is no
    // include.
    if (close == core::string::npos || close == i + 1)
    {
        malformed = true;
        return {};
    }
    // A carriage return is let through so that files with CRLF line ends work; a comment after the
    // name makes the line malformed.
    for (size_t rest = close + 1; rest < line.size(); ++rest)
        if (!IsBlank(line[rest]) && line[rest] != '\r')
        {
            malformed = true;
            return {};
        }
    // For #include "a.glsl" the quotes are at 9 and 16, so this takes 16 - 9 - 1 = 6 characters
    // from position 10.
    return line.substr(i + 1, close - i - 1);
}

bool Expand(const core::string& text, const char* from, const std::vector<ShaderInclude>& files,
            std::vector<core::string>& included, int depth, core::string& out, core::string* error)
{
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        const bool lastLine = end == core::string::npos;
        if (lastLine)
            end = text.size();
        // Lines are looked at as plain text and #if blocks are not evaluated, so an include inside
        // one is expanded and counts as the file's one use.
        const core::string line = text.substr(at, end - at);
        bool malformed = false;
        const core::string name = IncludeName(line, malformed);
        if (malformed)
            return Fail(error, Format("Malformed include line '%s' in %s.", line.c_str(), from));
        if (name.empty())
        {
            out += line;
            if (!lastLine)
                out += '\n';
        }
        else if (std::find(included.begin(), included.end(), name) == included.end())
        {
            const auto file = std::find_if(files.begin(), files.end(),
                                           [&](const ShaderInclude& each) { return name == each.name; });
            if (file == files.end())
                return Fail(error, Format("Unknown shader include '%s' in %s.", name.c_str(), from));
            if (depth >= kMaxIncludeDepth)
                return Fail(error, Format("Shader includes nest deeper than %d at '%s'.", kMaxIncludeDepth, name.c_str()));
            // The name is listed before the recursion, so a file that includes itself, directly or
            // through others, finds its name here and adds nothing.
            included.push_back(name);
            if (!Expand(file->text, file->name, files, included, depth + 1, out, error))
                return false;
            // Without this, a file that does not end in a newline would run into the next line of
            // the text that included it.
            if (!out.empty() && out.back() != '\n')
                out += '\n';
        }
        at = end + 1;
    }
    return true;
}
} // namespace

bool ExpandShaderIncludes(const core::string& text, const std::vector<ShaderInclude>& files, core::string& out,
                          core::string* error)
{
    // Because out is emptied first, it must not be the same string as text. After a failure it can
    // hold the part expanded so far.
    out.clear();
    std::vector<core::string> included;
    return Expand(text, "the program", files, included, 0, out, error);
}

core::string BuiltinUniformsGLSL()
{
    core::string text("// The device's built-in parameters, by their own names.\n");
// The included table calls these macros once per row, and the adjacent string literals join: a
// vector named "foo" adds "uniform vec4 foo;" and a newline.
#define BUILTIN_PERDRAW_MATRIX(index, identifier, name) text += "uniform mat4 " name ";\n";
#define BUILTIN_VECTOR(index, identifier, name) text += "uniform vec4 " name ";\n";
#define BUILTIN_MATRIX(index, identifier, name) text += "uniform mat4 " name ";\n";
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    return text;
}
} // namespace ShaderBuilder
