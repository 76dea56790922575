// The working parameter descriptors of a statement whose literals travel as parameter values.
#include <algorithm>
#include <cstring>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {
namespace {

// Arguments before the first that the data descriptor holds: the return value's marker, unless
// it counts as a parameter.
int32_t skippedArguments(const cliStmt& stmt) {
  return stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm ? 1 : 0;
}

const ScannedLiteral* literalAt(const cliScanInfo& info, int32_t argument) {
  for (const ScannedLiteral& literal : info.literals) {
    if (literal.marker == argument) return &literal;
  }
  return nullptr;
}

// A record of the application's as it reads for the row being sent, so that the working
// descriptor needs neither its bind offset nor its row stride.
cliAppDescRecord resolved(const cliDescriptor& apd, const cliAppDescRecord& record, size_t row) {
  const BoundValue value = apd.addressesOf(record, row);
  cliAppDescRecord copy = record;
  copy.pBuffer = value.data;
  copy.OctetLengthPtr = value.octetLength;
  copy.IndicatorPtr = value.indicator == value.octetLength ? nullptr : value.indicator;
  copy.CardinalityPtr = value.cardinality;
  copy.iDDEntry = nullptr;
  return copy;
}

// The address that the bind offset `base` takes to `at`; in integers, as the descriptor adds it.
void* beforeOffset(uint8_t* at, SQLLEN base) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) - uintptr_t(base));
}

}  // namespace

bool CLI_sqlHasLiteralArguments(std::string_view call) {
  const size_t open = call.find('(');
  const size_t brace = call.find('{');
  if (open == call.npos || brace < open) return false;
  for (std::string_view arguments = call.substr(open + 1); !arguments.empty();) {
    if (arguments.starts_with("/*")) {
      const size_t end = arguments.find("*/", 2);
      arguments.remove_prefix(end == std::string_view::npos ? arguments.size() : end + 2);
    } else if (std::string_view(" \t\r\n),?};").find(arguments.front()) != std::string_view::npos) {
      arguments.remove_prefix(1);
    } else {
      return true;
    }
  }
  return false;
}

SharedDD CLI_stpCompactCallParamDD(const cliStmt& stmt, const dataDescriptor& arguments) {
  const cliScanInfo& info = stmt.scanInfo;
  if (info.literalCount == 0) return nullptr;
  SharedDD markers = makeShared<dataDescriptor>(arguments);
  markers->entries.clear();
  markers->extended.clear();
  markers->lobCount = 0;
  const int32_t skipped = skippedArguments(stmt);
  for (int32_t argument = 1 + skipped; argument <= info.markerCount; ++argument) {
    const auto index = size_t(argument - 1 - skipped);
    if (info.isLiteral(argument) || index >= arguments.size()) continue;
    markers->entries.push_back(arguments[index]);
    if (const ExtendedDDInfo* extended = sqlddGetExtendedDDEntry(arguments, index)) {
      markers->extended.push_back(*extended);
    }
    if (wireLayout(arguments[index]).kind == WireLayout::Lob) ++markers->lobCount;
  }
  if (markers->extended.size() != markers->entries.size()) markers->extended.clear();
  return markers;
}

bool CLI_sqlHasSubstitutedLiterals(const cliStmt& stmt) {
  const cliScanInfo& info = stmt.scanInfo;
  return stmt.sStmtType != StmtType::Call && stmt.fLiteralsReplaced && info.valuesStored &&
         info.literalCount > 0;
}

void CLI_sqlKeepMarkerDescription(cliStmt& stmt) {
  if (!CLI_sqlHasSubstitutedLiterals(stmt) || !stmt.pDescribedInputDD) return;
  cliScanInfo& info = stmt.scanInfo;
  if (stmt.pDescribedInputDD->size() != size_t(info.markerCount)) return;
  info.pArgumentsDD = stmt.pDescribedInputDD;
  stmt.pDescribedInputDD = CLI_stpCompactCallParamDD(stmt, *info.pArgumentsDD);
}

SQLRETURN ParamMapping::take(cliDiagArea& diag) {
  const cliScanInfo& info = stmt_.scanInfo;
  if (!CLI_sqlHasLiteralArguments(stmt_.pszSqlStmt)) return SQL_SUCCESS;
  // Literals that the scan did not record would be lost, and another call run than written.
  const int32_t arguments = info.markerCount;
  if (info.literalCount == 0 || arguments - info.literalCount != stmt_.iNumParams) {
    return fail(diag, Msg::NotCapable);
  }
  // The working pair must outlive the reply, which a chain held open would leave for later;
  // values given at execution or from files are found by the application's numbering.
  if (stmt_.pDbcInfo->pChainStmt || !stmt_.pFileRefs.empty() || stmt_.pAPD->uiArraySize > 1) {
    return fail(diag, Msg::NotCapable);
  }
  return build(arguments, 1, diag);
}

