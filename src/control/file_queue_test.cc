// The dropped-file queue, the file-list launcher and the file list, driven as
// a person would: files dropped on the control window, the dialog answered
// by the scripted user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/framework/ole_control_module.h"
#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"
#include "src/control/sendwell_ctrl.h"
#include "src/module/sendwell_app.h"
#include "src/resources/module_resources.h"
#include "src/upload/file_list.h"
#include "tests/support/embedded_control.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedTempDir;

// The window title the scripted user matches to find the file list; log titles are compared
// against it and against kLimitCaption, the caption of the message box that OnDropFiles shows.
constexpr char kFileList[] = "Sendwell File List";
constexpr char kLimitCaption[] = "Kelmarsh Sendwell";
using enum CFileList::ControlId;

// Records the queue's length at each paint of the slot: the full slot is
// drawn exactly when it was not 0.
class PaintRecordingCtrl : public CSendwellCtrl {
 public:
  // One entry per OnDraw call, in order, so a test reads the latest paint with back(): 0 means the
  // empty slot was drawn and anything above 0 the full one.
  std::vector<size_t> painted;

 protected:
  ~PaintRecordingCtrl() override = default;
  void OnDraw(ui::Bitmap& dc, const ui::Rect& bounds, const ui::Rect& invalid) override {
    // Recorded before the base draws, so the size is the queue that the base OnDraw sees.
    painted.push_back(m_fileQueue.size());
    CSendwellCtrl::OnDraw(dc, bounds, invalid);
  }
};

// Each test gets a fresh module, a 400 by 300 page and one 100 by 50 control on it. SubAcct "S1"
// makes drops accepted and IgnoreLimit skips the MB check, so drops queue unless a test changes
// these.
class FileQueueTest : public testing_support::ModuleObjectTest {
 protected:
  void SetUp() override {
    ModuleObjectTest::SetUp();
    page_ = ui::GetBackend().CreatePage(400, 300);
    control_ = Activate(100, 50);
    control_->SubAcct = "S1";
    control_->IgnoreLimit = TRUE;
  }
  void TearDown() override {
    // Controls come from the factory with one reference, so the main control and each one in
    // others_ are released once here, before the module is torn down.
    control_->Release();
    for (auto* c : others_) c->Release();
    ModuleObjectTest::TearDown();
  }

  template <typename Ctrl = CSendwellCtrl>
  Ctrl* Activate(int width, int height) {
    return testing_support::EmbedControl<Ctrl>(page_, width, height);
  }

  // A file of `size` bytes (sparse, so large ones cost nothing).
  std::string File(const std::string& name, uint64_t size) {
    std::string path = dir_.path() + "/" + name;
    testing_support::WriteFile(path, "");
    // truncate grows the empty file to size without writing data; a failure is recorded as a test
    // failure, but the path is still returned.
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
  }

  void Drop(CSendwellCtrl* c, const std::vector<std::string>& paths) {
    // The drop reaches the control's OnDropFiles, which runs the file list and any scripted answer
    // before Drop returns, so checks after Drop see the closed list.
    ui::GetBackend().DropFiles(c->window(), paths);
  }

  // Answers the next file list with `fn`, then Cancel unless fn closed it.
  void OnFileList(std::function<void(ui::UserWindow&)> fn) {
    ui::GetUser().AnswerWindow(kFileList, [fn](ui::UserWindow& w) {
      fn(w);
      // Cancel empties the queue and zeroes its count, so tests that inspect the queue must do so
      // inside fn.
      if (w.isOpen()) w.click(kIdCancel);
    });
  }

  // How many windows of the given kind the scripted user saw, such as "beep" or "dialog".
  static int Count(const std::string& kind) { return Shown(kind); }

  ScopedTempDir dir_;
  ui::PageWindow* page_ = nullptr;
  CSendwellCtrl* control_ = nullptr;
  std::vector<CSendwellCtrl*> others_;
};

