/*
 * Shows an internet failure's text in an ownerless warning box, read through a zero-filled buffer
 * of the caller's size, at least one byte.
 */
#include "src/transport/internet_warning.h"

#include <vector>

#include "platform/framework/message_box.h"

void ShowInternetWarning(const CInternetException& error, unsigned bufferSize) {
  std::vector<char> text(bufferSize > 0 ? bufferSize : 1, '\0');
  error.GetErrorMessage(text.data(), static_cast<unsigned>(text.size()));
  MessageBox(nullptr, text.data(), "WARNING", MB_OK | MB_ICONEXCLAMATION);
}
