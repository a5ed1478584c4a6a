/*
 * Builds the script's `user` global and the prototype that every win object shares, turning each
 * call into an action on the scripted-user seam or on an embedded control's window. The natives in
 * the engine-side section check their arguments and, for win methods, that the window's opening
 * still lasts, then pass plain C++ values to the helpers in the first section, which talk to
 * ui::GetUser() and ui::GetBackend(). The host's scratch list and scratch text carry strings
 * between the two sections, so each native fills and reads them within one call. Functions given
 * to answer and after are kept by the host and run later through CallKeptFunction when the seam
 * calls back. InstallUserBinding stores the prototype in the global stash, where PushWindow looks
 * for it.
 */
#include "host/user_binding.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/control_binding.h"
#include "host/js_text.h"
#include "host/script_arguments.h"
#include "host/script_error.h"
#include "host/script_host.h"
#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"

namespace {

// Hidden keys (a leading 0xFF byte) of a win object.
constexpr char kWindowKey[] = "\377window";
// Serial of the opening this object was made for; ThisWindowIfOpen compares it with the window's
// current serial, so a stale object cannot act on a later opening of the same window.
constexpr char kSerialKey[] = "\377serial";
// Title copied when the object was made, so the title getter and the "has closed" error still work
// after the window is gone.
constexpr char kTitleKey[] = "\377title";
// In the global stash.
constexpr char kWindowPrototypeKey[] = "\377windowPrototype";

// ---- C++ helpers.

std::string TextOf(const char* text, size_t length) {
  // Every script string passes through here, becoming UTF-8 before it reaches the seam.
  return Utf8FromJs(std::string_view(text, length));
}

void AppendToList(ScriptHost& host, const char* text, size_t length) {
  host.scratchList().push_back(TextOf(text, length));
}

ui::ControlWindow* EmbeddedWindow(ScriptHost& host, uint32_t id, const char* function,
                                  ErrorText* error) {
  // Only an in-place activated control has a window; without one this returns nullptr with `error`
  // filled, telling the script to embed it first.
  ui::ControlWindow* window = host.FindControl(id)->window();
  if (window == nullptr) {
    error->Format("%s: the control is not on the page (page.embed it first)", function);
  }
  return window;
}

bool Drop(ScriptHost& host, uint32_t id, ErrorText* error) {
  ui::ControlWindow* window = EmbeddedWindow(host, id, "user.drop", error);
  if (window == nullptr) return false;
  // Takes the paths ReadStringList just stored; the clear is needed because a moved-from vector's
  // contents are unspecified, and it leaves the list empty for its next user.
  std::vector<std::string> paths = std::move(host.scratchList());
  host.scratchList().clear();
  std::string dropped;
  // Joined only for the trace, e.g. {"a.txt", "b.txt"} gives "a.txt, b.txt"; the backend receives
  // the list itself.
  for (const std::string& path : paths) dropped += (dropped.empty() ? "" : ", ") + path;
  ui::GetUser().TraceAction("drops " + std::to_string(paths.size()) +
                            " file(s) on the control: " + dropped);
  ui::GetBackend().DropFiles(window, paths);
  return true;
}

bool Click(ScriptHost& host, uint32_t id, ErrorText* error) {
  ui::ControlWindow* window = EmbeddedWindow(host, id, "user.click", error);
  if (window == nullptr) return false;
  ui::GetUser().TraceAction("clicks the control");
  // Aims at the centre with integer division: a 200x100 window is clicked at (100, 50).
  ui::GetBackend().Click(window, window->width() / 2, window->height() / 2);
  return true;
}

duk_idx_t PushWindowArgument(duk_context* ctx, void* data);

void QueueAnswer(ScriptHost& host, const char* title, size_t length, uint32_t kept) {
  // The callback runs later from the seam, so it captures the host by pointer and the function by
  // its kept id, not anything on the engine's stack.
  ScriptHost* owner = &host;
  ui::GetUser().AnswerWindow(TextOf(title, length), [owner, kept](ui::UserWindow& window) {
    // PushWindowArgument makes a win object for the window that opened and passes it as the
    // function's only argument.
    owner->CallKeptFunction(kept, PushWindowArgument, &window);
  });
}

void QueueFolder(const char* folder, size_t length, bool cancel) {
  // A cancel is queued as an empty optional, which is distinct from answering with an empty path.
  ui::GetUser().AnswerFolder(cancel ? std::nullopt : std::optional(TextOf(folder, length)));
}

void QueueFiles(ScriptHost& host, bool cancel) {
  // Same move-then-clear as Drop; on a cancel the list is still cleared and its contents
  // discarded.
  std::vector<std::string> files = std::move(host.scratchList());
  host.scratchList().clear();
  ui::GetUser().AnswerFiles(cancel ? std::nullopt : std::optional(std::move(files)));
}

// Copies log entry `index` into the scratch list (kind, title, text, icon,
// owner) and returns its result.
int CopyLogEntry(ScriptHost& host, size_t index) {
  // There is no bounds check here; UserLog passes only indexes below the log's size.
  const ui::LogEntry& entry = ui::GetUser().log()[index];
  // The order matters: UserLog reads these five strings by position and pairs them with its field
  // names.
  host.scratchList() = {entry.kind, entry.title, entry.text, entry.icon, entry.owner};
  return entry.result;
}

// Goes through the scratch text so that PushWindow can push it with PushScratchText.
void CopyTitle(ScriptHost& host, ui::UserWindow* window) { host.scratchText() = window->title(); }

// The values are stored as function magic and also index WindowAction's name table, so their order
// must match kNames.
enum class Action {
  kText,
  kMessage,
  kSetText,
  kClick,
  kSelect,
  kKey,
  kSelected,
  kEnabled,
  kVisible,
  kChecked
};

// Runs one action that has no list or function in it; `text` is the
// argument of setText and key. Returns what the action reads, as a number
// (selected) or 0/1 (enabled, visible, checked); text results go to the
// scratch text.
int Act(ScriptHost& host, ui::UserWindow* window, Action action, int id, int index,
        const char* text, size_t length, ErrorText* error) {
  switch (action) {
    case Action::kText:
      // Text results are left in the scratch text; WindowAction pushes them after the action
      // returns.
      host.scratchText() = window->text(id);
      return 0;
    case Action::kMessage:
      host.scratchText() = window->message();
      return 0;
    case Action::kSetText:
      window->setText(id, TextOf(text, length));
      return 0;
    case Action::kClick:
      window->click(id);
      return 0;
    case Action::kSelect:
      window->select(id, index);
      return 0;
    case Action::kKey: {
      std::string key = TextOf(text, length);
      // Only these two keys are accepted; any other fills `error` and leaves the window untouched.
      if (key != "Enter" && key != "Escape") {
        error->Format("win.key: '%s' is not a key the user can press (\"Enter\" or \"Escape\")",
                      key.c_str());
        return 0;
      }
      window->key(key);
      return 0;
    }
    case Action::kSelected:
      // Can be any int; WindowAction pushes it as a number, not as a boolean.
      return window->selected(id);
    case Action::kEnabled:
      return window->enabled(id) ? 1 : 0;
    case Action::kVisible:
      return window->visible(id) ? 1 : 0;
    case Action::kChecked:
      return window->checked(id) ? 1 : 0;
  }
  return 0;
}

void CopyItems(ScriptHost& host, ui::UserWindow* window, int id) {
  host.scratchList() = window->items(id);
}

// The after callback gets no arguments, hence the null push function.
void ScheduleAfter(ScriptHost& host, ui::UserWindow* window, int ms, uint32_t kept) {
  ScriptHost* owner = &host;
  window->after(ms, [owner, kept] { owner->CallKeptFunction(kept, nullptr, nullptr); });
}

// ---- Engine side.

// Reads an array of strings into the host's scratch list.
void ReadStringList(duk_context* ctx, duk_idx_t index, const char* what) {
  ScriptHost& host = ScriptHost::Of(ctx);
  // Cleared first so the list holds only this array's strings.
  host.scratchList().clear();
  ErrorText error;
  if (!duk_is_array(ctx, index)) {
    error.Format("%s must be an array of strings", what);
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, error.text);
  }
  duk_size_t count = duk_get_length(ctx, index);
  for (duk_size_t i = 0; i < count; ++i) {
    duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(i));
    // Symbols also count as strings in the engine, so they are refused separately.
    if (!duk_is_string(ctx, -1) || duk_is_symbol(ctx, -1)) {
      error.Format("%s must be an array of strings", what);
      ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, error.text);
    }
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, -1, &length);
    AppendToList(host, text, length);
    // Each element is popped after copying, so the stack keeps its height across the loop.
    duk_pop(ctx);
  }
}

