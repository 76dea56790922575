// How many columns a result has and what each looks like: SQLNumResultCols and SQLDescribeCol.
#include <charconv>
#include <memory>

#include "descr/descr.h"
#include "exec/exec.h"
#include "fetch/internal.h"
#include "request/request.h"

namespace zn8 {
namespace {

// Ten digits hold the largest 32-bit integer, 2147483647, which fits the SQL_INTEGER that
// describeBookmark reports.
constexpr int64_t bookmarkDigits = 10;

bool describesAsDecfloat(const cliDbc& dbc, DecimalMap mapping) {
  return dbc.decimalMapWord.has(mapping);
}

// A description that carries no level counts as Light, so asking for Light never finds it too low.
DescribeLevel levelOf(const dataDescriptor& description) {
  return std::max(description.describeLevel, DescribeLevel::Light);
}

// The highest level that a word of describe behaviour names.
DescribeLevel levelIn(Flags<DescribeBehavior> word) {
  // The levels are tested from the top down, so a word with both level 1 and level 3 set gives
  // Extended.
  if (word.has(DescribeBehavior::OutputLevel3)) return DescribeLevel::Extended;
  if (word.has(DescribeBehavior::OutputLevel2)) return DescribeLevel::Standard;
  return word.has(DescribeBehavior::OutputLevel1) ? DescribeLevel::Light : DescribeLevel::None;
}

// Leaves one of the three level bits set, or none when the level is None. The options belong to
// the connection, so the choice outlasts the statement that asked for it.
void setConnectionLevel(cliConnectOptions& options, DescribeLevel level) {
  auto& behavior = options.flDescribeBehavior;
  behavior.clear(DescribeBehavior::OutputLevel);
  behavior.assign(DescribeBehavior::OutputLevel1, level == DescribeLevel::Light);
  behavior.assign(DescribeBehavior::OutputLevel2, level == DescribeLevel::Standard);
  behavior.assign(DescribeBehavior::OutputLevel3, level == DescribeLevel::Extended);
}

// Whether the statement must be described (again) before `asker` can answer at `level`.
bool mustDescribe(cliStmt& stmt, Asker asker, DescribeLevel level) {
  // The verdict is stored in the statement as Needed and stays there until describe succeeds. A
  // describe that fails is therefore tried again by the next asker.
  auto& state = stmt.flDescribeState;
  const bool any = stmt.pDescribeDD || stmt.pResultDD;
  const bool extended = stmt.pDbcInfo->can(Capability::ExtendedDescribe);
  if (state.has(DescribeState::Needed)) return true;
  // With a description expected from the prepare and one at hand, SQLDescribeCol is content
  // whatever its level. Column attributes skip the level comparison too, but still go through the
  // configured level below.
  if (asker == Asker::DescribeCol && state.has(DescribeState::Expected) && any) return false;
  if (asker == Asker::ColAttribute && state.has(DescribeState::Expected) && any) {
    // What the prepare brought is used as it is.
  } else if (!stmt.pDescribeDD) {
    // A result description alone does not do here: unless the prepare's was expected, pDescribeDD
    // itself must be there.
    state.set(DescribeState::Needed);
  } else if (levelOf(*stmt.pDescribeDD) < level && extended) {
    // A description at Light when Standard is asked for is fetched again, but only if the
    // connection can describe at extended levels. Otherwise the lower one is used as it is.
    state.set(DescribeState::Needed);
  }
  const cliConnectOptions& options = stmt.pDbcInfo->options;
  if (asker == Asker::ColAttribute &&
      options.flDescribeBehavior.has(DescribeBehavior::OutputLevelGiven)) {
    // The configured level is matched exactly, not as a minimum: with Light configured, a
    // description held at Standard is also fetched again.
    const DescribeLevel configured = levelIn(options.flDescribeOutput);
    if (configured != DescribeLevel::None && stmt.pDescribeDD &&
        levelOf(*stmt.pDescribeDD) != configured) {
      state.set(DescribeState::Needed);
    }
  }
  return state.has(DescribeState::Needed);
}

SQLRETURN describe(cliStmt& stmt, Asker asker, DescribeLevel level) {
  cliConnectOptions& options = stmt.pDbcInfo->options;
  // The old description goes before the new one is asked for, so a failed describe leaves none
  // behind. Pointers that chooseDescription gave out earlier must not be used after this.
  stmt.pDescribeDD.reset();
  if (asker == Asker::DescribeCol) {
    // SQLDescribeCol sets Standard even when the connection stood higher, while column attributes
    // only raise the level. After attributes at Extended, a describe for SQLDescribeCol brings it
    // down to Standard, and the next describe for attributes at Extended raises it again.
    setConnectionLevel(options, DescribeLevel::Standard);
  } else if (levelIn(options.flDescribeBehavior) < level) {
    setConnectionLevel(options, level);  // never lowered
  }
  const SQLRETURN rc = CLI_sqlDescribe(stmt, stmt.diag);
  // A warning counts as success here, so the statement is not described a second time because of
  // it.
  if (SQL_SUCCEEDED(rc)) stmt.flDescribeState.clear(DescribeState::Needed);
  // Column attributes don't pass the describe's warning on.
  return asker == Asker::ColAttribute && SQL_SUCCEEDED(rc) ? SQL_SUCCESS : rc;
}

SQLRETURN countColumns(cliStmt& stmt, SQLSMALLINT* count) {
  SQLRETURN rc = SQL_SUCCESS;
  const bool undescribed = !stmt.pDescribeDD && !stmt.pResultDD;
  // Only a select with no description of either kind is described for its count. This goes
  // straight to CLI_sqlDescribe, at whatever level the connection has, since the number of columns
  // does not depend on the level.
  if (stmt.sStmtType == StmtType::Select && undescribed) {
    rc = CLI_sqlDescribe(stmt, stmt.diag);
  }
  if (!SQL_SUCCEEDED(rc)) return rc;
  // The result's own description comes first here, whereas chooseDescription prefers the one that
  // a describe brought.
  const dataDescriptor* description =
      stmt.pResultDD ? stmt.pResultDD.get() : stmt.pDescribeDD.get();
  // A statement that cannot have a result gets 0 and success, not an error: an insert has 0
  // columns.
  const bool counts = mayHaveResult(stmt) && description;
  *count = counts ? static_cast<SQLSMALLINT>(description->size()) : 0;
  return rc;
}

// Output pointers are optional, so a null one is skipped. The value is converted to the target's
// type, which lets one helper serve short and long outputs.
template <class T>
void store(T* target, auto value) {
  if (target) *target = static_cast<T>(value);
}

// Bookmarks that the driver makes itself have no entry in the description, so the answers are
// fixed. The name "0" still goes through copyOut and can be truncated, which is why its return
// code is passed back.
SQLRETURN describeBookmark(cliStmt& stmt, const OutText& name, const ColumnDescription& out) {
  SQLRETURN rc = SQL_SUCCESS;
  rc = copyOut(stmt, name, "0", cpUtf8, 0);
  store(out.sqlType, SQL_INTEGER);
  store(out.columnSize, bookmarkDigits);
  store(out.decimalDigits, 0);
  store(out.nullable, SQL_NO_NULLS);
  return rc;
}

bool isGraphicType(int16_t sqlType) {
  return sqlType == SQL_GRAPHIC || sqlType == SQL_VARGRAPHIC || sqlType == SQL_LONGVARGRAPHIC ||
         sqlType == SQL_DBCLOB;
}

// The checks that need no description come first, because getting one may mean a request to the
// server. The return code gathers warnings: that of the describe and that of the name's copy are
// merged with worse.
SQLRETURN describeColumn(cliStmt& stmt, SQLUSMALLINT column, const OutText& name,
                         const ColumnDescription& out) {
  using enum StmtType;
  if (!mayHaveResult(stmt)) return fail(stmt.diag, Msg::NoResultSet);
  if (column == 0 && !hasBookmarkColumn(stmt)) return fail(stmt.diag, Msg::InvalidColumnNumber);
  // Without a buffer the capacity means nothing, so a negative one is refused only when a buffer
  // is given.
  if (name.data() && name.capacity() < 0) return fail(stmt.diag, Msg::InvalidLength);

  SQLRETURN rc = SQL_SUCCESS;
  // A description can come together with a warning in rc, so the pointer and not rc tells whether
  // to go on.
  const dataDescriptor* description =
      chooseDescription(stmt, Asker::DescribeCol, DescribeLevel::Standard, rc);
  if (!description) return rc;
  // Column 0 passes the first comparison whatever the size, so the test for no entries is what
  // keeps it from reading entry 0 of an empty description.
  if (column > description->size() || description->entries.empty())
    return fail(stmt.diag, Msg::InvalidColumnNumber);
  if (column == 0 && hasFixedBookmarks(stmt)) return worse(describeBookmark(stmt, name, out), rc);

  const cliDbc& dbc = *stmt.pDbcInfo;
  // Column 0 of a server's bookmarks is described by the descriptor's first entry.
  const size_t index = column == 0 ? 0 : column - 1;
  // Columns count from 1 and entries from 0: column 3 reads entry 2.
  const DDEntry& entry = (*description)[index];
  const SQLDD_TYPE_DESC& type = typeDesc(dbc, entry.type);

  // Without a buffer the name's length is still told, so that it can be asked for first.
  const NamedText text = columnName(stmt, *description, column == 0 ? 1 : column);
  // The name is copied before the other outputs are stored, so a failed copy leaves them
  // unwritten. A truncated name is only a warning, and the rest of the column is still described.
  const SQLRETURN copied = copyOut(stmt, name, text.view(), text.codePage, column);
  if (failed(copied)) return copied;
  rc = worse(rc, copied);
  const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(*description, index);
  // The user-defined type is reported only if the statement asked for it and the extended entry
  // names a kind. Otherwise the application sees the described type from the type table.
  const bool userType =
      stmt.stmtOptions.fReturnUserDefinedTypes && info && info->udtKind != UdtKind::None;
  store(out.sqlType, userType ? SQL_USER_DEFINED_TYPE : type.describedType);

  int64_t size = columnSizeOf(dbc, entry);
  const bool doublesGraphic =
      dbc.fGraphicLengthInBytes || dbc.describeMapWord.has(DescribeMap::GraphicAsChar);
  // Graphic sizes count double-byte characters, so a size of 20 is reported as 40 when the
  // application wants bytes or sees the column as plain characters. The test uses sqlType, not the
  // describedType that was just handed out.
  if (doublesGraphic && isGraphicType(type.sqlType)) size *= 2;
  store(out.columnSize, size);
  store(out.decimalDigits, decimalDigitsOf(dbc, entry));
  store(out.nullable, isNullable(entry.type) ? SQL_NULLABLE : SQL_NO_NULLS);
  return rc;
}

}  // namespace

// Deferred prepares count as prepared: the first call that needs the columns can still have the
// statement described.
const StateCheck<cliStmt> preparedOrExecuted{
    [](const cliStmt& stmt) {
      using enum cliStmtState;
      return stmt.flState.any({Prepared, DefPrep, Executed});
    },
    Msg::FunctionSequenceError};

// A connection without a handle offers nothing, so callers can ask before there is a server and
// get false.
bool serverOffers(const cliDbc& dbc, ServerFeature feature) {
  return dbc.pConHandle && dbc.pConHandle->server.has(feature);
}

// Asking for bookmarks is not enough: the cursor must be both scrollable and static, or column 0
// is refused as an invalid column.
bool hasBookmarkColumn(const cliStmt& stmt) {
  return stmt.stmtOptions.iUseBookmarks != SQL_UB_OFF &&
         cursorAttributes(stmt).all({CursorAttr::Scrollable, CursorAttr::Static});
}

// With neither server capability, column 0 is answered by describeBookmark from constants, without
// an entry of the description.
bool hasFixedBookmarks(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  return !dbc.can(Capability::ServerBookmarks) && !dbc.can(Capability::ServerBookmarks2);
}

// This judges by the statement's type, not by what came back: a call answers true even if the
// procedure returns no rows. SQLFetch uses it as a state check, so a new type that can return rows
// must be added here to be fetchable.
bool mayHaveResult(const cliStmt& stmt) {
  switch (stmt.sStmtType) {
    case StmtType::Select:
    case StmtType::ClientResultSet:
    case StmtType::Call: return true;
    case StmtType::AnonymousBlock: return stmt.pDbcInfo->can(Capability::AnonBlockAsCall);
    // A single row that the reply brought, kept as a result set of the client's.
    case StmtType::SelectInto: return stmt.pCCB != nullptr;
    default: return false;
  }
}

// Returns null only together with a failing rc; a pointer can come with a warning. The statement
// keeps ownership, and a later describe may replace what is pointed at.
const dataDescriptor* chooseDescription(cliStmt& stmt, Asker asker, DescribeLevel level,
                                        SQLRETURN& rc) {
  rc = SQL_SUCCESS;
  // Other types than a select are never described from here: they have what the reply brought or
  // nothing.
  if (stmt.sStmtType != StmtType::Select) {
    const dataDescriptor* own = stmt.pDescribeDD ? stmt.pDescribeDD.get() : stmt.pResultDD.get();
    if (!own) rc = fail(stmt.diag, Msg::NoResultSet);
    return own;
  }
  if (mustDescribe(stmt, asker, level)) {
    rc = describe(stmt, asker, level);
    if (!SQL_SUCCEEDED(rc)) return nullptr;
  }
  const dataDescriptor* chosen = stmt.pDescribeDD ? stmt.pDescribeDD.get() : stmt.pResultDD.get();
  // A describe that succeeded and yet left no description is an internal error, not a missing
  // result set.
  if (!chosen) rc = fail(stmt.diag, Msg::UnexpectedFailure);
  return chosen;
}

// Asking as ColAttribute means that a describe's warning is dropped and that the configured output
// level is honoured.
const dataDescriptor* CLI_retrDescribeResult(cliStmt& stmt, DescribeLevel level, SQLRETURN& rc) {
  return chooseDescription(stmt, Asker::ColAttribute, level, rc);
}

// The cases run from the most specific source to the most general: a size fixed by the type, then
// the length, then the special types, and last the precision. Their order matters, as the first
// that applies decides.
int64_t columnSizeOf(const cliDbc& dbc, const DDEntry& entry) {
  const SQLDD_TYPE_DESC& type = typeDesc(dbc, entry.type);
  // A columnSize of 0 in the type table means that the size depends on the column.
  if (type.columnSize != 0) return type.columnSize;
  if (type.flags.any(sizedByLength)) {
    // The length of a timestamp with time zone is stored with a bias, which is taken off here.
    // Widening to 64 bits first keeps the subtraction out of the narrower type.
    const bool biased = baseType(entry.type) == SQLDD_TIMESTAMP_TIMEZONE;
    return biased ? int64_t{entry.length} - timeZoneLengthBias : entry.length;
  }
  if (baseType(entry.type) == SQLDD_DECFLOAT) {
    const DecfloatSizes sizes = decfloatSizes(entry.length);
    // Mapping to double is tested first, so it wins if the connection has both mappings. Without
    // either, the size is the number of decimal digits.
    if (describesAsDecfloat(dbc, DecimalMap::DecfloatAsDouble)) return doubleDigits;
    if (describesAsDecfloat(dbc, DecimalMap::Decfloat)) return sizes.textLength;
    return sizes.digits;
  }
  if (isBetween(entry.type, SQLDD_ROW, SQLDD_BOOLEAN)) return 0;
  return entry.precision();
}

int64_t decimalDigitsOf(const cliDbc& dbc, const DDEntry& entry) {
  const SQLDD_TYPE_DESC& type = typeDesc(dbc, entry.type);
  if (type.flags.has(TypeFlag::PrecisionAndScale)) return entry.scale();
  const int64_t length = entry.length;
  // A timestamp's length counts the characters of its text, so the fraction's digits are what is
  // left after the fixed part. If 20 characters come before the fraction, a length of 26 gives 6;
  // a length of 19, with no fraction, gives 0 and not -1.
  if (baseType(entry.type) == SQLDD_TIMESTAMP) {
    return length >= timestampCharactersBeforeFraction ? length - timestampCharactersBeforeFraction
                                                       : 0;
  }
  if (baseType(entry.type) == SQLDD_TIMESTAMP_TIMEZONE) {
    return length < timeZoneCharactersBeforeFraction ? 0
                                                     : length - timeZoneCharactersBeforeFraction;
  }
  return 0;
}

// The column counts from 1. A real name comes first; without one the column is called by its
// number, unless the connection wants unnamed columns empty or the application is OLE DB.
NamedText columnName(const cliStmt& stmt, const dataDescriptor& description, size_t column) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool emptyWhenUnnamed = dbc.patchFlags2.has(Patch2Extra::UnnamedColumnsEmpty);
  const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(description, column - 1);
  if (info && !info->name.empty()) {
    // The server may send a name for a column that has none of its own. The unnamed mark tells
    // these apart, and only the patch flag makes them empty.
    if (emptyWhenUnnamed && info->unnamed) return {"", cpUtf8};
    return {info->name, nameCodePageOf(dbc, description)};
  }
  if (emptyWhenUnnamed || dbc.pEnvInfo->sAppType == AppType::OleDb) return {"", cpUtf8};
  // The digits are kept in the returned object itself, since a view of a local buffer would not
  // outlive this function. Eight characters are ample: the highest column number, 65535, takes
  // five.
  NamedText number{"", cpUtf8, String(8, '\0')};
  // to_chars writes no terminator, so the string is cut at the end it returns: column 12 leaves
  // "12" without the six zero bytes after it.
  auto [end, ec] = std::to_chars(number.own.data(), number.own.data() + number.own.size(), column);
  number.own.resize(size_t(end - number.own.data()));
  return number;
}

