// Runs this program again as a child process for one measurement (start-up, memory), so that
// each starts fresh and its peak memory is its own. The child writes one report line to the
// file descriptor it is given; the time is taken from just before the child starts to the
// moment that line arrives.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

class ChildRun {
  public:
    struct Result {
        double seconds = 0;                         // start to report
        std::map<std::string, std::string> values;  // the report's key=value pairs
    };
    // Runs `program` with `args` and "--report-fd N"; throws when the child fails or reports
    // nothing within `timeoutSeconds`.
    static Result Run(const std::string& program, const std::vector<std::string>& args,
                      int timeoutSeconds = 300);

    // In the child: the descriptor from the arguments, and the report.
    static void Report(int fd, const std::map<std::string, std::string>& values);
};

}  // namespace bench
