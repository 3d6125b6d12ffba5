// Clipboard owners that answer badly or hand over far too much, against the real X session: the
// monitor's queue keeps its time, the read gives up within its budget or its limit, and a paste neither waits
// for such an owner nor lands in a window the user turned to meanwhile.

#include "Core/Clipboard/Control/ClipboardMonitor.h"
#include "Core/Clipboard/Control/PasteService.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Platform/Linux/EwmhWorkspace.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

namespace tekstush {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Owns CLIPBOARD on a connection of its own and answers as badly as it is told to.
class HostileOwner {
public:
    enum class Mode {
        silent,   // never answers
        trickle,  // offers text, then sends it a byte at a time, each a while after it is asked for
        retake,   // never answers and takes the clipboard again every 150 ms
    };

    explicit HostileOwner(Mode mode, std::chrono::milliseconds chunkEvery = 300ms)
        : mode_(mode), chunkEvery_(chunkEvery) {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        for (auto& window : windows_) {
            window = xcb_generate_id(connection_);
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        clipboard_ = intern("CLIPBOARD");
        targets_ = intern("TARGETS");
        utf8_ = intern("UTF8_STRING");
        incr_ = intern("INCR");
        take();
        thread_ = std::thread([this] { run(); });
    }
    ~HostileOwner() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        xcb_disconnect(connection_);
    }
    int requests() const { return requests_; }
    int chunks() const { return chunks_; }

private:
    std::uint32_t intern(const char* name) {
        auto* r = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const std::uint32_t atom = r ? r->atom : 0;
        std::free(r);
        return atom;
    }
    void take() {
        // Turns between two windows, so that every take is a new owner.
        current_ = windows_[++takes_ % 2];
        xcb_set_selection_owner(connection_, current_, clipboard_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    void answer(const xcb_selection_request_event_t& request) {
        ++requests_;
        if (mode_ != Mode::trickle) return;
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        if (request.target == targets_) {
            const std::uint32_t list[] = {targets_, utf8_};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM,
                                32, 2, list);
        } else if (request.target == utf8_) {
            const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &events);
            const std::uint32_t size = 1 << 20;
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr_, 32, 1,
                                &size);
        } else {
            notify.property = XCB_NONE;
        }
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }
    void run() {
        auto lastTake = Clock::now();
        std::optional<std::pair<std::uint32_t, std::uint32_t>> pending;  // a chunk asked for
        auto nextChunk = Clock::now();
        while (!stopping_) {
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, 10);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const auto type = event->response_type & 0x7f;
                if (type == XCB_SELECTION_REQUEST) {
                    answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
                } else if (type == XCB_PROPERTY_NOTIFY) {
                    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    if (property->state == XCB_PROPERTY_DELETE) {
                        pending = std::pair(property->window, property->atom);
                        nextChunk = Clock::now() + chunkEvery_;
                    }
                }
                std::free(event);
            }
            if (pending && Clock::now() >= nextChunk) {
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, pending->first, pending->second, utf8_, 8, 1,
                                    "x");
                xcb_flush(connection_);
                pending.reset();
                ++chunks_;
            }
            if (mode_ == Mode::retake && Clock::now() - lastTake > 150ms) {
                take();
                lastTake = Clock::now();
            }
        }
    }

    Mode mode_;
    std::chrono::milliseconds chunkEvery_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t windows_[2] = {};
    std::uint32_t current_ = 0, clipboard_ = 0, targets_ = 0, utf8_ = 0, incr_ = 0;
    int takes_ = 0;
    std::atomic<int> requests_{0}, chunks_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class ClipboardOwnerX11 : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        setLogSink(log);
        board = std::make_shared<XcbPasteboard>(XConnection::open());
        ASSERT_TRUE(board->isConnected());
        service = std::make_shared<PasteboardService>(board, PasteboardService::Options{.suppression = &suppression});
        main->sync([&] {
            monitor = ClipboardMonitor::create(service, nullptr, main, reads);
            monitor->onCopy = [this](HistoryCandidate, std::int64_t, const std::optional<RunningApplication>&) {
                ++copies;
            };
            monitor->start();
        });
        beat(Clock::now());
    }
    void TearDown() override {
        if (main)
            main->sync([&] {
                stopping = true;
                if (monitor) monitor->stop();
                monitor.reset();
            });
        // Whatever the queues still hold runs before the fixture goes.
        main.reset();
        reads.reset();
        setLogSink(std::make_shared<StderrLogSink>());
    }
    // A timer on the monitor's queue that notes how late it fires.
    void beat(Clock::time_point due) {
        const auto late = Clock::now() - due;
        latest = std::max<long long>(latest, std::chrono::duration_cast<std::chrono::milliseconds>(late).count());
        ++beats;
        if (stopping) return;
        main->postAfter(0.01, [this, next = Clock::now() + 10ms] { beat(next); });
    }

    // Reads given up on at their budget, so far.
    std::size_t timeouts() const {
        return std::ranges::count_if(log->entries(), [](const auto& e) {
            return e.message.find("did not answer within 1 s") != e.message.npos;
        });
    }

    PasteboardSuppression suppression;
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    std::shared_ptr<XcbPasteboard> board;
    std::shared_ptr<PasteboardService> service;
    std::shared_ptr<SerialQueue> main = std::make_shared<SerialQueue>("test.main");
    std::shared_ptr<SerialQueue> reads = std::make_shared<SerialQueue>("test.clipboard-read");
    std::shared_ptr<ClipboardMonitor> monitor;
    std::atomic<int> copies{0};
    std::atomic<long long> latest{0};
    std::atomic<int> beats{0};
    std::atomic<bool> stopping{false};
};