// The description's own code page comes first, then the client's option if it is positive, then
// the local one. Zero in the description means that it names none.
CodePage nameCodePageOf(const cliDbc& dbc, const dataDescriptor& description) {
  if (description.nameCodePage != 0) return description.nameCodePage;
  const int32_t clientCodePage = dbc.options.iClientCodepage;
  return clientCodePage > 0 ? CodePage(clientCodePage) : dbc.cpLocalChar;
}

SQLRETURN copyOut(cliStmt& stmt, const OutText& out, std::string_view text, CodePage source,
                  int32_t column) {
  const AppCodePages pages(*stmt.pDbcInfo);
  const TextOutcome written = out.write(pages, text, source);
  const SQLRETURN rc = written.rc();
  // A failed conversion is posted from the outcome, which knows its cause. Truncation is posted
  // here with the column's number, and its warning is returned for the caller to merge.
  if (rc == SQL_ERROR) return postText(stmt.diag, written);
  if (rc == SQL_SUCCESS_WITH_INFO)
    CLI_errPostMsg(Msg::DataTruncated, stmt.diag, SQL_NO_ROW_NUMBER, column);
  return rc;
}

SQLRETURN CLI_retrDescribeCol(cliStmt& stmt, SQLUSMALLINT column, const OutText& name,
                              const ColumnDescription& out) {
  return describeColumn(stmt, column, name, out);
}

