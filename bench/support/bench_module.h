// BenchModule: the module object started inside a benchmark's child
// process, as loading the module would, so that the system's dialogs run
// there exactly as they run for a user.
//
// The constructor points TMPDIR and SENDWELL_REGISTRY into `folder` (made
// if missing), starts the module object, and puts the UI on the real
// clock: the headless backend's virtual clock would skip the transfer
// dialog's idle halves of each timer period, which are part of what a user
// waits for. The destructor stops the module object. One per process, on
// the thread that runs the dialogs.
#ifndef SENDWELL_BENCH_SUPPORT_BENCH_MODULE_H_
#define SENDWELL_BENCH_SUPPORT_BENCH_MODULE_H_

#include <memory>
#include <string>

class CSendwellApp;
class CModuleLifetime;

namespace bench {

class BenchModule {
 public:
  explicit BenchModule(const std::string& folder);
  ~BenchModule();
  BenchModule(const BenchModule&) = delete;
  BenchModule& operator=(const BenchModule&) = delete;

 private:
  std::unique_ptr<CSendwellApp> app_;
  std::unique_ptr<CModuleLifetime> lifetime_;
};

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_BENCH_MODULE_H_
