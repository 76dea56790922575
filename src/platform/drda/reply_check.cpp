// What each command's reply may and must bring. A reply that breaks these rules belongs to another
// request, or has lost part of itself on the way: either way the replies are out of step with the
// requests, and nothing that follows can be trusted.
#include <algorithm>
#include <string_view>

#include "platform/drda/reply.h"
#include "platform/text.h"

namespace zn8::drda {

struct CommandRule {
  CodePoint command;
  // The rule holds for the command only where it carries this parameter as true; none: always.
  CodePoint askedBy;
  Flags<ReplyPart> allowed;  // beyond the SQLCA
  Flags<ReplyPart> needed;   // one of them, unless the command failed
  Flags<ReplyPart> once;
};

namespace {

using enum ReplyPart;

// The objects that answer particular commands. The SQLCA, the type definitions and the reply
// messages that refuse a command may answer any command, and so may objects that the layer does
// not know.
struct PartRow {
  CodePoint object;
  ReplyPart part;
  std::string_view name;  // for the reason of a damaged conversation
};

constexpr PartRow partRows[] = {
    {SQLCARD, Sqlca, "an SQLCA"},
    {ENDUOWRM, EndOfUnitOfWork, "the end of a unit of work"},
    {SQLDARD, Description, "a description"},
    {SQLDTARD, OutputValues, "output values"},
    {RDBUPDRM, Update, "an update"},
    {RSLSETRM, ResultSets, "result sets"},
    {SQLRSLRD, ResultSetNames, "names of result sets"},
    {OPNQRYRM, QueryOpened, "an opened query"},
    {OPNQFLRM, OpenFailed, "a failed open"},
    {QRYPOPRM, AlreadyOpen, "an open query"},
    {QRYDSC, RowDescription, "a row description"},
    {SQLCINRD, ColumnsOfResultSet, "a result set's columns"},
    {QRYDTA, Rows, "rows"},
    {EXTDTA, LobValues, "LOB values"},
    {ENDQRYRM, EndOfQuery, "the end of a query"},
    {QRYNOPRM, NotOpen, "a query that is not open"},
};

constexpr Flags<ReplyPart> queryParts{QueryOpened, RowDescription, Rows, LobValues, EndOfQuery};

// A query may end, and a server that commits at the end of the data says so, with its rows. An
// open may describe its query again, when the server compiled it again since the prepare. An
// execute gets output values only where it asks for them (a CALL with parameters, a SELECT INTO),
// and a server answers one that has none to give with its SQLCA alone: where the driver knows
// that values are due, its request says so and the completion holds the reply to it. The first
// row that fits a command is its rule.
constexpr Flags<ReplyPart> executeParts =
    queryParts |
    Flags<ReplyPart>{Update, EndOfUnitOfWork, ResultSets, ResultSetNames, ColumnsOfResultSet};
constexpr Flags<ReplyPart> executeOnce{Update, EndOfUnitOfWork, ResultSets, ResultSetNames};

constexpr CommandRule commandRules[] = {
    {RDBCMM, {}, EndOfUnitOfWork, EndOfUnitOfWork, EndOfUnitOfWork},
    {RDBRLLBCK, {}, EndOfUnitOfWork, EndOfUnitOfWork, EndOfUnitOfWork},
    {PRPSQLSTT, {}, Description, {Description, Sqlca}, Description},
    {DSCSQLSTT, {}, Description, {Description, Sqlca}, Description},
    {EXCSQLIMM, {}, {Update, EndOfUnitOfWork}, Sqlca, {Update, EndOfUnitOfWork}},
    {EXCSQLSET, {}, {}, Sqlca, {}},
    {EXCSQLSTT,
     OUTEXP,
     executeParts | OutputValues,
     {Sqlca, OutputValues},
     executeOnce | OutputValues},
    // Some servers send a CALL's values unasked; the completion refuses them to other executes.
    {EXCSQLSTT, {}, executeParts | OutputValues, {Sqlca, OutputValues}, executeOnce | OutputValues},
    {OPNQRY,
     {},
     queryParts | Flags<ReplyPart>{Description, OpenFailed, AlreadyOpen, EndOfUnitOfWork},
     QueryOpened,
     {Description, QueryOpened, EndOfUnitOfWork}},
    {CNTQRY,
     {},
     {Rows, LobValues, EndOfQuery, NotOpen, EndOfUnitOfWork},
     {Rows, EndOfQuery, NotOpen, Sqlca},  // the end of the data may come as an SQLCA alone
     {EndOfQuery, EndOfUnitOfWork}},
    {CLSQRY, {}, NotOpen, {Sqlca, NotOpen}, {}},
    {GETNXTCHK, {}, LobValues, {LobValues, Sqlca}, LobValues},
    {FREPRVREF, {}, {}, Sqlca, {}},
};

constexpr int16_t anyNumberOfBlocks = -1;

// A code point as a user's report quotes it, so that the reason names the two that disagreed.
String hexOf(CodePoint point) {
  const auto value = static_cast<unsigned>(point);
  return concat("0x", hexDigit(value >> 12), hexDigit(value >> 8), hexDigit(value >> 4),
                hexDigit(value));
}

}  // namespace

ReplyCheck::ReplyCheck(ByteView command) {
  constexpr size_t headerSize = 4;
  if (command.size() < headerSize) return;
  command_ = static_cast<CodePoint>(command[2] << 8 | command[3]);
  parameters_ = command.subspan(headerSize);
  // A flag that is false is as good as none.
  const auto carries = [&](CodePoint parameter) {
    const auto data = findParameter(parameters_, parameter);
    return data && !(data->size() == 1 && data->front() == wireFalse);
  };
  const auto* rule = std::ranges::find_if(commandRules, [&](const CommandRule& row) {
    return row.command == command_ && (row.askedBy == CodePoint{} || carries(row.askedBy));
  });
  rule_ = rule == std::end(commandRules) ? nullptr : rule;
}

void ReplyCheck::take(CodePoint object) {
  const auto* row = std::ranges::find(partRows, object, &PartRow::object);
  if (!rule_ || row == std::end(partRows)) return;
  const ReplyPart part = row->part;
  if (part != Sqlca && !rule_->allowed.has(part)) {
    damaged(concat("a reply brought ", row->name, " (", hexOf(object),
                   ") to a request that cannot get it (", hexOf(command_), ")"));
  }
  if (seen_.has(part) && rule_->once.has(part)) {
    damaged(concat("a reply brought ", row->name, " (", hexOf(object), ") twice to a request (",
                   hexOf(command_), ")"));
  }
  seen_.set(part);

  // Unless the request allowed more, a query's rows come in one block per reply.
  if (part == QueryOpened) blocks_ = 0;
  if (part != Rows || ++blocks_ == 1) return;
  // Only a second block looks for what the request allowed, so that most replies never search it.
  const auto extraBlocks = parameterOr<int16_t>(parameters_, MAXBLKEXT, 0);
  if (blocks_ > 1 + extraBlocks && extraBlocks != anyNumberOfBlocks) {
    damaged("a reply brought more blocks of rows than were asked for");
  }
}

void ReplyCheck::finish(const std::optional<sqlca>& ca) const {
  const bool failed = ca && ca->sqlcode < 0;
  if (!rule_ || failed || seen_.any(rule_->needed)) return;
  const auto* needed = std::ranges::find_if(
      partRows, [&](const PartRow& row) { return rule_->needed.has(row.part); });
  damaged(concat("a reply lacks ", needed->name, " (", hexOf(needed->object),
                 ") that its request needs (", hexOf(command_), ")"));
}

}  // namespace zn8::drda
