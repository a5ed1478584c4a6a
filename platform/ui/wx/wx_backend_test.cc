// The wx backend against the headless one: each scenario runs on both, and
// everything the system and the scripted user observe must agree (events
// the dialog receives, what the user reads, the log, the errors).
#include "platform/ui/wx/wx_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/background_work.h"
#include "platform/ui/clock.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/wx/dialog_font.h"

namespace ui {
namespace {

using Transcript = std::vector<std::string>;

enum : int {
  kFirst = 10,
  kOne = 20,
  kTwo = 21,
  kCheck = 22,
  kThree = 23,
  kEdit = 30,
  kHidden = 31,
  kDisabled = 32,
  kList = 40,
  kCombo = 41,
  kLabel = 50
};

const DialogTemplate& ParityDialog() {
  static const DialogTemplate dialog = {
      100,
      "Parity",
      0,
      0,
      200,
      120,
      "MS Sans Serif",
      8,
      kDialogCaption | kDialogModalFrame | kDialogCentered,
      {
          {kFirst, ControlKind::kPushButton, 10, 10, 50, 14, "&First", kStyleTabStop},
          {IDOK, ControlKind::kPushButton, 70, 10, 50, 14, "OK", kStyleDefault | kStyleTabStop},
          {kOne, ControlKind::kRadioButton, 10, 30, 60, 10, "One", kStyleGroup | kStyleTabStop},
          {kTwo, ControlKind::kRadioButton, 10, 42, 60, 10, "Two", 0},
          {kCheck, ControlKind::kCheckBox, 80, 30, 60, 10, "Check", kStyleTabStop},
          {kThree, ControlKind::kRadioButton, 10, 54, 60, 10, "Three", 0},
          {kEdit, ControlKind::kEdit, 10, 70, 80, 14, "", kStyleBorder | kStyleTabStop},
          {kHidden, ControlKind::kPushButton, 130, 10, 50, 14, "Hidden", kStyleHidden},
          {kDisabled, ControlKind::kPushButton, 130, 30, 50, 14, "Off", kStyleDisabled},
          {kList, ControlKind::kListBox, 100, 45, 90, 30, "", kStyleVScroll | kStyleBorder},
          {kCombo, ControlKind::kComboBox, 100, 80, 90, 60, "", kStyleVScroll | kStyleTabStop},
          {kLabel, ControlKind::kStatic, 10, 100, 100, 8, "Label", kStyleNoPrefix},
          {IDCANCEL, ControlKind::kPushButton, 130, 100, 50, 14, "Cancel", kStyleTabStop},
      }};
  return dialog;
}

// Records what the dialog is told; OK and Cancel end it, a timer counts
// down to its end.
class RecordingEvents : public DialogEvents {
 public:
  RecordingEvents(Transcript* out, int timerTicks = 0) : out_(out), ticksLeft_(timerTicks) {}
  void OnDialogCreate(DialogWindow* window) override { window_ = window; }
  void OnDialogInit() override {
    for (const char* item : {"alpha", "beta", "gamma"}) {
      window_->AddString(kList, item);
      window_->AddString(kCombo, item);
    }
    if (ticksLeft_ > 0) window_->SetTimer(7, 30);
  }
  void OnDialogCommand(int id, int code) override {
    out_->push_back("command " + std::to_string(id) + " " + std::to_string(code));
    if (id == IDOK || id == IDCANCEL) window_->EndDialog(id);
  }
  void OnDialogTimer(int id) override {
    out_->push_back("timer " + std::to_string(id));
    if (--ticksLeft_ == 0) {
      window_->KillTimer(id);
      window_->EndDialog(IDOK);
    }
  }
  void OnDialogDestroy() override { out_->push_back("destroy"); }

 private:
  Transcript* out_;
  DialogWindow* window_ = nullptr;
  int ticksLeft_;
};

std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += item + ",";
  return text;
}

// Work that is pending for a number of runs, each waiting a little as a
// socket would, as the internet client's transfers between ticks.
class CountedWork : public BackgroundWork {
 public:
  explicit CountedWork(int runs) : left_(runs) { AddBackgroundWork(this); }
  ~CountedWork() override { RemoveBackgroundWork(this); }
  bool Pending() override { return left_ > 0; }
  void Run(int64_t untilMs) override {
    while (left_ > 0 && NowMs() < untilMs) {
      --left_;
      Sleep(1);
    }
  }
  int left() const { return left_; }

