// Rows of the test tables: each row knows where it is written, a failure
// inside a row names that line, and one naming rule turns every table's
// parameter into the row's name.
//
//   struct Row { testkit::RowName name; ... };      // the name and its line
//   TEST_P(Suite, Does) { testkit::RowScope row(GetParam()); ... }
//   INSTANTIATE_TEST_SUITE_P(WhatItVaries, Suite, ValuesIn(rows), testkit::NameRows());
//
// Header only, so that every test program can use it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <source_location>
#include <string>
#include <utility>

namespace testkit {

// Where a row is written: the file and line of the expression that names it
// (its name, or the outcome it expects).
struct RowPlace {
    const char* file = "";
    int line = 0;

    static RowPlace here(std::source_location at = std::source_location::current()) {
        return RowPlace{at.file_name(), static_cast<int>(at.line())};
    }
    bool known() const { return line != 0; }
};

// A row's name, taking the place where the row is written by default: a
// table's `{"name", ...}` needs no more than the text.
struct RowName {
    std::string text;
    RowPlace place;

    RowName(const char* name, std::source_location at = std::source_location::current())
        : text(name), place(RowPlace::here(at)) {}
    RowName(std::string name, std::source_location at = std::source_location::current())
        : text(std::move(name)), place(RowPlace::here(at)) {}
    operator const std::string&() const { return text; }
    const char* c_str() const { return text.c_str(); }
};

inline std::ostream& operator<<(std::ostream& out, const RowName& name) {
    return out << name.text;
}
// Every row prints as its name in GoogleTest's messages: a file of tables
// says `using testkit::operator<<;` once, where its rows are declared.
template <typename Row>
auto operator<<(std::ostream& out, const Row& row) -> decltype(row.name.text, out) {
    return out << row.name.text;
}
inline std::string operator+(const std::string& left, const RowName& right) {
    return left + right.text;
}
inline std::string operator+(const RowName& left, const std::string& right) {
    return left.text + right;
}
inline bool operator==(const RowName& left, const std::string& right) {
    return left.text == right;
}

// A text as a row name: lower-case letters and digits, words joined by one
// '_' ("FileVersion" and " /silent /res:deu" give file_version and
// silent_res_deu).
inline std::string snakeCase(const std::string& text) {
    std::string name;
    bool gap = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) || c >= 0x80) {
            gap = true;
            continue;
        }
        // A capital after a small letter or a digit starts a word.
        const bool startsWord = std::isupper(c) && i > 0 &&
                                (std::islower(static_cast<unsigned char>(text[i - 1])) ||
                                 std::isdigit(static_cast<unsigned char>(text[i - 1])));
        if (!name.empty() && (gap || startsWord))
            name += '_';
        gap = false;
        name += static_cast<char>(std::tolower(c));
    }
    return name.empty() ? "empty" : name;
}

// The name of a row: its `name` member, or the parameter itself when it is a
// text.
inline std::string rowName(const RowName& name) {
    return snakeCase(name.text);
}
inline std::string rowName(const std::string& text) {
    return snakeCase(text);
}
inline std::string rowName(const char* text) {
    return snakeCase(text);
}
template <typename Row> std::string rowName(const Row& row) {
    return rowName(row.name);
}

// The one name generator of every table: the row's name, after `prefix`
// and '_' when one is given (one table instantiated for two suites).
struct NameRows {
    std::string prefix;
    NameRows() = default;
    explicit NameRows(std::string before) : prefix(std::move(before)) {}
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        const std::string name = rowName(info.param);
        return prefix.empty() ? name : prefix + "_" + name;
    }
};

// The place of a row: its name's, or (for rows built around an outcome)
// whatever the row type says.
inline RowPlace rowPlace(const RowName& name) {
    return name.place;
}
template <typename Row> RowPlace rowPlace(const Row& row) {
    return rowPlace(row.name);
}

// While it lives, every failure of this thread also names the row and the
// line it is written on (GoogleTest's trace, printed under the failure).  A
// failure stays a failure where it happens, so HasFatalFailure() after a
// helper's ASSERT reads true as usual.  Inside another row's scope both rows
// are named, the inner one first.
class RowScope {
  public:
    RowScope(const std::string& name, RowPlace place)
        : trace_(place.known() ? place.file : "(row)", place.line, "row " + name) {}
    template <typename Row>
    explicit RowScope(const Row& row) : RowScope(rowName(row), rowPlace(row)) {}
    RowScope(const RowScope&) = delete;
    RowScope& operator=(const RowScope&) = delete;

  private:
    ::testing::ScopedTrace trace_;
};

} // namespace testkit
