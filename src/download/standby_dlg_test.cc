// The standby dialog's bar, as the person sees it, second by second.
#include "src/download/standby_dlg.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/module_object.h"

namespace {

// Reads the bar after every tick.
class BarWatchingStandbyDlg : public CStandbyDlg {
 public:
  ui::UserWindow* shown = nullptr;
  std::vector<ui::ProgressBar> bars;

 protected:
  void OnTimer(int timerId) override {
    CStandbyDlg::OnTimer(timerId);
    // Reads after the base OnTimer has set the position, so bars[i] holds i + 1, and the 60th
    // reading is taken after OnOK has been called.
    if (shown != nullptr) bars.push_back(shown->progress(CStandbyDlg::kIdProgress));
  }
};

class StandbyBarTest : public testing_support::ModuleObjectTest {
 protected:
  // Opens the dialog; `escapeAfterMs` > 0 presses Escape then.
  int Run(BarWatchingStandbyDlg& dialog, int escapeAfterMs, ui::ProgressBar* atOpening) {
    // The handler runs when the window opens, before any tick, so atOpening shows the range set in
    // OnInitDialog and position 0.
    ui::GetUser().AnswerWindow("Please standby....", [&, escapeAfterMs](ui::UserWindow& w) {
      dialog.shown = &w;
      *atOpening = w.progress(CStandbyDlg::kIdProgress);
      // Escape is pressed escapeAfterMs after opening; 0 lets the dialog close itself at its 60th
      // tick.
      if (escapeAfterMs > 0) w.after(escapeAfterMs, [&w] { w.key("Escape"); });
    });
    return static_cast<int>(dialog.DoModal());
  }
};

TEST_F(StandbyBarTest, TheBarCountsTheSecondsToSixtyAndStandsFullWhenItCloses) {
  BarWatchingStandbyDlg dialog;
  ui::ProgressBar atOpening;
  EXPECT_EQ(Run(dialog, 0, &atOpening), IDOK);
  EXPECT_EQ(atOpening, (ui::ProgressBar{0, 60, 0}));
  ASSERT_EQ(dialog.bars.size(), 60u);
  for (int second = 1; second <= 60; ++second) {
    EXPECT_EQ(dialog.bars[second - 1], (ui::ProgressBar{0, 60, second}));
  }
}

TEST_F(StandbyBarTest, EscapeLeavesTheBarWhereItWas) {
  BarWatchingStandbyDlg dialog;
  ui::ProgressBar atOpening;
  EXPECT_EQ(Run(dialog, 2500, &atOpening), IDCANCEL);
  // Escape at 2500 ms falls between the second and third ticks, so only two readings exist and the
  // bar stays at 2.
  EXPECT_EQ(dialog.bars, (std::vector<ui::ProgressBar>{{0, 60, 1}, {0, 60, 2}}));
}

}  // namespace