 private:
  int left_;
};

struct Scenario {
  const char* name;
  std::function<void(Transcript&)> run;
};

int ShowDialog(Transcript& out, int ticks = 0) {
  RecordingEvents events(&out, ticks);
  int result = GetBackend().RunModalDialog(ParityDialog(), nullptr, &events);
  out.push_back("result " + std::to_string(result));
  return result;
}

const Scenario kScenarios[] = {
    {"EnterPressesTheFocusedButtonOrTheDefault",
     [](Transcript& out) {
       GetUser().AnswerWindow("Parity", [&out](UserWindow& w) {
         w.key("Enter");  // focus on the first tab stop, a push button
         w.setText(kEdit, "typed");
         w.key("Enter");  // focus in the edit field: the default button
       });
       ShowDialog(out);
       GetUser().AnswerWindow("Parity", [](UserWindow& w) { w.key("Escape"); });
       ShowDialog(out);
     }},
    {"RadioButtonsAndCheckBoxesSwitchThemselves",
     [](Transcript& out) {
       GetUser().AnswerWindow("Parity", [&out](UserWindow& w) {
         auto states = [&] {
           out.push_back(std::to_string(w.checked(kOne)) + std::to_string(w.checked(kTwo)) +
                         std::to_string(w.checked(kThree)) + std::to_string(w.checked(kCheck)));
         };
         states();
         w.click(kTwo);
         states();
         w.click(kThree);
         w.click(kCheck);
         states();
         w.click(kCheck);
         states();
         w.click(IDOK);
       });
       ShowDialog(out);
     }},
    {"ActingOnWhatIsHiddenDisabledOrMissingIsAnError",
     [](Transcript& out) {
       GetUser().AnswerWindow("Parity", [&out](UserWindow& w) {
         out.push_back(std::to_string(w.visible(kHidden)) + std::to_string(w.enabled(kDisabled)));
         w.click(kHidden);
         w.click(kDisabled);
         w.setText(999, "x");
         w.select(kList, 3);
         w.key("Space");
         w.click(IDCANCEL);
       });
       ShowDialog(out);
     }},
    {"ListsAndDropDownLists",
     [](Transcript& out) {
       GetUser().AnswerWindow("Parity", [&out](UserWindow& w) {
         w.select(kList, 2);
         w.select(kCombo, 1);
         out.push_back(Join(w.items(kList)) + " " + std::to_string(w.selected(kList)) + " " +
                       w.text(kCombo) + " " + w.text(kLabel));
         w.key("Enter");
       });
       ShowDialog(out);
     }},
    {"MessageBoxesAnsweredOrNot",
     [](Transcript& out) {
       GetUser().AnswerWindow("Answered", [&out](UserWindow& w) {
         out.push_back(w.message() + " " + std::to_string(w.enabled(IDOK)));
         w.after(50, [&w] { w.click(IDOK); });
       });
       for (uint32_t type : {MB_OK, MB_OK | MB_ICONEXCLAMATION, MB_OK | MB_ICONSTOP}) {
         int result = GetBackend().MessageBox(nullptr, "Line one\nline two", "Answered", type);
         out.push_back("box " + std::to_string(result));
         if (type == MB_OK) {
           GetUser().AnswerWindow("Answered", [](UserWindow& w) { w.key("Escape"); });
         } else {
           GetUser().AnswerWindow("Answered", [](UserWindow&) {});
         }
       }
       out.push_back("box " +
                     std::to_string(GetBackend().MessageBox(nullptr, "x", "Nobody", MB_OK)));
     }},
    {"QuestionsAnswerYesOrNoAndDefaultToNo",
     [](Transcript& out) {
       const std::function<void(UserWindow&)> answers[] = {
           [](UserWindow& w) { w.after(50, [&w] { w.click(IDYES); }); },
           [](UserWindow& w) { w.click(IDNO); },
           [](UserWindow& w) { w.key("Enter"); },
           [](UserWindow& w) { w.key("Escape"); },
           [](UserWindow& w) { w.click(IDOK); },  // not one of its buttons: nobody answers
       };
       for (const auto& answer : answers) {
         GetUser().AnswerWindow("Question", [&out, answer](UserWindow& w) {
           out.push_back(std::to_string(w.enabled(IDYES)) + std::to_string(w.enabled(IDNO)) +
                         std::to_string(w.enabled(IDOK)));
           answer(w);
         });
         int result =
             GetBackend().MessageBox(nullptr, "Allow?", "Question", MB_YESNO | MB_ICONQUESTION);
         out.push_back("question " + std::to_string(result));
       }
       out.push_back("question " + std::to_string(GetBackend().MessageBox(
                                       nullptr, "Allow?", "Nobody", MB_YESNO | MB_ICONQUESTION)));
     }},
    {"APageShowsItsTitle",
     [](Transcript& out) {
       PageWindow* page = GetBackend().CreatePage(120, 60);
       page->SetTitle("https://docs.example.com");
       out.push_back(page->title());
       page->Close();
     }},
    {"TimersRunAndAnswersWaitTheirTime",
     [](Transcript& out) {
       ShowDialog(out, 3);
       GetUser().AnswerWindow("Parity",
                              [](UserWindow& w) { w.after(120, [&w] { w.click(IDOK); }); });
       ShowDialog(out);
     }},
    {"BackgroundWorkRunsWhileTheLoopWaitsForTimers",
     [](Transcript& out) {
       // 20 ms of work over ten 30 ms ticks: room for a loaded machine.
       CountedWork work(20);
       ShowDialog(out, 10);
       out.push_back("work left " + std::to_string(work.left()));
     }},
    {"ADialogNobodyAnswersEndsWithAnError",
     [](Transcript& out) {
       GetUser().AnswerWindow("Someone else", [](UserWindow&) {});
       ShowDialog(out);
       GetUser().Reset();
     }},
};

class WxBackendTest : public testing::TestWithParam<Scenario> {
 protected:
  static void SetUpTestSuite() {
    int argc = 1;
    char name[] = "wx_backend_test";
    char* argv[] = {name, nullptr};
    wx_ = CreateWxBackend(argc, argv).release();
  }
  static void TearDownTestSuite() {
    SetBackend(nullptr);
    delete wx_;
    wx_ = nullptr;
  }
  void SetUp() override {
    if (wx_ == nullptr) GTEST_SKIP() << "no display";
  }

