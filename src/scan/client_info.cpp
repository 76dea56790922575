// The argument list of a CALL of WLM_SET_CLIENT_INFO, read for the monitor: literals and NULLs
// are values, markers are noted by position, and a list of another form is marked as such.
#include "blocks/handles.h"
#include "platform/text.h"
#include "scan/internal.h"
#include "scan/scan.h"

namespace zn8 {
namespace {

bool isQuoted(std::string_view token) {
  return token.size() >= 2 && token.front() == '\'' && token.back() == '\'';
}

// run walks the top level of the list and calls parenthesized for an argument that is itself in
// brackets. value and marker both raise count_, so it is the 1-based position of the current
// argument and, at the end, the number of arguments found.
class ClientInfoScan {
 public:
  ClientInfoScan(const cliDbc& dbc, std::string_view text, const CharMap& map,
                 ClientInfoArguments& out)
      : dbc_(dbc), rest_(text), map_(map), out_(out) {}

  void run();

 private:
  std::string_view next() { return CLI_scnNextToken(dbc_, rest_, map_); }
  void value(std::string_view token, bool isNull) {
    // Counted even past valueArguments, so the total stays right for the check at the end of run.
    ++count_;
    if (count_ <= ClientInfoArguments::valueArguments) {
      // Cuts off the quotes: 'abc' gives abc. Doubled quotes inside are left as they are.
      out_.values.push_back(
          {count_, isNull ? String() : String(token.substr(1, token.size() - 2)), isNull});
    }
  }
  void marker() {
    ++count_;
    // Takes the first free slot; once all are taken, the marker is counted without its position
    // being kept.
    for (int32_t& slot : out_.markerPositions) {
      if (slot == ClientInfoArguments::noMarker) {
        slot = count_;
        return;
      }
    }
  }
  bool parenthesized(std::string_view& previous);

  const cliDbc& dbc_;
  std::string_view rest_;
  const CharMap& map_;
  ClientInfoArguments& out_;
  int32_t count_ = 0;
  bool bad_ = false;
};

void ClientInfoScan::run() {
  std::string_view previous;
  while (!bad_) {
    std::string_view token = next();
    if (token.empty()) break;
    const bool opensArgument = previous == "(" || previous == ",";
    if (token.front() == '\'') {
      // Only a literal right after ( or , starts an argument: in 'a' || 'b' the second is passed
      // over.
      if (opensArgument && isQuoted(token)) value(token, false);
    } else if (equalsIgnoringCase(token, "NULL")) {
      const std::string_view after = next();
      if (after != ")" && after != ",") {
        bad_ = true;
        break;
      }
      value(token, true);
      // The token after NULL has already been consumed, so it has to serve as previous for the
      // next argument.
      token = after;
    } else if (token == "?" || token == ":") {
      marker();
    } else if (token == "(" && opensArgument) {
      if (!parenthesized(token)) break;
    }
    previous = token;
  }
  const int32_t expected = dbc_.serverIs(ServerType::Host) ? ClientInfoArguments::valueArguments
                                                           : ClientInfoArguments::mostArguments;
  out_.captureFailed = bad_ || count_ != expected;
}

// ('x'), (NULL) or (SELECT 'x' FROM SYSJVQ.SYSDUMMY1). Leaves in `previous` the token after it.
bool ClientInfoScan::parenthesized(std::string_view& previous) {
  // ('x') stays in Start throughout; the SELECT form has to pass Selected, Value, From and Dummy
  // in that order.
  enum class Sub { Start, Selected, Value, From, Dummy } sub = Sub::Start;
  int depth = 1;
  bool selected = false;
  std::string_view token = next();
  while (depth > 0 && !token.empty()) {
    const bool isNull = equalsIgnoringCase(token, "NULL");
    std::string_view following;
    if (isNull) {
      following = next();
      if (following != ")" && following != ",") return !(bad_ = true);
    }
    if (isQuoted(token) || isNull) {
      if (sub == Sub::Selected) sub = Sub::Value;
      if (sub == Sub::Start || sub == Sub::Value) {
        if (sub == Sub::Value) selected = true;
        value(token, isNull);
      }
    } else if (equalsIgnoringCase(token, "SELECT")) {
      if (sub != Sub::Start) return !(bad_ = true);
      sub = Sub::Selected;
    } else if (equalsIgnoringCase(token, "FROM")) {
      if (sub != Sub::Value) return !(bad_ = true);
      sub = Sub::From;
    } else if (equalsIgnoringCase(token, "SYSJVQ.SYSDUMMY1")) {
      if (sub != Sub::From) return !(bad_ = true);
      sub = Sub::Dummy;
    }
    // After NULL the token that matters for the depth is the one read ahead, not NULL itself.
    const std::string_view current = isNull ? following : token;
    if (current == "(") ++depth;
    if (current == ")") --depth;
    // At depth 0 the closing bracket itself is kept, and run takes it as previous.
    token = depth > 0 ? next() : current;
  }
  if (selected && sub != Sub::Dummy) return !(bad_ = true);
  previous = token;
  return true;
}

}  // namespace

void CLI_scnScanClientInfoCall(cliDbc& dbc, cliStmt& stmt, std::string_view arguments,
                               const CharMap& map) {
  stmt.clientInfoArgs = {};
  // A "," must stay a token of its own.
  const char separator = dbc.cDecimalSeparator;
  dbc.cDecimalSeparator = '.';
  // The scan holds dbc by reference and so sees the changed separator; it has to finish before the
  // old one is put back.
  ClientInfoScan(dbc, arguments, map, stmt.clientInfoArgs).run();
  dbc.cDecimalSeparator = separator;
}

}  // namespace zn8
