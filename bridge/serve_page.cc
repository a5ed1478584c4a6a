#include "bridge/serve_page.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bridge/bridge_session.h"
#include "bridge/native_message.h"
#include "bridge/request_queue.h"
#include "host/page_backend.h"
#include "host/script_host.h"
#include "platform/com/class_objects.h"
#include "platform/ui/backend.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

void SayTooLong(const MessageDecoder& decoder) {
  fprintf(stderr,
          "sendwell-bridge: a message of %llu bytes is more than the bridge takes (%zu); "
          "the connection ends\n",
          static_cast<unsigned long long>(decoder.refusedLength()), kMaxMessageBytes);
}

// Reads standard input into `decoder` and hands each message on; false
// when the input has ended, was cut, or refused.
template <typename Deliver>
bool ReadInto(MessageDecoder& decoder, Deliver deliver) {
  char chunk[kReadChunk];
  ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {
    if (decoder.HoldsPart()) fprintf(stderr, "sendwell-bridge: the input ended inside a message\n");
    return false;
  }
  decoder.Append(std::string_view(chunk, static_cast<size_t>(got)));
  std::string body;
  for (;;) {
    switch (decoder.Next(&body)) {
      case MessageDecoder::Result::kMessage:
        deliver(std::move(body));
        continue;
      case MessageDecoder::Result::kNeedMore:
        return true;
      case MessageDecoder::Result::kTooLong:
        SayTooLong(decoder);
        return false;
    }
  }
}

// Headless: nothing runs between requests, so the UI thread reads.
void ServeInline(BridgeSession& session, const bool& browserGone) {
  RequestQueue queue([&](const std::string& message) { session.Handle(message); }, [] {});
  MessageDecoder decoder;
  while (!browserGone &&
         ReadInto(decoder, [&](std::string message) { queue.Arrive(std::move(message)); })) {
  }
  queue.End();
}

// What the UI thread and the reader share; the reader's posted work finds
// the queue gone once serving has ended.
struct LoopState {
  RequestQueue* queue = nullptr;
};

// With windows the loop must run between requests (the drop window, the
// dialogs' timers), so another thread reads and posts each message.
void ServeWithLoop(BridgeSession& session, const bool& browserGone) {
  ui::Backend& backend = ui::GetBackend();
  auto state = std::make_shared<LoopState>();
  RequestQueue queue(
      [&](const std::string& message) {
        session.Handle(message);
        if (browserGone) backend.QuitLoop();
      },
      [&] { backend.QuitLoop(); });
  state->queue = &queue;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    fprintf(stderr, "sendwell-bridge: cannot start reading: %s\n", strerror(errno));
    return;
  }
  std::thread reader([&backend, state, stop = wake[0]] {
    MessageDecoder decoder;
    auto post = [&](std::string message) {
      backend.Post([state, message = std::move(message)]() mutable {
        if (state->queue != nullptr) state->queue->Arrive(std::move(message));
      });
    };
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) return;  // serving ended for another reason
      if (!ReadInto(decoder, post)) break;
    }
    backend.Post([&backend, state] {
      if (state->queue == nullptr) return;
      state->queue->End();
      // The page has gone while a request waits for the person: they
      // leave its windows, so the controls are released before the
      // browser gives up on the bridge.
      if (state->queue->busy()) backend.DismissModalWindows();
    });
  });
  backend.RunUntilQuit();
  state->queue = nullptr;
  char stop = 1;
  while (write(wake[1], &stop, 1) < 0 && errno == EINTR) {
  }
  reader.join();
  close(wake[0]);
  close(wake[1]);
}

bool HeadlessAsked() {
  const char* value = getenv("SENDWELL_HEADLESS");
  return value != nullptr && strcmp(value, "1") == 0;
}

}  // namespace

int ServePage() {
  signal(SIGPIPE, SIG_IGN);
  int messages = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (messages < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    fprintf(stderr, "sendwell-bridge: cannot set up its output: %s\n", strerror(errno));
    return 1;
  }
  PageBackend backend = ChoosePageBackend(HeadlessAsked());
  std::string error;
  if (!InstallPageBackend(backend, &error)) {
    fprintf(stderr, "sendwell-bridge: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<ScriptHost> person;
  if (const char* script = getenv("SENDWELL_USER_SCRIPT"); script != nullptr && *script != '\0') {
    person = std::make_unique<ScriptHost>(script, std::vector<std::string>{});
    int failure = 0;
    if (!person->Start(&failure)) {
      RemovePageBackend();
      return 1;
    }
  }
  CoInitialize(nullptr);
  {
    bool browserGone = false;
    BridgeSession session([&](const std::string& body) {
      if (browserGone) return false;
      browserGone = !WriteAll(messages, EncodeMessage(body));
      return !browserGone;
    });
    if (PageShownOnScreen()) {
      ServeWithLoop(session, browserGone);
    } else {
      ServeInline(session, browserGone);
    }
    session.ReleaseAll();
  }
  CoUninitialize();
  int code = 0;
  if (person != nullptr && person->Finish() != 0) code = 1;
  RemovePageBackend();
  close(messages);
  return code;
}
