// The trap handler: on an armed signal it runs the armed dump functions, then lets the process go
// on, aborts it, or hands the signal to whatever handled it before.
//
// Everything the handler touches is prepared when it is installed: file names are built in static
// buffers, nothing is allocated, and no latch is waited for. Other threads go on running while the
// dumps are written; a POSIX process has no safe way to stop them from inside a handler.
#include <array>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdlib>

#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/os/signals.h"
#include "platform/text.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr int32_t trapLimit = 10;  // traps whose dumps are written per installation
constexpr char endMarkerText[] = "***E**O**D**M***";
constexpr std::string_view endMarker{endMarkerText, sizeof endMarkerText};  // with its zero byte
constexpr std::string_view levelToken = "SQL10056";
// The driver's level, as its build information gives it: version, build and fix pack.
constexpr std::string_view levelStrings[] = {"10.05.0006", "s170110", "6"};

struct Trap {
  int signal;
  const siginfo_t* info;
  const void* context;
};

struct TrapSignal {
  std::string_view name;
  int signal;
  bool armed = false;
  PreviousAction previous;
};

constinit std::array<TrapSignal, 6> trapSignalTable{{
    {"SIGUSR1", SIGUSR1},
    {"SIGUSR2", SIGUSR2},
    {"SIGINT", SIGINT},
    {"SIGILL", SIGILL},
    {"SIGFPE", SIGFPE},
    {"SIGSEGV", SIGSEGV},
}};

void CLI_elRunFunctions(const Trap& trap);
void CLI_elSampleLogFunction(const Trap& trap);
void CLI_elSystemStackFunction(const Trap& trap);
void CLI_utlTraceMemDumpFunction(const Trap& trap);
void CLI_elTraceDumpFunction(const Trap& trap);

struct DumpFunction {
  std::string_view name;
  void (*dump)(const Trap&);
  bool armed = false;
};

constinit std::array<DumpFunction, 4> dumpFunctionTable{{
    {"SAMPLELOGDMP", CLI_elSampleLogFunction},
    {"SYSTEMSTACKDMP", CLI_elSystemStackFunction},
    {"CLITRACE2MEMDMP", CLI_utlTraceMemDumpFunction},
    {"ZN8TRACEDMP", CLI_elTraceDumpFunction},
}};

constexpr size_t traceDumpRow = 3;  // ZN8TRACEDMP, which stops the product trace while it runs

constexpr size_t pathRoom = 4096;

struct TrapHandlerState {
  std::atomic<bool> installed = false;
  std::atomic<bool> currentTrapFatal = false;
  std::atomic<int32_t> trapCount = 0;
  std::atomic<int32_t> signalInProgress = -1;
  std::atomic<int32_t> trapsInProgress = 0;
  std::atomic<uint32_t> trappingThread = 0;
  sigjmp_buf recovery{};

  // Prepared when the handler is installed.
  std::array<char, pathRoom> diagDirectory{};  // ends with a separator; empty when there is none
  std::array<char, pathRoom> installDirectory{};
  std::array<char, 256> buildLine{};
  uint32_t process = 0;

  // Used only by the first trap, which the counter admits alone.
  std::array<char, pathRoom> path{};
  std::array<char, 512> line{};
};
constinit TrapHandlerState state;

// ---- Text and files inside the handler ----

std::string_view viewOf(const std::array<char, pathRoom>& buffer) { return buffer.data(); }

const char* pathOf(std::string_view directory, std::string_view name) {
  return FixedText(state.path.data(), state.path.size()).add(directory).add(name).c_str();
}

// The points at which the handler logs itself; the numbers are those the log shows.
enum class TrapProbe : int32_t {
  NotInstalled = 10,         // called while not installed
  DuringFatalTrap = 20,      // an armed trap while a fatal one is handled
  DuringTrap = 30,           // another armed trap while a non-fatal one is handled
  ReportDuringTrap = 40,     // SIGUSR1 while a non-fatal trap is handled
  DumpFunctionFaulted = 50,  // a dump function trapped, and the handler came back to its recovery
};

// The handler's own records go to the diagnostic log, each a fixed line.
void logProbe(TrapProbe probe, int signal) noexcept {
  if (viewOf(state.diagDirectory).empty()) return;
  std::array<char, pathRoom> path{};
  std::array<char, 160> line{};
  FixedText name(path.data(), path.size());
  name.add(viewOf(state.diagDirectory)).add("zn8diag.log");
  FixedText text(line.data(), line.size());
  text.add("pid ").add(state.process).add(" tid ").add(rawThreadId());
  text.add(" Severe trap handler: probe ")
      .add(static_cast<int32_t>(probe))
      .add(", signal ")
      .add(int32_t{signal});
  text.add("\n");
  const int file = openPrivateForAppend(name.c_str());
  writeAll(file, text.view());
  closeDescriptor(file);
}

