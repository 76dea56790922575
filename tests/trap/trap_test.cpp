// The trap handler, in child processes that arm it through zn8cli.ini and then trap.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/odbc.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;
using testing::ContainsRegex;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// Each test writes an ini file into a private directory, forks a child that allocates an
// environment and usually traps, then judges from the parent. The child can report only through
// its exit status, the signal that ended it and the dump files it leaves, so its callbacks return
// small distinct codes instead of using expectations. The settings and the child's own SIGSEGV
// handler must be in place before the environment is allocated, since that is when the trap
// handler goes in.
constexpr int previousHandlerRan = 42;
constexpr char endMarkerText[] = "***E**O**D**M***";
// The length is given because a view made from the pointer alone would stop before the zero: 16
// visible characters, 17 with it.
constexpr std::string_view endMarker{endMarkerText, sizeof endMarkerText};  // and its zero byte

// Leaves with _exit, which may be called in a signal handler and skips the exit handlers and
// destructors inherited from the parent.
void previousHandler(int) { _exit(previousHandlerRan); }

// A file that can't be opened gives an empty string, so a missing dump shows up as a failed text
// match.
std::string contentsOf(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

struct Outcome {
  bool exited;
  int code;  // the exit status, or the signal that ended the child
  pid_t child;
};

class TrapHandler : public testing::Test {
 protected:
  TrapHandler() { fs::create_directories(directory); }
  ~TrapHandler() override { fs::remove_all(directory); }

  void writeIni(const std::string& lines) const {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // fork. Opening truncates, so a second call replaces the earlier settings.
    std::ofstream(directory / "zn8cli.ini") << "[COMMON]\n" << lines;
  }

  // The child puts its own SIGSEGV handler in place, allocates an environment, and does `act`.
  template <class Act>
  Outcome inChild(Act act) const {
    const pid_t child = fork();
    if (child == 0) {
      // Set after the fork, so the parent's environment stays as it was.
      setenv("ZN8_CLI_INI_PATH", directory.c_str(), 1);
      setenv("ZN8_DIAGPATH", directory.c_str(), 1);
      signal(SIGSEGV, previousHandler);
      SQLHENV env = SQL_NULL_HENV;
      if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) _exit(1);
      // Returning instead would let the child run the rest of the test and remove the directory
      // that the parent is about to read.
      _exit(act(env));
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status), child};
    return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1, child};
  }

  fs::path file(const std::string& name) const { return directory / name; }

  // Initialized before the constructor body, which creates it. The parent's process id keeps
  // concurrent runs apart.
  const fs::path directory = fs::temp_directory_path() / ("zn8trap" + std::to_string(getpid()));
};

void expectTrapFile(const std::string& text, pid_t child, int event) {
  EXPECT_THAT(text, StartsWith("\nzn8 build information: SQL10056 "));
  EXPECT_THAT(text, ContainsRegex("\nseconds since UTC 1/1/70:\t[0-9]+ +\n"));
  EXPECT_THAT(text, HasSubstr("\nPID: " + std::to_string(child) + ", TID: "));
  EXPECT_THAT(text, HasSubstr("\nevent: " + std::to_string(event) + "\n\n\n"));
  EXPECT_THAT(text, EndsWith(endMarker));
}

