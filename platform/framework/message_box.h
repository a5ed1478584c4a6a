// Message boxes and sounds, through the current UI backend.
#ifndef SENDWELL_PLATFORM_FRAMEWORK_MESSAGE_BOX_H_
#define SENDWELL_PLATFORM_FRAMEWORK_MESSAGE_BOX_H_

#include <string>

#include "platform/ui/backend.h"

using ui::MB_ICONEXCLAMATION;
using ui::MB_ICONSTOP;
using ui::MB_OK;

// Modal; returns the button pressed (IDOK). `owner` may be null.
int MessageBox(ui::Window* owner, const std::string& text, const std::string& caption,
               uint32_t type);
// The simple beep.
void MessageBeep();
// The default system sound.
void PlayDefaultSound();

#endif  // SENDWELL_PLATFORM_FRAMEWORK_MESSAGE_BOX_H_
