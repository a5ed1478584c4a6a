#include "platform/ui/dialog_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

enum : int {
  kHiddenFirst = 9,
  kFirst = 10,
  kOne = 20,
  kTwo = 21,
  kCheck = 22,
  kThree = 23,
  kFour = 24,
  kFive = 25,
  kEdit = 30,
  kHidden = 31,
  kDisabled = 32,
  kList = 40,
  kCombo = 41,
  kLabel = 50,
  kTab = 60,
  kProgress = 70,
  kMissing = 999
};

// Two radio groups, the first broken by a check box that does not start a
// group; a hidden tab stop before the first shown one.
const DialogTemplate& Dialog() {
  static const DialogTemplate dialog = [] {
    DialogTemplate d{100, "Model", 0, 0, 200, 120, "MS Sans Serif", 8, kDialogCaption, {}};
    d.controls = {
        {kHiddenFirst, ControlKind::kPushButton, 0, 0, 10, 10, "Gone",
         kStyleTabStop | kStyleHidden},
        {kFirst, ControlKind::kPushButton, 0, 0, 10, 10, "First", kStyleTabStop},
        {IDOK, ControlKind::kPushButton, 0, 0, 10, 10, "OK", kStyleDefault | kStyleTabStop},
        {kOne, ControlKind::kRadioButton, 0, 0, 10, 10, "One", kStyleGroup | kStyleTabStop},
        {kTwo, ControlKind::kRadioButton, 0, 0, 10, 10, "Two", 0},
        {kCheck, ControlKind::kCheckBox, 0, 0, 10, 10, "Check", kStyleTabStop},
        {kThree, ControlKind::kRadioButton, 0, 0, 10, 10, "Three", 0},
        {kFour, ControlKind::kRadioButton, 0, 0, 10, 10, "Four", kStyleGroup},
        {kFive, ControlKind::kRadioButton, 0, 0, 10, 10, "Five", 0},
        {kEdit, ControlKind::kEdit, 0, 0, 10, 10, "start", kStyleTabStop},
        {kHidden, ControlKind::kPushButton, 0, 0, 10, 10, "Hidden", kStyleHidden},
        {kDisabled, ControlKind::kPushButton, 0, 0, 10, 10, "Off", kStyleDisabled},
        {kList, ControlKind::kListBox, 0, 0, 10, 10, "", 0},
        {kCombo, ControlKind::kComboBox, 0, 0, 10, 10, "", 0},
        {kLabel, ControlKind::kStatic, 0, 0, 10, 10, "Label", 0},
        {kTab, ControlKind::kTab, 0, 0, 10, 10, "General|Advanced|", 0},
        {kProgress, ControlKind::kProgress, 0, 0, 10, 10, "", 0},
        {IDCANCEL, ControlKind::kPushButton, 0, 0, 10, 10, "Cancel", kStyleTabStop},
    };
    return d;
  }();
  return dialog;
}

// What a case saw, one line per step, followed by the errors it caused.
class Transcript {
 public:
  explicit Transcript(DialogModel& m) : m_(m) {}
  void Say(const std::string& line) { lines_.push_back(line); }
  void Sent(const std::optional<DialogCommand>& c) {
    Say(c ? "command " + std::to_string(c->id) + " " + std::to_string(c->notifyCode) : "nothing");
  }
  void Radios() {
    std::string s;
    for (int id : {kOne, kTwo, kThree, kFour, kFive, kCheck}) s += std::to_string(m_.Check(id));
    Say("checks " + s);
  }
  void List(int id) {
    std::string s;
    for (int i = 0; i < m_.Count(id); ++i) s += m_.String(id, i) + ",";
    Say(s + " sel " + std::to_string(m_.CurSel(id)));
  }
  std::vector<std::string> Finish() {
    for (const std::string& e : GetUser().errors()) lines_.push_back("error " + e);
    return lines_;
  }

 private:
  DialogModel& m_;
  std::vector<std::string> lines_;
};

