// What a child process of the bench measures, one thing each so that it starts fresh and its
// peak memory is its own: the start-up of each path, the memory of one view, the memory of the
// save's apply, or one operator at work. The child's report goes to --report-fd.
#pragma once

#include "bench/BenchOptions.h"

namespace bench {

// `o.childMode` is one of startup-tool, startup-fb, operator, apply-tool, apply-fb, memory-tool
// and memory-fb, and with Qt's SQL module startup-qtquery, startup-qtwindow, memory-qtquery and
// memory-qtmodel; throws on another.
int RunChild(const Options& o, int& argc, char** argv);

}  // namespace bench
