// Descriptors: the application's bindings of columns and parameters, and their description.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "blocks/convert_types.h"
#include "blocks/diag.h"
#include "platform/drda/data_descriptor.h"
#include "platform/flags.h"
#include "platform/os/memory.h"
#include "zn8cli.h"

namespace zn8 {

struct cliDbc;
struct cliStmt;

using SharedDD = std::shared_ptr<dataDescriptor>;

// The values are the statement attributes that name each kind.
enum class DescKind : int16_t {
  ARD = SQL_ATTR_APP_ROW_DESC,
  APD = SQL_ATTR_APP_PARAM_DESC,
  IRD = SQL_ATTR_IMP_ROW_DESC,
  IPD = SQL_ATTR_IMP_PARAM_DESC,
};

constexpr bool isApplication(DescKind kind) { return kind <= DescKind::APD; }

// One bound column or parameter.
struct cliAppDescRecord {
  CLI_CTYPE_INDEX CType = CLI_CTYPE_INDEX::None;
  int16_t Scale = 0;
  uint32_t Precision = 0;
  void* pBuffer = nullptr;
  SQLLEN iBufferLength = 0;
  SQLLEN* OctetLengthPtr = nullptr;
  SQLLEN* IndicatorPtr = nullptr;  // null: the octet length serves as the indicator
  // The cell of the input matrix, chosen when the input data descriptor is built.
  const CLIENT_CONV_ENTRY* iDDEntry = nullptr;
  SQLLEN Cardinality = 0;  // elements bound for an SQL ARRAY; 0 for a single value
  SQLLEN* CardinalityPtr = nullptr;
  SQLHDESC phNestedDescr = SQL_NULL_HDESC;
  // The application set Precision or Scale itself, rather than taking a bind's defaults: a NUMERIC
  // structure's value then takes them in place of its own.
  bool digitsSet = false;

  bool isTyped() const { return CType != CLI_CTYPE_INDEX::None; }
};

// One parameter as the server is to see it.
struct cliImpDescRecord {
  SqlddType SQLDDType = SQLDD_NONE;  // none: not described
  int16_t Scale = 0;
  int16_t ParamType = SQL_PARAM_INPUT;
  bool fChanged = false;  // a field was set, and SQL_DESC_DATA_PTR has not confirmed the record
  // Bound as SQL_BIT: a number for it is 0 or 1, as ODBC's rule has it, whatever type carries it
  // to a server that takes no BOOLEAN.
  bool truthValue = false;
  SQLLEN Length = 0;  // in the type's units: characters, digits or bytes
  SQLLEN Cardinality = 0;
  SQLHDESC phNestedDescr = SQL_NULL_HDESC;
};

// Indexed by record number; record 0 is the bookmark column. Records 0 to `sCount` exist whenever
// `sCount` is not 0.
using cliAppDescRecords = Vector<cliAppDescRecord>;
using cliImpDescRecords = Vector<cliImpDescRecord>;

// Where one value of one row lies in the application's memory, which may be unaligned.
struct BoundValue {
  uint8_t* data = nullptr;
  SQLLEN* octetLength = nullptr;
  SQLLEN* indicator = nullptr;  // the same as `octetLength` unless it was bound apart
  SQLLEN* cardinality = nullptr;
};

// Moves on with every change to what a descriptor binds: its records, count and header. Values are
// drawn from one count of the process, and a copied descriptor draws its own, so no two states of
// any descriptors share one: what is worked out for a descriptor's bindings (a fetch's kept plan)
// holds while the generation is the one it was worked out at.
class BindGeneration {
 public:
  BindGeneration() = default;
  BindGeneration(const BindGeneration&) {}
  BindGeneration& operator=(const BindGeneration&) {
    bump();
    return *this;
  }

  void bump() { value_ = next(); }
  uint64_t value() const { return value_; }

 private:
  static uint64_t next() { return drawn_.fetch_add(1, std::memory_order_relaxed) + 1; }

  static inline constinit std::atomic<uint64_t> drawn_ = 0;
  uint64_t value_ = next();
};

struct cliDescriptor {
  SQLHDESC hDescr = SQL_NULL_HDESC;
  cliDbc* pDbc = nullptr;
  cliStmt* pStmt = nullptr;  // null for an explicit descriptor, unless it is a nested one
  int16_t sAllocType = SQL_DESC_ALLOC_AUTO;
  int16_t sUsageCount = 1;  // only shown by the trace
  int16_t sCount = 0;
  DescKind sDescrType = DescKind::ARD;
  SQLULEN uiArraySize = 1;
  int32_t iBindType = SQL_BIND_BY_COLUMN;  // or the size of a row
  SQLUSMALLINT* pArrayStatusPtr = nullptr;
  SQLLEN* pBindOffsetPtr = nullptr;
  SQLULEN* pRowsProcessedPtr = nullptr;

  cliAppDescRecords app;  // ARD and APD
  cliImpDescRecords imp;  // IRD and IPD

