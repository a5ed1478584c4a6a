// DialogModel: the state of a template dialog's controls and what a person
// may do to them, the one set of rules both UI backends show.
//
// It keeps each control's text, enabled and shown state, check, items and
// selection, progress range and position, and which control has the focus.
// The program's side (DialogWindow) reads and changes that state freely; a
// person's side (click, select, typing, a key) goes through the rules: only
// a control that is there, shown and enabled can be acted on, and each
// action that takes effect returns the command the dialog then receives.
// A refused action changes nothing and is reported, with the dialog's
// caption and the control's id, in the scripted user's errors().
//
// A backend keeps one model per open dialog and paints it: headless keeps
// it in memory, wx copies it onto widgets and reports back what a person
// changed on them. The template must outlive the model. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_DIALOG_MODEL_H_
#define SENDWELL_PLATFORM_UI_DIALOG_MODEL_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/scripted_user.h"

namespace ui {

// What a dialog's OnDialogCommand receives.
struct DialogCommand {
  int id;
  int notifyCode;
  bool operator==(const DialogCommand&) const = default;
};

enum class DialogKey { kEnter, kEscape };

class DialogModel {
 public:
  struct Control {
    const ControlTemplate* t;
    std::string text;
    bool enabled = true;
    bool visible = true;
    int check = 0;
    // A list's or drop-down list's entries; a tab strip's captions.
    std::vector<std::string> items;
    int selection = -1;
    int low = 0, high = 100, pos = 0;
    int extent = 0;
  };

  // Every control as the template says: its text, hidden or disabled, a tab
  // strip's captions ("|"-separated) with the first one selected, and the
  // focus on the first tab stop that is shown and enabled.
  explicit DialogModel(const DialogTemplate& dialog);

  const std::string& caption() const { return caption_; }
  // In template order.
  const std::vector<Control>& controls() const { return controls_; }
  // Null when the dialog has no control `id`.
  Control* Find(int id);
  const Control* Find(int id) const;

  // The program's side. A missing control reads as empty, 0, -1 or false
  // and ignores changes.

  // A drop-down list's text is its selected entry.
  std::string Text(int id) const;
  void SetText(int id, const std::string& text);
  bool IsEnabled(int id) const;
  void Enable(int id, bool enable);
  bool IsVisible(int id) const;
  void Show(int id, bool show);
  int Check(int id) const;
  // Sets only this control, as the program asks; only a person's click
  // switches a radio group.
  void SetCheck(int id, int state);
  int focus() const { return focus_; }
  void SetFocus(int id) { focus_ = id; }

  int Count(int id) const;
  std::string String(int id, int index) const;
  // Returns the new entry's index (-1 without the control); `index` past
  // the end or negative appends.
  int InsertString(int id, int index, const std::string& text);
  int AddString(int id, const std::string& text) { return InsertString(id, -1, text); }
  // The selection stays on the entry it was on; deleting that entry clears
  // it. An index out of range changes nothing.
  void DeleteString(int id, int index);
  void ResetContent(int id);
  int CurSel(int id) const;
  // An index out of range clears the selection.
  void SetCurSel(int id, int index);
  void SetHorizontalExtent(int id, int pixels);

  void SetRange(int id, int low, int high);
  // Kept within the range.
  void SetPos(int id, int pos);
  int Pos(int id) const;
  // All 0 for a control that is not a progress bar.
  ProgressBar Progress(int id) const;

  // A person's side: each returns what the dialog receives, or nullopt.

  // Replaces the text of an edit field (or any control) and focuses it.
  std::optional<DialogCommand> Type(int id, const std::string& text);
  // Toggles a check box, checks a radio button and unchecks the others of
  // its group (from a control that starts a group to the next), focuses
  // what is not a label. A tab strip takes no click.
  std::optional<DialogCommand> Click(int id);
  // Selects entry `index` of a list, drop-down list or tab strip.
  std::optional<DialogCommand> Select(int id, int index);
  // "Enter" or "Escape"; any other name is an error.
  std::optional<DialogKey> KeyNamed(const std::string& name);
  // Escape cancels. Enter presses the focused push button, else the
  // template's default one, else IDOK; a default button that is hidden or
  // disabled does nothing.
  std::optional<DialogCommand> Press(DialogKey key);
  // The button Enter presses now.
  int DefaultButton() const;
  // Checks radio button `id` and unchecks the others of its group, as a
  // click does: for a backend whose widget a person clicked.
  void CheckRadio(int id);

 private:
  // The control a person can act on, or null with the error reported.
  Control* Usable(int id, const char* action);
  void CheckRadio(Control* clicked);

  std::string caption_;
  std::vector<Control> controls_;
  int focus_ = 0;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_DIALOG_MODEL_H_
