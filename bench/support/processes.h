// Several processes of a benchmark working at once: each starts as a child of this one, gets
// ready (opens its tables, logs in), waits at a common gate, works, and reports one line of
// numbers. The time counts from the gate's opening to the last child's end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace warden::bench {

struct ProcessRun {
    std::vector<std::vector<long>> reports;  // the numbers of each child that reported
    double seconds = 0;                      // from the gate's opening to the last end
    bool failed = false;                     // the processes could not be started
};

// `work(worker, waitAtGate)` runs in the child `worker` (0 ... count - 1): it gets ready, calls
// waitAtGate() (false: the parent is gone, give up), works and returns its numbers. A child that
// throws or gives up reports nothing.
using ProcessWork =
    std::function<std::vector<long>(int worker, const std::function<bool()>& waitAtGate)>;

ProcessRun runProcesses(int count, const ProcessWork& work);

}  // namespace warden::bench