void PushScratchText(duk_context* ctx) {
  const std::string& text = ScriptHost::Of(ctx).scratchText();
  PushJsFromUtf8(ctx, text.data(), text.size());
}

// Pushes a win object for `window`, which is open.
void PushWindow(duk_context* ctx, ui::UserWindow* window) {
  ScriptHost& host = ScriptHost::Of(ctx);
  // The new object is at -1; after the stash and the prototype are pushed it sits at -3, which
  // duk_set_prototype targets, and the pop then drops the stash.
  duk_push_object(ctx);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kWindowPrototypeKey);
  duk_set_prototype(ctx, -3);
  duk_pop(ctx);
  duk_push_pointer(ctx, window);
  duk_put_prop_string(ctx, -2, kWindowKey);
  // Recorded so later calls can tell this opening from any later one.
  duk_push_number(ctx, static_cast<double>(ui::GetUser().OpenSerial(window)));
  duk_put_prop_string(ctx, -2, kSerialKey);
  CopyTitle(host, window);
  PushScratchText(ctx);
  duk_put_prop_string(ctx, -2, kTitleKey);
}

// Matches what CallKeptFunction expects: push the arguments and return their count, here one.
duk_idx_t PushWindowArgument(duk_context* ctx, void* data) {
  PushWindow(ctx, static_cast<ui::UserWindow*>(data));
  return 1;
}

