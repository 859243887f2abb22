/*
 * Collects test cases before main starts and records what goes wrong in them. TEST_CASE defines a
 * function and a static Register object whose constructor adds it to cases(); the runner then
 * walks that list. The check macros add formatted text to failures(), which is shared, so the
 * runner has to clear it before each case and read it afterwards. CHECK, CHECK_NOTE and CHECK_EQ
 * let the case go on, while REQUIRE returns from it and so fits only in functions that return
 * void.
 */
#pragma once

// A small test harness for the Win32 half of the platform layer: it is built
// with the mingw-w64 cross compiler and runs under Wine, where Qt is not there.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace check {

struct Case {
    const char *name;
    void (*run)();
};

// The list is a local static so that it is built on first use. Register objects in different
// source files are constructed in no fixed order, and a plain global might not exist yet when the
// first one runs.
inline std::vector<Case> &cases() {
    static std::vector<Case> all;
    return all;
}

struct Register {
    Register(const char *name, void (*run)()) { cases().push_back({name, run}); }
};

// Failures of the case that is running; a case goes on after a failed check.
inline std::vector<std::string> &failures() {
    static std::vector<std::string> list;
    return list;
}

inline void fail(const char *file, int line, const std::string &what) {
    std::ostringstream out;
    out << file << ':' << line << ": " << what;
    failures().push_back(out.str());
}

// Declared ahead because the vector overload below calls it for its elements and lookup would not
// find it later for standard types.
template <typename T> std::string show(const T &value);

// Elements are quoted and separated by commas, so {"a", "b"} is shown as ["a", "b"] and an empty
// vector as []. A length above 1 means that something already follows the opening bracket.
template <typename T> std::string show(const std::vector<T> &values) {
    std::string out = "[";
    for (const auto &value : values)
        out += (out.size() > 1 ? ", " : "") + ('"' + show(value) + '"');
    return out + "]";
}

template <typename T> std::string show(const T &value) {
    // Types without a stream operator, such as std::wstring on a narrow stream, still compile in
    // CHECK_EQ; the message just says "(value)" for them.
    if constexpr (requires(std::ostream & o) { o << value; }) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        return "(value)";
    }
}

} // namespace check

// The operands of ## are not macro-expanded. The second macro adds a step in which they are,
// before they are joined.
#define CHECK_CONCAT2(a, b) a##b
#define CHECK_CONCAT(a, b) CHECK_CONCAT2(a, b)

// The function is declared first so that the Register object can take its address. The last line
// opens the definition, and the braces after the macro become its body.
#define TEST_CASE(name)                                                                                      \
    static void name();                                                                                      \
    static const ::check::Register CHECK_CONCAT(register_, name)(#name, name);                               \
    static void name()

// The do/while (0) makes the macro a single statement, so it can stand with its semicolon in an
// if/else without braces.
#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::check::fail(__FILE__, __LINE__, #condition);                                                   \
    } while (0)

// Like CHECK, with a note (the case of a table row, the system's message).
#define CHECK_NOTE(condition, note)                                                                          \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::check::fail(__FILE__, __LINE__, std::string(#condition) + " [" + (note) + "]");                \
    } while (0)

// Both operands are bound to references first, so each is evaluated once although it is used for
// the comparison and again for the message.
#define CHECK_EQ(actual, expected)                                                                           \
    do {                                                                                                     \
        const auto &check_a = (actual);                                                                      \
        const auto &check_e = (expected);                                                                    \
        if (!(check_a == check_e))                                                                           \
            ::check::fail(__FILE__, __LINE__,                                                                \
                          std::string(#actual " == " #expected ": got ") + ::check::show(check_a) +          \
                              ", want " + ::check::show(check_e));                                           \
    } while (0)

// Stops the case when a precondition of the rest is not met.
#define REQUIRE(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::check::fail(__FILE__, __LINE__, "required: " #condition);                                      \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)
