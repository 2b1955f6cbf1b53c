// The real program as a child process (tests/support/ChildProcess.h runs it, on an X server of
// the test's own): the home it runs in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace faults {

// The environment of the program run by a test: its own home, the per-user settings file
// naming the definitions files (written 0600 into a folder of the test's own), the display.
struct ProgramHome {
    // Writes the definitions (section Quelta with `quelta`) and the settings file under
    // `folder`, which is created for it.
    ProgramHome(const std::string& folder, const std::map<std::string, std::string>& quelta);
    std::vector<std::string> Environment(const std::string& display) const;
    std::string folder;
};

}  // namespace faults
