/*
 * Exercises UpgradeServer end to end over loopback: the file port's greeting and its SIZE and GET
 * lines, HTTP GET, the packed offer and its listing page, the body faults, the line length limit,
 * and the bounded request history. Each test builds its own temporary folder and server, and the
 * server's destructor stops it when the test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "standin/upgrade-server/upgrade_server.h"

namespace {

// A served folder with one file inside and a secret beside it.
class ServedFolder {
public:
    // mkdtemp makes a fresh directory each run. The secret sits beside root, not inside it, so any
    // reply that contains it shows a path escaped the served folder.
    ServedFolder() {
        char tmpl[] = "/tmp/vurn-upgrade-XXXXXX";
        top_ = mkdtemp(tmpl);
        std::filesystem::create_directories(top_ + "/root/dir");
        std::ofstream(top_ + "/root/dir/file.gz", std::ios::binary) << "12345";
        std::ofstream(top_ + "/secret") << "secret";
    }
    ~ServedFolder() { std::filesystem::remove_all(top_); }
    std::string root() const { return top_ + "/root"; }

private:
    std::string top_;
};

// A server of the folder's root, started.
std::unique_ptr<standin::UpgradeServer> serving(const ServedFolder& folder) {
    standin::UpgradeServerOptions o;
    o.root = folder.root();
    auto server = std::make_unique<standin::UpgradeServer>(o);
    EXPECT_TRUE(server->start());
    return server;
}

// Sends a text and returns everything the server sends until it closes.
std::string exchange(int port, const std::string& text) { return standin::exchangeOnLoopback(port, text); }

const std::string kGreeting = "vurnorvexi upgrade file service\nstand-in\nready\n";

TEST(UpgradeServer, ServesFilesAndStaysInsideItsFolder) {
    ServedFolder folder;
    const auto served = serving(folder);
    standin::UpgradeServer& server = *served;
    struct Case {
        bool http;
        std::string sent;
        std::string reply;
    } cases[] = {
        {false, "SIZE dir/file.gz\nGET dir/file.gz\n", kGreeting + "5\n12345"},
        {false, "SIZE missing.gz\n", kGreeting + "-1\n"},
        {false, "SIZE ../secret\nGET ../secret\n", kGreeting + "-1\n"},
        {false, "SIZE /dir/file.gz\n", kGreeting + "5\n"},
        {true, "GET /dir/file.gz HTTP/1.0\n\n",
         "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n12345"},
        {true, "GET /../secret HTTP/1.0\n\n", ""},
        {true, "GET /dir/./file.gz HTTP/1.0\n\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        std::string reply = exchange(c.http ? server.httpPort() : server.filePort(), c.sent);
        // The refused HTTP cases only check that the reply begins with the 404 status and never
        // contains the secret's text.
        if (c.reply.empty()) {
            EXPECT_EQ(reply.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
            EXPECT_EQ(reply.find("secret"), std::string::npos);
        } else {
            EXPECT_EQ(reply, c.reply);
        }
    }
}

TEST(UpgradeServer, OfferListsAFolderAndServesItPacked) {
    ServedFolder folder;
    std::string offer = folder.root() + "/dir";  // holds file.gz, "12345"
    std::filesystem::create_directories(offer + "/sub");
    std::ofstream(offer + "/sub/five.bin", std::ios::binary) << std::string("\x01\x02\x03\x04\x05");
    standin::UpgradeServerOptions o;
    o.offerDir = offer;
    o.extraListLines = {"*POPINFO seen hello"};
    standin::UpgradeServer server(o);
    ASSERT_TRUE(server.start());
    const std::string page =
        "<html><body><pre>\n*VER: 1.02\n*START\n"
        "file.gz 5 6699 e\n"  // "1234" + "5": 0x34333231 + 0x35 = 0x34333266
        "sub/five.bin 5 609 e\n"
        "*POPINFO seen hello\n*END\n</pre></body></html>\n";
    EXPECT_EQ(server.offerPage(), page);
    // This path, like the file port's below, depends on the default offerClient and offerVersion
    // in UpgradeServerOptions. Those defaults are what the expected page spells out.
    std::string reply = exchange(server.httpPort(), "GET /upgrades/vurnorvex_windows_1.01.html HTTP/1.0\n\n");
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), page);

    std::string packed = standin::gzipBytes("\x01\x02\x03\x04\x05");
    // A gzip header alone is 10 bytes, and 1f 8b are gzip's magic bytes.
    ASSERT_GT(packed.size(), 10u);
    EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
    reply = exchange(server.filePort(),
                     "SIZE vurnorvex_windows_1.01/sub/five.bin.gz\nGET vurnorvex_windows_1.01/sub/five.bin.gz\n");
    EXPECT_EQ(reply, kGreeting + std::to_string(packed.size()) + "\n" + packed);
    // Not offered under its own name, nor outside the version's folder.
    EXPECT_EQ(exchange(server.filePort(), "SIZE vurnorvex_windows_1.01/sub/five.bin\n"), kGreeting + "-1\n");
    EXPECT_EQ(exchange(server.filePort(), "SIZE sub/five.bin.gz\n"), kGreeting + "-1\n");
}

TEST(UpgradeServer, OfferOfAMissingFolderDoesNotStart) {
    standin::UpgradeServerOptions o;
    o.offerDir = "/nonexistent/offer";
    standin::UpgradeServer server(o);
    EXPECT_FALSE(server.start());
}

TEST(UpgradeServer, FaultModeNames) {
    const std::pair<const char*, standin::UpgradeFault> names[] = {
        {"short-body", standin::UpgradeFault::ShortBody},
        {"stall-body", standin::UpgradeFault::StallBody},
        {"slow-body", standin::UpgradeFault::SlowBody},
    };
    for (const auto& [word, fault] : names) {
        standin::UpgradeFault f = standin::UpgradeFault::None;
        EXPECT_TRUE(standin::parseUpgradeFault(word, &f)) << word;
        EXPECT_EQ(f, fault) << word;
    }
    standin::UpgradeFault f = standin::UpgradeFault::None;
    EXPECT_FALSE(standin::parseUpgradeFault("loud", &f));
}

// The faults of a body: one byte short, half of it and then silence, or
// all of it a piece at a time.
TEST(UpgradeServer, BodyFaults) {
    ServedFolder folder;
    std::string body;
    for (int i = 0; i < 3000; ++i) body += static_cast<char>('a' + i % 26);
    std::ofstream(folder.root() + "/big.gz", std::ios::binary) << body;
    const struct {
        standin::UpgradeFault fault;
        std::string sent;
    } cases[] = {
        {standin::UpgradeFault::ShortBody, body.substr(0, body.size() - 1)},
        {standin::UpgradeFault::StallBody, body.substr(0, body.size() / 2)},
        {standin::UpgradeFault::SlowBody, body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        standin::UpgradeServerOptions o;
        o.root = folder.root();
        o.fault = c.fault;
        standin::UpgradeServer server(o);
        ASSERT_TRUE(server.start());
        // SIZE still reports all 3000 bytes under each fault; only the body that follows differs.
        // For StallBody the server holds the connection until exchangeOnLoopback gives up after
        // two seconds of silence and closes it.
        EXPECT_EQ(exchange(server.filePort(), "SIZE big.gz\nGET big.gz\n"), kGreeting + "3000\n" + c.sent);
    }
}

// Lines up to the limit are answered; a longer one closes the connection
// unanswered, however its bytes arrive.
TEST(UpgradeServer, FileLinesUpToTheLimit) {
    ServedFolder folder;
    const auto served = serving(folder);
    standin::UpgradeServer& server = *served;
    // This line is exactly 4096 bytes, which is kLineLimit.
    const std::string longest = "SIZE " + std::string(4096 - 5, 'p');
    const struct {
        const char* what;
        std::string sent;
        std::string reply;
    } cases[] = {
        {"two lines at once", "SIZE dir/file.gz\nSIZE missing.gz\nQUIT\n", kGreeting + "5\n-1\n"},
        {"the longest line", longest + "\nSIZE dir/file.gz\nQUIT\n", kGreeting + "-1\n5\n"},
        {"one byte over", longest + "p\nSIZE dir/file.gz\n", kGreeting},
        {"no line end", longest + "pp", kGreeting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exchange(server.filePort(), c.sent), c.reply);
    }
}

// A service left running under a flood keeps only the latest requests and
// lines, and reads the lines of its file port a block at a time.
TEST(UpgradeServer, KeepsOnlyTheLatestRequestsAndLinesAndReadsInBlocks) {
    ServedFolder folder;
    const auto served = serving(folder);
    standin::UpgradeServer& server = *served;
    const std::size_t requests = standin::UpgradeServer::kRequestsKept + 50;
    // Each head is about 4 KB, well under readRequestHead's 8192-byte limit, so every head is kept
    // whole.
    const std::string headers = "X-Pad: " + std::string(4000, 'h') + "\n";
    for (std::size_t i = 0; i < requests; ++i)
        exchange(server.httpPort(), "GET /" + std::to_string(i) + " HTTP/1.0\n" + headers + "\n");
    const std::vector<std::string> heads = server.httpRequests();
    ASSERT_EQ(heads.size(), standin::UpgradeServer::kRequestsKept);
    const auto firstLine = [](const std::string& head) { return head.substr(0, head.find('\n')); };
    // The first 50 requests were pushed out, so the oldest one kept is number 50.
    EXPECT_EQ(firstLine(heads.front()), "GET /50 HTTP/1.0");
    EXPECT_EQ(firstLine(heads.back()), "GET /" + std::to_string(requests - 1) + " HTTP/1.0");
    EXPECT_EQ(heads.back().size(), firstLine(heads.back()).size() + 1 + headers.size() + 1);  // the whole head

    // Long SIZE lines on one connection, each answered, then one that ends it.
    const std::size_t sizeLines = 2 * standin::UpgradeServer::kFileLinesKept;
    std::string sent, answers;
    for (std::size_t i = 0; i < sizeLines; ++i) {
        sent += "SIZE " + std::string(4000, 'f') + std::to_string(i) + "\n";
        answers += "-1\n";
    }
    sent += "QUIT\n";
    EXPECT_EQ(exchange(server.filePort(), sent), kGreeting + answers);
    const std::vector<std::string> lines = server.fileLines();
    ASSERT_EQ(lines.size(), standin::UpgradeServer::kFileLinesKept);
    // QUIT makes sizeLines + 1 lines in all. Because kFileLinesKept is half of sizeLines, the
    // oldest line kept is a SIZE line, and its number follows the 5-byte "SIZE " and the 4000 pad
    // bytes.
    EXPECT_EQ(lines.front().substr(5 + 4000), std::to_string(sizeLines + 1 - lines.size()));
    EXPECT_EQ(lines.back(), "QUIT");
    // Byte by byte would take one call a byte.
    EXPECT_LE(server.fileReads(), static_cast<long>(sent.size() / 256)) << sent.size() << " bytes";
}

}  // namespace