TEST_F(TrapHandler, FatalSignalWritesItsDumpsAndReachesThePreviousHandler) {
  writeIni("EventLogSignal=sigsegv, sigfpe\nEventLogFunction='samplelogdmp',SYSTEMSTACKDMP\n");
  // Either result means that raise came back; only the previous handler gives 42.
  const Outcome outcome = inChild([](SQLHENV) { return raise(SIGSEGV) == 0 ? 0 : 2; });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, previousHandlerRan);

  const std::string sample = contentsOf(file("elSample.log"));
  expectTrapFile(sample, outcome.child, SIGSEGV);
  EXPECT_THAT(sample, HasSubstr("\n\n\nCLI_elSampleLogFunction() called!!!\n***E**O**D**M***"));
  // The line of the time is 62 characters and its line feed.
  const size_t start = sample.find("seconds since");
  // The label and its tab take 26 characters, leaving 36 for digits and padding: a ten-digit time
  // is followed by 26 spaces.
  EXPECT_EQ(sample.find('\n', start) - start, 62U);

  const fs::path stack = file("clistack" + std::to_string(outcome.child) + ".dmp");
  const std::string dump = contentsOf(stack);
  expectTrapFile(dump, outcome.child, SIGSEGV);
  EXPECT_THAT(dump, HasSubstr("signal: 11, code: "));
  EXPECT_THAT(dump, HasSubstr("\nstack:\n"));
  for (const fs::path& written : {file("elSample.log"), stack}) {
    // Compared for equality, so a single group or other bit fails the check.
    EXPECT_EQ(fs::status(written).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  // ZN8TRACEDMP is not among the functions listed above, so its file must not appear.
  EXPECT_FALSE(fs::exists(file("zn8.dmp." + std::to_string(outcome.child))));
}

// A dump holds what the process held: an older file that others could read becomes private.
TEST_F(TrapHandler, AnOlderDumpFileBecomesPrivate) {
  writeIni("EventLogSignal=SIGUSR1\nEventLogFunction=SAMPLELOGDMP\n");
  std::ofstream(file("elSample.log")) << "older\n";
  // Set explicitly, because the mode of a new file depends on the umask.
  fs::permissions(file("elSample.log"), fs::perms(0644));
  const Outcome outcome = inChild([](SQLHENV) { return raise(SIGUSR1) == 0 ? 7 : 2; });
  EXPECT_EQ(outcome.code, 7);
  // The new dump is appended: the older line stays in front of it.
  EXPECT_THAT(contentsOf(file("elSample.log")), StartsWith("older\n\nzn8 build information"));
  EXPECT_EQ(fs::status(file("elSample.log")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TrapHandler, RealFaultIsDumpedThenHandedOn) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers stop a store through a null pointer before it faults";
#endif
  writeIni("EventLogSignal=SIGSEGV\nEventLogFunction=SAMPLELOGDMP ZN8TRACEDMP\n");
  const Outcome outcome = inChild([](SQLHENV) {
    *static_cast<volatile int*>(nullptr) = 1;
    // Reached only if the store did not end the child; 0 then fails the check for 42.
    return 0;
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, previousHandlerRan);
  expectTrapFile(contentsOf(file("elSample.log")), outcome.child, SIGSEGV);
  expectTrapFile(contentsOf(file("zn8.dmp." + std::to_string(outcome.child))), outcome.child,
                 SIGSEGV);
}

TEST_F(TrapHandler, FirstUserSignalContinuesAndNumbersLaterDumps) {
  writeIni("EventLogSignal=SIGUSR1\nEventLogFunction=SYSTEMSTACKDMP,ZN8TRACEDMP\n");
  const Outcome outcome = inChild([](SQLHENV) {
    raise(SIGUSR1);
    raise(SIGUSR1);
    return 7;  // execution went on after each
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, 7);
  const std::string pid = std::to_string(outcome.child);
  expectTrapFile(contentsOf(file("clistack" + pid + ".dmp")), outcome.child, SIGUSR1);
  // The second dump's number follows the process id here but precedes it in the zn8.dmp name
  // below.
  expectTrapFile(contentsOf(file("clistack" + pid + "_2.dmp")), outcome.child, SIGUSR1);
  expectTrapFile(contentsOf(file("zn8.dmp." + pid)), outcome.child, SIGUSR1);
  expectTrapFile(contentsOf(file("zn8.dmp_2." + pid)), outcome.child, SIGUSR1);
}

TEST_F(TrapHandler, SecondUserSignalAbortsAfterItsDumps) {
  writeIni("EventLogSignal=SIGUSR2\nEventLogFunction=SAMPLELOGDMP\n");
  const Outcome outcome = inChild([](SQLHENV) {
    raise(SIGUSR2);
    return 0;
  });
  // Needed beside the code, which alone can't tell an exit status from a signal of the same
  // number.
  EXPECT_FALSE(outcome.exited);
  EXPECT_EQ(outcome.code, SIGABRT);
  expectTrapFile(contentsOf(file("elSample.log")), outcome.child, SIGUSR2);
}

TEST_F(TrapHandler, TenTrapsAreDumpedAtMost) {
  writeIni("EventLogSignal=SIGUSR1\nEventLogFunction=SAMPLELOGDMP\n");
  const Outcome outcome = inChild([](SQLHENV) {
    // Two more than the limit: the last two must leave no dump, yet still let the child go on to
    // return 0.
    for (int i = 0; i < 12; ++i) raise(SIGUSR1);
    return 0;
  });
  EXPECT_EQ(outcome.code, 0);
  const std::string sample = contentsOf(file("elSample.log"));
  size_t headers = 0;
  for (size_t at = sample.find("CLI_elSampleLogFunction"); at != std::string::npos;
       at = sample.find("CLI_elSampleLogFunction", at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, 10U);
}

// Whether the child's own SIGSEGV handler is still the one in place.
int ownHandlerInPlace() {
  struct sigaction current {};
  // With a null new action, sigaction only reports the current one.
  sigaction(SIGSEGV, nullptr, &current);
  return current.sa_handler == previousHandler ? 0 : 3;
}

TEST_F(TrapHandler, InstallsOnlyWhenArmedAndGoesWithTheLastEnvironment) {
  struct Case {
    std::string ini;
    bool installs;
  };
  // Both settings are needed, with a function that dumps; the SIGBUS row is armed, but must leave
  // the SIGSEGV handler alone.
  const Case cases[] = {
      {"", false},
      {"EventLogSignal=SIGSEGV\n", false},
      {"EventLogSignal=SIGBUS\nEventLogFunction=SAMPLELOGDMP\n", false},
      {"EventLogSignal=SIGSEGV\nEventLogFunction=NODUMP\n", false},
      {"EventLogSignal=SIGSEGV\nEventLogFunction=SAMPLELOGDMP\n", true},
  };
  for (const Case& c : cases) {
    writeIni(c.ini);
    // The code names the step that failed: 4 after the first allocation, 5 after the free, 6 after
    // the second allocation.
    const Outcome outcome = inChild([&](SQLHENV env) {
      const bool replaced = ownHandlerInPlace() != 0;
      if (replaced != c.installs) return 4;
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      if (ownHandlerInPlace() != 0) return 5;
      // A later environment installs it again.
      SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
      return (ownHandlerInPlace() != 0) == c.installs ? 0 : 6;
    });
    EXPECT_EQ(outcome.code, 0) << c.ini;
  }
  // No child trapped, so installing the handler must not write a dump by itself.
  EXPECT_FALSE(fs::exists(file("elSample.log")));
}

}  // namespace
}  // namespace zn8::test