  static Transcript RunOn(Backend* backend, bool virtualClock, const Scenario& scenario) {
    SetBackend(backend);
    SetClockVirtual(virtualClock);
    GetUser().Reset();
    Transcript out;
    scenario.run(out);
    for (const LogEntry& e : GetUser().log()) {
      out.push_back("log " + e.kind + "|" + e.title + "|" + e.text + "|" + e.icon + "|" + e.owner +
                    "|" + std::to_string(e.result) + (e.nobodyAnswered ? "|nobody" : ""));
    }
    for (const std::string& error : GetUser().errors()) out.push_back("error " + error);
    GetUser().Reset();
    return out;
  }

  static WxBackend* wx_;
};

WxBackend* WxBackendTest::wx_ = nullptr;

TEST_P(WxBackendTest, BehavesAsTheHeadlessBackend) {
  HeadlessBackend headless;
  Transcript expected = RunOn(&headless, true, GetParam());
  Transcript actual = RunOn(wx_, false, GetParam());
  EXPECT_EQ(actual, expected);
  EXPECT_FALSE(expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WxBackendTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

class WxDialogFontTest : public WxBackendTest {};

// The mapping that makes templates come out at their Windows sizes.
TEST_F(WxDialogFontTest, MsSansSerifEightPointGivesWindowsDialogUnits) {
  DialogUnits units = MeasureDialogUnits(DialogFont("MS Sans Serif", 8));
  EXPECT_EQ(units.baseX, 6);
  EXPECT_EQ(units.baseY, 13);
  EXPECT_EQ(units.ToPixelsX(186), 279);
  EXPECT_EQ(units.ToPixelsY(93), 151);
}

}  // namespace
}  // namespace ui
