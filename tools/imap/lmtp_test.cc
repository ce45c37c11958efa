// SPDX-License-Identifier: MIT
// LMTP against a server of the test's own on a UNIX socket, which answers
// as Cyrus's lmtpd does and keeps what it was sent.
#include "imap/lmtp.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace korvel::tools::imap {
namespace {

// A server that takes one connection and answers each command line by
// `answer` (an empty answer: say nothing, as a hung server would).
class Server {
 public:
  // The socket is bound and listening before the thread starts, so a test can connect as soon as
  // the constructor returns, even if accept has not yet been called.
  explicit Server(std::function<std::string(const std::string& line, bool in_data)> answer,
                  std::string greeting = "220 lmtp ready\r\n")
      : answer_(std::move(answer)) {
    // The clock's count in the name gives each server a socket path of its own, so servers made
    // one after another in a test do not meet a leftover path.
    path_ = (std::filesystem::temp_directory_path() /
             ("korvel-lmtp-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                .string();
    listening_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; as `address` was zeroed, the path stays
    // ended by a null.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listening_, 1), 0);
    // `greeting` is captured by copy because the constructor's parameter is gone while the thread
    // may still be using it.
    thread_ = std::thread([this, greeting] { Serve(greeting); });
  }
  // The shutdown comes first so that a thread still waiting in accept is let go; join then waits
  // for Serve to return before the members it uses are destroyed.
  ~Server() {
    shutdown(listening_, SHUT_RDWR);
    close(listening_);
    thread_.join();
    std::filesystem::remove(path_);
  }
  const std::string& path() const { return path_; }
  std::vector<std::string> lines;  // every line received, DATA's too

 private:
  // Runs on the server's thread for a single connection, until the client closes it or a read
  // fails.
  void Serve(const std::string& greeting) {
    int client = accept(listening_, nullptr, nullptr);
    if (client < 0) return;
    if (!greeting.empty()) Write(client, greeting);
    std::string pending;
    bool in_data = false;
    char buffer[4096];
    for (;;) {
      ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      // A read may end in the middle of a line or bring several, so bytes collect in `pending` and
      // only lines ended by CR LF are taken out. A message line with a bare LF would therefore not
      // be split, which lets the tests see DataOf's line ends.
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        lines.push_back(line);
        std::string reply = answer_(line, in_data);
        // The state changes only after `answer_` was called: the DATA line is itself answered as a
        // command, and the closing "." still as data. DATA counts as begun only if the answer was
        // a 354.
        if (!in_data && line == "DATA" && reply.rfind("354", 0) == 0) in_data = true;
        if (in_data && line == ".") in_data = false;
        if (!reply.empty()) Write(client, reply);
      }
    }
    close(client);
  }
  static void Write(int fd, const std::string& text) {
    if (write(fd, text.data(), text.size()) < 0) return;
  }
  std::function<std::string(const std::string&, bool)> answer_;
  std::string path_;
  int listening_ = -1;
  std::thread thread_;
};

// As Cyrus's lmtpd: IGNOREQUOTA offered, "nobody" unknown.
std::string Cyrus(const std::string& line, bool in_data) {
  // Message lines get no answer; just the closing dot does, as the client reads one reply for the
  // whole message.
  if (in_data) return line == "." ? "250 2.1.5 Ok\r\n" : "";
  if (line.rfind("LHLO", 0) == 0) return "250-localhost\r\n250-IGNOREQUOTA\r\n250 PIPELINING\r\n";
  if (line.rfind("RCPT TO:<nobody>", 0) == 0) {
    // Two lines, so that the joining of a continued reply's text is tested as well.
    return "550-Mailbox unknown.\r\n550 5.1.1 User unknown\r\n";
  }
  if (line == "DATA") return "354 go ahead\r\n";
  if (line == "QUIT") return "221 2.0.0 bye\r\n";
  return "250 2.1.0 ok\r\n";
}

// The refused recipient stands between two accepted ones, to show that the session goes on after a
// refusal. The first message has bare LFs, a leading dot and no final line end, the last has CR LF
// throughout.
TEST(Lmtp, EachMessageIsItsOwnTransactionAndEachRefusalItsRecipients) {
  Server server(Cyrus);
  std::vector<LmtpDelivery> deliveries = {
      {"alice", "Subject: one\n\n.leading dot\nlast", false, ""},
      {"nobody", "Subject: two\n\nbody\n", false, ""},
      {"bob@example.org", "Subject: three\r\n\r\nbody\r\n", false, ""},
  };
  std::string problem;
  ASSERT_TRUE(DeliverByLmtp(server.path(), "postmaster@example.org", deliveries, 10, problem))
      << problem;
  EXPECT_TRUE(deliveries[0].done);
  EXPECT_FALSE(deliveries[1].done);
  // Both lines of the 550 reply are joined by a space, behind the command's words.
  EXPECT_EQ(deliveries[1].problem, "RCPT TO: 550 Mailbox unknown. 5.1.1 User unknown");
  EXPECT_TRUE(deliveries[2].done);
  // The whole exchange in order: the second transaction goes from RCPT TO to RSET without a DATA,
  // and the third opens with a MAIL FROM of its own.
  EXPECT_EQ(server.lines, (std::vector<std::string>{"LHLO korvel",
                                                    "MAIL FROM:<postmaster@example.org>",
                                                    "RCPT TO:<alice> IGNOREQUOTA",
                                                    "DATA",
                                                    "Subject: one",
                                                    "",
                                                    "..leading dot",
                                                    "last",
                                                    ".",
                                                    "MAIL FROM:<postmaster@example.org>",
                                                    "RCPT TO:<nobody> IGNOREQUOTA",
                                                    "RSET",
                                                    "MAIL FROM:<postmaster@example.org>",
                                                    "RCPT TO:<bob@example.org> IGNOREQUOTA",
                                                    "DATA",
                                                    "Subject: three",
                                                    "",
                                                    "body",
                                                    ".",
                                                    "QUIT"}));
}

// Covers a socket that is not there, a server that falls silent, a refusal after the data, and an
// answer that is no reply. Only the refusal leaves the session itself a success.
TEST(Lmtp, ASessionThatFailsSaysWhyAndDeliversNothingAfter) {
  std::string problem;
  std::vector<LmtpDelivery> one = {{"alice", "x\n", false, ""}};
  EXPECT_FALSE(DeliverByLmtp("/nonexistent/lmtp", "p@e.org", one, 10, problem));
  EXPECT_NE(problem.find("/nonexistent/lmtp: No such file or directory"), std::string::npos)
      << problem;
  {
    // A server that greets, then never answers.
    Server silent([](const std::string&, bool) { return std::string(); });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(DeliverByLmtp(silent.path(), "p@e.org", one, 1, problem));
    // The limit given is 1 second; the looser bound of 5 leaves room for a slow machine while
    // still catching a wait that does not end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_NE(problem.find("no answer after 1 s"), std::string::npos) << problem;
  }
  {
    // One that refuses the message after taking it.
    Server full([](const std::string& line, bool in_data) {
      // Only the end of the data is answered differently; the commands before it get Cyrus's
      // answers.
      if (in_data) return std::string(line == "." ? "452 4.2.2 Over quota\r\n" : "");
      return Cyrus(line, false);
    });
    // True although the message was refused: the 452 belongs to the one delivery, and `problem` is
    // empty on success.
    EXPECT_TRUE(DeliverByLmtp(full.path(), "p@e.org", one, 10, problem)) << problem;
    EXPECT_FALSE(one[0].done);
    EXPECT_EQ(one[0].problem, "452 4.2.2 Over quota");
  }
  {
    // The greeting is a proper 220, so it is the answer to LHLO that fails, at its first
    // character.
    Server rude([](const std::string&, bool) { return std::string("hello\r\n"); });
    // The case before left its refusal in this delivery, so it is set afresh.
    one[0] = {"alice", "x\n", false, ""};
    EXPECT_FALSE(DeliverByLmtp(rude.path(), "p@e.org", one, 10, problem));
    EXPECT_NE(problem.find("answered what is no reply: hello"), std::string::npos) << problem;
  }
  // Three lines, three cases: a bare LF gains a CR, a dot before an existing CR LF is doubled with
  // the line end kept, and "..c" gains one dot and the line end it lacked.
  EXPECT_EQ(DataOf("a\n.b\r\n..c"), "a\r\n..b\r\n...c\r\n.\r\n");
}

}  // namespace
}  // namespace korvel::tools::imap