// The window `this` stands for, while that opening of it lasts.
ui::UserWindow* ThisWindowIfOpen(duk_context* ctx) {
  // `this` can be anything when a method is detached or called on another value; a non-object
  // gives nullptr.
  duk_push_this(ctx);
  if (!duk_is_object(ctx, -1)) {
    duk_pop(ctx);
    return nullptr;
  }
  duk_get_prop_string(ctx, -1, kWindowKey);
  auto* window = static_cast<ui::UserWindow*>(duk_get_pointer(ctx, -1));
  duk_get_prop_string(ctx, -2, kSerialKey);
  double serial = duk_get_number(ctx, -1);
  // Pops `this`, the window pointer and the serial together.
  duk_pop_3(ctx);
  if (window == nullptr) return nullptr;
  double open = static_cast<double>(ui::GetUser().OpenSerial(window));
  // A current serial of 0 counts as closed; otherwise the stored serial must match, e.g. stored 3
  // and current 4 gives nullptr.
  return open != 0 && open == serial ? window : nullptr;
}

ui::UserWindow* RequireOpenWindow(duk_context* ctx, const char* function) {
  ui::UserWindow* window = ThisWindowIfOpen(ctx);
  if (window != nullptr) return window;
  duk_push_this(ctx);
  if (duk_is_object(ctx, -1)) {
    duk_get_prop_string(ctx, -1, kTitleKey);
  }
  ErrorText error;
  // A string title means this was a win object whose window has closed; otherwise it was never one
  // that user.answer handed over.
  if (duk_is_string(ctx, -1)) {
    error.Format("win.%s: the window '%s' has closed", function, duk_get_string(ctx, -1));
  } else {
    error.Format("win.%s must be called on a window that user.answer handed over", function);
  }
  ThrowScriptError(ctx, error);
}

// One native per action, told apart by the function's magic.
duk_ret_t WindowAction(duk_context* ctx) {
  auto action = static_cast<Action>(duk_get_current_magic(ctx));
  // Indexed by Action; kMessage maps to "text" because it is text() called with no id, so its
  // errors name win.text.
  static const char* const kNames[] = {"text", "text",     "setText", "click",   "select",
                                       "key",  "selected", "enabled", "visible", "checked"};
  const char* name = kNames[static_cast<int>(action)];
  // Checked before acting and again after it, so an exit requested in between stops the script
  // before any result is pushed.
  ThrowIfExiting(ctx);
  // text() with no argument reads a message box's message instead of a control's text.
  if (action == Action::kText && duk_is_undefined(ctx, 0)) action = Action::kMessage;
  int id = 0;
  int index = 0;
  const char* text = nullptr;
  duk_size_t length = 0;
  if (action == Action::kKey) {
    text = RequireString(ctx, 0, &length, "win.key: the key");
  } else if (action != Action::kMessage) {
    char what[48];
    snprintf(what, sizeof what, "win.%s: the control id", name);
    // Arguments are checked before the window, so a bad id is reported as such even on a closed
    // window.
    id = RequireWholeNumber(ctx, 0, INT_MIN, INT_MAX, what);
  }
  if (action == Action::kSetText) text = RequireString(ctx, 1, &length, "win.setText: the text");
  if (action == Action::kSelect)
    index = RequireWholeNumber(ctx, 1, INT_MIN, INT_MAX, "win.select: the index");
  ui::UserWindow* window = RequireOpenWindow(ctx, name);
  ScriptHost& host = ScriptHost::Of(ctx);
  ErrorText error;
  int answer = Act(host, window, action, id, index, text, length, &error);
  // Only key() fills the error.
  if (!error.empty()) ThrowScriptError(ctx, error);
  ThrowIfExiting(ctx);
  switch (action) {
    case Action::kText:
    case Action::kMessage:
      PushScratchText(ctx);
      return 1;
    case Action::kSelected:
      duk_push_int(ctx, answer);
      return 1;
    case Action::kEnabled:
    case Action::kVisible:
    case Action::kChecked:
      duk_push_boolean(ctx, answer != 0);
      return 1;
    default:
      return 0;
  }
}

