// The connect dialog on a terminal: an application that connects with SQL_DRIVER_PROMPT or
// SQL_DRIVER_COMPLETE runs on a pseudo-terminal, and the test types the answers.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The client, with the terminal that the test reads and types on.
class Client {
 public:
  // Without `terminal` the client has none: it runs in a session of its own, its streams a pipe.
  Client(std::vector<std::string> arguments, bool terminal) {
    std::vector<char*> argv;
    static std::string program = PROMPT_CLIENT;
    argv.push_back(program.data());
    for (std::string& argument : arguments_ = std::move(arguments)) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (terminal) {
      pid_ = forkpty(&output_, nullptr, nullptr, nullptr);
    } else {
      int pipe[2];
      EXPECT_EQ(::pipe(pipe), 0);
      pid_ = fork();
      if (pid_ == 0) {
        setsid();
        dup2(pipe[1], 1);
        dup2(pipe[1], 2);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
      }
      close(pipe[1]);
      output_ = pipe[0];
    }
    if (pid_ == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Client() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(output_);
  }

  // Reads until `text` has appeared after what was read before; false after ten seconds.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find(text, from_) == std::string::npos) {
      pollfd ready{output_, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || poll(&ready, 1, 200) < 0) return false;
      char buffer[512];
      if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) return false;
      seen_.append(buffer, size_t(got));
    }
    from_ = seen_.find(text, from_) + text.size();
    return true;
  }

  void type(const std::string& line) {
    const std::string typed = line + "\n";
    EXPECT_EQ(write(output_, typed.data(), typed.size()), ssize_t(typed.size()));
  }
  // The end of the input, as the user's end-of-file character gives it.
  void endInput() { EXPECT_EQ(write(output_, "\x04", 1), 1); }

  // The result line: the return code and the first SQLSTATE.
  std::string result() {
    if (!waitFor("result ") || !waitFor("\n")) return "no result in: " + seen_;
    const size_t start = seen_.rfind("result ");
    return seen_.substr(start + 7, seen_.find_first_of("\r\n", start) - start - 7);
  }

  const std::string& seen() const { return seen_; }

 private:
  std::vector<std::string> arguments_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::string seen_;
  size_t from_ = 0;
};

std::string contentsOf(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class Prompt : public ::testing::Test {
 protected:
  Prompt() { server.acceptOnly("ann", "pw-typed"); }
  ~Prompt() override { fs::remove(traceFile); }

  std::string address() const {
    return "DSN=SAMPLE;DATABASE=SAMPLE;HOSTNAME=127.0.0.1;PORT=" + std::to_string(server.port()) +
           ";PROTOCOL=TCPIP;";
  }

  ScriptedServer server;
  const fs::path traceFile =
      fs::temp_directory_path() / ("zn8prompt" + std::to_string(getpid()) + ".trc");
};

TEST_F(Prompt, ThePromptAsksForWhatIsMissingAndReadsThePasswordWithoutEcho) {
  Client client(
      {"connect", address() + "UID=ann;", std::to_string(SQL_DRIVER_COMPLETE), traceFile.string()},
      true);
  ASSERT_TRUE(client.waitFor("Data source name [SAMPLE]: ")) << client.seen();
  client.type("");
  ASSERT_TRUE(client.waitFor("User ID [ann]: ")) << client.seen();
  client.type("");
  ASSERT_TRUE(client.waitFor("Password: ")) << client.seen();
  client.type("pw-typed");
  ASSERT_TRUE(client.waitFor("Change the password (y/n) [n]: ")) << client.seen();
  client.type("");
  ASSERT_TRUE(client.waitFor("Mode (share/exclusive) [share]: ")) << client.seen();
  client.type("");
  EXPECT_EQ(client.result(), "0 none") << client.seen();
  EXPECT_THAT(client.seen(), Not(HasSubstr("pw-typed")));
  EXPECT_EQ(server.lastLogin().password, "pw-typed");
  EXPECT_THAT(contentsOf(traceFile), Not(HasSubstr("pw-typed")));
}

TEST_F(Prompt, ANewPasswordIsTypedTwiceUntilBothAgree) {
  Client client({"connect", address(), std::to_string(SQL_DRIVER_PROMPT)}, true);
  for (const char* answer :
       {"", "ann", "pw-typed", "y", "new-one", "new-two", "new-one", "new-one", "exclusive"}) {
    ASSERT_TRUE(client.waitFor(": ")) << client.seen();
    client.type(answer);
  }
  EXPECT_EQ(client.result(), "0 none") << client.seen();
  EXPECT_THAT(client.seen(), HasSubstr("are not the same"));
  EXPECT_THAT(client.seen(), Not(HasSubstr("new-")));
  EXPECT_EQ(server.lastLogin().newPassword, "new-one");
}

TEST_F(Prompt, TheEndOfTheInputCancelsTheConnect) {
  Client client({"connect", address(), std::to_string(SQL_DRIVER_PROMPT)}, true);
  ASSERT_TRUE(client.waitFor("Data source name [SAMPLE]: ")) << client.seen();
  client.endInput();
  EXPECT_EQ(client.result(), std::to_string(SQL_NO_DATA) + " none") << client.seen();
  EXPECT_EQ(server.connectionsAccepted(), 0u);
}

// Without a terminal nothing is asked: what the string gives is all there is.
TEST_F(Prompt, WithoutATerminalTheConnectUsesWhatItIsGiven) {
  Client complete(
      {"connect", address() + "UID=ann;PWD=pw-typed;", std::to_string(SQL_DRIVER_PROMPT)}, false);
  EXPECT_EQ(complete.result(), "0 none") << complete.seen();
  Client missing({"connect", address() + "UID=ann;", std::to_string(SQL_DRIVER_COMPLETE)}, false);
  EXPECT_THAT(missing.result(), HasSubstr("-1 08001")) << missing.seen();
}

// A process that has allocated no environment has nothing to reload into.
TEST(ReloadConfig, BeforeTheFirstEnvironmentTheDriverIsNotInitialized) {
  Client client({"reload"}, false);
  EXPECT_THAT(client.result(), testing::StartsWith("-1 CLI0227E ")) << client.seen();
}

}  // namespace
}  // namespace zn8::test