TEST_F(FileQueueTest, TheAccountRuleDecidesWhetherDropsAreTaken) {
  struct Case {
    const char* subAcct;
    const char* isCrm;
    bool accepted;
  };
  // The sub-account test is case-sensitive and the isCrm test is not: "-MASTER-" counts as a real
  // sub-account, while "YES" matches "yes". An empty sub-account or "-master-" falls back on
  // isCrm.
  const Case cases[] = {
      {"-master-", "YES", true}, {"", "no", false},       {"", "yes", true},
      {"S1", "", true},          {"-master-", "", false}, {"-MASTER-", "", true},
  };
  std::string file = File("a.txt", 10);
  for (const auto& k : cases) {
    ui::GetUser().Reset();
    control_->EmptyList();
    control_->SubAcct = k.subAcct;
    control_->isCrm = k.isCrm;
    size_t queued = 0;
    // A refused drop opens no list, so the answer is only registered when a list is expected;
    // otherwise queued stays 0 and the log stays empty.
    if (k.accepted) OnFileList([&](ui::UserWindow&) { queued = control_->m_fileQueue.size(); });
    Drop(control_, {file});
    EXPECT_EQ(queued, k.accepted ? 1u : 0u) << k.subAcct << "/" << k.isCrm;
    EXPECT_EQ(ui::GetUser().log().size(), k.accepted ? 1u : 0u) << k.subAcct << "/" << k.isCrm;
  }
}

TEST_F(FileQueueTest, TheLimitRefusesTheNextDropOnceReached) {
  control_->IgnoreLimit = FALSE;
  control_->Limit = 5;
  control_->m_queuedMB = 4;
  // Each 2,000,000-byte file rounds up to 2 units, so the three files take the count from 4 to 10.
  // The limit is checked once, before the loop, so all three are queued although 4 + 6 passes 5.
  std::vector<std::string> files = {File("1", 2000000), File("2", 2000000), File("3", 2000000)};
  std::string more = File("4", 1);
  OnFileList([&](ui::UserWindow&) {
    EXPECT_EQ(control_->m_queuedMB, 10);
    EXPECT_EQ(control_->GetFileCount(), 3);
    // Now 10 >= 5, so this nested drop shows the message box and queues nothing.
    Drop(control_, {more});
    EXPECT_EQ(control_->GetFileCount(), 3);
  });
  Drop(control_, files);
  const auto& log = ui::GetUser().log();
  // Entry 0 is the file list, and entry 1 is the refusal shown from inside it.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].kind, "messagebox");
  EXPECT_EQ(log[1].text, "Account MB limit exceeded, files rejected.");
  EXPECT_EQ(log[1].title, "Kelmarsh Sendwell");
  EXPECT_EQ(log[1].owner, "control");
  EXPECT_EQ(log[1].icon, "none");
}

TEST_F(FileQueueTest, ADropIsRefusedOnceTheCountReachesTheLimit) {
  struct Case {
    int32_t queuedMB;
    int32_t limit;
    bool refused;
  };
  // The refusal test is m_queuedMB >= Limit: 4 < 5 passes, 5 and 6 are refused, and a limit of 0
  // refuses even an empty count.
  const Case cases[] = {{4, 5, false}, {5, 5, true}, {6, 5, true}, {0, 0, true}, {0, 1, false}};
  control_->IgnoreLimit = FALSE;
  std::string file = File("f", 1);
  for (const auto& k : cases) {
    ui::GetUser().Reset();
    control_->m_fileQueue.clear();
    control_->m_queuedMB = k.queuedMB;
    control_->Limit = k.limit;
    bool queued = false;
    if (!k.refused) OnFileList([&](ui::UserWindow&) { queued = control_->GetFileCount() == 1; });
    Drop(control_, {file});
    EXPECT_EQ(queued, !k.refused) << k.queuedMB << "/" << k.limit;
    // The first logged window is the message box when the drop is refused, and the file list
    // otherwise.
    EXPECT_EQ(ui::GetUser().log()[0].title, k.refused ? kLimitCaption : kFileList)
        << k.queuedMB << "/" << k.limit;
  }
}