// {low, high, pos} of a progress bar; all 0 for a control that is not one.
duk_ret_t WindowProgress(duk_context* ctx) {
  // The argument is checked before the window, as in WindowAction.
  int id = RequireWholeNumber(ctx, 0, INT_MIN, INT_MAX, "win.progress: the control id");
  ui::UserWindow* window = RequireOpenWindow(ctx, "progress");
  ui::ProgressBar bar = window->progress(id);
  duk_push_object(ctx);
  duk_push_int(ctx, bar.low);
  duk_put_prop_string(ctx, -2, "low");
  duk_push_int(ctx, bar.high);
  duk_put_prop_string(ctx, -2, "high");
  duk_push_int(ctx, bar.pos);
  duk_put_prop_string(ctx, -2, "pos");
  return 1;
}

duk_ret_t WindowItems(duk_context* ctx) {
  int id = RequireWholeNumber(ctx, 0, INT_MIN, INT_MAX, "win.items: the control id");
  ui::UserWindow* window = RequireOpenWindow(ctx, "items");
  ScriptHost& host = ScriptHost::Of(ctx);
  CopyItems(host, window, id);
  duk_push_array(ctx);
  // Reads the list CopyItems just filled; each call builds a fresh array.
  for (size_t i = 0; i < host.scratchList().size(); ++i) {
    const std::string& item = host.scratchList()[i];
    PushJsFromUtf8(ctx, item.data(), item.size());
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  return 1;
}

duk_ret_t WindowAfter(duk_context* ctx) {
  ThrowIfExiting(ctx);
  // The delay must lie between 0 and INT_MAX milliseconds.
  int ms = RequireWholeNumber(ctx, 0, 0, INT_MAX, "win.after: the delay");
  if (!duk_is_callable(ctx, 1)) {
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, "win.after: the second argument must be a function");
  }
  ui::UserWindow* window = RequireOpenWindow(ctx, "after");
  ScriptHost& host = ScriptHost::Of(ctx);
  // KeepFunction holds argument 1 beyond this call; the scheduled callback refers to it only by
  // the returned id.
  uint32_t kept = host.KeepFunction(1);
  ScheduleAfter(host, window, ms, kept);
  return 0;
}

// Reads the stored title without RequireOpenWindow, so it still answers after the window has
// closed.
duk_ret_t WindowTitle(duk_context* ctx) {
  duk_push_this(ctx);
  duk_get_prop_string(ctx, -1, kTitleKey);
  return 1;
}

duk_ret_t WindowIsOpen(duk_context* ctx) {
  duk_push_boolean(ctx, ThisWindowIfOpen(ctx) != nullptr);
  return 1;
}

duk_ret_t UserDrop(duk_context* ctx) {
  ThrowIfExiting(ctx);
  uint32_t id = RequireControlId(ctx, 0, "user.drop");
  // Fills the scratch list that Drop then takes over.
  ReadStringList(ctx, 1, "user.drop: the paths");
  ErrorText error;
  if (!Drop(ScriptHost::Of(ctx), id, &error)) ThrowScriptError(ctx, error);
  ThrowIfExiting(ctx);
  return 0;
}

duk_ret_t UserClick(duk_context* ctx) {
  ThrowIfExiting(ctx);
  uint32_t id = RequireControlId(ctx, 0, "user.click");
  ErrorText error;
  if (!Click(ScriptHost::Of(ctx), id, &error)) ThrowScriptError(ctx, error);
  ThrowIfExiting(ctx);
  return 0;
}

// No exit or window check: answers are queued for windows that have not opened yet.
duk_ret_t UserAnswer(duk_context* ctx) {
  duk_size_t length = 0;
  const char* title = RequireString(ctx, 0, &length, "user.answer: the title");
  if (!duk_is_callable(ctx, 1)) {
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, "user.answer: the answer must be a function");
  }
  ScriptHost& host = ScriptHost::Of(ctx);
  uint32_t kept = host.KeepFunction(1);
  QueueAnswer(host, title, length, kept);
  return 0;
}

