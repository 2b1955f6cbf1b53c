// The measurements of one run and the table they make: each workload's median per path, the
// ratios of the tool's median to each baseline's, and the goals with their verdicts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

enum class Path { Tool, Fb, QtQuery, QtModel };

class BenchTable {
  public:
    // Workloads in the order they are printed; `unit` is "ms" or "MB".
    void Define(const std::string& workload, const std::string& unit);
    void Add(const std::string& workload, Path path, double value);
    bool Has(const std::string& workload, Path path) const;
    double Median(const std::string& workload, Path path) const;

    // A goal: ratio = Median(a) of `workload` / (Median(b) of `other`, or `divisor` when other
    // is empty), met when at most `limit` (or, with below, when under 1).
    void Goal(const std::string& text, double ratio, double limit);

    std::string Print(const std::string& heading, const std::vector<std::string>& notes) const;
    bool AllGoalsMet() const;

    static const char* PathName(Path path);

  private:
    struct Row {
        std::string name, unit;
        std::map<Path, std::vector<double>> values;
    };
    struct GoalLine {
        std::string text;
        double ratio, limit;
    };
    const Row* Find(const std::string& workload) const;
    std::vector<Row> rows_;
    std::vector<GoalLine> goals_;
};

}  // namespace bench
