// The execute bind-out: moves the output values of an execute or CALL reply into the buffers bound
// to the statement's output and input-output parameters.
#include "callback/output.h"
#include "callback/values.h"
#include "convert/convert.h"
#include "platform/log/log.h"
#include "platform/sqlca.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// `iNextFollowing` when the order of the values that follow could not be kept.
constexpr size_t lostOrder = SIZE_MAX;

// From this level a nullable LOB value that follows the reply begins with its null indicator.
constexpr uint16_t firstLevelWithLobIndicators = 7;

void postOutOfMemory(BindOut& call) {
  call.dbc.flReplyStatus.set(ReplyStatus::Error);
  CLI_errPostMsg(Msg::OutOfMemory, call.stmt.diag);
}

// A kept value is converted once into the C type that SQLGetData reads it in, measured first so
// that the whole converted value fits, and added to the kept output's pieces.
Zrc keepConverted(BindOut& call, cliKeptOutput& kept, ByteView bytes) {
  const OutputOutcome measured = CLI_boConvertLob(call, {kept.cType}, bytes);
  if (failed(measured.rc)) {
    CLI_boPostConvDiag(call, measured.rc);
    return Zrc::Ok;
  }
  constexpr size_t widestTerminator = 2;
  try {
    Bytes value(size_t(measured.iValueLength) + widestTerminator);
    const OutputOutcome outcome = CLI_boConvertLob(call, {kept.cType, value}, bytes);
    if (failed(outcome.rc) && !isWarning(outcome.rc)) CLI_boPostConvDiag(call, outcome.rc);
    value.resize(std::min(outcome.iTargetBytesWritten, value.size()));
    kept.chunks.push_back({std::move(value)});
  } catch (const std::bad_alloc&) {
    postOutOfMemory(call);
  }
  return Zrc::Ok;
}

// A value whose conversion can go in pieces is kept as it came, for SQLGetData to convert piece by
// piece; it costs bounded memory, however long it is.
bool keepsAsItCame(BindOut& call, const cliKeptOutput& kept) {
  DDEntry entry = call.entry();
  return CLI_boLobPiecePlan(call.dbc, entry, kept.cType).has_value();
}

Zrc keepAsItCame(BindOut& call, cliKeptOutput& kept, LobBytes&& value, uint64_t offset) {
  try {
    kept.reading = make<cliGetDataState>();
  } catch (const std::bad_alloc&) {
    postOutOfMemory(call);
    return Zrc::Ok;
  }
  kept.fAsItCame = true;
  kept.ccsid = call.entry().ccsid;
  kept.value = std::move(value);
  kept.valueOffset = offset;
  return Zrc::Ok;
}

class ParameterBinder {
 public:
  explicit ParameterBinder(BindOut& call)
      : call_(call), stmt_(call.stmt), apd_(*call.stmt.pAPD), ipd_(*call.stmt.pIPDExternal) {}

  Zrc run() {
    call_.iRow = stmt_.iCurrentParamRow;
    call_.iNumRows = 1;  // a failed value fails the execute
    usePointerScratch(call_, /*afresh=*/true);
    first_ = firstParameter();
    // A CALL under SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL runs one parameter set at a time: what an
    // earlier execution kept is gone with it.
    stmt_.pStreamOutList.clear();
    stmt_.followingOutputs.clear();
    stmt_.iNextFollowing = 0;

    std::optional<sqlca> replySqlca;
    if (Zrc rc = call_.reader.rowSqlca(call_.dd, replySqlca); failed(rc)) return rc;
    // +466 only announces a procedure's result sets, which the open of each of them reports; a
    // SELECT INTO has none, and its warning is the execute's.
    constexpr int32_t resultSetsReturned = 466;
    const bool announcesResultSets = replySqlca && replySqlca->sqlcode == resultSetsReturned &&
                                     stmt_.sStmtType != StmtType::SelectInto;
    if (replySqlca && !announcesResultSets &&
        (replySqlca->sqlcode != 0 || replySqlca->sqlwarn[0] == 'W')) {
      if (call_.uci.pSqlca && replySqlca->sqlcode < 0) *call_.uci.pSqlca = *replySqlca;
      CLI_boPostConvDiag(call_, *replySqlca);
      if (call_.RowFlags.has(RowFlag::Error)) {
        call_.fFailureReported = true;
        return Zrc::SqlcaFilled;
      }
    }
    int8_t hasRow = 0;
    if (Zrc rc = call_.reader.indicator(hasRow); failed(rc) || hasRow < 0) return rc;
    for (call_.iCol = 0; call_.iCol < call_.dd.size(); ++call_.iCol) {
      if (Zrc rc = bindParameter(); failed(rc)) return rc;
    }
    return Zrc::Ok;
  }

