// Writing commands: their sections, names, texts and blocking.
#include "platform/drda/commands.h"
#include "platform/drda/derby.h"
#include "platform/drda/types.h"

#include <algorithm>

namespace zn8::drda {
namespace {

constexpr size_t shortNameSize = 18;
constexpr size_t tokenSize = 8;
constexpr size_t shortSectionSize = 3 * shortNameSize + tokenSize + sizeof(uint16_t);

constexpr uint8_t optionYes = 1;
constexpr uint8_t optionNo = 2;
constexpr uint8_t allLobsOfTheRows = 2;
constexpr uint8_t describeResultSetsFully = 0x04;
constexpr int16_t anyNumber = -1;

uint8_t describeType(DescribeLevel level, bool input) {
  constexpr uint8_t standard = 0, light = 2, extended = 4;
  if (level == DescribeLevel::Light) return light + input;
  return (level == DescribeLevel::Extended ? extended : standard) + input;
}

}  // namespace

const cliSectionId& internalSection() {
  // Lasting: a free after the driver's statics have ended may still roll back.
  static const Lasting<cliSectionId> section(cliSectionId{.package = "SYSSH200", .number = 65});
  return *section;
}

String paddedName(const Session& session, std::string_view name) {
  constexpr char ebcdicBlank = 0x40;
  String padded = recode(name, utf8, session.nameCodePage);
  padded.resize(std::max(padded.size(), shortNameSize),
                session.nameCodePage == ebcdic ? ebcdicBlank : ' ');
  return padded;
}

cliSectionId readSection(Session& session, ByteView packageAndSection) {
  Session::ReadSection& kept = session.lastSectionRead;
  if (kept.nameCodePage == session.nameCodePage &&
      std::ranges::equal(kept.bytes, packageAndSection))
    return kept.section;
  FieldReader reader(packageAndSection, {.codePages = {.singleByte = session.nameCodePage}});
  const auto name = [&] {
    const bool isShort = packageAndSection.size() == shortSectionSize;
    return String(trimRight(reader.fixedText(isShort ? shortNameSize : reader.length())));
  };
  name();  // the database
  cliSectionId section{name(), name(), String(asText(reader.take(tokenSize))), reader.length()};
  kept.bytes.assign(packageAndSection.begin(), packageAndSection.end());
  kept.nameCodePage = session.nameCodePage;
  kept.section = section;
  return section;
}

void CommandWriter::begin(CodePoint command, const cliSectionId& section) {
  writer_.beginCommand(command);
  writer_.begin(PKGNAMCSN);
  Session::EncodedSection& kept = uci_.session->lastSection;
  if (isKept(kept, section)) {
    writer_.putBytes(kept.bytes);
  } else {
    const size_t start = writer_.size();
    packageAndSection(section);
    keep(kept, section, writer_.since(start));
  }
  writer_.end();
  askForMonitoring();
}

// The code pages and the database's name that a section's bytes are written in are the
// connection's, and a connect forgets every keeping: the section alone tells a keeping's use.
bool CommandWriter::isKept(const Session::EncodedSection& kept, const cliSectionId& section) const {
  return kept.section == section;
}

void CommandWriter::keep(Session::EncodedSection& kept, const cliSectionId& section,
                         ByteView written) const {
  kept.section.reset();  // until all that it is kept for is in place
  kept.bytes.assign(written.begin(), written.end());
  kept.section = section;
  kept.identity = ++uci_.session->lastIdentity;
}

void CommandWriter::packageAndSection(const cliSectionId& section) {
  const Session& session = *uci_.session;
  const auto encode = [&](std::string_view name) {
    return paddedName(session, recode(trimRight(name), uci_.codePages.mixed, utf8));
  };
  const String collection = encode(section.collection);
  const String package = encode(section.package);
  const std::string_view names[] = {session.databaseName, collection, package};
  const bool isLong = std::ranges::any_of(names, [](auto n) { return n.size() > shortNameSize; });
  String token = section.token;
  token.resize(tokenSize, ' ');
  for (std::string_view name : names) {
    if (isLong) writer_.put(static_cast<uint16_t>(name.size()));
    writer_.putBytes(asBytes(name));
  }
  writer_.putBytes(asBytes(token));
  writer_.put(section.number);
}

// Only the communication trace shows the time, and only a monitor the server's identifier of a
// statement; Derby tells neither.
uint32_t CommandWriter::monitoringAsked() const {
  constexpr uint32_t elapsedTime = 0x80000000;
  constexpr uint32_t statementIdentifier = 0x40000000;
  if (uci_.session->derby) return 0;
  uint32_t asked = 0;
  if (uci_.onTraffic) asked |= elapsedTime;
  if (uci_.identifyStatements) asked |= statementIdentifier;
  return asked;
}

void CommandWriter::askForMonitoring() {
  if (const uint32_t asked = monitoringAsked(); asked != 0) writer_.parameter(MONITOR, asked);
}

// A mixed text, and no single-byte one.
void CommandWriter::text(CodePoint object, std::string_view text) {
  writer_.beginObject(object);
  writer_.put(uint8_t{0});
  writer_.put(static_cast<uint32_t>(text.size()));
  writer_.putBytes(asBytes(text));
  writer_.put(nullIndicator);
  writer_.end();
}

// The conditions of the rows come in the diagnostics group of the reply's SQLCA, each with the
// number of its row among the rows of that reply. Derby ends the conversation on the parameter.
void CommandWriter::askForRowDiagnostics() {
  constexpr uint8_t conditions = 0xF1;
  if (!uci_.session->derby) writer_.parameter(DIAGLVL, conditions);
}

void CommandWriter::blocking(int64_t rowLimit) {
  writer_.parameter(QRYBLKSZ, uci_.server.queryBlockSize);
  if (rowLimit <= 0) return;
  writer_.parameter(QRYROWSET, static_cast<uint32_t>(std::min<int64_t>(rowLimit, INT16_MAX)));
}

void CommandWriter::prepare(const cliSectionId& section, std::string_view statement,
                            std::string_view attributes, DescribeLevel output) {
  begin(PRPSQLSTT, section);
  if (output != DescribeLevel::None) {
    writer_.parameter(RTNSQLDA, wireTrue);
    writer_.parameter(TYPSQLDA, describeType(output, false));
  }
  writer_.end();
  if (!attributes.empty()) text(SQLATTR, attributes);
  text(SQLSTT, statement);
}

void CommandWriter::describe(const cliSectionId& section, DescribeLevel level, bool input) {
  begin(DSCSQLSTT, section);
  writer_.parameter(TYPSQLDA, describeType(level, input));
  writer_.end();
}

size_t CommandWriter::execute(const cliSectionId& section, Flags<RequestFlag> flags,
                              std::string_view procedure, uint32_t rows) {
  begin(EXCSQLSTT, section);
  size_t rowCount = 0;
  if (rows > 1) {
    writer_.parameter(NBRROW, rows);
    rowCount = writer_.size() - sizeof rows;
  }
  if (flags.has(RequestFlag::OutputExpected)) writer_.parameter(OUTEXP, wireTrue);
  if (!procedure.empty()) {
    writer_.bytesParameter(PRCNAM, asBytes(recode(procedure, utf8, uci_.session->nameCodePage)));
  }
  if (flags.has(RequestFlag::Call)) {
    writer_.parameter(QRYBLKSZ, uci_.server.queryBlockSize);
    writer_.parameter(MAXRSLCNT, anyNumber);
    writer_.parameter(RSLSETFLG, describeResultSetsFully);
  }
  writer_.end();
  return rowCount;
}

void CommandWriter::executeImmediate(const cliSectionId& section, std::string_view statement,
                                     std::string_view attributes) {
  begin(EXCSQLIMM, section);
  writer_.end();
  if (!attributes.empty()) text(SQLATTR, attributes);
  text(SQLSTT, statement);
}

void CommandWriter::set(const cliSectionId& section, std::string_view statement) {
  begin(EXCSQLSET, section);
  writer_.end();
  text(SQLSTT, statement);
}

void CommandWriter::open(const cliSectionId& section, Flags<CursorAttr> attributes,
                         int64_t rowLimit) {
  begin(OPNQRY, section);
  blocking(rowLimit);
  if (attributes.has(CursorAttr::EarlyClose)) {
    writer_.parameter(QRYCLSIMP, optionYes);
  } else if (attributes.has(CursorAttr::EarlyCloseOff)) {
    writer_.parameter(QRYCLSIMP, optionNo);
  }
  if (attributes.has(CursorAttr::ReleaseLocksOnClose)) writer_.parameter(QRYCLSRLS, optionYes);
  // Derby refuses the parameter; it sends every value whole.
  if (attributes.has(CursorAttr::ProgressiveLobs) && !uci_.session->derby)
    writer_.parameter(DYNDTAFMT, wireTrue);
  constexpr uint8_t overrideAtFirstContinuation = 1;
  if (attributes.has(CursorAttr::LobOverrides))
    writer_.parameter(OUTOVROPT, overrideAtFirstContinuation);
  askForRowDiagnostics();
  writer_.end();
}

bool CommandWriter::openAsLast(const cliSectionId& section, const Session::OpenKind& asked) {
  const auto& kept = uci_.session->lastOpen;
  if (!kept || !(kept->kind == asked) || !mayCopyLastOpen(section)) return false;
  writer_.repeat(kept->head);
  return true;
}

std::optional<size_t> CommandWriter::openAsLastEnded(const cliSectionId& section) {
  const auto& kept = uci_.session->lastOpen;
  if (!kept || !mayCopyLastOpen(section)) return std::nullopt;
  if (kept->headAsEnded.empty()) {
    writer_.repeat(kept->head);
    return 0;
  }
  const size_t start = writer_.size();
  writer_.repeat(kept->head, kept->headAsEnded);
  return start + kept->endedSize;
}

bool CommandWriter::mayCopyLastOpen(const cliSectionId& section) const {
  return monitoringAsked() == 0 && isKept(uci_.session->lastOpen->section, section);
}

uint64_t CommandWriter::keepOpen(const cliSectionId& section, Session::OpenKind asked,
                                 RequestWriter::Head written, bool ended) {
  if (monitoringAsked() != 0) return 0;  // only a plain open
  auto& kept = uci_.session->lastOpen;
  // Assigned, not emplaced: clang takes the nested record for one without a default constructor.
  if (!kept) kept = Session::OpenImage{};
  keep(kept->section, section, {});
  kept->headAsEnded.clear();
  kept->endedSize = 0;
  const ByteView whole = ended ? writer_.lastCommandEnded(written.structures.size()) : ByteView();
  if (whole.size() >= written.bytes.size()) {
    const ByteView head = whole.first(written.bytes.size());
    kept->headAsEnded.assign(head.begin(), head.end());
    kept->endedSize = whole.size();
    // Chaining is the exchange's, as in the head.
    for (size_t at : written.structures)
      kept->headAsEnded[at + dss::formatOffset] &= uint8_t(~(dss::chained | dss::continueOnError));
  }
  kept->kind = std::move(asked);
  kept->head = std::move(written);
  return kept->section.identity;
}

bool CommandWriter::fetch(const ServerCursor& cursor, const FetchRequest& fetch, int64_t rowLimit) {
  begin(CNTQRY, cursor.SectionId);
  const bool scrolls = cursor.bfAttributes.has(CursorAttr::Scrollable);
  scrolls ? writer_.parameter(QRYBLKSZ, uci_.server.queryBlockSize) : blocking(rowLimit);
  writer_.parameter(QRYINSID, cursor.iQueryToken);
  if (scrolls) scroll(fetch, rowLimit);
  if (fetch.extraBlocks != 0) writer_.parameter(MAXBLKEXT, fetch.extraBlocks);
  if (cursor.pResultDD && cursor.pResultDD->lobCount > 0) {
    writer_.parameter(RTNEXTDTA, allLobsOfTheRows);
  }
  askForRowDiagnostics();
  writer_.end();
  return !cursor.pOverrideDD || !cursor.pResultDD ||
         outputOverride(*cursor.pResultDD, *cursor.pOverrideDD);
}

// Where the cursor goes, and how many rows it returns from there. Every move but a plain
// continuation starts the rows afresh, so the server sends nothing that it had ready.
void CommandWriter::scroll(const FetchRequest& fetch, int64_t rowLimit) {
  const ScrollMove move =
      uci_.session->derby ? derby::withinReach(scrollMoveOf(fetch)) : scrollMoveOf(fetch);
  writer_.parameter(QRYSCRORN, static_cast<uint8_t>(move.orientation));
  writer_.parameter(QRYROWNBR, move.row);
  writer_.parameter(QRYROWSNS, fetch.flags.has(FetchFlag::Sensitive) ? wireTrue : wireFalse);
  writer_.parameter(QRYBLKRST, wireTrue);
  writer_.parameter(QRYRTNDTA, fetch.flags.has(FetchFlag::PositionOnly) ? wireFalse : wireTrue);
  const int64_t rows =
      move.orientation == ScrollOrientation::After || move.orientation == ScrollOrientation::Before
          ? 1
          : std::max<int64_t>(rowLimit, 1);
  writer_.parameter(QRYROWSET, static_cast<uint32_t>(std::min<int64_t>(rows, INT16_MAX)));
}

ScrollMove scrollMoveOf(const FetchRequest& fetch) {
  using enum ScrollOrientation;
  switch (fetch.type) {
    case FetchType::First: return {Absolute, 1};
    case FetchType::Last: return {Absolute, -1};
    case FetchType::Prior: return {Relative, -1};
    case FetchType::Absolute: return {Absolute, fetch.offset};
    case FetchType::Relative: return {Relative, fetch.offset};
    case FetchType::Before: return {Before, 0};
    case FetchType::After: return {After, 0};
    case FetchType::Current: return {Relative, 0};
    default: return {Relative, 1};
  }
}

// The whole row as it is to come: overridden columns in their new type, the others as described.
bool CommandWriter::outputOverride(const dataDescriptor& described,
                                   const dataDescriptor& overrides) {
  Vector<DDEntry> row(described.entries);
  for (size_t i = 0; i < row.size() && i < overrides.entries.size(); ++i) {
    if (overrides.entries[i].type != SQLDD_NONE) row[i] = overrides.entries[i];
  }
  writer_.beginObject(OUTOVR);
  if (!writeRowDescriptor(writer_, row)) return false;
  writer_.end();
  return true;
}

// A statement's cursors are closed again and again: its close is written once, and then only the
// token of the query that it closes is written over. The kept close takes the identity of the
// section's keeping that the cursor's open was written from, so that the next cursor opened from
// that keeping is closed by it with no section compared.
void CommandWriter::close(const ServerCursor& cursor) {
  Session::EncodedSection& kept = uci_.session->lastClose;
  const bool plain = monitoringAsked() == 0;
  const bool sameIdentity =
      cursor.iSectionIdentity != 0 && cursor.iSectionIdentity == kept.identity;
  if (plain && (sameIdentity || isKept(kept, cursor.SectionId))) {
    writer_.putCommand(kept.bytes);
    writer_.putAt(writer_.size() - sizeof cursor.iQueryToken, cursor.iQueryToken);
  } else {
    const size_t start = writer_.size();
    begin(CLSQRY, cursor.SectionId);
    writer_.parameter(QRYINSID, cursor.iQueryToken);
    writer_.end();
    if (!plain) return;
    keep(kept, cursor.SectionId, writer_.since(start));
  }
  if (cursor.iSectionIdentity != 0) kept.identity = cursor.iSectionIdentity;
}

void CommandWriter::getNextChunk(const ServerCursor& cursor, uint64_t reference, uint64_t length) {
  begin(GETNXTCHK, cursor.SectionId);
  writer_.parameter(QRYINSID, cursor.iQueryToken);
  writer_.parameter(GETNXTREF, reference);
  writer_.parameter(GETNXTLEN, length);
  writer_.end();
}

void CommandWriter::freeReference(const ServerCursor& cursor, uint64_t reference) {
  begin(FREPRVREF, cursor.SectionId);
  writer_.parameter(QRYINSID, cursor.iQueryToken);
  writer_.parameter(GETNXTREF, reference);
  writer_.end();
}

void CommandWriter::plain(CodePoint command) {
  writer_.beginCommand(command);
  writer_.end();
}

}  // namespace zn8::drda
