// A monitoring library for the benchmark's connect with the transport pool on: in its pushdown
// mode it gives every database the pool settings of ZN8_BENCH_POOL ("name=value;..."), and none
// when that is empty, and does nothing else.
#include <zn8monitor.h>

#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
cscGlobalRecord cscGlobalInfo = {1, 0, {}, 6, 0, {}, {}, "benchpool", "1.0", 0, 1, "BENCHPOOL"};

int zn8MonitorInterfaceVersion(void) { return ZN8_MONITOR_VERSION; }
}

namespace {

// The settings, read once, as the nodes of a list.
struct Settings {
  Settings() {
    const char* given = std::getenv("ZN8_BENCH_POOL");
    for (std::string rest = given ? given : ""; !rest.empty();) {
      const size_t end = rest.find(';');
      const std::string item = rest.substr(0, end);
      const size_t equals = item.find('=');
      texts.emplace_back(item.substr(0, equals), item.substr(equals + 1));
      rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    nodes.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      nodes[i] = {i + 1 < texts.size() ? &nodes[i + 1] : nullptr, 0, 0, texts[i].first.data(),
                  texts[i].second.data()};
    }
  }
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<cscProperties_1> nodes;
};

cscProperties_1* poolSettings() {
  static Settings settings;
  return settings.nodes.empty() ? nullptr : settings.nodes.data();
}

int nextConnectionId = 1;  // the benchmark connects from one thread

}  // namespace

void sqlofmblkEx(void* block) { std::free(block); }

int sqle_cscDoPreConnectProcessing(int, int32_t* connectionId, int32_t* state, uint16_t, int16_t,
                                   const char*, const char*, int16_t, const char*, const char*,
                                   char** reply, const cscProperties_1*, const cscProperties_1*,
                                   const char*, void*, int32_t* refused, int16_t, int16_t) {
  *connectionId = nextConnectionId++;
  *state = 1;
  *reply = nullptr;
  *refused = 0;
  return 0;
}

int sqle_cscInvokeFreeConnectionToken(int32_t) { return 0; }
int sqle_cscInvokeIsMonitorEnabled(int32_t, int32_t* state, int64_t*, int64_t*, const char*,
                                   const char*, int32_t) {
  *state = 1;
  return 0;
}
int sqle_cscInvokeConnectCompleted(int32_t, cliCscConnData*) { return 0; }
int sqle_cscInvokeTxnStart(int32_t, cliCscTxnData*, int32_t*, int64_t*, int64_t*) { return 0; }
int sqle_cscInvokeTxnComplete(int32_t, cliCscTxnData*) { return 0; }
int sqle_cscInvokeStmtComplete(int32_t, cliCscStmtData*) { return 0; }

int sqle_cscGetDatabaseProperties(int32_t, char**, int32_t*, char**, cscProperties_1** properties,
                                  int32_t, int32_t, int64_t* group) {
  constexpr int64_t transportPool = 1;
  *properties = *group == transportPool ? poolSettings() : nullptr;
  return 0;
}

int sqle_cscInvokeFreeCSCProperties(cscProperties_1*) { return 0; }

int sqle_cscInvokeUpdateConnectionProperties(const char*, const char*, int32_t, int32_t* state,
                                             int32_t, int64_t*, const cscProperties_1*, void*) {
  *state = 1;
  return 0;
}