TEST_F(FileQueueTest, ADropCountsEachFileInWholeUnitsOf1024000Bytes) {
  struct Case {
    uint64_t size;
    int32_t units;
  };
  // Units are size / 1024000 rounded up: 1024000 bytes is 1 unit, one byte more makes 2, and an
  // empty file adds nothing.
  const Case cases[] = {{0, 0}, {1, 1}, {1024000, 1}, {1024001, 2}, {2048000, 2}};
  for (const auto& k : cases) {
    control_->EmptyList();
    std::string path = File("f" + std::to_string(k.size), k.size);
    int32_t counted = -1;
    OnFileList([&](ui::UserWindow&) { counted = control_->m_queuedMB; });
    Drop(control_, {path});
    EXPECT_EQ(counted, k.units) << k.size;
  }
}

// Each drop queues its files last to first, so {a, b, c} queues c, b, a; a later drop of a appends
// it again rather than merging.
TEST_F(FileQueueTest, DropsQueueInReverseOrderWithDuplicatesAndSkipFoldersWithABeep) {
  std::string a = File("a", 1), b = File("b", 1), c = File("c", 1);
  std::string folder = dir_.path() + "/folder";
  mkdir(folder.c_str(), 0700);
  // Not plain files: packing one would wait on it for ever.
  std::string pipe = dir_.path() + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string gone = dir_.path() + "/gone";
  // Longer than the path buffer, so the test expects it refused with a beep rather than cut.
  std::string tooLong = "/" + std::string(300, 'x');
  std::vector<std::string> firstQueue;
  OnFileList([&](ui::UserWindow&) {
    firstQueue = control_->m_fileQueue;
    OnFileList([&](ui::UserWindow& w) {
      EXPECT_EQ(control_->m_fileQueue, (std::vector<std::string>{c, b, a, a}));
      EXPECT_EQ(w.items(kIdFiles).size(), 4u);
    });
    // The list is open, so OnDropFiles ends it for reopening, and its own ShowFileList call
    // returns at once; the outer loop opens the list again. Only a is queued, and the other five
    // paths each beep, making Count("beep") 5.
    Drop(control_, {a, folder, gone, tooLong, pipe, "/dev/null"});  // reopens the list
  });
  Drop(control_, {a, b, c});
  EXPECT_EQ(firstQueue, (std::vector<std::string>{c, b, a}));
  EXPECT_EQ(Count("beep"), 5);
}

TEST_F(FileQueueTest, ClosingTheListPutsItsTotalInTheDropCount) {
  std::string small = File("small", 3000), large = File("large", 5000);
  std::string folder = dir_.path() + "/folder";
  mkdir(folder.c_str(), 0700);
  OnFileList([&](ui::UserWindow& w) {
    EXPECT_EQ(control_->m_queuedMB, 2);  // two drop units, before the list counts
    EXPECT_EQ(w.text(kIdFileCount), "2");
    EXPECT_EQ(w.text(kIdTotalKB), "7");
    // After the list closes, ShowFileList copies the list's m_totalMB back into m_queuedMB,
    // replacing the drop units; the reopened list sees that value, 6.
    OnFileList([&](ui::UserWindow&) { EXPECT_EQ(control_->m_queuedMB, 6); });
    Drop(control_, {folder});  // queues nothing, but reopens the list
  });
  Drop(control_, {small, large});
  EXPECT_EQ(control_->GetFileCount(), 0);  // Cancel discards the queue...
  EXPECT_EQ(control_->m_queuedMB, 0);      // ...and its count with it
}

TEST_F(FileQueueTest, EntriesShowBytesBelowAKilobyteAndKilobytesFromThere) {
  struct Case {
    uint64_t size;
    const char* suffix;
  };
  const Case cases[] = {{0, " (0 bytes)"},
                        {1023, " (1023 bytes)"},
                        {1024, " (1 kb)"},
                        {2047, " (1 kb)"},
                        {5368709120, " (5242880 kb)"}};  // 5 GiB: the whole size counts
  for (const auto& k : cases) {
    std::string path = File("f" + std::to_string(k.size), k.size);
    // Sizes below 1024 are shown in bytes, larger ones as size / 1024 rounded down: 2047 gives 1
    // kb.
    EXPECT_EQ(CFileList::EntryText(path), path + k.suffix);
  }
  // A path that cannot be read is shown as 0 bytes rather than being rejected.
  EXPECT_EQ(CFileList::EntryText(dir_.path() + "/missing"), dir_.path() + "/missing (0 bytes)");
}

