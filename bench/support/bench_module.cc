#include "bench/support/bench_module.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "platform/framework/ole_control_module.h"
#include "platform/ui/backend.h"
#include "platform/ui/clock.h"
#include "src/module/sendwell_app.h"

namespace bench {

BenchModule::BenchModule(const std::string& folder) {
  const std::string temp = folder + "/tmp";
  mkdir(folder.c_str(), 0700);
  mkdir(temp.c_str(), 0700);
  setenv("TMPDIR", temp.c_str(), 1);
  setenv("SENDWELL_REGISTRY", (folder + "/registry").c_str(), 1);
  app_ = std::make_unique<CSendwellApp>();
  lifetime_ = std::make_unique<CModuleLifetime>(*app_);
  // The backend starts the clock virtual; only after it exists does the
  // choice stick.
  ui::GetBackend();
  ui::SetClockVirtual(false);
}

BenchModule::~BenchModule() {
  lifetime_.reset();
  app_.reset();
}

}  // namespace bench
