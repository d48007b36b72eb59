// A console reporter that also keeps the median of every benchmark and the counters of
// every single run, so a program can print ratios of figures measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
      if (run.run_type == Run::RT_Iteration) {
        for (const auto& [name, counter] : run.counters) {
          counters_[run.run_name.function_name + "/" + name] = counter.value;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median real time in the benchmark's unit, NaN when it did not run.
  double Median(const std::string& name) const {
    auto found = medians_.find(name);
    return found == medians_.end() ? std::nan("") : found->second;
  }
  // The value of a counter of the benchmark's last single run, NaN when there was none.
  double Counter(const std::string& benchmark, const std::string& counter) const {
    auto found = counters_.find(benchmark + "/" + counter);
    return found == counters_.end() ? std::nan("") : found->second;
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, double> counters_;
};
