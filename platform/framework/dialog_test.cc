// CDialog on the headless backend: templates, data exchange, timers on the
// virtual clock, and the scripted user.
#include "platform/framework/dialog.h"

#include <gtest/gtest.h>

#include "platform/framework/dialog_controls.h"
#include "platform/framework/message_box.h"
#include "platform/ui/clock.h"
#include "platform/ui/compact_path.h"
#include "platform/ui/scripted_user.h"

namespace {

using ui::ControlKind;

// The radio group starts at 20, which carries kStyleGroup, and runs until 30, the next control
// with kStyleGroup. The check box 29 sits inside that range, so these tests depend on radio
// positions being counted without it.
const ui::DialogTemplate kChoice = {
    300,
    "Choose",
    0,
    0,
    150,
    100,
    "MS Sans Serif",
    8,
    ui::kDialogCaption,
    {
        {10, ControlKind::kEdit, 5, 5, 100, 12, "", ui::kStyleTabStop},
        {20, ControlKind::kRadioButton, 5, 20, 80, 10, "zero", ui::kStyleGroup | ui::kStyleTabStop},
        {21, ControlKind::kRadioButton, 5, 30, 80, 10, "one", 0},
        {29, ControlKind::kCheckBox, 5, 40, 80, 10, "not a radio", 0},
        {22, ControlKind::kRadioButton, 5, 50, 80, 10, "two", 0},
        {30, ControlKind::kStatic, 5, 60, 80, 10, "after the group", ui::kStyleGroup},
        {ui::IDOK, ControlKind::kPushButton, 5, 80, 50, 14, "OK",
         ui::kStyleDefault | ui::kStyleTabStop},
    }};

class ChoiceDialog : public CDialog {
 public:
  // The edit 10 is exchanged with m_name and the radio group starting at 20 with m_choice. The
  // tests set both members before DoModal and read them back after it.
  ChoiceDialog() : CDialog(&kChoice, nullptr) {}
  std::string m_name;
  int m_choice = -1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, m_name);
    // The value is a position among the group's radio buttons, so 0, 1 and 2 stand for zero, one
    // and two.
    DDX_Radio(pDX, 20, m_choice);
  }
};

class DialogTest : public testing::Test {
 protected:
  // The scripted user is shared across tests, and the later checks count its log and errors from
  // zero, so it is reset before each test.
  void SetUp() override { ui::GetUser().Reset(); }
};

// Enter ends the first dialog with IDOK, so the edited controls are written back into the members.
// Escape ends the second with IDCANCEL and leaves the members as they were set before DoModal.
TEST_F(DialogTest, ConfirmReadsControlsBackAndEscapeKeepsPresets) {
  ui::GetUser().AnswerWindow("Choose", [](ui::UserWindow& w) {
    EXPECT_EQ(w.text(10), "preset");
    EXPECT_TRUE(w.checked(21));
    w.setText(10, "typed");
    w.click(22);
    EXPECT_FALSE(w.checked(21));
    EXPECT_FALSE(w.checked(29));  // the check box is not part of the radio group
    w.key("Enter");
  });
  // The presets are in place before DoModal, so the answer sees "preset" in the edit and the
  // second radio checked.
  ChoiceDialog dialog;
  dialog.m_name = "preset";
  dialog.m_choice = 1;
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(dialog.m_name, "typed");
  EXPECT_EQ(dialog.m_choice, 2);  // "two" is the third radio button; the check box does not count

  ui::GetUser().AnswerWindow("Choose", [](ui::UserWindow& w) {
    w.setText(10, "discarded");
    w.key("Escape");
  });
  ChoiceDialog escaped;
  escaped.m_name = "kept";
  escaped.m_choice = 0;
  EXPECT_EQ(escaped.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(escaped.m_name, "kept");
  EXPECT_EQ(escaped.m_choice, 0);
  // Neither answer touched a missing or disabled control, so no error is recorded.
  EXPECT_TRUE(ui::GetUser().errors().empty());
}

// Ends itself after sixty ticks of timer 1, which fires every 1000 ms of virtual time.
class TickingDialog : public CDialog {
 public:
  TickingDialog() : CDialog(&kChoice, nullptr) {}
  int ticks = 0;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(1, 1000);
    return TRUE;
  }
  void OnTimer(int) override {
    if (++ticks == 60) EndDialog(IDOK);
  }
};

