#include "platform/inet/request_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inet/inet_constants.h"

namespace inet {
namespace {

using Lines = std::vector<std::string>;

struct AddCase {
  const char* name;
  Lines before;
  const char* text;
  uint32_t flags;
  bool ok;
  Lines after;
};

TEST(RequestHeadersTest, AddsLinesByTheirFlags) {
  const AddCase cases[] = {
      {"new lines are added, LF or CRLF separated",
       {},
       "A: 1\nB: 2\r\nC: 3",
       HTTP_ADDREQ_FLAG_ADD_IF_NEW,
       true,
       {"A: 1", "B: 2", "C: 3"}},
      {"add-if-new keeps the request's own line, case-blind",
       {"User-Agent: ours"},
       "Accept: */*\nuser-agent: theirs\nContent-Type: x/y\n",
       HTTP_ADDREQ_FLAG_ADD_IF_NEW,
       true,
       {"User-Agent: ours", "Accept: */*", "Content-Type: x/y"}},
      {"blank lines and surrounding blanks are ignored",
       {},
       "\n  \r\nA:   1  \n\n",
       0,
       true,
       Lines{"A: 1"}},
      {"replace swaps the value",
       {"A: 1", "B: 2"},
       "a: 9",
       HTTP_ADDREQ_FLAG_REPLACE,
       true,
       {"B: 2", "a: 9"}},
      {"replace with an empty value removes",
       {"A: 1", "B: 2"},
       "A:",
       HTTP_ADDREQ_FLAG_REPLACE,
       true,
       Lines{"B: 2"}},
      {"replace alone adds nothing new",
       {"B: 2"},
       "A: 1",
       HTTP_ADDREQ_FLAG_REPLACE,
       true,
       Lines{"B: 2"}},
      {"replace with add adds",
       {"B: 2"},
       "A: 1",
       HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD,
       true,
       {"B: 2", "A: 1"}},
      {"a line without a name is refused, nothing added",
       {"B: 2"},
       "A: 1\nno colon here\n",
       HTTP_ADDREQ_FLAG_ADD_IF_NEW,
       false,
       Lines{"B: 2"}},
      {"a carriage return inside a line is refused", {}, "A: 1\rX-Injected: 1\n", 0, false, {}},
      {"a blank in the name is refused", {}, "Bad Name: 1\n", 0, false, {}},
      {"an empty name is refused", {}, ": value\n", 0, false, {}},
  };
  for (const AddCase& c : cases) {
    RequestHeaders headers;
    for (const std::string& line : c.before) ASSERT_TRUE(headers.Add(line, 0));
    EXPECT_EQ(headers.Add(c.text, c.flags), c.ok) << c.name;
    EXPECT_EQ(headers.lines(), c.after) << c.name;
  }
}

}  // namespace
}  // namespace inet
