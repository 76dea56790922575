// The cursor manager's state dump: text reports on what a cursor holds, and the test actions that
// SQL_DIAG_CURSOR_MGR asks for by number.
#include <algorithm>
#include <cinttypes>

#include "blocks/handles.h"
#include "csm/internal.h"
#include "diag/report_text.h"

namespace zn8 {
namespace {

// The dump types. A report's type plus withAddressesFrom asks for the report with the records'
// addresses; two reports answer to a second number as well, without addresses.
enum DumpType : uint32_t {
  CursorReport = 1,
  ResultSetSize = 2,
  CachesReport = 3,
  RecordArraysReport = 4,
  CurrentRowsetReport = 5,
  LobBuffersReport = 6,
  NewestCursor = 7,
  FetchTypesReport = 8,
  AppBuffersReport = 9,
  PrefetchAllRows = 10,
  KeptRowsReport = 11,
  HoldAllRows = 12,
  AllCursorsReport = 13,
  ForgetSection = 14,
  TrustedSizesReport = 15,
  EnableColumnCache = 16,
  ColumnCacheReport = 17,
  FreeReceivedData = 18,
  DescriptorCacheReport = 19,
  ForceDynamic = 20,
  ArmStoreFailure = 21,
  DataInfoListReport = 22,
  FreeRefRequests = 23,
  DataModesReport = 24,
  LobSummaryReport = 25,
  DataInfoListReportToo = 107,
  LobSummaryReportToo = 125,
};
constexpr uint32_t withAddressesFrom = 100;
constexpr uint32_t addressed(DumpType report) { return report + withAddressesFrom; }

constexpr size_t oneLineAnswerRoom = 30;
constexpr size_t forceDynamicRoom = 35;
constexpr std::string_view laterLine = "     ";  // the prefix of a section's second line on
constexpr uintptr_t offsetOutsideBuffer = 0xfffff;

constexpr Flags<CursorAttr> allRowsOnClient{CursorAttr::Scrollable, CursorAttr::Static};
constexpr Flags<CursorAttr> dynamicCursor{CursorAttr::Scrollable, CursorAttr::Dynamic};

// Tags of the lines that end a text one character shorter, or with a newline kept after them.
constexpr std::string_view overflow[] = {"",
                                         "***OVERFLOW1**",
                                         "***OVERFLOW2**",
                                         "***OVERFLOW3**",
                                         "***OVERFLOW4**",
                                         "***OVERFLOW5**",
                                         "***OVERFLOW6**",
                                         "***OVERFLOW7**",
                                         "***OVERFLOW8**",
                                         "***OVERFLOW9**",
                                         "***OVERFLOW10*",
                                         "***OVERFLOW11*",
                                         "***OVERFLOW12*",
                                         "***OVERFLOW13*",
                                         "***OVERFLOW14*",
                                         "***OVERFLOW15*",
                                         "***OVERFLOW16*"};
constexpr std::string_view overflowLine[] = {"", "***OVERFLOW1**\n", "***OVERFLOW2**\n",
                                             "***OVERFLOW3**\n", "***OVERFLOW4**\n"};
constexpr std::string_view untagged;

// The text of one request. The space word is the buffer's room on entry, and the length of the
// text on return when a report or an answer was written; otherwise it keeps its entry value.
class DumpText {
 public:
  DumpText(char* text, uint64_t& space)
      : report_(text && space > 0 ? std::span(text, space) : std::span<char>()),
        text_(text),
        space_(space) {}
  DumpText(const DumpText&) = delete;
  ~DumpText() {
    if (written_) space_ = report_.size();
  }

  bool on() const { return text_ != nullptr && space_ > 0; }
  std::span<char> scratch() { return scratch_; }

  // A line of a report; a line that does not fit stops this request's text with the line's tag.
  void line(std::string_view tag, std::string_view text) {
    if (!on()) return;
    written_ = true;
    report_.appendLine(text, tag);
  }

  // The whole text of the request, in place of anything before it, or nothing at all.
  void answer(std::string_view text, size_t least = oneLineAnswerRoom) {
    if (!on() || space_ < least || text.size() >= space_) return;
    report_ = ReportText(std::span(text_, space_));
    report_.append(text);
    written_ = true;
  }

