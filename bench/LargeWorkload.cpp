// The large database's workload: built once with its own sizes, copied to the server, and the
// view of all its unclassified products through the server on the tool's path and fbclient's,
// with the plan the server picks for the work list's statement.
#include "bench/BenchRun.h"

#include <filesystem>
#include <iostream>
#include <string>

#include "bench/BenchDatabase.h"
#include "bench/FbDirectPath.h"
#include "bench/Timing.h"
#include "bench/ToolPath.h"

namespace bench {

// The large database through the server: the view's time, and the plan the server picks for
// the work list's statement.
void Run::Large(const std::string& schemaFile) {
    const BenchSizes large = o.sizes.Large();
    const std::string file = std::filesystem::path(o.db).parent_path() / large.DatabaseName();
    BenchDatabase database(file, large, schemaFile);
    const double built = Seconds([&] {
        if (database.Ensure()) std::cerr << "bench: built " << file << "\n";
    });
    if (built > 1) std::cerr << "bench: large database built in " << built << " s\n";
    const std::string address = server.host + ":" + ServerCopy(file, o.serverDir);
    ToolPath::Configure(o.work + "/large", address, o.driver);
    const long rows = large.unclassified;
    const std::string view = WithRows(kView, rows);
    BenchTable table;
    table.Define(view, "ms");
    std::string plan;
    {
        ToolPath tool;
        FbDirectPath fb(address);
        tool.Open();
        fb.Open();
        plan = fb.ViewPlan();
        for (int round = 0; round < o.sizes.largeRounds; ++round) {
            std::cerr << "bench: large, round " << round + 1 << " of " << o.sizes.largeRounds
                      << "\n";
            long got = 0;
            const double tt = Seconds([&] { got = tool.View(rows); });
            Expect("large view", Path::Tool, got, rows);
            tool.Release();
            const double tf = Seconds([&] { got = fb.View(rows); });
            Expect("large view", Path::Fb, got, rows);
            fb.Release();
            if (round % 2) {
                table.Add(view, Path::Fb, tf * 1000);
                table.Add(view, Path::Tool, tt * 1000);
            } else {
                table.Add(view, Path::Tool, tt * 1000);
                table.Add(view, Path::Fb, tf * 1000);
            }
        }
        tool.Close();
        fb.Close();
    }
    const std::string heading = std::to_string(large.products) + " products, " +
                                std::to_string(rows) + " unclassified, through the server";
    printed.emplace_back(
        heading,
        table.Print(heading, {"the server's plan for the work list: " + plan,
                              "medians of " + std::to_string(o.sizes.largeRounds) + " rounds"}));
}

}  // namespace bench