 private:
  // The parameter of the first value: after a procedure's return value, and for a SELECT INTO the
  // first that only receives.
  int32_t firstParameter() const {
    int32_t parameter = stmt_.iParamOffset + 1;
    if (stmt_.sStmtType == StmtType::SelectInto) {
      while (size_t(parameter) + 1 < ipd_.imp.size() &&
             ipd_.imp[size_t(parameter)].ParamType != SQL_PARAM_OUTPUT)
        ++parameter;
    }
    if (stmt_.sStmtType == StmtType::Call && stmt_.fReturnMarker) ++parameter;
    return parameter;
  }

  bool isInputOnly(int32_t parameter) const {
    return !ipd_.hasParamTypes || size_t(parameter) >= ipd_.imp.size() ||
           ipd_.imp[size_t(parameter)].ParamType == SQL_PARAM_INPUT;
  }

  Zrc bindParameter() {
    const int32_t parameter = first_ + int32_t(call_.iCol);
    const cliAppDescRecord* record = parameter <= apd_.sCount && size_t(parameter) < apd_.app.size()
                                         ? &apd_.app[size_t(parameter)]
                                         : nullptr;
    if (record && isInputOnly(parameter)) record = nullptr;
    call_.iElement = 0;
    if (!call_.entry().isArray()) return bindElement(record, 0);

    int8_t present = 0;
    if (Zrc rc = call_.reader.indicator(present); failed(rc)) return rc;
    SQLLEN* cardinality =
        record ? apd_.addressesOf(*record, size_t(call_.iRow)).cardinality : nullptr;
    const SQLLEN bound = record ? std::max<SQLLEN>(record->Cardinality, 1) : 1;
    if (present < 0) {
      storeLength(cardinality, SQL_NULL_DATA);
      if (record) traceArrayCount(call_, parameter, SQL_NULL_DATA, bound);
      return Zrc::Ok;
    }
    int64_t count = 0;
    if (Zrc rc = CLI_boReadArrayCount(call_, count); failed(rc)) return rc;
    storeLength(cardinality, count);
    if (record) traceArrayCount(call_, parameter, count, bound);
    if (record && count > bound) CLI_boPostConvDiag(call_, Zrc::Truncated);
    for (; call_.iElement < count; ++call_.iElement) {
      if (Zrc rc = bindElement(record, size_t(call_.iElement)); failed(rc)) return rc;
    }
    return Zrc::Ok;
  }

  OutputBinding bindingOf(const cliAppDescRecord* record, size_t element) const {
    return CLI_boBindingOf(call_, apd_, record, size_t(call_.iRow), element);
  }

  Zrc bindElement(const cliAppDescRecord* record, size_t element) {
    const DDEntry& entry = call_.entry();
    const OutputBinding binding = bindingOf(record, element);
    const bool kept = isKeptOutput(binding);
    if (isNullable(entry.type)) {
      int8_t indicator = 0;
      if (Zrc rc = call_.reader.indicator(indicator); failed(rc)) return rc;
      if (indicator < 0)
        return kept ? keepOutput(binding, record, SQL_NULL_DATA) : nullValue(binding);
    }
    if (kept) {
      if (Zrc rc = keepOutput(binding, record, 0); failed(rc)) return rc;
      return keepValue(binding);
    }
    const bool bound = binding.data.data() || binding.octetLength;
    const FollowingCount following(*this, bound && element == 0 ? first_ + int32_t(call_.iCol) : 0);
    if (!bound) return CLI_boLocateValue(call_);
    if (binding.indicator && binding.indicator != binding.octetLength)
      storeLength(binding.indicator, 0);
    const OutputOutcome outcome = CLI_boConvertValue(call_, binding, /*registerLobs=*/true);
    if (call_.reader.hasFailed()) return outcome.rc;
    if ((!failed(outcome.rc) || isWarning(outcome.rc)) && outcome.lengthKnown)
      storeLength(binding.octetLength, outcome.iValueLength);
    if (failed(outcome.rc)) CLI_boPostConvDiag(call_, outcome.rc);
    if (isTracing() || isProbing()) trace(binding, element);
    return Zrc::Ok;
  }

