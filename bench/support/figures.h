// Throughputs measured over several rounds, and the RESULT lines a
// benchmark ends with, one per figure, for a script to read:
//   RESULT <name> ours=<MB/s> peer=<MB/s> ratio=<ours/peer>
//   RESULT <name> peak_kb=<KB>
// MB is 10^6 bytes. A figure is the median of its rounds; the spread is
// printed beside it, since the machine is shared and runs are noisy.
#ifndef SENDWELL_BENCH_SUPPORT_FIGURES_H_
#define SENDWELL_BENCH_SUPPORT_FIGURES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class Rates {
 public:
  void Add(uint64_t bytes, double seconds);
  bool empty() const { return mb_per_s_.empty(); }
  double Median() const;
  double Min() const;
  double Max() const;
  // "12.31 MB/s (11.90 .. 12.60 over 3 runs)"
  std::string Describe() const;

 private:
  std::vector<double> mb_per_s_;
};

class ResultLines {
 public:
  void AddRatio(const std::string& name, const Rates& ours, const Rates& peer);
  void AddPeak(const std::string& name, long peak_kb);
  // A figure that could not be measured, with the reason; printed as a
  // comment line, never as a RESULT with made-up numbers.
  void AddSkipped(const std::string& name, const std::string& why);
  // Prints every line, in the order added.
  void Print() const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_FIGURES_H_
