#pragma once
#include <functional>
#include <string>
#include <vector>

// Runs tasks at once: the first on the calling thread, each other on a thread of its own
// named prefix + its number, which Run joins before it returns. An exception of a task is
// thrown again from Run once every task has ended (the first in task order).
class CParallelRun {
public:
    static void Run(const std::vector<std::function<void()>>& tasks, const std::string& prefix);
};