  // Under SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL a LOB or XML output of a CALL that no buffer receives
  // is kept for SQLGetData. One bound as a locator comes as a locator, which is no LOB.
  bool isKeptOutput(const OutputBinding& binding) const {
    if (!stmt_.stmtOptions.fStreamOutputLobOnCall || stmt_.sStmtType != StmtType::Call ||
        binding.data.data() || call_.entry().isArray()) {
      return false;
    }
    const auto parameter = size_t(first_) + call_.iCol;
    if (!ipd_.hasParamTypes || parameter >= ipd_.imp.size() ||
        ipd_.imp[parameter].ParamType != SQL_PARAM_OUTPUT) {
      return false;
    }
    return typeDesc(call_.dbc, call_.entry().type).flags.any({TypeFlag::Lob, TypeFlag::Xml});
  }

  // A value that is not kept but follows the reply still takes its place among those that follow,
  // and goes, when it arrives, to the parameter bound to receive it.
  class FollowingCount {
   public:
    FollowingCount(ParameterBinder& binder, int32_t parameter)
        : binder_(binder), before_(binder.call_.dd.deferredLobCount), parameter_(parameter) {}
    FollowingCount(const FollowingCount&) = delete;
    ~FollowingCount() {
      for (uint32_t i = before_; i < binder_.call_.dd.deferredLobCount; ++i)
        static_cast<void>(binder_.noteFollowing({.parameter = parameter_}));
    }

   private:
    ParameterBinder& binder_;
    uint32_t before_;
    int32_t parameter_;
  };

  Zrc noteFollowing(cliFollowingOutput following) {
    following.value = call_.iCol;
    try {
      stmt_.followingOutputs.push_back(following);
    } catch (const std::bad_alloc&) {
      // Without their order the values that follow go unkept; the failure is reported.
      postOutOfMemory(call_);
      stmt_.iNextFollowing = lostOrder;
      return Zrc::NoMemory;
    }
    return Zrc::Ok;
  }

  cliKeptOutput* keptOfThisValue() {
    auto& list = stmt_.pStreamOutList;
    return !list.empty() && list.back().iCol == int64_t(call_.iCol) ? &list.back() : nullptr;
  }

  // No buffer receives a kept value, yet SQLGetData reads it in the C type it was bound as.
  Zrc keepOutput(const OutputBinding& binding, const cliAppDescRecord* record, int32_t indicator) {
    const bool typed = record && record->isTyped() && record->CType != CType::Default;
    try {
      stmt_.pStreamOutList.push_back({.iCol = int64_t(call_.iCol),
                                      .iIndicator = indicator,
                                      .cType = typed ? record->CType : binding.cType,
                                      .sqlddType = call_.entry().type});
    } catch (const std::bad_alloc&) {
      postOutOfMemory(call_);
      return Zrc::Ok;  // the value is read past; the others still arrive
    }
    if (indicator == SQL_NULL_DATA) storeLength(binding.indicator, SQL_NULL_DATA);
    return Zrc::Ok;
  }

  // A kept value that came in the reply is kept now; one that follows the reply, when it arrives.
  Zrc keepValue(const OutputBinding&) {
    LobHeader header;
    if (Zrc rc = CLI_boReadLobHeader(call_, header); failed(rc)) return rc;
    CLI_boRegisterLob(call_, header);
    if (header.isEmpty()) return Zrc::Ok;
    cliKeptOutput* kept = keptOfThisValue();
    if (header.mode == LobMode::FollowsRows) {
      const auto at = kept ? int64_t(kept - stmt_.pStreamOutList.data()) : -1;
      return noteFollowing({.kept = at});
    }
    if (header.mode != LobMode::Inline) return Zrc::Ok;
    ByteView bytes;
    if (Zrc rc = call_.reader.view(header.inlineBytes(), bytes); failed(rc)) return rc;
    if (!kept) return Zrc::Ok;
    if (!keepsAsItCame(call_, *kept)) return keepConverted(call_, *kept, bytes);
    try {
      return keepAsItCame(call_, *kept, LobBytes(Bytes(bytes.begin(), bytes.end())), 0);
    } catch (const std::bad_alloc&) {
      postOutOfMemory(call_);
      return Zrc::Ok;
    }
  }

  Zrc nullValue(const OutputBinding& binding) {
    CLI_boStoreNull(call_, binding);
    return Zrc::Ok;
  }

  void trace(const OutputBinding& binding, size_t element) const {
    call_.iElement = int64_t(element);
    CLI_boTraceParam(call_, {.iPar = first_ + int32_t(call_.iCol),
                             .fCType = binding.cType,
                             .rgbValue = binding.data,
                             .pcbValue = binding.octetLength,
                             .piIndicatorPtr = binding.indicator});
  }

