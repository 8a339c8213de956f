// A server that sends faster than the program handles its messages: what
// the protocol holds stays bounded (the messages waiting for the window,
// the bytes one tick reads), nothing received is lost, the player's own
// messages still go out, and each pump of the window runs only a share of
// the waiting messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/protocol/codec.h"
#include "game/protocol/orvexcom.h"
#include "game/protocol/tests/protocol_support.h"
#include "platform/os/thread.h"
#include "testing/program_folder.h"

using protocol_testing::FakeClient;
using protocol_testing::FakeSocket;
using protocol_testing::RecordingHandler;

namespace {

std::string bytes(const MessageBytes& m) { return std::string(m.begin(), m.end()); }
std::string line(int i) { return "line " + std::to_string(i) + std::string(200, '.'); }

// The calls that are chat lines, in order.
std::vector<std::string> chatCalls(const RecordingHandler& h) {
    std::vector<std::string> out;
    for (const std::string& c : h.calls)
        if (c.rfind("PT ", 0) == 0) out.push_back(c.substr(3));
    return out;
}

// The protocol core on a scripted socket, its ticks worked off one at a
// time; the test thread is its window's thread. The script is read only
// between ticks, when the protocol thread leaves it alone.
struct FloodedCore {
    explicit FloodedCore(std::shared_ptr<FakeSocket::Script> s) : script(std::move(s)) {
        com = std::make_unique<OrvexCom>(&handler, OrvexCom::Pump::Manual,
                                         [this] { return std::make_unique<FakeSocket>(script); });
        while (com->connectionsMade() == 0) platform::sleepMs(1);
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            com->pendingTicks().fetch_add(1);
            while (com->pendingTicks().load() > 0) platform::sleepMs(1);
        }
    }
    std::shared_ptr<FakeSocket::Script> script;
    RecordingHandler handler;
    std::unique_ptr<OrvexCom> com;
};

TEST(Flood, AFullInboxStopsTheReadsButNotTheSendsAndLosesNothing) {
    testing_support::ProgramFolder folder;
    // Three inboxes' worth of chat lines, one whole line per read.
    const int total = 3 * OrvexCom::kInboxLimit;
    auto script = std::make_shared<FakeSocket::Script>();
    for (int i = 0; i < total; ++i) script->chunks.push_back(bytes(chatMessage(2, line(i).c_str())));
    FloodedCore c(script);

    c.tick(3);
    // Full: the messages and at most the two news of the connection (made,
    // answered).
    const int full = c.com->incomingWaiting();
    EXPECT_GE(full, OrvexCom::kInboxLimit);
    EXPECT_LE(full, OrvexCom::kInboxLimit + 2);
    const int recvCalls = script->recvCalls;
    const std::size_t unread = script->chunks.size();

    // While it stays full, nothing more is read, and what the player says
    // still goes out.
    const MessageBytes say = chatMessage(1, "still here");
    c.com->queueMessage(say.data(), say.size());
    c.tick(3);
    EXPECT_EQ(script->recvCalls, recvCalls);
    EXPECT_EQ(script->chunks.size(), unread);
    EXPECT_EQ(c.com->incomingWaiting(), full);
    const auto frames = protocol_testing::framesByConnection(*script);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(std::find(frames[0].begin(), frames[0].end(), bytes(say)), frames[0].end());

    // Emptied by the window, it fills again from where it stopped: every
    // line arrives once, in order.
    int pumps = 0;
    while (static_cast<int>(chatCalls(c.handler).size()) < total && pumps < 10000) {
        const int ran = c.com->dispatchIncoming();
        EXPECT_LE(ran, OrvexCom::kPumpMessages);
        if (ran == 0) c.tick();
        EXPECT_LE(c.com->incomingWaiting(), OrvexCom::kInboxLimit + 2);
        ++pumps;
    }
    const std::vector<std::string> got = chatCalls(c.handler);
    ASSERT_EQ(static_cast<int>(got.size()), total);
    for (int i = 0; i < total; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], line(i)) << i;
}

