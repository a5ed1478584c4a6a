// The `user` global: the simulated person of the scripted-user seam, and
// the `win` objects its answers receive.
//
//   user.drop(ctrl, paths)        files dropped on the control's window, in
//                                 the file manager's order
//   user.click(ctrl)              a left click at the window's centre
//   user.answer(title, fn)        fn(win) when the next window with that
//                                 title opens; answers queue up
//   user.chooseFolder(path|null)  the next folder chooser's answer
//   user.chooseFiles(paths|null)  the next file-open dialog's answer
//   user.log                      everything shown so far, oldest first,
//                                 read afresh on each access
//
// A win object acts on one opening of one window: title, isOpen,
// text(id) (text() is a message box's message), setText, click, select,
// key("Enter" | "Escape"), items, selected, enabled, visible, checked,
// progress(id) ({low, high, pos} of a progress bar) and after(ms, fn). Once the window has closed,
// every action on it is a script error; title and isOpen still answer.
#ifndef SENDWELL_HOST_USER_BINDING_H_
#define SENDWELL_HOST_USER_BINDING_H_

#include <duktape.h>

void InstallUserBinding(duk_context* ctx);

#endif  // SENDWELL_HOST_USER_BINDING_H_