namespace {

SQLRETURN describeCol(const ApiFunction& api, SQLHSTMT hStmt, SQLUSMALLINT sCol, void* name,
                      SQLSMALLINT capacity, bool wide, SQLSMALLINT* nameLength,
                      const ColumnDescription& out) {
  // The name's length is the worker's own, as a kept worker outlives this frame.
  const auto length = std::make_shared<SQLSMALLINT>(0);
  const OutText text = wide ? OutText::wide(name, capacity, length.get())
                            : OutText::narrow(name, capacity, length.get());
  // The lambda copies what it uses, the shared length included, because it may run after this
  // function has returned. The application's own buffers are only pointed at and must stay valid
  // until the call completes.
  const auto worker = [=](cliStmt& stmt) {
    const SQLRETURN rc = CLI_retrDescribeCol(stmt, sCol, text, out);
    // The caller's length is written on success, a truncated name included, and left alone after
    // an error.
    if (nameLength && SQL_SUCCEEDED(rc)) *nameLength = *length;
    return rc;
  };
  return onStatement(
      {api,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded,
        preparedOrExecuted, Check::noOpenCompound},
       {Trait::Asynchronous, Trait::Reroutes}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("sCol", sCol)
            .outText("pszColName", text)
            .integer("sColNameMaxByteLen", capacity)
            .outInteger("psColNameCharLen", nameLength)
            .outSymbol("psSQLType", ConstKind::SqlType, out.sqlType)
            .outInteger("puiColDef", reinterpret_cast<SQLLEN*>(out.columnSize))
            .outInteger("psScale", out.decimalDigits)
            .outSymbol("psNullable", ConstKind::Nullable, out.nullable);
      },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

// An application that switched describing off hands over its own description of a column. The
// driver keeps nothing of it: it describes each result from the server's reply all the same.
SQLRETURN SQL_API SQLSetColAttributes(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLCHAR* pszColName,
                                      SQLSMALLINT cbColName, SQLSMALLINT fSQLType,
                                      SQLUINTEGER cbColDef, SQLSMALLINT ibScale,
                                      SQLSMALLINT fNullable) {
  // Without the option that switches describing off, the call is out of sequence. The check is
  // static, so it is built once and not at each call.
  static const StateCheck<cliStmt> describingOff{
      [](const cliStmt& stmt) { return stmt.stmtOptions.fNoDescribe; }, Msg::FunctionSequenceError};
  return onStatement(
      {Api::SetColAttributes,
       {Check::sessionAlive, Check::noDataNeeded, Check::noOpenCompound, describingOff}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("iCol", iCol)
            .text("pszColName", AppText::narrow(pszColName, cbColName));
        t.integer("cbColName", cbColName).symbol("fSQLType", ConstKind::SqlType, fSQLType);
        t.integer("cbColDef", cbColDef).integer("ibScale", ibScale).integer("fNullable", fNullable);
      },
      [](cliStmt&) { return SQL_SUCCESS; });
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT hStmt, SQLSMALLINT* pcCol) {
  const auto worker = [=](cliStmt& stmt) {
    // A null pcCol succeeds without a describe, though the state checks below have still been
    // made.
    return pcCol ? countColumns(stmt, pcCol) : SQLRETURN{SQL_SUCCESS};
  };
  return onStatement(
      {Api::NumResultCols,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded,
        preparedOrExecuted, Check::noOpenCompound},
       {Trait::Asynchronous, Trait::Reroutes}},
      hStmt, [&](TraceArgs& t) { t.handle("hStmt", hStmt).outInteger("pcCol", pcCol); },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT hStmt, SQLUSMALLINT sCol, SQLCHAR* pszColName,
                                 SQLSMALLINT sColNameMaxByteLen, SQLSMALLINT* psColNameCharLen,
                                 SQLSMALLINT* psSQLType, SQLULEN* puiColDef, SQLSMALLINT* psScale,
                                 SQLSMALLINT* psNullable) {
  // The narrow and the wide entry point share one worker; the flag decides only how the name is
  // written.
  return describeCol(Api::DescribeCol, hStmt, sCol, pszColName, sColNameMaxByteLen, false,
                     psColNameCharLen, {psSQLType, puiColDef, psScale, psNullable});
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT hStmt, SQLUSMALLINT sCol, SQLWCHAR* pszColName,
                                  SQLSMALLINT sColNameMaxCharLen, SQLSMALLINT* psColNameCharLen,
                                  SQLSMALLINT* psSQLType, SQLULEN* puiColDef, SQLSMALLINT* psScale,
                                  SQLSMALLINT* psNullable) {
  return describeCol(Api::DescribeColW, hStmt, sCol, pszColName, sColNameMaxCharLen, true,
                     psColNameCharLen, {psSQLType, puiColDef, psScale, psNullable});
}
}
