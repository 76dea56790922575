// The clock, the process's identities and its environment.
#include "platform/os/os.h"

#include <dlfcn.h>
#include <linux/futex.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/text.h"

namespace zn8 {

// A thread that finds the latch held marks it contended and sleeps while it stays so; the unlock
// that finds it contended wakes one sleeper, which marks it contended again, as others may sleep.
void Latch::waitAndLock() noexcept {
  while (state_.exchange(Contended, std::memory_order_acquire) != Free) {
    syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, Contended, nullptr, nullptr, 0);
  }
}

void Latch::releaseContended() noexcept {
  state_.store(Free, std::memory_order_release);
  wakeOne();
}

void Latch::wakeOne() noexcept {
  syscall(SYS_futex, &state_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

WallTime sqloGetGMTTime() {
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  const auto whole = floor<seconds>(now);
  return {whole.count(), static_cast<int32_t>(floor<microseconds>(now - whole).count())};
}

String sqlotims(WallTime time) {
  const time_t seconds = time.seconds;
  tm local{};
  localtime_r(&seconds, &local);
  std::array<char, 64> text{};
  const size_t length = strftime(text.data(), text.size(), "%Y-%m-%d-%H.%M.%S", &local);
  snprintf(text.data() + length, text.size() - length, ".%06d", time.microseconds);
  return text.data();
}

String sqlrxf2a(double seconds) {
  std::array<char, 32> text{};
  std::to_chars(text.data(), &text.back(), seconds, std::chars_format::scientific, 6);
  return concat(seconds < 0 ? "" : "+", asciiUpper(text.data()));
}

uint32_t processId() { return static_cast<uint32_t>(getpid()); }
uint32_t threadId() { return static_cast<uint32_t>(gettid()); }

String hostName() {
  std::array<char, 257> name{};
  return gethostname(name.data(), name.size() - 1) == 0 ? name.data() : "";
}

std::optional<String> numericHostAddress(std::string_view host) {
  if (host.empty()) return std::nullopt;
  const String name(host);
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, nullptr, &found) != 0 || !found) return std::nullopt;
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  std::array<char, NI_MAXHOST> address{};
  if (getnameinfo(found->ai_addr, found->ai_addrlen, address.data(), address.size(), nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    return std::nullopt;
  }
  return String(address.data());
}

String userName() {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> storage;
  getpwuid_r(geteuid(), &entry, storage.data(), storage.size(), &found);
  return found ? found->pw_name : "";
}

String currentDirectory() {
  std::array<char, PATH_MAX> path{};
  return getcwd(path.data(), path.size()) ? path.data() : "";
}

OsInfo operatingSystem() {
  utsname system{};
  if (uname(&system) != 0) return {};
  return {system.sysname, system.release, system.version, system.machine};
}

// The library doesn't move while it is loaded, and each environment asks where it lies. The copy
// kept is in the library's own storage: outside the pool, whose blocks the handles' lifetimes are
// checked by, with nothing to destroy, so that a connect from an exit handler still finds it, and
// nothing on the heap that an unload of the library would leave behind.
String driverPath() {
  static const std::array<char, PATH_MAX> path = [] {
    std::array<char, PATH_MAX> name{};
    Dl_info module{};
    if (dladdr(reinterpret_cast<void*>(&driverPath), &module) != 0 && module.dli_fname != nullptr)
      std::snprintf(name.data(), name.size(), "%s", module.dli_fname);
    return name;
  }();
  return String(path.data());
}

// Looked up in the library's own handle, and only a definition in the library itself counts: a
// driver manager loaded before us defines the same names.
std::optional<std::string_view> environmentValue(const char* name) {
  const char* value = secure_getenv(name);
  if (value == nullptr) return std::nullopt;
  return value;
}

std::string_view environmentLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const auto value = environmentValue(name); value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace zn8
