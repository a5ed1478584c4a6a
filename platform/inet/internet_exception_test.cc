#include "platform/inet/internet_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/inet/inet_constants.h"

namespace {

TEST(InternetExceptionTest, MessageIsCutToTheCallersBuffer) {
  CInternetException error(ERROR_INTERNET_TIMEOUT, std::string("abcdefghij"));
  struct Case {
    unsigned size;
    const char* expected;
  };
  for (const Case& c : {Case{1, ""}, Case{2, "a"}, Case{5, "abcd"}, Case{10, "abcdefghi"},
                        Case{11, "abcdefghij"}, Case{1024, "abcdefghij"}}) {
    char buf[1024];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_TRUE(error.GetErrorMessage(buf, c.size));
    EXPECT_STREQ(buf, c.expected) << "size " << c.size;
  }
}

TEST(InternetExceptionTest, NoTextGivesAnEmptyMessageAndFalse) {
  CInternetException error(12345);  // a number we have no wording for
  char buf[8] = "xxxxxxx";
  EXPECT_FALSE(error.GetErrorMessage(buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(error.m_dwError, 12345u);
  EXPECT_EQ(error.m_dwContext, 1u);
}

TEST(InternetExceptionTest, WordingCarriesTheCause) {
  CInternetException error =
      MakeInternetException(ERROR_INTERNET_NAME_NOT_RESOLVED, "host nowhere.invalid", 7);
  EXPECT_EQ(error.text(), std::string(InternetErrorText(ERROR_INTERNET_NAME_NOT_RESOLVED)) +
                              " (host nowhere.invalid).");
  EXPECT_EQ(error.m_dwContext, 7u);
  EXPECT_EQ(MakeInternetException(12345, "only the cause").text(), "only the cause.");
}

}  // namespace
