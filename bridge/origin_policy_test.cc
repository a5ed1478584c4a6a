#include "bridge/origin_policy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PathExists;
using testing_support::ScopedTempDir;

TEST(OriginPolicyTest, OnlyBrowserSerialisedHttpsAndLoopbackOriginsAreEligible) {
  struct Case {
    std::string origin;
    bool eligible;
  };
  const Case cases[] = {
      {"https://docs.example.com", true},
      {"https://docs.example.com:8443", true},
      {"https://xn--bcher-kva.example", true},
      {"https://a", true},
      {"https://192.0.2.7", true},
      {"https://[2001:db8::1]", true},
      {"https://[2001:db8::1]:8443", true},
      {"http://localhost", true},
      {"http://localhost:8080", true},
      {"http://127.0.0.1:65535", true},
      {"http://[::1]:3000", true},
      // Not loopback, or only pretending.
      {"http://docs.example.com", false},
      {"http://localhost.evil.com", false},
      {"http://127.0.0.1.evil.com", false},
      {"http://127.0.0.2", false},
      {"http://[::2]", false},
      {"http://127.0.0.1@evil.com", false},
      {"https://user@docs.example.com", false},
      {"https://user:pw@docs.example.com", false},
      // Not the form a browser gives.
      {"https://docs.example.com/", false},
      {"https://a/b", false},
      {"https://docs.example.com?x", false},
      {"https://docs.example.com#x", false},
      {"HTTPS://docs.example.com", false},
      {"https://Docs.Example.com", false},
      {"https://docs..example.com", false},
      {"https://.example.com", false},
      {"https://example.com.", false},
      {"https://", false},
      {"https://:443", false},
      {"https://docs.example.com:443", false},
      {"http://localhost:80", false},
      {"https://docs.example.com:0", false},
      {"https://docs.example.com:08443", false},
      {"https://docs.example.com:65536", false},
      {"https://docs.example.com:99999999999", false},
      {"https://docs.example.com:", false},
      {"https://docs.example.com:8443:1", false},
      {"https://[2001:DB8::1]", false},
      {"https://[::1", false},
      {"https://[::ffff:192.0.2.1]", false},
      {"https://[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]", true},
      {"https://[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff:f]", false},
      {"https://doc s.example.com", false},
      {"https://docs.example.com\n", false},
      {std::string("https://docs.example.com\0.evil.com", 34), false},
      {"https://docs\\example.com", false},
      {"https://" + std::string(254, 'a'), false},
      {"https://" + std::string(63, 'a') + "." + std::string(63, 'b'), true},
      {"chrome-extension://nfjeohmglppjldafdneflgohmfchfoin", false},
      {"moz-extension://0d1e5b9c-0000-4000-8000-000000000000", false},
      {"file://", false},
      {"ftp://docs.example.com", false},
      {"null", false},
      {"", false},
      {" https://docs.example.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsEligibleOrigin(c.origin), c.eligible) << c.origin;
  }
}

TEST(OriginPolicyTest, OnlyTheControlsOwnProgIdCanBeCreated) {
  EXPECT_TRUE(IsControlProgId("SENDWELL.SendwellCtrl.2"));
  EXPECT_TRUE(IsControlProgId("sendwell.sendwellctrl.2"));
  for (const char* other :
       {"SENDWELL.SendwellPropPage.1", "SENDWELL.SendwellCtrl", "SENDWELL.SendwellCtrl.1",
        "SENDWELL.SendwellCtrl.2 ", "SENDWELL.SendwellCtrl.2\\CLSID", "Shell.Application",
        "{1A2B3C4D-0000-0000-0000-000000000000}", ""}) {
    EXPECT_FALSE(IsControlProgId(other)) << other;
  }
}

// Each test has a store of its own and a scripted person.
class OriginStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* previous = getenv("SENDWELL_REGISTRY");
    previous_ = previous != nullptr ? previous : "";
    registry_ = dir_.path() + "/registry";
    setenv("SENDWELL_REGISTRY", registry_.c_str(), 1);
    ui::GetUser().Reset();
  }
  void TearDown() override {
    ui::GetUser().Reset();
    setenv("SENDWELL_REGISTRY", previous_.c_str(), 1);
  }
  // Queues the person's answer to the next question.
  static void Answer(int button) {
    ui::GetUser().AnswerWindow(kPermissionCaption,
                               [button](ui::UserWindow& w) { w.click(button); });
  }
  static size_t Questions() {
    size_t n = 0;
    for (const ui::LogEntry& e : ui::GetUser().log()) n += e.kind == "messagebox";
    return n;
  }

  ScopedTempDir dir_;
  std::string registry_;
  std::string previous_;
};

