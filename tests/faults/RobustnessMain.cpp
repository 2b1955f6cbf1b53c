// The main of the robustness test programs: GoogleTest, with the program's whole output checked
// for the connection password at the end (the private server's, and the shared server's when
// the scripts give one).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/faults/FaultServer.h"
#include "tests/faults/OutputTee.h"

int main(int argc, char** argv) {
    robustness::OutputTee tee;
    tee.Start();
    ::testing::InitGoogleTest(&argc, argv);
    int code = RUN_ALL_TESTS();
    std::string password;
    if (const faults::FaultServer* server = faults::FaultServer::Existing()) {
        password = server->Password();
    }
    const std::string output = tee.Stop();
    if (!password.empty() && output.find(password) != std::string::npos) {
        std::fputs("robustness: the connection password appeared in this program's output\n",
                   stderr);
        code = 1;
    }
    if (const char* shared = std::getenv("TAVREL_FB_PASSWORD");
        shared && std::string(shared).size() >= 6 && output.find(shared) != std::string::npos) {
        std::fputs("robustness: the shared server's password appeared in this program's output\n",
                   stderr);
        code = 1;
    }
    return code;
}
