/*
 * Cuts and joins path strings purely by searching for separator and dot characters. Most public
 * functions are thin layers over a few helpers: ExtensionDot decides where an extension begins,
 * Join and Parent serve both separator styles, and ToSlashes evens out the separators before a
 * root is replaced. The core::string functions return new strings, while the two pointer searches
 * at the end return a position inside the caller's text, valid only as long as that text is.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <cstring>
#include <string_view>

core::string GetFileNamePart(const core::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == core::string::npos ? path : path.substr(slash + 1);
}

namespace
{
// Position of the extension's '.', or npos when the last component has none.
size_t ExtensionDot(const core::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == core::string::npos)
        return dot;
    const size_t slash = path.rfind('/');
    // A slash behind the dot puts the dot in a directory name: "dir.old/file" has its dot at 3 and
    // its slash at 7, so it has no extension.
    return (slash != core::string::npos && slash > dot) ? core::string::npos : dot;
}

// Puts one separator at the seam, whether neither, one or both sides bring their own. An empty
// side adds no separator.
core::string Join(const core::string& a, const core::string& b, char separator)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    core::string result;
    result.reserve(a.size() + b.size() + 1);
    const bool aEnds = a.back() == separator;
    const bool bStarts = b.front() == separator;
    result += a;
    if (aEnds && bStarts)
        result.append(b, 1, core::string::npos);
    else
    {
        if (!aEnds && !bStarts)
            result += separator;
        result += b;
    }
    return result;
}

// Skips trailing separators, finds the one before the last component, then drops the whole run it
// belongs to. For "/a/b/" last is 3, separator is 2 and end is 1, which gives "/a".
core::string Parent(const core::string& path, const char* separators)
{
    const size_t last = path.find_last_not_of(separators);
    if (last == core::string::npos)
        return core::string();
    const size_t separator = path.find_last_of(separators, last);
    if (separator == core::string::npos)
        return core::string();
    // Returning here also keeps separator - 1 below from wrapping around.
    if (separator == 0)
        return "/";
    const size_t end = path.find_last_not_of(separators, separator - 1);
    // Only separators stand before the component, as in "//a", so the parent is the root.
    if (end == core::string::npos)
        return "/";
    return path.substr(0, end + 1);
}

core::string ToSlashes(core::string path)
{
    ConvertBackslashesToSlashes(path);
    return path;
}
} // namespace

core::string GetFileExtension(const core::string& path)
{
    const size_t dot = ExtensionDot(path);
    // A path ending in a dot also gives an empty string, so callers cannot tell "a." from "a" by
    // the result.
    return dot == core::string::npos ? core::string() : path.substr(dot + 1);
}

core::string StripFileExtension(const core::string& path)
{
    const size_t dot = ExtensionDot(path);
    return dot == core::string::npos ? path : path.substr(0, dot);
}

core::string GetFileNameWithoutExtension(const core::string& path)
{
    return StripFileExtension(GetFileNamePart(path));
}

core::string AddFileExtension(const core::string& path, const core::string& extension)
{
    if (extension.empty())
        return path;
    core::string result;
    result.reserve(path.size() + 1 + extension.size());
    result += path;
    result += '.';
    result += extension;
    return result;
}

core::string GetParentPath(const core::string& path)
{
    return Parent(path, "/");
}

core::string GetParentPathAnySeparator(const core::string& path)
{
    return Parent(path, "/\\");
}

core::string JoinPath(const core::string& a, const core::string& b)
{
    return Join(a, b, '/');
}

core::string JoinPathWithBackslash(const core::string& a, const core::string& b)
{
    return Join(a, b, '\\');
}

core::string StripFirstPathComponent(const core::string& path)
{
    const size_t slash = path.find('/');
    // A leading slash counts as the end of an empty first component: "/a/b" gives "a/b".
    return slash == core::string::npos ? core::string() : path.substr(slash + 1);
}

core::string StripLeadingSlash(const core::string& path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return path.substr(1);
    return path;
}

core::string ReplacePathRoot(const core::string& path, const core::string& oldRoot,
                             const core::string& newRoot)
{
    const core::string p = ToSlashes(path);
    // A path no longer than oldRoot leaves no rest, and the result is newRoot alone.
    const core::string rest = oldRoot.size() < p.size() ? p.substr(oldRoot.size()) : core::string();
    return JoinPath(ToSlashes(newRoot), rest);
}

std::vector<core::string> SplitString(const char* text, size_t length, char separator)
{
    std::vector<core::string> pieces;
    size_t begin = 0;
    // Runs one step past the last character so that a final piece without a separator behind it is
    // still stored. Testing i == length first keeps text[length] from being read.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > begin)
                pieces.emplace_back(text + begin, i - begin);
            begin = i + 1;
        }
    }
    return pieces;
}

const char* FindLastPathComponent(const char* path, size_t length)
{
    for (size_t i = length; i > 0; --i)
        if (path[i - 1] == '/')
            return path + i;
    return path;
}

const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool exact)
{
    const std::string_view p(prefix, strnlen(prefix, prefixLength));
    const char* result = text;
    if (exact)
    {
        // A prefix that ends before prefixLength cannot match. Otherwise strncmp could stop at two
        // equal terminators and text + prefixLength would point past the end of text.
        if (p.size() < prefixLength || std::strncmp(text, prefix, prefixLength) != 0)
            return text;
        result = text + prefixLength;
    }
    else
    {
        const std::string_view t(text);
        const size_t found = p.empty() ? 0 : t.find(p);
        // Without a match result stays at text, yet the loop below still skips leading separators,
        // unlike the exact case, which returns at once.
        if (found != std::string_view::npos)
            result = text + found + p.size();
    }
    while (*result == '/' || *result == '\\')
        ++result;
    return result;
}