TEST_F(ClipboardOwnerX11, OwnersThatDoNotAnswerNeverStallTheMonitorsQueue) {
    struct Case {
        const char* name;
        HostileOwner::Mode mode;
        bool logsTimeout;
    };
    const Case cases[] = {
        {"never answers", HostileOwner::Mode::silent, true},
        {"trickles its data", HostileOwner::Mode::trickle, true},
        {"takes the clipboard again and again", HostileOwner::Mode::retake, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        latest = 0;
        const auto timeoutsBefore = timeouts();
        {
            HostileOwner owner(c.mode);
            // Until a read ran out its budget, or three owners in turn were asked; then the queue beats twice
            // more, so that a beat a read held back is counted.
            EXPECT_TRUE(testing::eventually(
                [&] { return c.logsTimeout ? timeouts() > timeoutsBefore : owner.requests() >= 3; }, 10s));
            const int beaten = beats;
            EXPECT_TRUE(testing::eventually([&] { return beats >= beaten + 2; }));
            EXPECT_GT(owner.requests(), 0) << "the owner was asked";
        }
        // A read waited on for 2 s (or 20 s in increments) used to hold the queue that long; what is
        // left is the display server's own round trips on a busy machine (the benchmark holds the
        // finer target).
        EXPECT_LT(latest.load(), 500) << "ms late";
        EXPECT_EQ(copies.load(), 0);
        if (c.logsTimeout) {
            EXPECT_GT(timeouts(), timeoutsBefore);
        }
        // The owner is gone, and so is any read of it.
        EXPECT_TRUE(testing::eventually([&] {
            bool reading = true;
            main->sync([&] { reading = monitor->isReading(); });
            return !reading;
        }));
    }
}

// Another application asking for the text in the old STRING target gets it in Latin-1, a character outside it
// as one '?', and in UTF8_STRING as it was copied.
TEST(ClipboardWriteX11, TheStringTargetHoldsTheTextInLatin1) {
    TEKSTUSH_REQUIRE_X_SESSION();
    auto owner = std::make_shared<XcbPasteboard>(XConnection::open(), XcbPasteboard::Selection::clipboard);
    const auto targetText = [](const char* target) {
        return testing::run({"xclip", "-selection", "clipboard", "-o", "-t", target}).output;
    };
    struct Case {
        std::string text, latin1;
    };
    const Case cases[] = {
        {"plain ASCII, as most copies are", "plain ASCII, as most copies are"},
        {"café au lait", "caf\xE9 au lait"},
        {"привет, мир", "??????, ???"},
        {"a\U0001F600b", "a?b"},
        {"ASCII first, then ä", "ASCII first, then \xE4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        owner->write({{{PasteboardTypes::plainText, c.text}}});
        EXPECT_TRUE(testing::eventually([&] { return targetText("UTF8_STRING") == c.text; }));
        EXPECT_EQ(targetText("STRING"), c.latin1);
    }
}

// Data over the reader's limit: the transfer stops there, whether it comes whole or in increments.
TEST(ClipboardReadX11, TransfersStopPastTheLimit) {
    TEKSTUSH_REQUIRE_X_SESSION();
    // The owner on a connection of its own, as another application.
    auto owner = std::make_shared<XcbPasteboard>(XConnection::open(), XcbPasteboard::Selection::clipboard);
    // A reader as patient as a loaded machine needs: the test is about the size limit, and 50 MB through the
    // display server in a sanitizer build on a busy machine took longer than the usual bounds of a read.
    auto reader = std::make_shared<XcbPasteboard>(XConnection::open(), XcbPasteboard::Selection::clipboard,
                                                  XcbPasteboard::Limits{.timeout = 20s});
    struct Case {
        std::size_t size, limit;
        PasteboardData::Status status;
    };
    const Case cases[] = {
        {1000, 1000, PasteboardData::Status::ok},
        {1001, 1000, PasteboardData::Status::tooLarge},
        {5u << 20, 5u << 20, PasteboardData::Status::ok},  // in increments
        {5u << 20, 1u << 20, PasteboardData::Status::tooLarge},
        {50u << 20, 1u << 20, PasteboardData::Status::tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " / " + std::to_string(c.limit));
        const auto before = reader->changeCount();
        owner->write({{{PasteboardTypes::plainText, std::string(c.size, 'a')}}});
        ASSERT_TRUE(testing::eventually([&] { return reader->changeCount() > before; }));
        const auto reading = reader->read({});
        const auto value = reading->data(PasteboardTypes::plainText, c.limit);
        EXPECT_EQ(value.status, c.status);
        if (c.status == PasteboardData::Status::ok)
            EXPECT_EQ(value.bytes.size(), c.size);
        else
            EXPECT_TRUE(value.bytes.empty());
    }
}

// A transfer stopped past the limit is let go to its end: xclip serves one transfer at a time and would
// otherwise wait for the rest for good, answering nobody.
TEST(ClipboardReadX11, AnOwnerIsNotLeftWaitingByATransferStoppedPastTheLimit) {
    TEKSTUSH_REQUIRE_X_SESSION();
    auto reader = std::make_shared<XcbPasteboard>(XConnection::open());
    const auto before = reader->changeCount();
    ASSERT_EQ(
        testing::run({"xclip", "-selection", "clipboard", "-i", "-t", "UTF8_STRING"}, std::string(5u << 20, 'a'), false)
            .status,
        0);
    ASSERT_TRUE(testing::eventually([&] { return reader->changeCount() > before; }));
    EXPECT_EQ(reader->read({})->data(PasteboardTypes::plainText, 1u << 20).status, PasteboardData::Status::tooLarge);
    const auto again = reader->read({})->data(PasteboardTypes::plainText, 8u << 20);
    EXPECT_EQ(again.status, PasteboardData::Status::ok);
    EXPECT_EQ(again.bytes.size(), 5u << 20);
}

// The time can end while the rest of a transfer past the limit is let go: what was read is too large all
// the same, not a failure to read.
TEST(ClipboardReadX11, ATransferPastTheLimitIsTooLargeEvenWhenTheTimeEndsBeforeItsEnd) {
    TEKSTUSH_REQUIRE_X_SESSION();
    auto reader = std::make_shared<XcbPasteboard>(XConnection::open());
    const auto before = reader->changeCount();
    HostileOwner owner(HostileOwner::Mode::trickle, 10ms);
    ASSERT_TRUE(testing::eventually([&] { return reader->changeCount() > before; }));
    // A byte a chunk: past 2 bytes with the third, and the time ends a few chunks later.
    const auto value =
        reader->read([&] { return owner.chunks() > 6 ? 0.0 : 60.0; })->data(PasteboardTypes::plainText, 2);
    EXPECT_EQ(value.status, PasteboardData::Status::tooLarge);
    EXPECT_TRUE(value.bytes.empty());
    EXPECT_GT(owner.chunks(), 6);
}

// An owner that keeps up but has more to send than the time allows: every chunk it is asked for
// costs time, and the read ends with the allowance.
TEST(ClipboardReadX11, TransfersStopWhenTheAllowanceEndsEvenWhileTheOwnerKeepsUp) {
    TEKSTUSH_REQUIRE_X_SESSION();
    auto reader = std::make_shared<XcbPasteboard>(XConnection::open());
    const auto before = reader->changeCount();
    // xclip leaves a child serving the selection; its output must not hold our pipe.
    ASSERT_EQ(testing::run({"xclip", "-selection", "clipboard", "-i", "-t", "UTF8_STRING"}, std::string(50u << 20, 'a'),
                           false)
                  .status,
              0);
    ASSERT_TRUE(testing::eventually([&] { return reader->changeCount() > before; }));
    auto end = Clock::now() + 10s;
    const auto reading = reader->read([&] { return std::chrono::duration<double>(end - Clock::now()).count(); });
    ASSERT_FALSE(reading->types().empty());
    end = Clock::now() + 20ms;  // far too little for 50 MB through the display server
    const auto value = reading->data(PasteboardTypes::plainText, 128u << 20);
    EXPECT_EQ(value.status, PasteboardData::Status::failed);
    EXPECT_TRUE(value.bytes.empty());
}

// With an owner that sends its text a byte every 1.9 s (each step within the converter's patience), the paste
// hot key waited 20 s for the clipboard to put back, and then pressed Ctrl+V in whichever window had the focus
// by then.
TEST(ClipboardPasteX11, APasteNeitherWaitsOnASlowOwnerNorGoesToAWindowTheUserTurnedTo) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-paste-x11-" + std::to_string(::getpid()));
    ASSERT_TRUE(ensureFolder(folder));
    const auto field = [&](const char* name) { return readFile(folder / name, 1 << 20).value_or(""); };
    const auto client = [&](const char* name) {
        return std::make_unique<testing::Child>(
            std::vector<std::string>{TEKSTUSH_TEST_CLIENT, (folder / name).string(), "-platform", "xcb"});
    };
    // B first, then A, which takes the focus.
    auto b = client("b.txt");
    ASSERT_EQ(b->readLine(10s), "ready");
    auto a = client("a.txt");
    ASSERT_EQ(a->readLine(10s), "ready");

    auto x = XConnection::open();
    auto main = std::make_shared<SerialQueue>("test.main");
    auto workspace = std::make_shared<EwmhWorkspace>(x, main);
    auto queue = std::make_shared<SerialQueue>("ru.tekstush.paste");
    PasteService service({std::make_shared<PasteboardService>(std::make_shared<XcbPasteboard>(x)),
                          std::make_shared<XTestKeyPoster>(std::make_shared<XTypingProtocol>(x)),
                          nullptr,
                          ::getpid(),
                          queue,
                          {},
                          {},
                          workspace});
    std::atomic<int> pasted{0};
    const auto paste = [&](std::u16string text) {
        service.paste({ClipboardPayload::Text{std::move(text)}}, {}, 0, true, 0, [&] { ++pasted; });
    };

    {
        HostileOwner owner(HostileOwner::Mode::trickle, 1900ms);
        const auto start = Clock::now();
        paste(u"в окно A");
        EXPECT_TRUE(testing::eventually([&] { return field("a.txt") == "в окно A"; }, 10s)) << field("a.txt");
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 4.0) << "the paste waited on the owner";
        EXPECT_GT(owner.requests(), 0) << "the owner was asked";
    }

    // The hot key was pressed in A; the user is in B before the keys could go out.
    HostileOwner owner(HostileOwner::Mode::trickle, 1900ms);
    std::promise<void> turned;
    queue->post([done = turned.get_future().share()] { done.wait(); });
    paste(u" и никуда");
    const auto found = testing::run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(b->pid())});
    const std::string window = found.output.substr(0, found.output.find('\n'));
    ASSERT_EQ(testing::run({"xdotool", "windowactivate", "--sync", window}).status, 0);
    turned.set_value();
    queue->sync([] {});
    EXPECT_EQ(field("b.txt"), "");
    EXPECT_EQ(field("a.txt"), "в окно A");
    EXPECT_EQ(pasted.load(), 1);
    a.reset();
    b.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
