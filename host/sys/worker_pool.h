// worker_pool.h: runs one task per input file over worker processes; a worker that dies
// fails only the file it was working on.
#pragma once

#include "host/message.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace xpmtool {

// How one task ended: its messages say why it failed, or what it warns about; they
// cross a worker's pipe as records, to be printed by the parent.
struct TaskOutcome {
    bool ok = false;
    std::vector<Message> messages;
};

// Runs task(i) for every i below count and returns the outcomes in that order. With
// workers above 1 the tasks run in that many forked processes (never more than count),
// each taking the next task as soon as it is free; a worker that dies takes only its
// current task with it ("<label>: the worker stopped by signal N ...") and is replaced;
// a wait on the workers that fails fails every task not done ("<label>: not done: ...").
// label(i) names task i there. started(done, i), when given, hears of task i as it is
// handed out, done tasks having ended before it.
std::vector<TaskOutcome> runTasks(std::size_t count, int workers, const std::function<TaskOutcome(std::size_t)> &task,
                                  const std::function<std::string(std::size_t)> &label,
                                  const std::function<void(std::size_t, std::size_t)> &started = {});

}  // namespace xpmtool