TEST_F(FileQueueTest, SendPassesTheLimitOnlyAboveAThousandTimesTheTotal) {
  control_->IgnoreLimit = FALSE;
  std::string small = File("small", 3000), large = File("large", 5000);
  // For these two files the list's total is 6, so a thousand times it is 6000. A limit of exactly
  // 6000 refuses Send and keeps the list open, while 6001 lets it through.
  for (int32_t limit : {6000, 6001}) {
    ui::GetUser().Reset();
    control_->EmptyList();
    control_->Limit = limit;
    control_->m_queuedMB = 0;
    bool stayedOpen = false;
    OnFileList([&](ui::UserWindow& w) {
      w.click(kIdSend);
      stayedOpen = w.isOpen();
    });
    Drop(control_, {small, large});
    EXPECT_EQ(stayedOpen, limit == 6000) << limit;
    // Entry 0 is the list; entry 1 is the window that the Send click opened, either a message box
    // owned by the dialog or the packing status window.
    const ui::LogEntry& next = ui::GetUser().log()[1];
    if (limit == 6000) {
      EXPECT_EQ(next.text,
                "You have exceeded the storage limit of your account.\n\nRemove some files and "
                "try again.");
      EXPECT_EQ(next.title, "Kelmarsh Stackels");
      EXPECT_EQ(next.owner, "dialog");
    } else {
      EXPECT_EQ(next.title, "Prepare Files Status");  // sent on to packing
    }
  }
}

TEST_F(FileQueueTest, TheLimitTestDoesNotWrapForLargeQueues) {
  control_->IgnoreLimit = FALSE;
  control_->Limit = 2000000000;
  std::string huge = File("huge", 3ull << 30);  // 3,145,728 kb: a thousand times wraps 32 bits
  bool stayedOpen = false;
  OnFileList([&](ui::UserWindow& w) {
    w.click(kIdSend);
    stayedOpen = w.isOpen();
  });
  // This lets the drop's own limit check, 0 against 2,000,000,000, take the file.
  control_->m_queuedMB = 0;
  Drop(control_, {huge});
  // The limit is below a thousand times the total, so Send must refuse it and the list stays open.
  EXPECT_TRUE(stayedOpen);
}

TEST_F(FileQueueTest, RemoveTakesTheSelectedFileAndKeepsTheRestRemovable) {
  std::vector<std::string> files = {File("1", 1), File("2", 1), File("3", 1), File("4", 1)};
  OnFileList([&](ui::UserWindow& w) {
    EXPECT_EQ(w.selected(kIdFiles), 3);  // the last file is selected
    EXPECT_TRUE(w.enabled(kIdRemove));
    // The queue is files[3], files[2], files[1], files[0]. Removing index 0 keeps index 0
    // selected, so the next Remove takes files[2] and leaves files[1], files[0].
    w.select(kIdFiles, 0);
    w.click(kIdRemove);
    EXPECT_EQ(w.selected(kIdFiles), 0);
    w.click(kIdRemove);
    EXPECT_EQ(control_->m_fileQueue, (std::vector<std::string>{files[1], files[0]}));
    w.click(kIdRemove);
    w.click(kIdRemove);
    EXPECT_TRUE(control_->m_fileQueue.empty());
    EXPECT_FALSE(w.enabled(kIdRemove));
    EXPECT_FALSE(w.enabled(kIdRemoveAll));
    EXPECT_FALSE(w.enabled(kIdSend));
    EXPECT_EQ(w.text(kIdFileCount), "0");
  });
  Drop(control_, files);
}