void writeTrapHeader(int file) {
  writeAll(file, "\n");
  writeAll(file, state.buildLine.data());
  FixedText line(state.line.data(), state.line.size());
  line.add("seconds since UTC 1/1/70:\t").add(secondsSinceEpoch()).pad(62, ' ').add("\n");
  writeAll(file, line.view());
  line.clear().add("PID: ").add(state.process).add(", TID: ").add(rawThreadId()).add("\n");
  writeAll(file, line.view());
  line.clear().add("event: ").add(state.signalInProgress.load()).add("\n\n\n");
  writeAll(file, line.view());
}

// Opens a trap file at its end and writes the trap header; -1 when no file opened.
int CLI_elOpenTrapFile(const char* fileName, std::string_view directory) {
  std::array<char, 64> fallback{};
  if (fileName == nullptr) {
    fileName =
        FixedText(fallback.data(), fallback.size()).add(state.process).add(".cli.trap.bin").c_str();
  }
  int file = directory.empty() ? -1 : openPrivateForAppend(pathOf(directory, fileName));
  if (file < 0) {
    if (viewOf(state.diagDirectory).empty()) return -1;
    file = openPrivateForAppend(pathOf(viewOf(state.diagDirectory), fileName));
  }
  if (file >= 0) writeTrapHeader(file);
  return file;
}

void endTrapFile(int file) {
  writeAll(file, endMarker);
  closeDescriptor(file);
}

// ---- The dump functions ----

void CLI_elSampleLogFunction(const Trap&) {
  const int file = CLI_elOpenTrapFile("elSample.log", viewOf(state.diagDirectory));
  if (file < 0) return;
  writeAll(file, "CLI_elSampleLogFunction() called!!!\n");
  endTrapFile(file);
}

// The first dumped trap of the process has the plain name, later ones their number.
const char* numberedName(std::array<char, 64>& buffer, std::string_view stem,
                         std::string_view ending, bool processFirst) {
  FixedText name(buffer.data(), buffer.size());
  const int32_t count = state.trapCount.load();
  if (processFirst) {
    name.add(stem).add(state.process);
    if (count > 1) name.add("_").add(count);
    return name.add(".").add(ending).c_str();
  }
  name.add(stem);
  if (count > 1) name.add("_").add(count);
  return name.add(".").add(state.process).c_str();
}

void writeSignalDetails(int file, const Trap& trap) {
  FixedText line(state.line.data(), state.line.size());
  line.add("signal: ").add(int32_t{trap.signal});
  if (trap.info != nullptr) {
    line.add(", code: ").add(int32_t{trap.info->si_code});
    line.add(", address: ").add(reinterpret_cast<uintptr_t>(trap.info->si_addr));
  }
  line.add("\ninstallation: ").add(viewOf(state.installDirectory)).add("\n\nstack:\n");
  writeAll(file, line.view());
}

void CLI_elSystemStackFunction(const Trap& trap) {
  std::array<char, 64> name{};
  const int file =
      CLI_elOpenTrapFile(numberedName(name, "clistack", "dmp", true), viewOf(state.diagDirectory));
  if (file < 0) return;
  writeSignalDetails(file, trap);
  writeStackFrames(file);
  endTrapFile(file);
}

// No thread keeps its trace in a memory ring yet, so there is nothing to write.
void CLI_utlTraceMemDumpFunction(const Trap&) {}

void CLI_elTraceDumpFunction(const Trap&) {
  if (viewOf(state.diagDirectory).empty()) return;
  std::array<char, 64> name{};
  const int file =
      CLI_elOpenTrapFile(numberedName(name, "zn8.dmp", "", false), viewOf(state.diagDirectory));
  if (file < 0) return;
  dumpProductTraceInHandler(file);
  endTrapFile(file);
}

// ---- The handler ----

TrapSignal* rowOf(int signal) {
  for (TrapSignal& row : trapSignalTable) {
    if (row.signal == signal) return &row;
  }
  return nullptr;
}

void passOn(int signal, const siginfo_t* info) {
  TrapSignal* row = rowOf(signal);
  static PreviousAction none;
  passOnSignal(signal, info, row != nullptr ? row->previous : none);
}

// Another armed signal while the first trap is handled: no dumps for it.
void answerNestedTrap(int signal, const siginfo_t* info) {
  const bool sameThread = state.trappingThread.load() == rawThreadId();
  const bool fatal = state.currentTrapFatal.load();
  if (signal == SIGUSR1 && !fatal) {
    if (!CLI_elTrapLimitReached() && !sameThread) logProbe(TrapProbe::ReportDuringTrap, signal);
    return;
  }
  if (sameThread) siglongjmp(state.recovery, -1);  // a dump function trapped
  logProbe(fatal ? TrapProbe::DuringFatalTrap : TrapProbe::DuringTrap, signal);
  if (signal == SIGUSR2 || (fatal && signal == SIGUSR1)) return;
  passOn(signal, info);
}

void runDumps(const Trap& trap) {
  DumpFunction& traceDump = dumpFunctionTable[traceDumpRow];
  static bool stopTrace = false;  // static: it outlives the jump back
  stopTrace = traceDump.armed && setCallCondition(CallCondition::Probed, false);
  // A fault inside a dump function comes back here, and the dumps not run yet are skipped.
  if (sigsetjmp(state.recovery, 1) == 0) {
    state.signalInProgress = trap.signal;
    ++state.trapCount;
    CLI_elRunFunctions(trap);
  } else {
    logProbe(TrapProbe::DumpFunctionFaulted, trap.signal);
  }
  state.signalInProgress = -1;
  if (stopTrace) setCallCondition(CallCondition::Probed, true);
}

