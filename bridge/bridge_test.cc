// sendwell-bridge as a browser runs it: a child process spoken to in
// native messaging frames on its standard input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/native_message.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using nlohmann::json;
using testing_support::BuildDir;
using testing_support::HostRun;
using testing_support::PathExists;
using testing_support::WriteFile;

constexpr auto kDeadline = std::chrono::seconds(30);
constexpr char kOrigin[] = "https://docs.example.com";
constexpr char kProgId[] = "SENDWELL.SendwellCtrl.2";

class BridgeProcess {
 public:
  BridgeProcess() {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string path = BuildDir() + "/bridge/sendwell-bridge";
    std::string origin = "chrome-extension://nfjeohmglppjldafdneflgohmfchfoin/";
    char* argv[] = {path.data(), origin.data(), nullptr};
    setenv("SENDWELL_HEADLESS", "1", 1);
    EXPECT_EQ(posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~BridgeProcess() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && exitCode_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(output_);
  }

  void SendBytes(const std::string& bytes) {
    ASSERT_EQ(write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Send(const std::string& body) { SendBytes(EncodeMessage(body)); }
  void Send(const json& message) { Send(message.dump()); }

  // The next message, or a discarded value when none came by the deadline
  // or the bridge closed its output.
  json Receive() {
    std::string body;
    auto until = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      if (decoder_.Next(&body) == MessageDecoder::Result::kMessage) return json::parse(body);
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      until - std::chrono::steady_clock::now())
                                      .count());
      pollfd fd{output_, POLLIN, 0};
      if (left <= 0 || poll(&fd, 1, left) <= 0) break;
      char chunk[65536];
      ssize_t got = read(output_, chunk, sizeof chunk);
      if (got <= 0) break;
      decoder_.Append(std::string_view(chunk, static_cast<size_t>(got)));
    }
    return json(json::value_t::discarded);
  }

  // Sends a request and returns its answer.
  json Ask(json request) {
    request["id"] = ++lastId_;
    Send(request);
    return Receive();
  }

  void CloseInput() {
    close(input_);
    input_ = -1;
  }

  // The exit code once the bridge has ended; -1 when it did not by the
  // deadline.
  int Wait() {
    auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int exitCode_ = -1;
  int lastId_ = 0;
  MessageDecoder decoder_;
};

uint32_t CodeOf(const json& answer) { return answer.value("code", 0u); }

class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    HostRun run = testing_support::RunHost({"--register", BuildDir() + "/SendwellNewGUI.OCX"});
    ASSERT_EQ(run.exitCode, 0) << run;
  }

  // A bridge that greeted as a page of kOrigin and made one control.
  void Greet(BridgeProcess& bridge) {
    bridge.Send(json{{"hello", 1}, {"origin", kOrigin}});
    json made = bridge.Ask({{"op", "create"}, {"progId", kProgId}});
    ASSERT_TRUE(made.value("ok", false)) << made;
    ASSERT_EQ(made["value"], 1);
  }
};