TEST_F(FileQueueTest, EnterEmptiesTheQueueAndEscapeRemovesTheSelection) {
  std::vector<std::string> files = {File("1", 1), File("2", 1)};
  OnFileList([&](ui::UserWindow& w) {
    // The last entry, files[0], is selected, so Escape removes it.
    w.key("Escape");
    EXPECT_EQ(control_->m_fileQueue, (std::vector<std::string>{files[1]}));
    // Enter closes the list, and as checked after Drop, it leaves the queue empty.
    w.key("Enter");
    EXPECT_FALSE(w.isOpen());
  });
  Drop(control_, files);
  EXPECT_EQ(control_->GetFileCount(), 0);
}

TEST_F(FileQueueTest, BrowseAddsTheChosenFilesInTheirOrder) {
  std::string a = File("a", 1), b = File("b", 2000);
  // The scripted user answers the file pickers in order: the first Browse chooses a then b, and
  // the second is cancelled.
  ui::GetUser().AnswerFiles(std::vector<std::string>{a, b});
  ui::GetUser().AnswerFiles(std::nullopt);
  OnFileList([&](ui::UserWindow& w) {
    w.click(kIdBrowse);
    // Browse appends in the chosen order, not reversed as a drop is, and selects the last entry
    // added.
    EXPECT_EQ(w.items(kIdFiles), (std::vector<std::string>{a + " (1 bytes)", b + " (1 kb)"}));
    EXPECT_EQ(w.selected(kIdFiles), 1);
    w.click(kIdBrowse);  // cancelled: nothing changes
    EXPECT_EQ(control_->m_fileQueue, (std::vector<std::string>{a, b}));
    EXPECT_EQ(w.text(kIdTotalKB), "2");  // 1 kb and 977 bytes left over
  });
  // Browse opens the list directly, with no drop and no limit check.
  control_->Browse();
}

TEST_F(FileQueueTest, ADropWhileTheListIsOpenReopensItInTheSamePlace) {
  std::string a = File("a", 1), b = File("b", 1);
  ui::Rect first;
  ui::GetUser().AnswerWindow(kFileList, [&](ui::UserWindow& w) {
    // Deferred with after, so the dialog window exists and has a position when it is read.
    w.after(100, [&] {
      first = s_fileListDialog.window()->GetWindowRect();
      OnFileList([&](ui::UserWindow& again) {
        EXPECT_EQ(s_fileListDialog.window()->GetWindowRect(), first);
        EXPECT_EQ(s_fileListDialog.m_savedRect, first);
        EXPECT_EQ(again.items(kIdFiles).size(), 2u);
      });
      // Dropping while the list is open saves its rectangle in m_savedRect and ends it for
      // reopening; the reopened list must come back at that rectangle, holding both a and b.
      Drop(control_, {b});
    });
  });
  Drop(control_, {a});
  EXPECT_NE(first.width(), 0);
  // Two dialogs are shown in all: the first and its reopening.
  EXPECT_EQ(Count("dialog"), 2);
}

TEST_F(FileQueueTest, ASecondControlCannotOpenTheListWhileTheFirstHasIt) {
  CSendwellCtrl* second = Activate(100, 50);
  others_.push_back(second);
  OnFileList([&](ui::UserWindow&) {
    // Both the click on the second control and its Browse reach ShowFileList, which returns at
    // once because s_inFileList is shared by every control of the module.
    ui::GetBackend().Click(second->window(), 5, 5);
    second->Browse();
  });
  control_->Browse();
  EXPECT_EQ(Count("dialog"), 1);
}

