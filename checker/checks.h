// checks.h: the behaviours of a kernel that the filter relies on, one check each, and
// what each finds: pass, a warning where the contract leaves the behaviour open but the
// filter leans on it, or a failure with what it makes fail in the filter.
#pragma once

#include "checker/kernel_library.h"
#include "checker/os_files.h"

#include <span>
#include <string>

namespace krncheck {

enum class Outcome { Pass, Warn, Fail, Skip };

struct Finding {
    Outcome outcome = Outcome::Pass;
    std::string detail;  // what was found, and for a warning or failure its consequence
};

// What every check works with.
struct CheckContext {
    const KernelApi &kernel;
    const ScratchDir &scratch;
    int threads = 0;  // threads at once for the concurrency check; 0 leaves it out
};

struct Check {
    const char *id;         // one word, the line's name
    const char *behaviour;  // what the filter relies on
    Finding (*run)(const CheckContext &);
};

// Every check, in the order they run and print.
std::span<const Check> allChecks();

}  // namespace krncheck