  BindOut& call_;
  cliStmt& stmt_;
  cliDescriptor& apd_;
  cliDescriptor& ipd_;
  int32_t first_ = 1;
};

Zrc executeOutput(zn8UCinterface& uci, const ReadAccessor& accessor) {
  BindOut call(uci, accessor);
  return runBindOut(call, [](BindOut& running) { return ParameterBinder(running).run(); });
}

}  // namespace

// From this level a nullable value that follows begins with its null indicator.
uint64_t valueOffset(const BindOut& call, const LobBytes& value) {
  const bool hasIndicator =
      isNullable(call.entry().type) && call.uci.server.level >= firstLevelWithLobIndicators;
  return hasIndicator && !value.empty() ? 1 : 0;
}

// A value that followed the reply, into the buffer or file bound to its parameter, as it would have
// gone had it come in the reply: converted, cut to the buffer with 01004, its whole length told.
Zrc deliverFollowingOutput(BindOut& call, const cliFollowingOutput& following, LobBytes&& value) {
  cliStmt& stmt = call.stmt;
  const cliDescriptor& apd = *stmt.pAPD;
  const auto parameter = size_t(following.parameter);
  if (following.parameter > apd.sCount || parameter >= apd.app.size()) return Zrc::Ok;
  call.iCol = following.value;
  call.iRow = stmt.iCurrentParamRow;
  call.iElement = 0;
  const OutputBinding binding =
      CLI_boBindingOf(call, apd, &apd.app[parameter], size_t(call.iRow), 0);
  const OutputOutcome outcome =
      CLI_boConvertLob(call, binding, LobRange(value, valueOffset(call, value)));
  if (!failed(outcome.rc) || isWarning(outcome.rc))
    storeLength(binding.octetLength, outcome.iValueLength);
  if (failed(outcome.rc)) CLI_boPostConvDiag(call, outcome.rc);
  return Zrc::Ok;
}

// The next LOB output that followed the reply: a kept one is kept now, a bound one goes to its
// parameter's buffer or file; the others are passed over.
Zrc keepFollowingOutput(BindOut& call, LobBytes&& value) {
  cliStmt& stmt = call.stmt;
  if (stmt.iNextFollowing == lostOrder) return Zrc::Ok;
  if (stmt.iNextFollowing >= stmt.followingOutputs.size()) return Zrc::LobValueUnexpected;
  const cliFollowingOutput following = stmt.followingOutputs[stmt.iNextFollowing++];
  if (following.parameter > 0) return deliverFollowingOutput(call, following, std::move(value));
  const int64_t at = following.kept;
  if (at < 0 || size_t(at) >= stmt.pStreamOutList.size()) return Zrc::Ok;
  cliKeptOutput& kept = stmt.pStreamOutList[size_t(at)];
  call.iCol = size_t(kept.iCol);
  const uint64_t offset = valueOffset(call, value);
  if (keepsAsItCame(call, kept)) return keepAsItCame(call, kept, std::move(value), offset);
  // Converted whole: a value that outgrew memory is read back for it.
  Bytes whole;
  if (value.spilled()) {
    if (Zrc rc = LobRange(value, 0).copyInto(whole); failed(rc)) return rc;
  }
  const ByteView bytes = value.spilled() ? ByteView(whole) : value.memory();
  return keepConverted(call, kept, bytes.subspan(size_t(offset)));
}

Zrc CLI_callbDrdaExecuteOutput(zn8UCinterface& uci) { return executeOutput(uci, replyAccessor); }

Zrc CLI_callbDrdaExecuteOutputLob(zn8UCinterface& uci, LobBytes&& value) {
  BindOut call(uci, replyAccessor);
  return runBindOut(
      call, [&](BindOut& running) { return keepFollowingOutput(running, std::move(value)); });
}

}  // namespace zn8

extern "C" int32_t CLIO_CALLBACK_EXECUTEBINDOUT(zn8::zn8UCinterface* uci) {
  return static_cast<int32_t>(zn8::CLI_callbDrdaExecuteOutput(*uci));
}

extern "C" int32_t CLI_callbDrdaExecuteOutput(zn8::zn8UCinterface* uci) {
  return static_cast<int32_t>(zn8::CLI_callbDrdaExecuteOutput(*uci));
}

// The build for a transfer buffer. The protocol layer hands every reply's output values in one
// read window, so this build reads them as the plain one does.
extern "C" int32_t CLI_callbDrdaOutputTSP(zn8::zn8UCinterface* uci) {
  return static_cast<int32_t>(zn8::CLI_callbDrdaExecuteOutput(*uci));
}
