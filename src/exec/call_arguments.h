// The parameters of a statement whose text holds literals that travel as parameter values.
#pragma once

#include <zn8cli.h>

#include "descr/state.h"
#include "platform/os/memory.h"

namespace zn8 {

struct ScannedLiteral;
struct cliDiagArea;
struct cliStmt;

// A CALL by name sends its arguments as parameter values only, so a literal of the list travels
// as the value of a parameter of its own; so does every literal that the scan turned into a
// marker of another statement. While the request runs, the statement's parameter descriptors are
// a working pair that holds every marker of the text as sent, in text order: the application's
// bindings in the places of its markers, and the literals that the scan recorded in theirs. The
// application's pair, its marker count and its description come back when the scope ends, so
// that the application numbers, binds and describes only its own markers.
class ParamMapping {
 public:
  explicit ParamMapping(cliStmt& stmt) : stmt_(stmt) {}
  ~ParamMapping() { restore(); }
  ParamMapping(const ParamMapping&) = delete;
  ParamMapping& operator=(const ParamMapping&) = delete;

  // Puts the working pair in place when the CALL has literal arguments; HYC00 when it has some
  // that the scan could not record, or that cannot travel in this request. Nothing is sent.
  SQLRETURN take(cliDiagArea& diag);

  // CLI_execMapParamDescriptors: puts the working pair in place when the scan substituted
  // literals of a statement other than a CALL. Every parameter set of an array gets the
  // literals; HYC00 for what the pair can't carry (file references, a chain that would send the
  // values after the scope ends, a literal longer than the row of a row-wise array).
  SQLRETURN takeLiterals(cliDiagArea& diag);

  bool active() const { return active_; }

 private:
  // How the literals' values are laid out for the parameter sets.
  struct Layout {
    size_t sets = 1;
    bool rowWise = false;
    size_t stride = 0;  // the application's row size, row-wise
    SQLLEN base = 0;    // the application's bind offset, row-wise
    size_t literalsPlaced = 0;
  };

  SQLRETURN build(int32_t arguments, size_t sets, cliDiagArea& diag);
  void startPair(size_t count, size_t sets);
  Layout layoutOf(size_t sets);
  void placeLiteral(size_t argument, const ScannedLiteral& literal, Layout& layout);
  void install(int32_t arguments);
  void restore() noexcept;

  cliStmt& stmt_;
  bool active_ = false;
  cliDescriptor apd_;
  cliDescriptor ipd_;
  Vector<SQLLEN> lengths_;  // of the literals, one for each parameter set
  Vector<uint8_t> rows_;    // the literals' rows where the sets are bound row-wise
  cliDescriptor* savedAPD_ = nullptr;
  cliDescriptor* savedIPD_ = nullptr;
  int32_t savedMarkers_ = 0;
  SharedDD savedDescription_;
};

// The description of the statement's markers alone, taken from `arguments`, the description of
// every argument of its CALL; null when the statement has no literal arguments.
SharedDD CLI_stpCompactCallParamDD(const cliStmt& stmt, const dataDescriptor& arguments);

// Whether the scan turned literals of the statement, other than a CALL's arguments, into
// markers whose values it keeps.
bool CLI_execHasSubstitutedLiterals(const cliStmt& stmt);

// A description of every marker of a statement with substituted literals is kept beside the
// statement's, which then describes the application's markers alone, by their own numbering.
void CLI_execKeepMarkerDescription(cliStmt& stmt);

}  // namespace zn8