  // A report that has no line: the text is empty.
  void empty() { written_ = on(); }

  // Starts a section whose lines take the five-space prefix from the second on.
  std::string_view prefix() { return std::exchange(prefix_, laterLine); }
  void beginSection() { prefix_ = {}; }

 private:
  ReportText report_;
  char* text_;
  uint64_t& space_;
  bool written_ = false;
  std::string_view prefix_;
  char scratch_[1024];  // the longest line, the cursor's, with 64-bit values
};

const void* address(const void* pointer) { return pointer; }

// The range of rows, known from the row handles, whose data begin in a buffer; 0 when none is
// known.
struct RowRange {
  int64_t first = 0;
  int64_t last = 0;
  void add(int64_t row) {
    first = first == 0 ? row : std::min(first, row);
    last = std::max(last, row);
  }
};

RowRange rowsIn(const CCB& ccb, uint32_t number) {
  RowRange range;
  const auto addFrom = [&](std::span<const RowHandle> handles, int64_t firstRow) {
    for (size_t i = 0; i < handles.size(); ++i) {
      const DataPosition& start = handles[i].start;
      if (!start.inserted && start.iCDBNumber == number) range.add(firstRow + int64_t(i));
    }
  };
  const auto rowset =
      std::span(ccb.pRowHandles)
          .first(size_t(std::clamp<int64_t>(ccb.iRowSetSize, 0, std::ssize(ccb.pRowHandles))));
  if (ccb.iRowSetStart > 0) addFrom(rowset, ccb.iRowSetStart);
  if (ccb.is(CursorState::Prefetched)) addFrom(ccb.pPrefetchRows, ccb.iFirstPrefetched);
  return range;
}

template <class Visit>
void forEachBuffer(const CDBList& buffers, Visit visit) {
  const uint32_t first = buffers.nextNumber() - static_cast<uint32_t>(buffers.size());
  for (uint32_t number = first; number != buffers.nextNumber(); ++number) {
    if (const CDB* buffer = buffers.find(number)) visit(number, *buffer);
  }
}

// ---- Sections ----

void csmDumpCursor(DumpText& out, const CCB& ccb, bool withAddresses) {
  DataPosition reader = ccb.reader;
  const CDB* current = ccb.buffersAt(reader).find(reader.iCDBNumber);
  const uint32_t currentNumber = current ? reader.iCDBNumber : 0;
  const size_t currentLeft =
      current ? current->data.size() - std::min(reader.offset, current->data.size()) : 0;
  out.line(overflow[1],
           formatPiece(out.scratch(),
                       "CCB: iRowSetSize = %" PRId64 ", iRowSetStart = %" PRId64
                       ", iNextBindout = %" PRId64 "\n          bfAttributes = %16.16" PRIx64
                       ", bfState = %8.8x, iResultSetSize = %" PRId64
                       "\n          pCurrentCDB->iBufnum = %u, iCurrentCDBLeft = %zu\n",
                       ccb.iRowSetSize, ccb.iRowSetStart, ccb.iNextBindout, ccb.bfAttributes.bits(),
                       ccb.bfState.bits(), ccb.iResultSetSize, currentNumber, currentLeft));
  uint32_t sequence = 0;
  forEachBuffer(ccb.receivedData, [&](uint32_t number, const CDB& buffer) {
    const RowRange rows = rowsIn(ccb, number);
    out.line(
        overflow[2],
        formatPiece(out.scratch(),
                    "     CDB: num = %u, seq = %u, bufl %zu, len = %zu, firstr = %" PRId64
                    ", lastr = %" PRId64 "\n",
                    number, ++sequence, buffer.room(), buffer.data.size(), rows.first, rows.last));
    if (withAddresses) {
      out.line(overflow[3], formatPiece(out.scratch(), "       ADDR: pCDB = %p, pBuffer = %p\n",
                                        address(&buffer), address(buffer.data.data())));
    }
  });
}

void csmDumpCaches(DumpText& out, const zn8UCinterface& uci) {
  if (!uci.pchain) return out.line(untagged, "conn handle NULL\n");
  // The cursor manager keeps no free cursors, positions, handles, descriptors or buffers for
  // later cursors: each cursor owns what it uses.
  const csmConnectionBlock& chain = *uci.pchain;
  out.line(overflow[10],
           formatPiece(out.scratch(),
                       "Cache: CCB: in use %zu, cached %d, posn size %d, posn %d, handles %d\n"
                       "            DD: in use %d %d, size %d %d\n"
                       "            CDB: sz = %u, limit = %d, cached = %d\n",
                       chain.cursors.size(), 0, 0, 0, 0, 0, 0, 0, 0, chain.iBufferSize.value_or(0),
                       0, 0));
}

// The connection keeps no arrays of buffer records: each cursor's buffers are its own.
void csmDumpCdbArrays(DumpText& out, const zn8UCinterface& uci) {
  if (!uci.pchain) return out.line(untagged, "conn handle NULL\n");
  out.empty();
}

// A cursor learns no row sizes to trust for the rows that follow: each row is read as it comes.
void csmDumpTrustedSizes(DumpText& out) { out.line(untagged, "no trusted sizes\n"); }

// The connection keeps no descriptions of results for later cursors: each cursor has its own.
void csmDumpDdCache(DumpText& out, const zn8UCinterface& uci) {
  if (!uci.pchain) return out.line(untagged, "conn handle NULL\n");
  constexpr int slotsInUse = 0;
  constexpr int slotSize = 0;
  out.line(overflow[10], formatPiece(out.scratch(), "DD Cache: DD: in use %d %d, size %d %d\n",
                                     slotsInUse, slotsInUse, slotSize, slotSize));
}

void dumpRowHandle(DumpText& out, const CCB& ccb, const RowHandle& handle, bool withAddresses) {
  out.line(overflow[8],
           formatPiece(out.scratch(),
                       "%.*sROW HANDLE: offset %" PRId64 ", iCDBNumber = %u, bfFlags = %8.8x\n",
                       int(out.prefix().size()), laterLine.data(), handle.offset,
                       handle.start.iCDBNumber, handle.bfFlags.bits()));
  if (!withAddresses) return;
  DataPosition start = handle.start;
  const CDB* buffer = ccb.buffersAt(start).find(start.iCDBNumber);
  const void* row =
      buffer && start.offset < buffer->data.size() ? buffer->data.data() + start.offset : nullptr;
  out.line(overflow[9], formatPiece(out.scratch(), "     ROW ADDR: pRowData = %p\n", row));
}

enum class RowHandles : bool { CurrentRowset, KeptRows };

void csmDumpRowHandles(DumpText& out, CCB& ccb, RowHandles which, bool withAddresses) {
  out.beginSection();
  if (which == RowHandles::CurrentRowset) {
    const int64_t rows = std::min<int64_t>(ccb.iRowSetSize, std::ssize(ccb.pRowHandles));
    for (int64_t index = 0; index < rows; ++index) {
      dumpRowHandle(out, ccb, ccb.pRowHandles[index], withAddresses);
    }
    return;
  }
  if (ccb.iResultSetSize < 1 || ccb.insertedRowHandles.empty()) return;
  const int64_t first = std::max<int64_t>(1, ccb.iResultSetSize - ccb.iRowHandleCount() + 1);
  for (int64_t row = first; row <= ccb.iResultSetSize; ++row) {
    dumpRowHandle(out, ccb, csmFindRowHandle(ccb, row), withAddresses);
  }
}

// Each value that followed the rows is one buffer of one piece.
void csmDumpLobBuffers(DumpText& out, const CCB& ccb, bool withAddresses) {
  if (ccb.lobValues.empty()) return out.line(untagged, "LOB CDB: --> no LOB buffers\n");
  out.beginSection();
  out.line(overflow[4],
           formatPiece(out.scratch(), "%.*sLOB CDB: total = %zu\n", int(out.prefix().size()),
                       laterLine.data(), ccb.lobValues.size()));
  uint32_t sequence = 0;
  for (const LobValue& value : ccb.lobValues) {
    const uint64_t held = value.data.spilled() ? 0 : value.data.size();
    ++sequence;
    out.line(
        overflow[4],
        formatPiece(out.scratch(),
                    "\n%.*sLOB CDB:     seq = %u, len = %.5" PRIu64 ", bufl = %.5" PRIu64 "\n",
                    int(out.prefix().size()), laterLine.data(), sequence, value.data.size(), held));
    out.line(overflow[4], formatPiece(out.scratch(),
                                      "%.*sSUB-LOB CDB: seq = %u, len = %.5" PRIu64
                                      ", num = %d, row = %" PRId64 ", col = %" PRId64 "\n",
                                      int(out.prefix().size()), laterLine.data(), sequence,
                                      value.data.size(), 1, value.row, value.col));
    if (withAddresses) {
      const void* bytes = value.data.spilled() ? nullptr : value.data.memory().data();
      out.line(overflow[5], formatPiece(out.scratch(), "        ADDR: pLobCDB = %p, pBuffer = %p\n",
                                        address(&value), bytes));
    }
  }
}

const char* fetchTypeName(FetchType type) {
  static constexpr const char* names[] = {"",       "next",   "prior",   "first", "last",
                                          "before", "after",  "current", "abs",   "rel",
                                          "book",   "refrow", "refall"};
  const auto code = static_cast<uint32_t>(type);
  return code > 0 && code < std::size(names) ? names[code] : "INVALID!!";
}

void csmDumpFetchTypes(DumpText& out, const CCB& ccb) {
  const auto& history = ccb.fetchHistory;
  if (history[0].type == FetchType::None) return;
  const auto line = [&](const char* format, const FetchRecord& entry) {
    out.line(overflow[15], formatPiece(out.scratch(), format, fetchTypeName(entry.type),
                                       static_cast<int>(entry.rows), entry.offset));
  };
  line("in fetch type %s, rss %d, off %" PRId64 "\n", history[0]);
  const auto end = std::ranges::find(history, FetchType::None, &FetchRecord::type);
  for (auto entry = end - 1; entry > history.begin(); --entry) {
    line("    out fetch type %s, rss %d, off %" PRId64 "\n", *entry);
  }
}

// The buffers of the rows that the application added, which the cursor keeps beside the server's.
void csmDumpAppBuffers(DumpText& out, const CCB& ccb, bool withAddresses) {
  if (ccb.insertedData.size() == 0) return out.line(untagged, "APP CDB: --> no APP buffers\n");
  forEachBuffer(ccb.insertedData, [&](uint32_t number, const CDB& buffer) {
    out.line(overflow[6], formatPiece(out.scratch(), "APP CDB: bnum = %u, bufl %zu, len = %zu\n",
                                      number, buffer.room(), buffer.data.size()));
    if (withAddresses) {
      out.line(overflow[7], formatPiece(out.scratch(), "        ADDR: pCDB = %p, pBuffer = %p\n",
                                        address(&buffer), address(buffer.data.data())));
    }
  });
}

void csmDumpAllCursors(DumpText& out, const zn8UCinterface& uci, bool withAddresses) {
  if (!uci.pchain) return out.line(untagged, "conn handle NULL\n");
  out.line(overflow[16], formatPiece(out.scratch(), "all: ccbs %zu\n", uci.pchain->cursors.size()));
  for (const Owned<CCB>& ccb : uci.pchain->cursors) csmDumpCursor(out, *ccb, withAddresses);
}

void csmDumpColumnCache(DumpText& out, const CCB& ccb) {
  if (ccb.pColumnCache.empty()) return out.line(untagged, "no column cache\n");
  // Offsets are counted from the buffer in which the current row begins.
  DataPosition start = ccb.iCurrentRow < std::ssize(ccb.pRowHandles)
                           ? ccb.pRowHandles[ccb.iCurrentRow].start
                           : ccb.reader;
  const CDB* buffer = ccb.buffersAt(start).find(start.iCDBNumber);
  out.beginSection();
  for (size_t index = 0; index < ccb.pColumnCache.size(); ++index) {
    const auto column = reinterpret_cast<uintptr_t>(ccb.pColumnCache[index]);
    uintptr_t offset = 0;
    if (column != 0) {
      const auto base = buffer ? reinterpret_cast<uintptr_t>(buffer->data.data()) : 0;
      offset = column - base;
      if (!buffer || column < base || offset > buffer->data.size()) offset = offsetOutsideBuffer;
    }
    out.line(overflow[15], formatPiece(out.scratch(), "%.*scol %zu, offset %" PRIxPTR "\n",
                                       int(out.prefix().size()), laterLine.data(), index, offset));
  }
}

void csmDumpDataInfoList(DumpText& out, const CCB& ccb) {
  const char* p = laterLine.data();
  const int n = int(laterLine.size());
  if (!ccb.pDataInfoList) return out.line(overflowLine[1], "DataInfoList CDB: --> no list\n");
  const Vector<DataInfo>& entries = ccb.pDataInfoList->entries;
  out.line(overflowLine[2],
           formatPiece(out.scratch(), "%.*sDataInfoList:  iAllocated = %zu, iUsed = %zu\n", n, p,
                       entries.capacity(), entries.size()));
  for (size_t index = 0; index < entries.size(); ++index) {
    const DataInfo& entry = entries[index];
    out.line(
        overflowLine[3],
        formatPiece(out.scratch(),
                    "\n%.*sDataInfo[%zu]:\n%.*s  sourceInfo\n%.*s    bfFlags = %8.8x\n%.*s  "
                    "  uiMode = %d\n%.*s    %s buffers\n",
                    n, p, index, n, p, n, p, entry.bfFlags.bits(), n, p,
                    static_cast<int>(entry.uiMode), n, p, entry.chunk.empty() ? "no" : "with"));
    // A value that the server keeps holds one piece at a time, at its place in the value.
    if (!entry.chunk.empty()) {
      const auto length = size_t(entry.chunk.size());
      out.line(overflowLine[4],
               formatPiece(out.scratch(),
                           "\n%.*sCDB:     seq = %u, off = %.5zu, len = %.5zu, bufl = %.5zu\n", n,
                           p, 1u, size_t(entry.chunkAt), length, length));
    }
  }
}

// One row per row of the rowset that has LOB or XML values, one column per such value.
void csmDumpDataModes(DumpText& out, const CCB& ccb) {
  if (!ccb.pDataInfoList || ccb.pDataInfoList->entries.empty() || !ccb.pResultDD) {
    return out.line(overflowLine[1], "No data modes\n");
  }
  out.line(overflowLine[1], "Row\\Col");
  const auto& columns = ccb.pResultDD->entries;
  for (size_t index = 0; index < columns.size(); ++index) {
    if (wireLayout(columns[index]).kind != WireLayout::Lob) continue;
    out.line(overflowLine[2], formatPiece(out.scratch(), " %2.2zu", index + 1));
  }
  int64_t row = 0;
  for (const DataInfo& entry : ccb.pDataInfoList->entries) {
    if (entry.row != row) {
      row = entry.row;
      out.line(overflowLine[3],
               formatPiece(out.scratch(), "\n%s     %2.2" PRId64, laterLine.data(), row));
    }
    out.line(overflowLine[4], formatPiece(out.scratch(), "  %d", static_cast<int>(entry.uiMode)));
  }
  out.line(overflowLine[1], "\n");
}

void csmDumpLobSummary(DumpText& out, const CCB& ccb) {
  if (ccb.lobValues.empty()) return out.line(untagged, "LOB CDB: --> no LOB buffers\n");
  out.beginSection();
  out.line(overflow[1],
           formatPiece(out.scratch(), "%.*sLOB CDB: total = %zu\n", int(out.prefix().size()),
                       laterLine.data(), ccb.lobValues.size()));
  // Each value arrives whole, as its one piece.
  for (size_t index = 0; index < ccb.lobValues.size(); ++index) {
    const bool last = index + 1 == ccb.lobValues.size();
    out.line(overflow[last ? 3 : 2], formatPiece(out.scratch(), "%.*sLOB %zu: len = %" PRIu64 "\n",
                                                 int(out.prefix().size()), laterLine.data(),
                                                 index + 1, ccb.lobValues[index].data.size()));
  }
}

// ---- Actions ----

// The cursor's received rows go, and with them every place that pointed into them: the rowset
// is gone, so SQLGetData finds no row, and the next fetch asks the server again.
void csmFreeReceivedData(zn8UCinterface& uci, CCB& ccb) {
  if (ccb.is(CursorState::ClientBuilt)) return;  // there is no server to ask again
  ccb.stateChanged();
  ccb.receivedData.releaseBefore(ccb.receivedData.nextNumber());
  ccb.reader = {ccb.receivedData.nextNumber()};
  ccb.lobValues.clear();
  ccb.iLobValuesLeft = 0;
  ccb.pColumnCache.clear();
  for (csmRowsetEntry& entry : ccb.pPositionArray) entry.pRowData = nullptr;
  for (RowHandle& handle : ccb.pRowHandles) handle.start = ccb.reader;
  ccb.pPrefetchRows.clear();
  csmForgetHeldRows(ccb);
  // A server that has sent its last row has nothing more to send: the end of the data stays.
  ccb.bfState.clear({CursorState::Prefetched, CursorState::OnOneRow});
  if (ccb.isScrollable()) ccb.bfState.set(CursorState::ServerMoved);
  ccb.iRowSetSize = 0;
  ccb.iCurrentRow = 0;
  if (ccb.pDataInfoList) csmReleaseRowLobData(uci, *ccb.pDataInfoList);
  if (ccb.pOwner) ccb.pOwner->flState.clear(cliStmtState::Fetched);
}

void csmEnableColumnCache(CCB& ccb) {
  ccb.stateChanged();
  ccb.bfState2.set(CursorState2::ColumnCache);
}

// The connection's newest cursor becomes the current one.
void makeNewestCurrent(zn8UCinterface& uci) {
  if (uci.pchain && !uci.pchain->cursors.empty()) uci.pCsrMgrCB = uci.pchain->cursors.back().get();
}

// The types that set the received-buffer size: in hundreds of bytes from the first range's start,
// in bytes from the second's. The start of each range asks for the largest size.
struct TypeRange {
  uint32_t first;
  uint32_t last;

