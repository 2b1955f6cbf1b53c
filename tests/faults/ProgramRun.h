// The real program as a child process (tests/support/ChildProcess.h runs it, on an X server of
// the test's own): the home it runs in, and where its window's controls are.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace faults {

// The main window's controls, in its client area (the window definition's layout): the row of
// the buttons and the row-limit box, and where each is on it.
constexpr int kButtonRow = 365;
constexpr int kViewX = 88, kDiscardX = 472, kSingleX = 640, kBatchX = 728, kSaveX = 824;
constexpr int kRowLimitX = 200;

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