// Sixty ticks of 1000 ms must move the virtual clock by at least 60000 ms, while the real clock
// moves by less than five seconds.
TEST_F(DialogTest, TimersRunOnTheVirtualClockWithoutRealWaiting) {
  int64_t virtualStart = ui::NowMs();
  auto realStart = std::chrono::steady_clock::now();
  TickingDialog dialog;
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(dialog.ticks, 60);
  EXPECT_GE(ui::NowMs() - virtualStart, 60000);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

TEST_F(DialogTest, ScheduledAnswersAndNestedMessageBoxesKeepTheirOrder) {
  ui::GetUser().AnswerWindow("Choose", [](ui::UserWindow& w) {
    // Scheduled 1500 ms into the dialog, so the 1000 ms timer has fired once before the nested
    // message box and the Escape run.
    w.after(1500, [&w] {
      MessageBox(nullptr, "inner", "Note", ui::MB_ICONEXCLAMATION);
      w.key("Escape");
    });
  });
  TickingDialog dialog;
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(dialog.ticks, 1);  // the answer came 1.5 s in
  const auto& log = ui::GetUser().log();
  // The test expects the dialog first in the log, even though the message box opened and closed
  // inside it.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, "dialog");
  EXPECT_EQ(log[0].result, ui::IDCANCEL);
  EXPECT_EQ(log[1].kind, "messagebox");
  EXPECT_EQ(log[1].text, "inner");
  // The message box had no owner and no scripted answer. It is expected to be logged with
  // MB_ICONEXCLAMATION as warning, the null owner as none, and IDOK as its result.
  EXPECT_EQ(log[1].icon, "warning");
  EXPECT_EQ(log[1].owner, "none");
  EXPECT_EQ(log[1].result, ui::IDOK);
}

// With no AnswerWindow registered, DoModal returns IDCANCEL and the single error names the caption
// in quotes.
TEST_F(DialogTest, ADialogNobodyAnswersEndsWithAnErrorNamingIt) {
  ChoiceDialog dialog;
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  ASSERT_EQ(ui::GetUser().errors().size(), 1u);
  EXPECT_NE(ui::GetUser().errors()[0].find("'Choose'"), std::string::npos);
}

// Clicking a control id the template lacks, or a radio that OnInitDialog disabled, counts as an
// error. Only at least two errors are required, so which dialog gets which answer is not fixed.
TEST_F(DialogTest, ActingOnDisabledOrMissingControlsIsAnError) {
  ui::GetUser().AnswerWindow("Choose", [](ui::UserWindow& w) {
    w.click(99);
    w.key("Enter");
  });
  class Disabling : public ChoiceDialog {
    // The base initialization runs first, then radio 21 is disabled through the dialog's window.
    BOOL OnInitDialog() override {
      ChoiceDialog::OnInitDialog();
      window()->EnableItem(21, false);
      return TRUE;
    }
  } dialog;
  ui::GetUser().AnswerWindow("Choose", [](ui::UserWindow& w) { w.click(21); });
  dialog.DoModal();
  ChoiceDialog second;
  second.DoModal();
  EXPECT_GE(ui::GetUser().errors().size(), 2u);
}

TEST(CompactPathTest, KeepsTheFileNameAndDropsTheMiddle) {
  // Width here is the character count, so the limits below are lengths.
  auto width = [](const std::string& s) { return static_cast<int>(s.size()); };
  EXPECT_EQ(ui::CompactPathToWidth("/a/b/c.txt", 20, width), "/a/b/c.txt");
  // The path has 31 characters against a limit of 20. "/home/" (6) plus "..." (3) plus
  // "/report.doc" (11) makes exactly 20, so the middle folders go.
  EXPECT_EQ(ui::CompactPathToWidth("/home/user/documents/report.doc", 20, width),
            "/home/.../report.doc");
  // When even the file name is too long, the folders are dropped and the name is cut: seven
  // characters plus "..." fit in 10.
  EXPECT_EQ(ui::CompactPathToWidth("/x/averyveryverylongname.doc", 10, width), "/averyv...");
}

}  // namespace