SQLRETURN ParamMapping::takeLiterals(cliDiagArea& diag) {
  if (!CLI_sqlHasSubstitutedLiterals(stmt_)) return SQL_SUCCESS;
  const cliScanInfo& info = stmt_.scanInfo;
  if (info.markerCount - info.literalCount != stmt_.iNumParams) return fail(diag, Msg::NotCapable);
  const cliDescriptor& apd = *stmt_.pAPD;
  if (stmt_.pDbcInfo->pChainStmt || !stmt_.pFileRefs.empty()) return fail(diag, Msg::NotCapable);
  // Sets bound row-wise find each literal in a row of its own, which holds its value and length.
  if (apd.uiArraySize > 1 && apd.iBindType != SQL_BIND_BY_COLUMN) {
    const auto stride = size_t(apd.iBindType);
    const auto fits = [&](const ScannedLiteral& literal) { return literal.value.size() <= stride; };
    if (stride < sizeof(SQLLEN) || !std::ranges::all_of(info.literals, fits)) {
      return fail(diag, Msg::NotCapable);
    }
  }
  return build(info.markerCount, std::max<size_t>(apd.uiArraySize, 1), diag);
}

void ParamMapping::startPair(size_t count, size_t sets) {
  const cliDescriptor& appAPD = *stmt_.pAPD;
  const cliDescriptor& appIPD = *stmt_.pIPDExternal;
  Pair& pair = pair_.emplace();
  for (cliDescriptor* working : {&pair.apd, &pair.ipd}) {
    const cliDescriptor& from = working == &pair.apd ? appAPD : appIPD;
    working->pDbc = from.pDbc;
    working->pStmt = &stmt_;
    working->sDescrType = from.sDescrType;
    working->sCount = int16_t(count);
    working->pArrayStatusPtr = from.pArrayStatusPtr;
    working->pRowsProcessedPtr = from.pRowsProcessedPtr;
    working->hasIndicators = from.hasIndicators;
    working->hasPrecision = from.hasPrecision;
    working->hasParamTypes = from.hasParamTypes;
    working->uiArraySize = sets;
  }
  pair.apd.app.resize(count + 1);
  pair.ipd.imp.resize(count + 1);
  lengths_.assign((count + 1) * sets, 0);
}

ParamMapping::Layout ParamMapping::layoutOf(size_t sets) {
  const cliDescriptor& appAPD = *stmt_.pAPD;
  Layout layout{.sets = sets, .rowWise = sets > 1 && appAPD.iBindType != SQL_BIND_BY_COLUMN};
  layout.stride = layout.rowWise ? size_t(appAPD.iBindType) : size_t{0};
  rows_.assign(stmt_.scanInfo.literals.size() * 2 * sets * layout.stride, 0);
  if (layout.rowWise) {
    layout.base = appAPD.pBindOffsetPtr ? *appAPD.pBindOffsetPtr : 0;
    pair_->apd.iBindType = appAPD.iBindType;
    pair_->apd.pBindOffsetPtr = appAPD.pBindOffsetPtr;
  }
  return layout;
}

void ParamMapping::placeLiteral(size_t argument, const ScannedLiteral& literal, Layout& layout) {
  cliAppDescRecord& value = pair_->apd.app[argument];
  value.CType = CLI_CTYPE_INDEX(literal.cType);
  const SQLLEN length = literal.isNull ? SQL_NULL_DATA : SQLLEN(literal.value.size());
  const size_t sets = layout.sets;
  if (layout.rowWise) {
    const size_t stride = layout.stride;
    uint8_t* const data = &rows_[layout.literalsPlaced++ * 2 * sets * stride];
    uint8_t* const lengths = data + sets * stride;
    for (size_t set = 0; set < sets; ++set) {
      std::ranges::copy(literal.value, data + set * stride);
      std::memcpy(lengths + set * stride, &length, sizeof length);
    }
    // The working pair adds the application's bind offset to every address.
    value.pBuffer = beforeOffset(data, layout.base);
    value.OctetLengthPtr = reinterpret_cast<SQLLEN*>(beforeOffset(lengths, layout.base));
    value.iBufferLength = SQLLEN(literal.value.size());
  } else {
    value.pBuffer = const_cast<char*>(literal.value.data());
    // With no step between sets, every set reads the one value.
    value.iBufferLength = sets > 1 ? 0 : SQLLEN(literal.value.size());
    SQLLEN* lengths = &lengths_[argument * sets];
    std::fill_n(lengths, sets, length);
    value.OctetLengthPtr = lengths;
  }
  cliImpDescRecord& parameter = pair_->ipd.imp[argument];
  parameter.SQLDDType = SqlddType(literal.sqlType);
  parameter.Length = literal.length;
  parameter.Scale = literal.scale;
  parameter.ParamType = SQL_PARAM_INPUT;
}

