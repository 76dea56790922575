// What monitoring keeps in a connection and in a statement.
#pragma once

#include <zn8monitor.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/os/memory.h"

namespace zn8 {

// The monitoring state of a connection.
enum class CscState : int32_t {
  Off = -1,       // for this connection, for good
  Undecided = 0,  // monitored only while the library has its settings pending
  On = 1,
  Ask = 2,  // the next transaction start asks the library
};

// A connection's monitoring record. It exists while the monitoring library watches the connection.
struct cscConnInfo {
  std::atomic<CscState> state = CscState::Undecided;
  int32_t connectionId = -1;  // the library's own number for the connection
  bool txnOpen = false;
  bool endPending = false;  // a reply ended the unit of work; the next completion reports it
  int64_t identityMask = 0;
  int64_t identityFlags = 0;
  bool connectDone = false;
  bool changedForPushdown = false;  // the application changed client information since the ask
  String preConnectReply;           // what the library answered before the connect, for its token

  // Client information that calls of WLM_SET_CLIENT_INFO set, for the user, workstation,
  // application and accounting string: the values that the last successful call made current,
  // and whether the connection's own option or that value is the one in force.
  static constexpr size_t clientInfoKinds = 4;
  std::array<String, clientInfoKinds> clientInfo;
  std::array<bool, clientInfoKinds> clientInfoFromCall{};

  cliCscTxnData txn{};
  std::array<String, 8> txnTexts;  // what the texts of `txn` point into
};

// A statement's monitoring block.
struct cliCscStmtInfo {
  uint32_t callStartSeconds = 0;
  uint32_t callStartMicroseconds = 0;
  uint32_t stmtStartSeconds = 0;
  uint32_t stmtStartMicroseconds = 0;
  bool excluded = false;
  bool active = false;
  bool multiCall = false;
  bool inCall = false;
  cliCscStmtData data{};
  // What the collection, package path and static key of `data` point into.
  std::array<String, 3> identityTexts;
  // The captured section that client optimization ran the prepared statement in: each new
  // execution clears the record, and takes the section again.
  int32_t capturedSection = 0;
  std::array<uint8_t, 8> capturedToken{};
  uint8_t capturedTokenFlag = 0;
  String capturedPackage;
};

struct DbcMonitor {
  Owned<cscConnInfo> csc;
};

struct StmtMonitor {
  Owned<cliCscStmtInfo> cscStmt;
};

}  // namespace zn8