  bool hasIndicators = false;  // indicator and octet-length pointers have been set apart
  bool hasPrecision = false;   // some record was given a precision or scale
  bool hasParamTypes = false;  // `ParamType` holds over the modes that the server described

  // Bumped by every writer of the bindings above.
  BindGeneration bindGeneration;

  // A nested descriptor: the ROW value that it describes, and the descriptor that holds its handle.
  std::shared_ptr<const dataDescriptor> pNestedDD;
  cliDescriptor* pParent = nullptr;

  cliDiagArea diag;

  bool isApplication() const { return zn8::isApplication(sDescrType); }
  bool isExplicit() const { return sAllocType == SQL_DESC_ALLOC_USER; }
  size_t iAlloc() const { return isApplication() ? app.size() : imp.size(); }

  // The addresses of `record` for a row of the rowset or parameter set (from 0), and for an element
  // of an SQL ARRAY. A pointer that is not bound stays null.
  BoundValue addressesOf(const cliAppDescRecord& record, size_t row, size_t element = 0) const {
    const SQLLEN base = pBindOffsetPtr ? *pBindOffsetPtr : 0;
    const bool byColumn = iBindType == SQL_BIND_BY_COLUMN;
    const SQLLEN elementsPerRow = record.Cardinality > 0 ? record.Cardinality : 1;
    const SQLLEN start = byColumn ? base : base + SQLLEN(row) * iBindType;
    const SQLLEN index = SQLLEN(element) + (byColumn ? SQLLEN(row) * elementsPerRow : 0);
    const SQLLEN lengthOffset = start + index * SQLLEN{sizeof(SQLLEN)};
    // A file reference is a block of ours, not an array of the application's.
    const SQLLEN dataOffset =
        record.CType == CLI_CTYPE_INDEX::FileHandle ? 0 : start + index * record.iBufferLength;

    SQLLEN* indicator = record.IndicatorPtr ? record.IndicatorPtr : record.OctetLengthPtr;
    return {displaced(static_cast<uint8_t*>(record.pBuffer), dataOffset),
            displaced(record.OctetLengthPtr, lengthOffset), displaced(indicator, lengthOffset),
            displaced(record.CardinalityPtr, lengthOffset)};
  }

 private:
  // In integers: with a bind offset, the bound address may be no more than an offset itself.
  template <class T>
  static T* displaced(T* bound, SQLLEN bytes) {
    if (!bound) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(bound) + uintptr_t(bytes));
  }
};

enum class DescState : uint32_t {
  BuiltFromBindings = 0x1,     // `pInputDD` is valid
  BuiltFromDescription = 0x2,  // likewise, and was built from `pDescribedInputDD`
  LocatorBound = 0x10,         // some parameter has a LOB locator C type
};

inline constexpr Flags<DescState> inputDDValid{DescState::BuiltFromBindings,
                                               DescState::BuiltFromDescription};

enum class DescribeState : uint32_t {
  // The open's rows differ from the prepare's description, and no description came with them:
  // the server describes the statement again, as its cursor's rows have no names.
  Outdated = 0x1,
  Expected = 0x2,  // the prepare brings the description at the configured level
  Needed = 0x4,    // the statement must be described (again)
};

// What a statement holds of descriptors. It points into itself, so it never moves.
struct StmtDescriptors {
  StmtDescriptors() = default;
  StmtDescriptors(const StmtDescriptors&) = delete;
  StmtDescriptors& operator=(const StmtDescriptors&) = delete;

  cliDescriptor implicitARD;
  cliDescriptor implicitAPD;
  cliDescriptor implicitIRD;
  cliDescriptor implicitIPD;

  // The descriptors in use; never null.
  cliDescriptor* pARD = &implicitARD;
  cliDescriptor* pAPD = &implicitAPD;
  cliDescriptor* pIRD = &implicitIRD;
  cliDescriptor* pIPDExternal = &implicitIPD;

  SharedDD pInputDD;           // the parameter values as they are sent
  SharedDD pDescribedInputDD;  // the parameters as the server described them
  Flags<DescState> flDescState;
  int32_t iParamOffset = 0;     // parameter records that come before this request's first
  bool fBinaryXmlSent = false;  // a parameter travels as binary XML

  SharedDD pDescribeDD;  // the result columns, from a prepare or describe reply
  // The result columns, from the reply that opened the cursor; shared, for reading only.
  std::shared_ptr<const dataDescriptor> pResultDD;
  Flags<DescribeState> flDescribeState;
  // The `pDescribeDD` that an open's rows of the layout `iAlikeLayout` (ServerCursor::iRowLayout)
  // were last found to agree with, or that was taken from the description sent with them: a later
  // open of that layout is not compared again.
  std::weak_ptr<dataDescriptor> pAlikeDD;
  uint64_t iAlikeLayout = 0;

  // The next execution builds `pInputDD` again.
  void invalidateInputDD() { flDescState.clear(inputDDValid); }
};

struct DbcDescriptors {
  Vector<Owned<cliDescriptor>> descriptorSlots;  // explicit descriptors; null where free
};

}  // namespace zn8
