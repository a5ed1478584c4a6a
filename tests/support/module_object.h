// For unit tests linked with the system's code itself rather than loading
// the module: starts the module object (resources, start-up, workspace) for
// one test suite, as loading the module would, and checks that no window
// was left for nobody to answer. Header-only: only such tests include it.
#ifndef SENDWELL_TESTS_SUPPORT_MODULE_OBJECT_H_
#define SENDWELL_TESTS_SUPPORT_MODULE_OBJECT_H_

#include <gtest/gtest.h>

#include <ostream>

#include "platform/framework/ole_control_module.h"
#include "platform/ui/scripted_user.h"
#include "src/module/sendwell_app.h"

namespace ui {
// How a failed comparison shows a progress bar.
inline void PrintTo(const ProgressBar& bar, std::ostream* os) {
  *os << "{" << bar.low << ".." << bar.high << " at " << bar.pos << "}";
}
}  // namespace ui

namespace testing_support {

class ModuleObjectTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = new CSendwellApp();
    lifetime_ = new CModuleLifetime(*app_);
  }
  static void TearDownTestSuite() {
    delete lifetime_;
    delete app_;
    lifetime_ = nullptr;
    app_ = nullptr;
  }
  void SetUp() override { ui::GetUser().Reset(); }
  void TearDown() override {
    for (const auto& e : ui::GetUser().errors()) ADD_FAILURE() << e;
  }

  // How many windows of `kind` were shown ("dialog", "messagebox", ...).
  static int Shown(const std::string& kind) {
    int n = 0;
    for (const auto& e : ui::GetUser().log()) n += e.kind == kind;
    return n;
  }

 private:
  static inline CSendwellApp* app_ = nullptr;
  static inline CModuleLifetime* lifetime_ = nullptr;
};

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_MODULE_OBJECT_H_
