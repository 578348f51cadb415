// main.cpp: krncheck's command line: loads the kernel that a host author names, runs
// every check and prints one line per behaviour; the exit status says whether any failed.
#include "checker/checks.h"
#include "checker/kernel_library.h"
#include "checker/os_files.h"

#include <xpmfilter/xpmfilter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Printed by --help on standard output and by usage() on standard error. The thread range and the
// exit statuses told here are tested and returned in main, so a change to either place needs the
// other changed too.
constexpr const char *kUsage =
    "usage: krncheck [--threads N] [--dir DIR] KERNEL\n"
    "\n"
    "Loads the kernel library KERNEL (a path, or a name the system's loader finds, such as\n"
    "libimgkernel.so.1 or imgkernel.dll) and tries every behaviour of its nine services\n"
    "that the XPM filter relies on, on files of a scratch folder that it measures through\n"
    "the operating system. One line per behaviour: pass, warn (the contract leaves it open,\n"
    "and the line says what it gives in the filter) or fail (with what fails in the filter).\n"
    "\n"
    "  --threads N  also checks N threads (1 to 256) using the kernel at once, in three\n"
    "               rounds, as a host that calls the filter from several threads does;\n"
    "               such a host must run it with 8 or more\n"
    "  --dir DIR    makes the scratch folder in DIR (default: the system's temporary folder)\n"
    "\n"
    "Exit status: 0 when nothing failed (warnings included), 1 when a behaviour failed,\n"
    "2 on a usage error or a kernel that cannot be loaded.\n";

// The word that opens each result line. The switch names each outcome without a default, so that a
// compiler can warn when an enumerator is added; the "?" is reached only by a value outside those
// four.
const char *label(krncheck::Outcome o) {
    switch (o) {
        case krncheck::Outcome::Pass: return "pass";
        case krncheck::Outcome::Warn: return "warn";
        case krncheck::Outcome::Fail: return "fail";
        case krncheck::Outcome::Skip: return "skip";
    }
    return "?";
}

// Returns the exit status, so that main can write return usage(...). The text is printed before
// the call returns, which is why callers may pass the c_str() of a temporary string.
int usage(const char *problem) {
    std::fprintf(stderr, "krncheck: %s\n%s", problem, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int threads = 0;
    std::string dir, kernelName;
    // Arguments are handled from left to right and the first decisive one ends the run: --help
    // after an unknown option is not reached, and --help before one prints the text and gives 0.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("krncheck %d.%d.%d\n", FLT_VERSION_MAJOR, FLT_VERSION_MINOR, FLT_VERSION_PATCH);
            return 0;
        }
        // Tested before either branch steps to the next argument, so argv[++i] below is a real
        // value and not the null that ends argv.
        if ((arg == "--threads" || arg == "--dir") && i + 1 >= argc) return usage((arg + " needs a value").c_str());
        if (arg == "--threads") {
            char *end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // The whole argument must be the number: "8x" leaves end at the x. An empty value
            // gives 0 and is refused as below 1, and a number too large for a long comes back as
            // the largest long, above 256.
            if (*end != '\0' || n < 1 || n > 256) return usage("--threads takes a number from 1 to 256");
            threads = static_cast<int>(n);
        } else if (arg == "--dir") {
            dir = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else if (!kernelName.empty()) {
            return usage("one kernel at a time");
        } else {
            kernelName = arg;
        }
    }
    if (kernelName.empty()) return usage("name the kernel library to check");

    // Declared before the service pointers and the scratch folder, so it is destroyed after them:
    // the library stays loaded while a check may call it and until the folder has been removed.
    krncheck::KernelLibrary library;
    std::string error;
    if (!library.load(kernelName, error)) {
        std::fprintf(stderr, "krncheck: cannot load %s: %s\n", kernelName.c_str(), error.c_str());
        return 2;
    }
    std::printf("krncheck: %s\n", kernelName.c_str());
    krncheck::KernelApi kernel;
    const auto missing = library.resolve(kernel);
    // The checks call through these pointers, so none runs when one is null. The status is 1 and
    // not 2 because the library did load and a behaviour failed.
    if (!missing.empty()) {
        std::string names;
        for (const auto &name : missing) names += (names.empty() ? "" : ", ") + name;
        std::printf(
            "fail exports: the nine services are exported by name -- missing %s; in the filter: it cannot "
            "be loaded with this kernel\n",
            names.c_str());
        return 1;
    }
    std::printf("pass exports: the nine services are exported by name\n");

    // Without --dir the string is empty, and so is the path, which makes ScratchDir take the
    // system's temporary folder.
    krncheck::ScratchDir scratch{std::filesystem::u8path(dir)};
    if (scratch.empty()) {
        std::fprintf(stderr, "krncheck: cannot make a scratch folder%s%s\n", dir.empty() ? "" : " in ", dir.c_str());
        return 2;
    }
    const krncheck::CheckContext context{kernel, scratch, threads};
    int failed = 0, warned = 0;
    for (const krncheck::Check &check : krncheck::allChecks()) {
        const krncheck::Finding f = check.run(context);
        std::printf("%s %s: %s%s%s\n", label(f.outcome), check.id, check.behaviour, f.detail.empty() ? "" : " -- ",
                    f.detail.c_str());
        // Written out after each check, so that the lines so far are not lost if a later check
        // brings the process down inside the kernel.
        std::fflush(stdout);
        // The comparisons add 0 or 1. Pass and Skip count in neither sum, and warnings leave the
        // exit status at 0.
        failed += f.outcome == krncheck::Outcome::Fail;
        warned += f.outcome == krncheck::Outcome::Warn;
    }
    std::printf("krncheck: %d failed, %d warnings\n", failed, warned);
    return failed == 0 ? 0 : 1;
}
