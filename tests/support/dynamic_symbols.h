// dynamic_symbols.h: what a shared library defines in its dynamic symbol table, as
// `nm -D --defined-only` lists it, for the tests of what a library exports.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace testsupport {

// Symbols that the linker itself defines in a shared object; none of them is code or
// data of ours, and which of them appear depends on the linker's version.
inline bool isLinkerSymbol(const std::string &name) {
    return name == "_init" || name == "_fini" || name == "_edata" || name == "_end" || name == "__bss_start";
}

// Name -> nm's type letter of every defined dynamic symbol, without version suffixes,
// version nodes (type A) and the linker's own symbols. Fails the test when nm fails.
inline std::map<std::string, std::string> definedDynamicSymbols(const std::string &library) {
    std::map<std::string, std::string> symbols;
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE *pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr) return symbols;
    std::string output;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        EXPECT_TRUE(fields >> address >> type >> name) << line;
        name = name.substr(0, name.find('@'));
        if (type == "A" || isLinkerSymbol(name)) continue;
        symbols[name] = type;
    }
    return symbols;
}

}  // namespace testsupport
