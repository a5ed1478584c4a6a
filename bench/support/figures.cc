#include "bench/support/figures.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

void Rates::Add(uint64_t bytes, double seconds) {
  if (seconds > 0) mb_per_s_.push_back(static_cast<double>(bytes) / 1e6 / seconds);
}

double Rates::Median() const {
  if (mb_per_s_.empty()) return 0;
  std::vector<double> sorted = mb_per_s_;
  std::sort(sorted.begin(), sorted.end());
  size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double Rates::Min() const {
  return mb_per_s_.empty() ? 0 : *std::min_element(mb_per_s_.begin(), mb_per_s_.end());
}

double Rates::Max() const {
  return mb_per_s_.empty() ? 0 : *std::max_element(mb_per_s_.begin(), mb_per_s_.end());
}

std::string Rates::Describe() const {
  return Format("%.2f MB/s (%.2f .. %.2f", Median(), Min(), Max()) + " over " +
         std::to_string(mb_per_s_.size()) + " runs)";
}

void ResultLines::AddRatio(const std::string& name, const Rates& ours, const Rates& peer) {
  double ratio = peer.Median() > 0 ? ours.Median() / peer.Median() : 0;
  lines_.push_back("RESULT " + name +
                   Format(" ours=%.2f peer=%.2f ratio=%.3f", ours.Median(), peer.Median(), ratio));
}

void ResultLines::AddPeak(const std::string& name, long peak_kb) {
  lines_.push_back("RESULT " + name + " peak_kb=" + std::to_string(peak_kb));
}

void ResultLines::AddSkipped(const std::string& name, const std::string& why) {
  lines_.push_back("# " + name + " not measured: " + why);
}

void ResultLines::Print() const {
  for (const std::string& line : lines_) printf("%s\n", line.c_str());
  fflush(stdout);
}

}  // namespace bench
