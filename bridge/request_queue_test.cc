#include "bridge/request_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A message that arrives while another is handled (a modal dialog's loop
// runs posted work) waits for it; the end waits for both.
TEST(RequestQueueTest, MessagesArrivingDuringARequestWaitTheirTurn) {
  std::vector<std::string> seen;
  RequestQueue* self = nullptr;
  RequestQueue queue(
      [&](const std::string& message) {
        seen.push_back("start " + message);
        if (message == "first") {
          self->Arrive("second");
          self->End();
          self->Arrive("after end");
          seen.push_back("first still running");
        }
        seen.push_back("end " + message);
      },
      [&] { seen.push_back("ended"); });
  self = &queue;
  queue.Arrive("first");
  EXPECT_EQ(seen, (std::vector<std::string>{"start first", "first still running", "end first",
                                            "start second", "end second", "ended"}));
  queue.End();
  EXPECT_EQ(seen.back(), "ended");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "ended"), 1);
}

}  // namespace
