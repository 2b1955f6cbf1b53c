// Where the program file is: /proc/self/exe with every link resolved.
#pragma once

#include <string>

// The full path of the program file.
std::string ProgramFileName();
// Its folder, without a trailing '/' ("" for a program in the root folder).
std::string ProgramFolder();
// Its name without the folder ("tavrel").
std::string ProgramName();
