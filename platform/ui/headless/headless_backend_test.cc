// What a page script or test sees of the headless backend's message boxes
// and page windows.
#include "platform/ui/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/clock.h"
#include "platform/ui/scripted_user.h"

namespace ui {
namespace {

class HeadlessBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    SetBackend(&backend_);
    GetUser().Reset();
  }
  void TearDown() override {
    GetUser().Reset();
    SetBackend(nullptr);
  }
  HeadlessBackend backend_;
};

struct BoxCase {
  const char* name;
  uint32_t type;
  // Null: no answer queued.
  std::function<void(UserWindow&)> answer;
  int result;
  bool nobodyAnswered;
};

TEST_F(HeadlessBackendTest, MessageBoxesAnswerWithTheirButtonsAndDefaults) {
  const BoxCase cases[] = {
      {"ok, nobody", MB_OK, nullptr, IDOK, true},
      {"ok, clicked", MB_OK, [](UserWindow& w) { w.click(IDOK); }, IDOK, false},
      {"ok, Escape", MB_OK | MB_ICONSTOP, [](UserWindow& w) { w.key("Escape"); }, IDOK, false},
      {"ok ignores Yes", MB_OK, [](UserWindow& w) { w.click(IDYES); }, IDOK, true},
      {"question, nobody", MB_YESNO | MB_ICONQUESTION, nullptr, IDNO, true},
      {"question, Yes", MB_YESNO, [](UserWindow& w) { w.click(IDYES); }, IDYES, false},
      {"question, No", MB_YESNO, [](UserWindow& w) { w.click(IDNO); }, IDNO, false},
      {"question, Enter", MB_YESNO, [](UserWindow& w) { w.key("Enter"); }, IDNO, false},
      {"question, Escape", MB_YESNO, [](UserWindow& w) { w.key("Escape"); }, IDNO, false},
      {"question ignores OK", MB_YESNO, [](UserWindow& w) { w.click(IDOK); }, IDNO, true},
      {"question, Yes later", MB_YESNO,
       [](UserWindow& w) { w.after(500, [&w] { w.click(IDYES); }); }, IDYES, false},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    GetUser().Reset();
    if (c.answer) GetUser().AnswerWindow("Sendwell", c.answer);
    EXPECT_EQ(GetBackend().MessageBox(nullptr, "Allow?", "Sendwell", c.type), c.result);
    ASSERT_EQ(GetUser().log().size(), 1u);
    EXPECT_EQ(GetUser().log()[0].result, c.result);
    EXPECT_EQ(GetUser().log()[0].nobodyAnswered, c.nobodyAnswered);
    EXPECT_TRUE(GetUser().errors().empty());
  }
}

TEST_F(HeadlessBackendTest, AQuestionShowsYesAndNoOnlyAndLogsItsIcon) {
  std::string seen;
  GetUser().AnswerWindow("Sendwell", [&seen](UserWindow& w) {
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
      seen += std::to_string(id) + (w.enabled(id) ? "e" : "") + (w.visible(id) ? "v " : " ");
    }
    w.click(IDYES);
  });
  GetBackend().MessageBox(nullptr, "Allow?", "Sendwell", MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(seen, "1 2 6ev 7ev ");
  EXPECT_EQ(GetUser().log()[0].icon, "question");
}

TEST_F(HeadlessBackendTest, APageKeepsTheTitleItWasGiven) {
  PageWindow* page = GetBackend().CreatePage(200, 100);
  EXPECT_EQ(page->title(), "");
  page->SetTitle("https://docs.example.com");
  EXPECT_EQ(page->title(), "https://docs.example.com");
}

}  // namespace
}  // namespace ui