void ParamMapping::install(int32_t arguments) {
  savedAPD_ = std::exchange(stmt_.pAPD, &pair_->apd);
  savedIPD_ = std::exchange(stmt_.pIPDExternal, &pair_->ipd);
  savedMarkers_ = std::exchange(stmt_.iNumParams, arguments);
  // The server's description, when there is one, must describe every argument.
  cliScanInfo& info = stmt_.scanInfo;
  const bool call = stmt_.sStmtType == StmtType::Call;
  const auto described = size_t(call ? CLI_stpProcParamCount(stmt_) : info.markerCount);
  if (!info.pArgumentsDD && stmt_.pDescribedInputDD &&
      stmt_.pDescribedInputDD->size() == described) {
    info.pArgumentsDD = stmt_.pDescribedInputDD;
  }
  savedDescription_ = std::exchange(stmt_.pDescribedInputDD, info.pArgumentsDD);
  stmt_.invalidateInputDD();
  active_ = true;
}

SQLRETURN ParamMapping::build(int32_t arguments, size_t sets, cliDiagArea& diag) {
  const cliDescriptor& appAPD = *stmt_.pAPD;
  const cliDescriptor& appIPD = *stmt_.pIPDExternal;
  if (appAPD.sCount < stmt_.iNumParams) return fail(diag, Msg::WrongParameterCount);
  const auto count = size_t(arguments);
  startPair(count, sets);
  Layout layout = layoutOf(sets);

  // Column-wise, the application's records are read from the first set on, the bind offset
  // taken into their addresses, and the working pair steps from there; row-wise, the working pair
  // steps by the application's rows and offset.
  const auto row = sets > 1 ? size_t{0} : size_t(std::max<int64_t>(stmt_.iCurrentParamRow, 0));
  size_t marker = 0;
  for (size_t argument = 1; argument <= count; ++argument) {
    if (const ScannedLiteral* literal = literalAt(stmt_.scanInfo, int32_t(argument))) {
      placeLiteral(argument, *literal, layout);
      continue;
    }
    ++marker;
    if (layout.rowWise) {
      pair_->apd.app[argument] = appAPD.app[marker];
      pair_->apd.app[argument].iDDEntry = nullptr;
    } else {
      pair_->apd.app[argument] = resolved(appAPD, appAPD.app[marker], row);
    }
    if (marker < appIPD.imp.size()) pair_->ipd.imp[argument] = appIPD.imp[marker];
  }
  install(arguments);
  return SQL_SUCCESS;
}

void ParamMapping::restore() noexcept {
  if (!std::exchange(active_, false)) return;
  // A description that came with the request describes every marker of the text as sent.
  cliScanInfo& scan = stmt_.scanInfo;
  if (!scan.pArgumentsDD && stmt_.pDescribedInputDD && stmt_.sStmtType != StmtType::Call &&
      stmt_.pDescribedInputDD->size() == size_t(scan.markerCount)) {
    scan.pArgumentsDD = stmt_.pDescribedInputDD;
  }
  stmt_.pAPD = savedAPD_;
  stmt_.pIPDExternal = savedIPD_;
  stmt_.iNumParams = savedMarkers_;
  // The application numbers only its markers, and describes them by that numbering.
  const cliScanInfo& info = stmt_.scanInfo;
  try {
    stmt_.pDescribedInputDD = info.pArgumentsDD
                                  ? CLI_stpCompactCallParamDD(stmt_, *info.pArgumentsDD)
                                  : std::move(savedDescription_);
  } catch (const std::bad_alloc&) {
    stmt_.pDescribedInputDD.reset();  // described again when it is asked for
  }
  stmt_.invalidateInputDD();
  stmt_.pInputDD.reset();
}

}  // namespace zn8