TEST_F(FileQueueTest, DocumentTypesAreOfferedWithTheDefaultSelected) {
  control_->DocTypes = "a|b|c";
  control_->DocTypeNames = "Alpha|sendwell default document x|Gamma";
  std::string file = File("f", 1);
  OnFileList([&](ui::UserWindow& w) {
    EXPECT_TRUE(w.visible(kIdDocTypeNames));
    EXPECT_TRUE(w.visible(kIdDocTypeLabel));
    // The second name is the default, so index 1 is preselected.
    EXPECT_EQ(w.selected(kIdDocTypeNames), 1);
    w.select(kIdDocTypeNames, 2);
    // Send takes the chosen name's type: index 2 maps to "c" in DocTypes, which ShowFileList
    // stores in m_docType before SendFiles.
    w.click(kIdSend);
  });
  Drop(control_, {file});
  EXPECT_EQ(control_->m_docType, "c");

  struct Case {
    const char* names;
    bool shown;
  };
  // The type box is hidden for no names or for a single name. "one||two" shows it with three
  // items, so the empty middle name is kept, while SplitTypes drops the trailing empty piece of
  // "one|".
  for (const Case& k : {Case{"", false}, Case{"Only", false}, Case{"one||two", true}}) {
    control_->DocTypeNames = k.names;
    OnFileList([&](ui::UserWindow& w) {
      EXPECT_EQ(w.visible(kIdDocTypeNames), k.shown) << k.names;
      if (std::string(k.names) == "one||two") {
        EXPECT_EQ(w.items(kIdDocTypeNames).size(), 3u);
      }
    });
    control_->Browse();
  }
  EXPECT_EQ(CFileList::SplitTypes("one|"), std::vector<std::string>{"one"});
}

TEST_F(FileQueueTest, TheSlotRepaintsAfterADropAfterTheListClosesAndAfterEmptyList) {
  auto* c = Activate<PaintRecordingCtrl>(100, 50);
  others_.push_back(c);
  c->SubAcct = "S1";
  c->IgnoreLimit = TRUE;
  // Reading pixels paints any pending region, so painted starts from a settled window.
  c->window()->pixels();  // the empty slot, nothing left to paint
  std::string a = File("a", 1), b = File("b", 1);
  OnFileList([&](ui::UserWindow&) {
    c->window()->pixels();             // the window's next paint
    EXPECT_EQ(c->painted.back(), 2u);  // the full slot shows behind the list
  });
  Drop(c, {a, b});
  // Cancel emptied the queue: the empty slot is drawn as the list closes,
  // before anything else runs.
  EXPECT_EQ(c->painted.back(), 0u);

  // Set directly and invalidated by hand, to get a full slot without opening the list.
  c->m_fileQueue = {a};
  c->window()->Invalidate();
  c->window()->pixels();
  ASSERT_EQ(c->painted.back(), 1u);
  // EmptyList invalidates the control, so the next read repaints it with an empty queue.
  c->EmptyList();
  c->window()->pixels();  // the next paint
  EXPECT_EQ(c->painted.back(), 0u);
}

// The slot bitmap sits centred in the 100-pixel-wide control at x 30 to 69. Outside it, and
// wherever a slot pixel equals 0xFF0000, the background colour is drawn instead.
TEST_F(FileQueueTest, TheSlotIsCentredCutAndDrawnOverTheBackground) {
  CSendwellCtrl* narrow = Activate(100, 20);
  others_.push_back(narrow);
  narrow->m_backColor = 0x00FF00;  // green in 0x00BBGGRR
  narrow->window()->Invalidate();
  const ui::Bitmap& slot = SlotEmptyBitmap();
  const ui::Bitmap drawn = narrow->window()->pixels();
  int red = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 100; ++x) {
      bool inSlot = x >= 30 && x < 70;
      uint32_t expected = inSlot ? slot.at(x - 30, y) : 0x00FF00;
      if (expected == 0xFF0000) {
        expected = 0x00FF00;  // red shows the background
        ++red;
      }
      ASSERT_EQ(drawn.at(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_GT(red, 0);
  narrow->m_fileQueue.push_back("/x");
  narrow->window()->Invalidate();
  EXPECT_NE(narrow->window()->pixels().pixels, drawn.pixels);  // the full slot
  OnFileList([](ui::UserWindow&) {});
  ui::GetBackend().Click(narrow->window(), 1, 1);
  // A click over the control shows the slot cursor and opens the list, which the empty answer
  // cancels.
  EXPECT_EQ(narrow->window()->cursor(), &SlotCursor());
  EXPECT_EQ(Count("dialog"), 1);  // a click opens the list
}

}  // namespace
