// array_name_compile_test.cpp: files saved under the name of every keyword of C23 and
// of C++, and under a few other names, compile as C23 with gcc and as C++ with g++.
#include "support/save_host.h"
#include "support/test_support.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Every keyword of C23 and of C++23, alternative tokens and the spellings that C23
// keeps from C11 included, as the two standards list them.
const char *const kKeywordsOfC23AndCpp[] = {
    // C23
    "alignas", "alignof", "auto", "bool", "break", "case", "char", "const", "constexpr", "continue", "default", "do",
    "double", "else", "enum", "extern", "false", "float", "for", "goto", "if", "inline", "int", "long", "nullptr",
    "register", "restrict", "return", "short", "signed", "sizeof", "static", "static_assert", "struct", "switch",
    "thread_local", "true", "typedef", "typeof", "typeof_unqual", "union", "unsigned", "void", "volatile", "while",
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32", "_Decimal64",
    "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local",
    // C++ beyond those
    "and", "and_eq", "asm", "bitand", "bitor", "catch", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "consteval", "constinit", "const_cast", "co_await", "co_return", "co_yield", "decltype", "delete", "dynamic_cast",
    "explicit", "export", "friend", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "operator", "or",
    "or_eq", "private", "protected", "public", "reinterpret_cast", "requires", "static_cast", "template", "this",
    "throw", "try", "typeid", "typename", "using", "virtual", "wchar_t", "xor", "xor_eq"};

// Names that are no keyword, some of them close to one, or words with a meaning of
// their own in C++ in some places only: main, kept for the program's function at
// global scope, among them.
const char *const kOtherNames[] = {"Static", "statics", "int8", "final",      "override", "import",
                                   "module", "main",    "3d",   "my-pic (2)", "tree.big"};

class ArrayNames : public KernelTest {};

// Runs the compiler on the files: true when it succeeds; its messages go to log.
bool compiles(const std::string &command, const std::vector<std::string> &files, std::string &log) {
    const std::string logPath = scratchPath("compiler.log");
    std::string line = command;
    for (const std::string &f : files) line += " '" + f + "'";
    line += " > '" + logPath + "' 2>&1";
    const bool ok = std::system(line.c_str()) == 0;
    log = readFile(logPath);
    return ok;
}

const std::string kFlags = " -fsyntax-only -pedantic-errors -Wall -Wextra -Werror -Wno-unused-variable";
// Each file on its own, as a program includes it: its array is unused there. The file
// format's "static char *" takes string literals, which C++ lets a char pointer take
// only with a warning.
const std::string kCompileAsC = XPMFILTER_GCC " -std=c2x -x c" + kFlags;
const std::string kCompileAsCpp = XPMFILTER_GXX " -std=c++23 -x c++ -Wno-write-strings" + kFlags;

TEST_F(ArrayNames, SavedFilesCompileAsC23AndAsCpp) {
    const std::string dir = scratchPath("names");
    std::filesystem::create_directory(dir);
    std::vector<std::string> files;
    auto save = [&](const std::string &name) {
        FakeHost host(8, 2, 1, 2);
        const std::string path = dir + "/" + name + ".xpm";
        ASSERT_EQ(host.save(path), FLT_SUCCESS) << name;
        files.push_back(path);
    };
    for (const char *name : kKeywordsOfC23AndCpp) save(name);
    for (const char *name : kOtherNames) save(name);
    std::string log;
    EXPECT_TRUE(compiles(kCompileAsC, files, log)) << log;
    EXPECT_TRUE(compiles(kCompileAsCpp, files, log)) << log;

    // The compilers do refuse a keyword as the array's name.
    const std::string raw = scratchPath("raw.xpm");
    writeFile(raw, "/* XPM */\nstatic char *static[] = {\n\"1 1 1 1\",\n\". c None\",\n\".\"\n};\n");
    EXPECT_FALSE(compiles(kCompileAsC, {raw}, log));
    EXPECT_FALSE(compiles(kCompileAsCpp, {raw}, log));
}

}  // namespace