duk_ret_t UserChooseFolder(duk_context* ctx) {
  // null, undefined or no argument at all cancels the next folder chooser.
  bool cancel = duk_is_null_or_undefined(ctx, 0);
  duk_size_t length = 0;
  const char* folder =
      cancel ? "" : RequireString(ctx, 0, &length, "user.chooseFolder: the folder");
  QueueFolder(folder, length, cancel);
  return 0;
}

duk_ret_t UserChooseFiles(duk_context* ctx) {
  bool cancel = duk_is_null_or_undefined(ctx, 0);
  if (!cancel) ReadStringList(ctx, 0, "user.chooseFiles: the files");
  QueueFiles(ScriptHost::Of(ctx), cancel);
  return 0;
}

duk_ret_t UserLog(duk_context* ctx) {
  ScriptHost& host = ScriptHost::Of(ctx);
  static const char* const kFields[] = {"kind", "title", "text", "icon", "owner"};
  // The count is read once, and the loop builds one object per entry in log order.
  size_t count = ui::GetUser().log().size();
  duk_push_array(ctx);
  for (size_t i = 0; i < count; ++i) {
    int result = CopyLogEntry(host, i);
    duk_push_object(ctx);
    // The five strings follow CopyLogEntry's order; the result is added separately as a number.
    for (size_t f = 0; f < 5; ++f) {
      const std::string& value = host.scratchList()[f];
      PushJsFromUtf8(ctx, value.data(), value.size());
      duk_put_prop_string(ctx, -2, kFields[f]);
    }
    duk_push_int(ctx, result);
    duk_put_prop_string(ctx, -2, "result");
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  return 1;
}

// The target object must be on top when this is called; after the name and getter are pushed it
// sits at -3. With no setter the property is read-only.
void DefineGetter(duk_context* ctx, const char* name, duk_c_function getter) {
  duk_push_string(ctx, name);
  duk_push_c_function(ctx, getter, 0);
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE);
}

void InstallWindowPrototype(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_push_object(ctx);
  struct Entry {
    const char* name;
    Action action;
    duk_idx_t nargs;
  };
  // nargs fixes how many arguments each native sees; missing ones arrive as undefined, which is
  // how text() with nothing reaches the message case.
  const Entry actions[] = {
      {"text", Action::kText, 1},       {"setText", Action::kSetText, 2},
      {"click", Action::kClick, 1},     {"select", Action::kSelect, 2},
      {"key", Action::kKey, 1},         {"selected", Action::kSelected, 1},
      {"enabled", Action::kEnabled, 1}, {"visible", Action::kVisible, 1},
      {"checked", Action::kChecked, 1},
  };
  for (const Entry& entry : actions) {
    duk_push_c_function(ctx, WindowAction, entry.nargs);
    // The magic carries the Action, so one native serves all nine methods.
    duk_set_magic(ctx, -1, static_cast<duk_int_t>(entry.action));
    duk_put_prop_string(ctx, -2, entry.name);
  }
  duk_push_c_function(ctx, WindowItems, 1);
  duk_put_prop_string(ctx, -2, "items");
  duk_push_c_function(ctx, WindowProgress, 1);
  duk_put_prop_string(ctx, -2, "progress");
  duk_push_c_function(ctx, WindowAfter, 2);
  duk_put_prop_string(ctx, -2, "after");
  DefineGetter(ctx, "title", WindowTitle);
  DefineGetter(ctx, "isOpen", WindowIsOpen);
  // Stores the prototype under the stash key PushWindow reads, then pops the stash.
  duk_put_prop_string(ctx, -2, kWindowPrototypeKey);
  duk_pop(ctx);
}

}  // namespace

void InstallUserBinding(duk_context* ctx) {
  InstallWindowPrototype(ctx);
  duk_push_object(ctx);
  // The same nargs rule applies: chooseFolder() with no argument sees undefined and cancels.
  const duk_function_list_entry functions[] = {
      {"drop", UserDrop, 2},
      {"click", UserClick, 1},
      {"answer", UserAnswer, 2},
      {"chooseFolder", UserChooseFolder, 1},
      {"chooseFiles", UserChooseFiles, 1},
      {nullptr, nullptr, 0},
  };
  duk_put_function_list(ctx, -1, functions);
  // A getter, so each access rebuilds the array from the log as it is now.
  DefineGetter(ctx, "log", UserLog);
  duk_put_global_string(ctx, "user");
}
