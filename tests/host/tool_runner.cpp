// tool_runner.cpp: posix_spawn of xpmtool with its output sent to scratch files, and the
// folders the tests look into.
#include "host/tool_runner.h"

#include "support/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

// Starts a program as a child process, waits for it to end and reads back what it wrote. Both
// runTool overloads hand the tool's path to runProgram, which does the work. Output goes through
// files rather than pipes, so a child that writes a lot never blocks on an unread pipe.
extern char **environ;

namespace testsupport {

const char *toolPath() { return XPMTOOL_PATH; }

std::string freshDir(const std::string &name) {
    std::string dir = scratchPath(name);
    // Removing first clears what an earlier run left; a missing folder is no error here.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ToolRun runTool(const std::vector<std::string> &args) { return runProgram(XPMTOOL_PATH, args); }

ToolRun runTool(const std::vector<std::string> &args, const RunSetup &setup) {
    return runProgram(XPMTOOL_PATH, args, setup);
}

ToolRun runProgram(const std::string &program, const std::vector<std::string> &args, const RunSetup &setup) {
    static int runs = 0;
    // The second run, for instance, writes tool-2.out and tool-2.err, so it leaves the first run's
    // files alone.
    ++runs;
    std::string outPath =
        setup.stdoutPath.empty() ? scratchPath("tool-" + std::to_string(runs) + ".out") : setup.stdoutPath;
    std::string errPath = scratchPath("tool-" + std::to_string(runs) + ".err");

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers lead into argStore's strings, so argStore must be complete by now and outlive
    // the spawn.
    for (std::string &a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!setup.stdinPath.empty()) posix_spawn_file_actions_addopen(&actions, 0, setup.stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The environment with the run's variables in place of any of the same name.
    std::vector<std::string> envStore;
    for (char **e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // The comparison includes the '=': "PATH=/x" replaces "PATH=/bin" but leaves "PATHS=/bin"
        // in place.
        for (const std::string &v : setup.variables)
            replaced = replaced || entry.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
        if (!replaced) envStore.push_back(entry);
    }
    envStore.insert(envStore.end(), setup.variables.begin(), setup.variables.end());
    std::vector<char *> envp;
    for (std::string &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid;
    ToolRun run;
    int rc = posix_spawn(&pid, argStore[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number; with no child to wait for, exitStatus stays -1.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argStore[0];
        return run;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    // Read only after the child has ended, when its output is complete; with a stdoutPath, out
    // stays empty.
    if (setup.stdoutPath.empty()) run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

}  // namespace testsupport