  bool holds(uint32_t type) const { return type >= first && type <= last; }
};
constexpr TypeRange sizeInHundreds{1000, 1989};
constexpr TypeRange sizeInBytes{2000, 2989};

bool isBufferSizeType(uint32_t type) {
  return sizeInHundreds.holds(type) || sizeInBytes.holds(type);
}

void setBufferSize(DumpText& out, zn8UCinterface& uci, uint32_t type) {
  constexpr uint32_t largest = 32766;
  uint32_t size = 0;
  if (type == sizeInHundreds.first || type == sizeInBytes.first) {
    size = largest;
  } else {
    size =
        sizeInHundreds.holds(type) ? (type - sizeInHundreds.first) * 100 : type - sizeInBytes.first;
  }
  static_cast<void>(csmSetBufferSize(uci, size));  // a size below 8 leaves the old one
  const uint32_t now = uci.pchain ? uci.pchain->iBufferSize.value_or(0) : 0;
  out.answer(formatPiece(out.scratch(), "cache buffer size = %u\n", now));
}

// The sections that report on the current cursor and its connection; false for a type that asks
// for none of them.
bool reportOnCursor(DumpText& out, zn8UCinterface& uci, CCB& ccb, uint32_t type) {
  const bool withAddresses = type > withAddressesFrom;
  switch (type) {
    case CursorReport:
    case addressed(CursorReport): csmDumpCursor(out, ccb, withAddresses); break;
    case CachesReport:
    case addressed(CachesReport): csmDumpCaches(out, uci); break;
    case RecordArraysReport: csmDumpCdbArrays(out, uci); break;
    case TrustedSizesReport: csmDumpTrustedSizes(out); break;
    case DescriptorCacheReport: csmDumpDdCache(out, uci); break;
    case CurrentRowsetReport:
    case addressed(CurrentRowsetReport):
      csmDumpRowHandles(out, ccb, RowHandles::CurrentRowset, withAddresses);
      break;
    case LobBuffersReport:
    case addressed(LobBuffersReport): csmDumpLobBuffers(out, ccb, withAddresses); break;
    case FetchTypesReport: csmDumpFetchTypes(out, ccb); break;
    case AppBuffersReport:
    case addressed(AppBuffersReport): csmDumpAppBuffers(out, ccb, withAddresses); break;
    case KeptRowsReport:
    case addressed(KeptRowsReport):
      csmDumpRowHandles(out, ccb, RowHandles::KeptRows, withAddresses);
      break;
    case AllCursorsReport:
    case addressed(AllCursorsReport): csmDumpAllCursors(out, uci, withAddresses); break;
    case ColumnCacheReport: csmDumpColumnCache(out, ccb); break;
    case DataInfoListReport:
    case DataInfoListReportToo: csmDumpDataInfoList(out, ccb); break;
    case DataModesReport: csmDumpDataModes(out, ccb); break;
    case LobSummaryReport:
    case LobSummaryReportToo: csmDumpLobSummary(out, ccb); break;
    default: return false;
  }
  return true;
}

// The one-line answers and the test actions on the current cursor; false for a type that asks for
// none of them.
bool answerOrAct(DumpText& out, zn8UCinterface& uci, CCB& ccb, uint32_t type) {
  switch (type) {
    case ResultSetSize:
      static_cast<void>(csmGetResultSetSize(uci));
      out.answer(formatPiece(out.scratch(), "iResultSetSize = %" PRId64 "\n", ccb.iResultSetSize));
      break;
    case NewestCursor: makeNewestCurrent(uci); break;
    case PrefetchAllRows:
      out.answer(formatPiece(out.scratch(), "set cached ccb rc = %d\n",
                             static_cast<int>(csmPrefetchAllRows(uci))));
      break;
    case HoldAllRows: ccb.bfAttributes.set(allRowsOnClient); break;
    case ForgetSection: ccb.SectionId.number = 0; break;
    case EnableColumnCache: csmEnableColumnCache(ccb); break;
    case FreeReceivedData: csmFreeReceivedData(uci, ccb); break;
    case ForceDynamic:
      ccb.bfAttributes.clear(CursorAttr::Static);
      ccb.bfAttributes.set(dynamicCursor);
      out.answer("Force Dynamic Cursor Processing\n", forceDynamicRoom);
      break;
    case ArmStoreFailure: csmAllocConnectionBlock(uci).fStoreFailureArmed = true; break;
    case FreeRefRequests:
      out.answer(formatPiece(out.scratch(),
                             "# of free prog. ref. requests for the last fetch = %" PRId64 "\n",
                             ccb.iFreeRefRequests));
      break;
    default: return false;
  }
  return true;
}

}  // namespace

Zrc csmDumpState(zn8UCinterface& uci, int32_t dumpType, char* text, uint64_t& space) {
  DumpText out(text, space);
  CCB* current = uci.pCsrMgrCB;
  if (!current) {
    out.answer("cursor control block NULL\n");
    return Zrc::InvalidCursorRequest;
  }
  current->stateChanged();  // a test action may change the cursor's state
  const auto type = static_cast<uint32_t>(dumpType);
  if (reportOnCursor(out, uci, *current, type) || answerOrAct(out, uci, *current, type))
    return Zrc::Ok;
  if (isBufferSizeType(type)) {
    setBufferSize(out, uci, type);
    return Zrc::Ok;
  }
  out.answer(formatPiece(out.scratch(), "invalid diag type = %d\n", dumpType));
  return Zrc::InvalidCursorRequest;
}

Zrc csmDumpStateNoCursor(zn8UCinterface& uci, int32_t dumpType, char* text, uint64_t& space) {
  DumpText out(text, space);
  const auto type = static_cast<uint32_t>(dumpType);
  const bool withAddresses = type > withAddressesFrom;
  switch (type) {
    case CachesReport:
    case addressed(CachesReport): csmDumpCaches(out, uci); break;
    case RecordArraysReport: csmDumpCdbArrays(out, uci); break;
    case DescriptorCacheReport: csmDumpDdCache(out, uci); break;
    case NewestCursor:
      if (!uci.pchain) {
        out.answer("uci pchain NULL\n");
        break;
      }
      makeNewestCurrent(uci);
      break;
    case ArmStoreFailure: csmAllocConnectionBlock(uci).fStoreFailureArmed = true; break;
    case AllCursorsReport:
    case addressed(AllCursorsReport): csmDumpAllCursors(out, uci, withAddresses); break;
    default:
      if (sizeInHundreds.holds(type)) {
        setBufferSize(out, uci, type);
        break;
      }
      out.answer(formatPiece(out.scratch(), "invalid diag no ccb type = %d\n", dumpType));
      return Zrc::InvalidCursorRequest;
  }
  return Zrc::Ok;
}

}  // namespace zn8
