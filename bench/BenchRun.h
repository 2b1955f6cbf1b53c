// One run of the bench in the parent process: the workloads on each link, the several operators
// and the large database, each adding its table to `printed`; and what they share (the names
// of the table's rows, the server on this machine, the server's copy of a database, the child
// processes).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/BenchLink.h"
#include "bench/BenchOptions.h"
#include "bench/BenchSizes.h"
#include "bench/BenchTable.h"
#include "bench/ChildRun.h"

namespace bench {

// The workloads' names in the tables.
extern const char* const kView;
extern const char* const kBatch;
extern const char* const kApply;
extern const char* const kSaveReload;
extern const char* const kStartup;
extern const char* const kMemory;

// "name (rows what)".
std::string WithRows(const char* name, long rows, const char* what = "rows");

// Throws when a path did other than `want` rows of the work.
void Expect(const char* what, Path path, long got, long want);

// The Firebird server on this machine, when the environment names one.
struct Server {
    bool available = false;
    std::string host;
};

Server FindServer();

// A fresh copy of the embedded file in a folder the server can write, for each run: whatever an
// earlier run left in the server's copy does not carry over. The copy takes the old one's name
// by a rename, so the server, if it still had the old one open, keeps that file to itself.
std::string ServerCopy(const std::string& file, const std::string& folder);

struct Run {
    const Options& o;
    int& argc;
    char** argv;
    std::string self;  // this program, for the children
    Server server;
    std::string code;  // the first minor category, which the adjusts give
    std::vector<std::pair<std::string, std::string>> printed;  // each table's heading and text
    std::vector<std::string> skipped;                          // what did not run, and why

    bool Runs(const char* workload) const;
    bool LinkRuns(Link link) const;
    const LinkSizes& SizesOf(Link link) const;
    // This program again as a child in `mode` on `db` (with --rows when not 0), and its report.
    ChildRun::Result Child(const std::string& mode, const std::string& db, long rows,
                           std::vector<std::string> extra = {});

    // LinkWorkloads.cpp: the paths' view, save, scroll, start-up, memory and progress on one
    // link, and the apply's memory on the embedded file and the server.
    void LinkWorkloads(Link link, const std::string& file, const std::string& serverAddress);
    // OperatorsWorkload.cpp.
    void Operators(const std::string& serverAddress);
    // LargeWorkload.cpp.
    void Large(const std::string& schemaFile);
};

}  // namespace bench