TEST_F(BridgeTest, APageCreatesTheControlAndWorksItByName) {
  BridgeProcess bridge;
  Greet(bridge);
  EXPECT_EQ(bridge.Ask({{"op", "set"}, {"ctrl", 1}, {"name", "Acct"}, {"value", "1001"}}),
            (json{{"id", 1 + 1}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(bridge.Ask({{"op", "get"}, {"ctrl", 1}, {"name", "acct"}})["value"], "1001");
  EXPECT_EQ(bridge.Ask({{"op", "set"}, {"ctrl", 1}, {"name", "Limit"}, {"value", 7}})["ok"], true);
  EXPECT_EQ(bridge.Ask({{"op", "get"}, {"ctrl", 1}, {"name", "Limit"}})["value"], 7);
  EXPECT_EQ(bridge.Ask({{"op", "call"}, {"ctrl", 1}, {"name", "GetFileCount"}})["value"], 0);
  EXPECT_EQ(bridge.Ask({{"op", "on"}, {"ctrl", 1}, {"name", "SendFilesComplete"}})["ok"], true);
  EXPECT_EQ(bridge.Ask({{"op", "show"}, {"ctrl", 1}})["ok"], true);
  EXPECT_EQ(bridge.Ask({{"op", "hide"}, {"ctrl", 1}})["ok"], true);
  EXPECT_EQ(bridge.Ask({{"op", "release"}, {"ctrl", 1}})["ok"], true);
  EXPECT_EQ(CodeOf(bridge.Ask({{"op", "get"}, {"ctrl", 1}, {"name", "Acct"}})), 0x8000FFFFu);
  bridge.CloseInput();
  EXPECT_EQ(bridge.Wait(), 0);
}

// Every message is hostile until read: each bad one gets an error answer
// and the next good one still works.
TEST_F(BridgeTest, EveryBadMessageGetsAnErrorAndTheBridgeGoesOn) {
  struct Case {
    const char* what;
    std::string body;
    uint32_t code;
  } cases[] = {
      {"not JSON", "{\"id\":", 0x80070057},
      {"invalid UTF-8", "{\"id\":5,\"op\":\"get\",\"ctrl\":1,\"name\":\"\xC3\x28\"}", 0x80070057},
      {"not an object", "[1,2]", 0x80070057},
      {"no id", R"({"op":"get","ctrl":1,"name":"Acct"})", 0x80070057},
      {"id zero", R"({"id":0,"op":"get","ctrl":1,"name":"Acct"})", 0x80070057},
      {"id a string", R"({"id":"1","op":"get","ctrl":1,"name":"Acct"})", 0x80070057},
      {"unknown op", R"({"id":5,"op":"eval","ctrl":1})", 0x80070057},
      {"op not text", R"({"id":5,"op":7,"ctrl":1})", 0x80070057},
      {"no ctrl", R"({"id":5,"op":"get","name":"Acct"})", 0x80070057},
      {"ctrl a string", R"({"id":5,"op":"get","ctrl":"1","name":"Acct"})", 0x80070057},
      {"ctrl never made", R"({"id":5,"op":"get","ctrl":99,"name":"Acct"})", 0x8000FFFF},
      {"ctrl negative", R"({"id":5,"op":"get","ctrl":-1,"name":"Acct"})", 0x8000FFFF},
      {"ctrl huge", R"({"id":5,"op":"get","ctrl":1e300,"name":"Acct"})", 0x80070057},
      {"name missing", R"({"id":5,"op":"get","ctrl":1})", 0x80070057},
      {"name not text", R"({"id":5,"op":"get","ctrl":1,"name":[]})", 0x80070057},
      {"unknown name", R"({"id":5,"op":"get","ctrl":1,"name":"Nope"})", 0x80020006},
      {"unknown method", R"({"id":5,"op":"call","ctrl":1,"name":"Nope"})", 0x80020006},
      {"unknown event", R"({"id":5,"op":"on","ctrl":1,"name":"Nope"})", 0x80020006},
      {"value an object", R"({"id":5,"op":"set","ctrl":1,"name":"Acct","value":{}})", 0x80020005},
      {"value out of range", R"({"id":5,"op":"set","ctrl":1,"name":"Limit","value":1e10})",
       0x8002000A},
      {"args not a list", R"({"id":5,"op":"call","ctrl":1,"name":"EmptyList","args":1})",
       0x80070057},
      {"arg an object", R"({"id":5,"op":"call","ctrl":1,"name":"EmptyList","args":[{}]})",
       0x80020005},
      {"too many args", R"({"id":5,"op":"call","ctrl":1,"name":"EmptyList","args":[1]})",
       0x8002000E},
      {"a method read", R"({"id":5,"op":"get","ctrl":1,"name":"SendFiles"})", 0x80020003},
      {"a property called", R"({"id":5,"op":"call","ctrl":1,"name":"Acct"})", 0x80020003},
      {"another class", R"({"id":5,"op":"create","progId":"SENDWELL.SendwellPropPage.1"})",
       0x80070005},
      {"a second hello", R"({"hello":1,"origin":"https://evil.example"})", 0x80070057},
  };
  BridgeProcess bridge;
  Greet(bridge);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bridge.Send(c.body);
    json answer = bridge.Receive();
    ASSERT_FALSE(answer.is_discarded()) << "no answer";
    EXPECT_EQ(answer["ok"], false) << answer;
    EXPECT_EQ(CodeOf(answer), c.code) << answer;
    EXPECT_FALSE(answer.value("message", "").empty());
    json still = bridge.Ask({{"op", "get"}, {"ctrl", 1}, {"name", "Acct"}});
    EXPECT_EQ(still["ok"], true) << still;
  }
  bridge.CloseInput();
  EXPECT_EQ(bridge.Wait(), 0);
}

TEST_F(BridgeTest, NothingIsCreatedBeforeThePageNamesItsOrigin) {
  BridgeProcess bridge;
  json refused = bridge.Ask({{"op", "create"}, {"progId", kProgId}});
  EXPECT_EQ(CodeOf(refused), 0x80070005u) << refused;
}

TEST_F(BridgeTest, ALengthTheBridgeCannotTakeEndsTheConnection) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"over the limit", std::string("\xFF\xFF\xFF\x7F", 4)},
      {"longer than what follows", std::string("\x10\x00\x00\x00{}", 6)},
      {"half a length", std::string("\x10\x00", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BridgeProcess bridge;
    Greet(bridge);
    bridge.SendBytes(c.bytes);
    bridge.CloseInput();
    EXPECT_EQ(bridge.Wait(), 0);
  }
}

// End of input is the page gone: the controls are released and the module
// unloaded, which empties its workspace.
TEST_F(BridgeTest, EndOfInputReleasesTheControlsAndEmptiesTheWorkspace) {
  BridgeProcess bridge;
  Greet(bridge);
  std::string workspace = std::string(getenv("TMPDIR")) + "/Kelmarsh";
  ASSERT_TRUE(PathExists(workspace));
  WriteFile(workspace + "/left.zip", "partial");
  bridge.CloseInput();
  EXPECT_EQ(bridge.Wait(), 0);
  EXPECT_FALSE(PathExists(workspace + "/left.zip"));
}

}  // namespace
