#pragma once
// The one row form of every library's class list (a "<Library>Classes.inc" of
//   ENGINE_CLASS(class, base, namespace, persistent id, abstract, class flag)
// rows, ENGINE_CLASS_STORED_BELOW for a row whose record the object model stores): the library's
// registration includes its list with ENGINE_CLASS defined as the registration call, and a class
// header that names its persistent id takes it from the list with EngineClassPersistentID, so
// each id is written once. Compile-time data only.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct EngineClassRow
{
    std::string_view name;
    std::string_view base;
    int32_t persistentID;
};

// The id of the named class in the rows; 0 when the list has no such row (a static_assert on the
// result catches a misspelt name).
template <size_t Count>
constexpr int32_t EngineClassPersistentID(const EngineClassRow (&rows)[Count], std::string_view name)
{
    for (const EngineClassRow& row : rows)
        if (row.name == name)
            return row.persistentID;
    return 0;
}

// A list's rows: ENGINE_CLASS_ROWS("Runtime/Animation/AnimationClasses.inc") inside a braced
// initializer.
#define ENGINE_CLASS_ROW(Class, Base, Namespace, ID, Abstract, Flag) EngineClassRow{#Class, #Base, ID},