// A server drops a client that has stopped reading: the inbox is full and
// the receive buffer holds whole lines and part of one when the loss shows,
// at a send that breaks or at the peer's close. The lines already in the
// inbox come before the news of the loss, all of them and in order;
// nothing of the old connection follows the news of the new one, whose
// stream starts clean.
TEST(Flood, ALossWhileTheInboxIsFullLeavesNothingOfTheOldConnectionForTheNew) {
    using Frames = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(FloodedCore&)> lose;
        Frames next;  // what the client sends on the new connection
    };
    const MessageBytes say = chatMessage(1, "anyone?");
    const Case cases[] = {
        {"the player says something, and that send breaks: the line goes again on the new connection",
         [&say](FloodedCore& c) {
             c.script->breakAtSend = static_cast<int>(c.script->sends.size());
             c.com->queueMessage(say.data(), say.size());
             c.tick();
             ASSERT_GT(static_cast<int>(c.script->sends.size()), c.script->breakAtSend);
         },
         {"login", bytes(say)}},
        {"the peer closes",
         [](FloodedCore& c) {
             c.script->closed = 1;
             c.tick();
         },
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        testing_support::ProgramFolder folder;
        auto script = std::make_shared<FakeSocket::Script>();
        // Short lines, several to a read, so that the buffer holds some
        // whole ones and part of the next when the inbox fills.
        std::vector<std::size_t> ends;  // where each old line ends in the stream
        std::string old;
        for (int i = 0; i < OrvexCom::kInboxLimit + 200; ++i) {
            old += bytes(chatMessage(2, ("old " + std::to_string(i)).c_str()));
            ends.push_back(old.size());
        }
        script->chunks.push_back(old);
        FloodedCore c(script);
        c.tick(2);
        // The inbox holds its limit of lines (and the news of the
        // connection); the bytes read beyond them are whole lines and part
        // of one.
        ASSERT_EQ(c.com->incomingWaiting(), OrvexCom::kInboxLimit + 2);
        const std::size_t read = old.size() - script->chunks.front().size();
        ASSERT_GT(read, ends[OrvexCom::kInboxLimit + 1]);
        ASSERT_EQ(std::count(ends.begin(), ends.end(), read), 0);

        k.lose(c);
        // The server of the next connection sends its own lines.
        const int fresh = 20;
        script->chunks.clear();
        for (int i = 0; i < fresh; ++i)
            script->chunks.push_back(bytes(chatMessage(2, ("new " + std::to_string(i)).c_str())));
        for (int ticks = 0; ticks < 100 && !(script->chunks.empty() && c.com->incomingWaiting() == 0); ++ticks) {
            c.tick();
            while (c.com->dispatchIncoming() > 0) {
            }
        }
        EXPECT_TRUE(script->chunks.empty());

        std::vector<std::string> before, after, links;
        for (const std::string& entry : c.handler.timeline()) {
            if (entry[0] == '[') links.push_back(entry);
            if (entry.rfind("PT ", 0) == 0) (links.size() < 4 ? before : after).push_back(entry.substr(3));
        }
        const std::string server = " " + c.com->serverAddress() + "]";
        EXPECT_EQ(links, (std::vector<std::string>{"[up 1" + server, "[answered 1" + server, "[down 1" + server,
                                                   "[up 2" + server, "[answered 2" + server}));
        EXPECT_EQ(script->connects, 2);
        const std::vector<Frames> sent = protocol_testing::framesByConnection(*script);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1], k.next);
        ASSERT_EQ(before.size(), static_cast<std::size_t>(OrvexCom::kInboxLimit));
        for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(before[i], "old " + std::to_string(i));
        std::vector<std::string> expected;
        for (int i = 0; i < fresh; ++i) expected.push_back("new " + std::to_string(i));
        EXPECT_EQ(after, expected);
    }
}

TEST(Flood, EachPumpRunsAShareOfTheWaitingMessages) {
    testing_support::ProgramFolder folder;
    auto script = std::make_shared<FakeSocket::Script>();
    // Lobby rows, many to a read.
    std::string stream;
    for (int i = 0; i < OrvexCom::kInboxLimit; ++i) stream += bytes(lobbyRowMessage(1, i, "p"));
    script->chunks.push_back(stream);
    FloodedCore c(script);
    c.tick(2);
    ASSERT_GE(c.com->incomingWaiting(), OrvexCom::kInboxLimit);

    std::vector<int> perPump;
    while (c.com->incomingWaiting() > 0) perPump.push_back(c.com->dispatchIncoming());
    ASSERT_FALSE(perPump.empty());
    EXPECT_LE(*std::max_element(perPump.begin(), perPump.end()), OrvexCom::kPumpMessages);
    EXPECT_GE(perPump.size(), static_cast<std::size_t>(OrvexCom::kInboxLimit / OrvexCom::kPumpMessages));
    EXPECT_EQ(c.handler.calls.size(), static_cast<std::size_t>(OrvexCom::kInboxLimit));
    EXPECT_EQ(c.handler.calls.back(), "LA 1 " + std::to_string(OrvexCom::kInboxLimit - 1) + " p ---/---");
}

TEST(Flood, OneTickReadsABoundedAmountOfANeverEndingStream) {
    testing_support::ProgramFolder folder;
    FakeClient c;
    // Four times what a tick may read, ready at once, as from a server
    // that never pauses.
    std::string stream;
    int lines = 0;
    while (static_cast<int>(stream.size()) < 4 * OrvexConnection::kMaxTickBytes)
        stream += bytes(chatMessage(2, line(lines++).c_str()));
    c.script->chunks.push_back(stream);

    c.tick();
    const std::size_t read = stream.size() - (c.script->chunks.empty() ? 0 : c.script->chunks.front().size());
    EXPECT_LE(read, static_cast<std::size_t>(OrvexConnection::kMaxTickBytes + OrvexConnection::kReadBytes));
    EXPECT_GT(read, 0u);
    // The rest follows on the next ticks, whole and in order.
    c.tick(8);
    const std::vector<std::string> got = chatCalls(c.handler);
    ASSERT_EQ(static_cast<int>(got.size()), lines);
    for (int i = 0; i < lines; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], line(i)) << i;
}

}  // namespace
