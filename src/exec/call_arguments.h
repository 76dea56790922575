// The arguments of a CALL by name whose list holds literals as well as markers.
#pragma once

#include <zn8cli.h>

#include "descr/state.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDiagArea;
struct cliStmt;

// A CALL by name sends its arguments as parameter values only, so a literal of the list travels
// as the value of a parameter of its own. While the request runs, the statement's parameter
// descriptors are a working pair that holds every argument in the order of the list: the
// application's bindings for its markers, and the literals that the scan recorded. The
// application's pair, its marker count and its description come back when the scope ends.
class CallArguments {
 public:
  explicit CallArguments(cliStmt& stmt) : stmt_(stmt) {}
  ~CallArguments() { restore(); }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  // Puts the working pair in place when the CALL has literal arguments; HYC00 when it has some
  // that the scan could not record, or that cannot travel in this request. Nothing is sent.
  SQLRETURN take(cliDiagArea& diag);

  bool active() const { return active_; }

 private:
  SQLRETURN build(int32_t arguments, cliDiagArea& diag);
  void restore() noexcept;

  cliStmt& stmt_;
  bool active_ = false;
  cliDescriptor apd_;
  cliDescriptor ipd_;
  Vector<SQLLEN> lengths_;  // of the literals, which have no buffers of the application's
  cliDescriptor* savedAPD_ = nullptr;
  cliDescriptor* savedIPD_ = nullptr;
  int32_t savedMarkers_ = 0;
  SharedDD savedDescription_;
};

// The description of the statement's markers alone, taken from `arguments`, the description of
// every argument of its CALL; null when the statement has no literal arguments.
SharedDD CLI_stpCompactCallParamDD(const cliStmt& stmt, const dataDescriptor& arguments);

}  // namespace zn8
