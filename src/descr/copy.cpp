// Copying one descriptor into another.
#include <utility>

#include "blocks/handles.h"
#include "convert/convert.h"
#include "descr/internal.h"
#include "diag/diag.h"

namespace zn8 {
namespace {

// The SQL type that holds every value of a C type.
int16_t sqlTypeFor(CType type) {
  // Unsigned types up to ULong move to a wider signed type where needed: UTinyInt reaches 255 and
  // fits SMALLINT, but UShort reaches 65535, beyond SMALLINT's 32767, and takes INTEGER.
  switch (type) {
    case CType::TinyInt:
    case CType::UTinyInt:
    case CType::Short: return SQL_SMALLINT;
    case CType::UShort:
    case CType::Long: return SQL_INTEGER;
    case CType::ULong:
    case CType::BigInt:
    case CType::UBigInt: return SQL_BIGINT;
    case CType::DbChar: return SQL_GRAPHIC;
    case CType::Decimal128: return SQL_DECFLOAT;
    case CType::TimestampExt: return SQL_TYPE_TIMESTAMP;
    case CType::TimestampExtTz: return SQL_TYPE_TIMESTAMP_WITH_TIMEZONE;
    case CType::BinaryXml: return SQL_XML;
    default: return sqlCTypeOf(type);  // the others have their SQL type's value
  }
}

cliImpDescRecord describing(const cliDbc& dbc, const cliAppDescRecord& record) {
  // An application record keeps precision and buffer length apart, while an implementation record
  // has one Length for both; the C type decides which of them goes there.
  return {.SQLDDType = sqlddTypeOf(dbc, sqlTypeFor(record.CType)),
          .Scale = record.Scale,
          .Length = takesPrecision(record.CType) ? record.Precision : record.iBufferLength,
          .Cardinality = record.Cardinality};
}

cliImpDescRecord describing(const cliDbc& dbc, const DDEntry& entry) {
  cliImpDescRecord record{
      .SQLDDType = entry.type, .Length = entry.length, .Cardinality = entry.cardinality};
  // An entry packs precision and scale into its length word, and a record holds them separately.
  // Likewise a DECFLOAT length goes from bytes to digits, and a time zone timestamp loses the bias
  // that entries carry.
  if (typeDesc(dbc, entry.type).flags.has(TypeFlag::PrecisionAndScale)) {
    record.Length = entry.precision();
    record.Scale = entry.scale();
  } else if (baseType(entry.type) == SQLDD_DECFLOAT) {
    record.Length = decfloatDigits(entry.length);
  } else if (baseType(entry.type) == SQLDD_TIMESTAMP_TIMEZONE) {
    record.Length -= timeZoneLengthBias;
  }
  return record;
}

cliAppDescRecord bindingFor(const cliDbc& dbc, const cliImpDescRecord& record) {
  const SQLDD_TYPE_DESC& type = typeDesc(dbc, record.SQLDDType);
  const bool isDecimal = type.flags.has(TypeFlag::PrecisionAndScale);
  // Only decimals get a precision; for other types Length is a plain length and the precision
  // stays 0.
  return {.CType = type.defaultCType,
          .Scale = record.Scale,
          .Precision = isDecimal ? uint32_t(record.Length) : 0,
          .iBufferLength = record.Length,
          .Cardinality = record.Cardinality};
}

// The records of a copy, built apart so that a failure leaves the target as it was.
struct Records {
  cliAppDescRecords app;
  cliImpDescRecords imp;
  int16_t count = 0;
};

Records recordsOf(const cliDbc& dbc, const dataDescriptor& description) {
  // The list starts with one blank record for slot 0, so that column n lands at index n. The count
  // leaves that slot out.
  Records records{.app = {}, .imp = cliImpDescRecords(1), .count = int16_t(description.size())};
  for (const DDEntry& entry : description.entries) records.imp.push_back(describing(dbc, entry));
  return records;
}

void adaptTo(const cliDescriptor& target, Records& records) {
  if (target.isApplication()) {
    // The exchange empties the other side while its records are converted and appended. Records
    // that already have the target's kind stay as they are.
    for (const auto& record : std::exchange(records.imp, {}))
      records.app.push_back(bindingFor(*target.pDbc, record));
  } else {
    for (const auto& record : std::exchange(records.app, {}))
      records.imp.push_back(describing(*target.pDbc, record));
  }
  // Nested descriptors are freed along with the records that hold them, so a copied handle would
  // give one descriptor two owners. The entry pointer likewise belongs to the source's requests
  // and is cleared.
  for (cliImpDescRecord& record : records.imp) record.phNestedDescr = SQL_NULL_HDESC;
  for (cliAppDescRecord& record : records.app) {
    record.phNestedDescr = SQL_NULL_HDESC;
    record.iDDEntry = nullptr;
  }
}

}  // namespace

SQLRETURN CLI_descrCopy(const cliDescriptor& source, cliDescriptor& target, cliDiagArea& diag) {
  // Going on would free the descriptor's own nested descriptors and clear the handles to them.
  if (&source == &target) return SQL_SUCCESS;
  Records records{source.app, source.imp, source.sCount};
  // The columns of a statement's IRD come from its description, not from the records copied above.
  if (source.sDescrType == DescKind::IRD && source.pStmt) {
    const dataDescriptor* description = resultDescription(source);
    if (!description) return fail(diag, Msg::StatementNotPrepared);
    records = recordsOf(*source.pDbc, *description);
  }
  adaptTo(target, records);

  target.uiArraySize = source.uiArraySize;
  target.iBindType = source.iBindType;
  target.pArrayStatusPtr = source.pArrayStatusPtr;
  target.pBindOffsetPtr = source.pBindOffsetPtr;
  target.pRowsProcessedPtr = source.pRowsProcessedPtr;
  // These are read before the records are freed, because the source may be gone after that.
  const bool hasIndicators = source.hasIndicators;
  const bool hasPrecision = source.hasPrecision;
  const bool hasParamTypes = source.hasParamTypes;

  CLI_descrFreeRecords(target);  // which ends the source, if that is nested in the target
  target.app = std::move(records.app);
  target.imp = std::move(records.imp);
  target.sCount = records.count;
  target.hasIndicators = hasIndicators;
  target.hasPrecision = hasPrecision;
  target.hasParamTypes = hasParamTypes;
  target.bindGeneration.bump();
  noteChange(target);
  return SQL_SUCCESS;
}

}  // namespace zn8
