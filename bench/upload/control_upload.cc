/*
 * Drives a CSendwellCtrl as a user would. It activates the control in place on a new page, sets
 * its properties, and registers scripted answers for the file list and the confirmation box. It
 * then drops the documents, and the whole send runs within DropFiles. Success is judged
 * afterwards: the last window logged must be the confirmation containing the sent words, the
 * control's queue must be empty, and no user errors may have been recorded.
 */
#include "bench/upload/control_upload.h"

#include <stdio.h>

#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"
#include "src/control/sendwell_ctrl.h"

namespace bench {

namespace {

// The file list's Send button and a message box's OK.
constexpr int kSendButton = 5;
constexpr int kOkButton = 1;
// Far above 200 MB as the file list counts it (kilobytes times 1,000).
constexpr int32_t kNoLimit = 2000000000;
constexpr char kFileListTitle[] = "Sendwell File List";
constexpr char kConfirmationTitle[] = "Kelmarsh";
constexpr char kSentWords[] = "have been sent";

}  // namespace

int SendThroughControl(const std::string& domain, const std::string& account,
                       const std::vector<std::string>& documents) {
  ui::Backend& backend = ui::GetBackend();
  // Created with new and later given up through Release, not delete.
  auto* control = new CSendwellCtrl();
  static_cast<IOleObject*>(control)->DoVerb(OLEIVERB_INPLACEACTIVATE, backend.CreatePage(400, 300),
                                            60, 48);
  control->Domain = domain;
  control->Acct = account;
  control->SubAcct = "S1";
  control->TargetSubAcct = "T1";
  control->FolderID = "F7";
  control->DocTypes = "INV|LTR|OTH";
  control->DocTypeNames = "Invoice|Letter|Sendwell Default Document";
  control->Limit = kNoLimit;

  ui::ScriptedUser& user = ui::GetUser();
  // The answers are registered before the drop, because both windows open while DropFiles runs.
  user.AnswerWindow(kFileListTitle, [](ui::UserWindow& list) { list.click(kSendButton); });
  user.AnswerWindow(kConfirmationTitle, [](ui::UserWindow& box) { box.click(kOkButton); });
  backend.DropFiles(control->window(), documents);

  // Read before Release gives up the reference to the control.
  const bool queue_emptied = control->m_fileQueue.empty();
  control->Release();
  for (const std::string& error : user.errors()) fprintf(stderr, "user: %s\n", error.c_str());
  // An empty log means no window was shown at all.
  if (user.log().empty()) {
    fprintf(stderr, "the control showed nothing\n");
    return 1;
  }
  const ui::LogEntry& last = user.log().back();
  if (last.title != kConfirmationTitle || last.text.find(kSentWords) == std::string::npos ||
      !queue_emptied || !user.errors().empty()) {
    fprintf(stderr, "the upload was not confirmed; the user saw:\n");
    for (const ui::LogEntry& e : user.log()) {
      fprintf(stderr, "  %s '%s': %s\n", e.kind.c_str(), e.title.c_str(), e.text.c_str());
    }
    return 1;
  }
  return 0;
}

}  // namespace bench