void CLI_elExceptionHandler(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  TrapSignal* row = rowOf(signal);
  if (!state.installed.load()) logProbe(TrapProbe::NotInstalled, signal);
  if (!state.installed.load() || row == nullptr || !row->armed) {
    passOn(signal, info);
    errno = savedErrno;
    return;
  }
  if (state.trapsInProgress.fetch_add(1) + 1 > 1) {
    answerNestedTrap(signal, info);
    errno = savedErrno;
    return;
  }
  state.currentTrapFatal = CLI_elIsFatalSignal(signal);
  state.trappingThread = rawThreadId();
  if (!CLI_elTrapLimitReached()) runDumps({signal, info, context});
  state.trappingThread = 0;
  if (signal == SIGUSR2) {
    state.trapsInProgress = 0;
    abort();
  }
  if (signal != SIGUSR1) passOn(signal, info);
  state.trapsInProgress = 0;
  errno = savedErrno;
}

void CLI_elRunFunctions(const Trap& trap) {
  for (const DumpFunction& row : dumpFunctionTable) {
    if (row.armed) row.dump(trap);
  }
}

// ---- Installation ----

bool isSeparator(char c) { return c == '\'' || c == ',' || c == ' '; }

// Arms the first row of each name in the list; names without a row are ignored.
template <class Row, size_t N>
bool armNamed(std::array<Row, N>& table, std::string_view list) {
  bool armed = false;
  while (!list.empty()) {
    const size_t start =
        std::min(list.size(), size_t(std::ranges::find_if_not(list, isSeparator) - list.begin()));
    list.remove_prefix(start);
    const size_t end = size_t(std::ranges::find_if(list, isSeparator) - list.begin());
    const String token = asciiUpper(list.substr(0, end));
    list.remove_prefix(end);
    for (Row& row : table) {
      if (token.empty() || row.name != token) continue;
      row.armed = true;
      armed = true;
      break;
    }
  }
  return armed;
}

void prepareTexts() {
  String directory = sqltGetDiagPath();
  if (!directory.empty() && !directory.ends_with('/')) directory += '/';
  FixedText(state.diagDirectory.data(), state.diagDirectory.size()).add(directory);
  FixedText(state.installDirectory.data(), state.installDirectory.size())
      .add(ossDirectoryName(driverPath()));
  FixedText(state.buildLine.data(), state.buildLine.size())
      .add("zn8 build information: ")
      .add(levelToken)
      .add(" ")
      .add(levelStrings[0])
      .add(" ")
      .add(levelStrings[1])
      .add(" ")
      .add(levelStrings[2])
      .add("\n");
  state.process = processId();
  prepareStackWalk();
}

}  // namespace

int32_t CLI_elInstall(std::string_view signals, std::string_view functions) {
  if (state.installed) return 0;
  state.currentTrapFatal = false;
  state.trapCount = 0;
  state.signalInProgress = -1;
  const bool signalArmed = armNamed(trapSignalTable, signals);
  const bool functionArmed = armNamed(dumpFunctionTable, functions);
  if (!signalArmed || !functionArmed) return -1;
  prepareTexts();
  state.installed = true;
  for (TrapSignal& row : trapSignalTable) {
    if (row.armed && !row.previous.saved) {
      installSignalHandler(row.signal, CLI_elExceptionHandler, row.previous);
    }
  }
  return 0;
}

void CLI_elUninstall() {
  if (!state.installed.exchange(false)) return;
  for (TrapSignal& row : trapSignalTable) restoreSignalHandler(row.signal, row.previous);
}

bool CLI_elIsInstalled() { return state.installed; }

bool CLI_elIsFunctionEnabled(std::string_view name) {
  for (const DumpFunction& row : dumpFunctionTable) {
    if (row.name == name) return row.armed;
  }
  return false;
}

bool CLI_elIsSignalEnabled(int signal) {
  const TrapSignal* row = rowOf(signal);
  return row != nullptr && row->armed;
}

bool CLI_elIsTraceDumpEnabled() { return dumpFunctionTable[traceDumpRow].armed; }
bool CLI_elTrapLimitReached() { return state.trapCount >= trapLimit; }
bool CLI_elIsFatalSignal(int signal) { return signal != SIGUSR1 && signal != -1; }
bool CLI_elIsTrapInProgress() { return state.trapsInProgress.load() != 0; }

void CLI_elRaiseUser1() {
  if (state.installed && CLI_elIsSignalEnabled(SIGUSR1) && !CLI_elTrapLimitReached()) {
    raise(SIGUSR1);
  }
}

void CLI_elRaiseUser2() {
  if (state.installed && CLI_elIsSignalEnabled(SIGUSR2)) raise(SIGUSR2);
}

}  // namespace zn8