void Fill(DialogModel& m, int id) {
  for (const char* item : {"a", "b", "c", "d"}) m.AddString(id, item);
}

struct Case {
  const char* name;
  std::function<void(DialogModel&, Transcript&)> run;
  std::vector<std::string> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"StartsAsTheTemplateSays",
     [](DialogModel& m, Transcript& t) {
       t.Say("focus " + std::to_string(m.focus()));
       t.Say(m.Text(kEdit) + " " + std::to_string(m.IsVisible(kFirst)) +
             std::to_string(m.IsVisible(kHidden)) + std::to_string(m.IsEnabled(kDisabled)) +
             std::to_string(m.IsEnabled(kMissing)));
       t.List(kTab);
       t.List(kList);
     },
     {"focus 10", "start 1000", "General,Advanced,, sel 0", " sel -1"}},
    {"EnterPressesTheFocusedButtonElseTheDefault",
     [](DialogModel& m, Transcript& t) {
       t.Sent(m.Press(DialogKey::kEnter));  // focus on kFirst
       m.SetFocus(kEdit);
       t.Sent(m.Press(DialogKey::kEnter));
       m.SetFocus(kMissing);
       t.Sent(m.Press(DialogKey::kEnter));
       t.Sent(m.Press(DialogKey::kEscape));
     },
     {"command 10 0", "command 1 0", "command 1 0", "command 2 0"}},
    {"EnterDoesNothingOnAHiddenOrDisabledDefault",
     [](DialogModel& m, Transcript& t) {
       m.SetFocus(kEdit);
       m.Enable(IDOK, false);
       t.Sent(m.Press(DialogKey::kEnter));
       m.Enable(IDOK, true);
       m.Show(IDOK, false);
       t.Sent(m.Press(DialogKey::kEnter));
       t.Sent(m.Press(DialogKey::kEscape));
     },
     {"nothing", "nothing", "command 2 0"}},
    {"KeysByName",
     [](DialogModel& m, Transcript& t) {
       t.Say(std::to_string(m.KeyNamed("Enter") == DialogKey::kEnter) +
             std::to_string(m.KeyNamed("Escape") == DialogKey::kEscape) +
             std::to_string(m.KeyNamed("Space").has_value()));
     },
     {"110", "error 'Model': unknown key Space"}},
    {"ClicksSwitchCheckBoxesAndRadioGroups",
     [](DialogModel& m, Transcript& t) {
       t.Sent(m.Click(kTwo));
       t.Radios();
       t.Sent(m.Click(kFour));
       t.Sent(m.Click(kThree));  // past the check box, still the first group
       t.Sent(m.Click(kCheck));
       t.Radios();
       t.Sent(m.Click(kCheck));
       t.Sent(m.Click(kThree));
       t.Radios();
       t.Say("focus " + std::to_string(m.focus()));
     },
     {"command 21 0", "checks 010000", "command 24 0", "command 23 0", "command 22 0",
      "checks 001101", "command 22 0", "command 23 0", "checks 001100", "focus 23"}},
    {"TheProgramChecksOneRadioButtonAtATime",
     [](DialogModel& m, Transcript& t) {
       m.SetCheck(kOne, 1);
       m.SetCheck(kTwo, 1);
       t.Radios();
     },
     {"checks 110000"}},
    {"ALabelTakesAClickButNotTheFocusATabStripTakesNone",
     [](DialogModel& m, Transcript& t) {
       t.Sent(m.Click(kLabel));
       t.Sent(m.Click(kTab));
       t.Say("focus " + std::to_string(m.focus()));
     },
     {"command 50 0", "nothing", "focus 10"}},
    {"TypingSelectingAndTheirCommands",
     [](DialogModel& m, Transcript& t) {
       Fill(m, kList);
       Fill(m, kCombo);
       t.Sent(m.Type(kEdit, "typed"));
       t.Say(m.Text(kEdit) + " focus " + std::to_string(m.focus()));
       t.Sent(m.Select(kList, 2));
       t.Sent(m.Select(kCombo, 1));
       t.Say(m.Text(kCombo) + " focus " + std::to_string(m.focus()));
       t.Sent(m.Select(kTab, 2));
       t.List(kTab);
     },
     {"command 30 768", "typed focus 30", "command 40 1", "command 41 1", "b focus 41",
      "command 60 1", "General,Advanced,, sel 2"}},
    {"APersonCannotActOnWhatIsHiddenDisabledOrMissing",
     [](DialogModel& m, Transcript& t) {
       Fill(m, kList);
       t.Sent(m.Click(kHidden));
       t.Sent(m.Click(kDisabled));
       t.Sent(m.Type(kMissing, "x"));
       m.Enable(kEdit, false);
       t.Sent(m.Type(kEdit, "x"));
       m.Show(kList, false);
       t.Sent(m.Select(kList, 0));
       m.Show(kList, true);
       t.Sent(m.Select(kList, 4));
       t.Sent(m.Select(kList, -1));
       t.Say(m.Text(kEdit) + " focus " + std::to_string(m.focus()));
       t.List(kList);
     },
     {"nothing", "nothing", "nothing", "nothing", "nothing", "nothing", "nothing", "start focus 10",
      "a,b,c,d, sel -1", "error 'Model': cannot click hidden control 31",
      "error 'Model': cannot click disabled control 32", "error 'Model': there is no control 999",
      "error 'Model': cannot type into disabled control 30",
      "error 'Model': cannot select in hidden control 40", "error 'Model': no item 4 in control 40",
      "error 'Model': no item -1 in control 40"}},
    {"TheSelectionStaysOnItsEntry",
     [](DialogModel& m, Transcript& t) {
       Fill(m, kList);
       m.SetCurSel(kList, 2);
       m.DeleteString(kList, 0);
       t.List(kList);
       m.InsertString(kList, 0, "z");
       t.List(kList);
       m.DeleteString(kList, 3);
       m.DeleteString(kList, 9);
       t.List(kList);
       m.DeleteString(kList, 2);
       t.List(kList);
       m.SetCurSel(kList, 1);
       m.SetCurSel(kList, 7);
       t.List(kList);
       m.SetCurSel(kList, 0);
       m.ResetContent(kList);
       t.List(kList);
     },
     {"b,c,d, sel 1", "z,b,c,d, sel 2", "z,b,c, sel 2", "z,b, sel -1", "z,b, sel -1", " sel -1"}},
    {"AComboBoxReadsAsItsSelectedEntry",
     [](DialogModel& m, Transcript& t) {
       m.SetText(kCombo, "ignored");
       Fill(m, kCombo);
       t.Say("[" + m.Text(kCombo) + "]");
       m.SetCurSel(kCombo, 3);
       t.Say("[" + m.Text(kCombo) + "]");
     },
     {"[]", "[d]"}},
    {"AProgressBarKeepsItsPositionInRange",
     [](DialogModel& m, Transcript& t) {
       auto show = [&](int id) {
         ProgressBar p = m.Progress(id);
         t.Say(std::to_string(p.low) + " " + std::to_string(p.high) + " " + std::to_string(p.pos));
       };
       show(kProgress);
       m.SetRange(kProgress, 10, 20);
       m.SetPos(kProgress, 25);
       show(kProgress);
       m.SetPos(kProgress, 5);
       show(kProgress);
       m.SetRange(kProgress, 30, 20);  // an empty range keeps to its low end
       m.SetPos(kProgress, 25);
       show(kProgress);
       m.SetPos(kLabel, 5);
       show(kLabel);
     },
     {"0 100 0", "10 20 20", "10 20 10", "30 20 30", "0 0 0"}},
};

class DialogModelTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { GetUser().Reset(); }
  void TearDown() override { GetUser().Reset(); }
};

TEST_P(DialogModelTest, Behaves) {
  DialogModel model(Dialog());
  Transcript transcript(model);
  GetParam().run(model, transcript);
  EXPECT_EQ(transcript.Finish(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogModelTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ui