TEST_F(OriginStoreTest, AnswersAreRememberedChangedListedAndForgotten) {
  EXPECT_EQ(RememberedAnswer("https://a.example"), std::nullopt);
  EXPECT_EQ(RememberAnswer("https://a.example", true), ERROR_SUCCESS);
  EXPECT_EQ(RememberAnswer("http://localhost:8080", false), ERROR_SUCCESS);
  EXPECT_EQ(RememberedAnswer("https://a.example"), true);
  EXPECT_EQ(RememberedAnswer("http://localhost:8080"), false);
  EXPECT_EQ(RememberAnswer("https://a.example", false), ERROR_SUCCESS);
  EXPECT_EQ(RememberedAnswer("https://a.example"), false);

  std::vector<RememberedOrigin> all;
  ASSERT_EQ(RememberedAnswers(&all), ERROR_SUCCESS);
  EXPECT_EQ(all, (std::vector<RememberedOrigin>{{"http://localhost:8080", false},
                                                {"https://a.example", false}}));

  EXPECT_EQ(ForgetAnswer("https://a.example"), ERROR_SUCCESS);
  EXPECT_EQ(ForgetAnswer("https://a.example"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RememberedAnswer("https://a.example"), std::nullopt);
}

TEST_F(OriginStoreTest, AnIneligibleOriginIsNeverWrittenNorAsked) {
  EXPECT_EQ(RememberAnswer("http://evil.example", true), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RememberAnswer("https://a.example/", false), ERROR_INVALID_PARAMETER);
  Answer(ui::IDYES);
  EXPECT_FALSE(MayUseControl("http://evil.example"));
  EXPECT_EQ(Questions(), 0u);
  EXPECT_FALSE(PathExists(registry_));
}

TEST_F(OriginStoreTest, AValueThisCodeDidNotWriteCountsAsNeverAsked) {
  ASSERT_EQ(RegSetText(kOriginsKey, "https://a.example", "1"), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore(registry_).Update([](RegistryTree& tree) {
    return tree.SetNumber(kOriginsKey, "https://b.example", 2);
  }),
            ERROR_SUCCESS);
  EXPECT_EQ(RememberedAnswer("https://a.example"), std::nullopt);
  EXPECT_EQ(RememberedAnswer("https://b.example"), std::nullopt);
  std::vector<RememberedOrigin> all;
  ASSERT_EQ(RememberedAnswers(&all), ERROR_SUCCESS);
  EXPECT_TRUE(all.empty());
}

TEST_F(OriginStoreTest, ThePersonIsAskedOnceAndTheirAnswerKept) {
  struct Case {
    const char* name;
    std::function<void()> queue;  // the person's part
    bool allowed;
    std::optional<bool> remembered;
  };
  const Case cases[] = {
      {"Yes", [] { Answer(ui::IDYES); }, true, true},
      {"No", [] { Answer(ui::IDNO); }, false, false},
      {"Enter",
       [] {
         ui::GetUser().AnswerWindow(kPermissionCaption, [](ui::UserWindow& w) { w.key("Enter"); });
       },
       false, false},
      {"nobody", [] {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::GetUser().Reset();
    ForgetAnswer("https://docs.example.com");
    c.queue();
    EXPECT_EQ(MayUseControl("https://docs.example.com"), c.allowed);
    ASSERT_EQ(Questions(), 1u);
    const ui::LogEntry& box = ui::GetUser().log()[0];
    EXPECT_EQ(box.title, "Sendwell");
    EXPECT_EQ(box.icon, "question");
    EXPECT_EQ(box.text, PermissionQuestion("https://docs.example.com"));
    EXPECT_NE(box.text.find("https://docs.example.com"), std::string::npos);
    EXPECT_EQ(RememberedAnswer("https://docs.example.com"), c.remembered);
    if (!c.remembered) continue;
    // Asked once: the next page of that origin gets the answer silently.
    EXPECT_EQ(MayUseControl("https://docs.example.com"), c.allowed);
    EXPECT_EQ(Questions(), 1u);
  }
}

TEST_F(OriginStoreTest, AnswersBelongToOneOriginEach) {
  ASSERT_EQ(RememberAnswer("https://docs.example.com", true), ERROR_SUCCESS);
  // Another port or scheme is another origin, asked about afresh.
  EXPECT_FALSE(MayUseControl("https://docs.example.com:8443"));
  EXPECT_TRUE(MayUseControl("https://docs.example.com"));
  EXPECT_EQ(Questions(), 1u);
}

}  // namespace
