/*
 * Forwards message boxes, the beep and the default sound to whichever backend GetBackend returns
 * at call time.
 */
#include "platform/framework/message_box.h"

int MessageBox(ui::Window* owner, const std::string& text, const std::string& caption,
               uint32_t type) {
  return ui::GetBackend().MessageBox(owner, text, caption, type);
}

void MessageBeep() { ui::GetBackend().Beep(); }

void PlayDefaultSound() { ui::GetBackend().PlayDefaultSound(); }
