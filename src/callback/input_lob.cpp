// LOB parameter values. The row carries only their length; each value follows it in a data object
// of its own, converted on the way from the application's buffer or from the client buffer that
// collected it at execution.
#include "callback/parameter_values.h"

#include <algorithm>

#include "callback/frame.h"
#include "callback/lob_files.h"
#include "convert/codes.h"
#include "convert/value_writer.h"

namespace zn8 {
namespace {

// Each pass converts into a buffer of this size, so a value of any size takes bounded memory.
constexpr size_t conversionRoom = 65536;
// The protocol level from which a nullable LOB value leads its data with a null indicator.
constexpr uint16_t firstLevelWithLobIndicator = 7;

enum class LobSource : uint8_t { Copy, Converted, Hex, WideHex, ServerText };

// The conversions that change the bytes; every other LOB conversion copies them. Text converts
// only where the parameter's code page is not the application's, a file's text too.
constexpr std::pair<CLIENT_CONV_CODE, LobSource> lobSources[] = {
    {convCode("LOBCSBCS_X_CLOB_FILE"), LobSource::Converted},
    {convCode("LOBCMIXED_X_CLOB_FILE"), LobSource::Converted},
    {convCode("LOBBYTES_X_CHAR"), LobSource::Hex},
    {convCode("LOBCSBCS_X_CHAR"), LobSource::Converted},
    {convCode("LOBCMIXED_X_CHAR"), LobSource::Converted},
    {convCode("LOBBYTES_X_WCHAR"), LobSource::WideHex},
    {convCode("LOBCSBCS_X_WCHAR"), LobSource::Converted},
    {convCode("LOBCMIXED_X_WCHAR"), LobSource::Converted},
    {convCode("LOBCDBCS_X_CHAR"), LobSource::Converted},
    {convCode("LOBCDBCS_X_WCHAR"), LobSource::Converted},
    {convCode("XMLSTR_EXTENC_X_WCHAR"), LobSource::Converted},
    // Bytes for a character LOB are the server's own text, as the LOB read as bytes gives it.
    {convCode("LOBCSBCS_X_BINARY"), LobSource::ServerText},
    {convCode("LOBCMIXED_X_BINARY"), LobSource::ServerText},
};

// Whether the converter reads text of the page itself, and so tells what is no character of it.
bool isCheckable(CodePage page) { return isDirect(page) && page != cpLatin1 && page != cpAscii; }

LobSource sourceOf(const CLIENT_CONV_ENTRY& cell) {
  for (const auto& [conv, source] : lobSources) {
    if (conv == cell.conv) return source;
  }
  return LobSource::Copy;
}

bool isWideSource(const CLIENT_CONV_ENTRY& cell) {
  return cell.conv == convCode("LOBCSBCS_X_WCHAR") || cell.conv == convCode("LOBCMIXED_X_WCHAR") ||
         cell.conv == convCode("LOBCDBCS_X_WCHAR") ||
         cell.conv == convCode("XMLSTR_EXTENC_X_WCHAR");
}

int hexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

cliLobPieceConverter::cliLobPieceConverter(const CLIENT_CONV_ENTRY& cell,
                                           const CLIENTBI_PARMS& parms, uint16_t targetCcsid,
                                           LobValueForm form)
    : wideOrder_(parms.wideOrder()) {
  switch (sourceOf(cell)) {
    case LobSource::Hex:
      if (parms.InputOptions.has(InputOption::HexToBinary)) hexDigitBytes_ = 1;
      break;
    case LobSource::WideHex: hexDigitBytes_ = 2; break;
    case LobSource::Converted: {
      const CodePage source = isWideSource(cell) ? parms.WideCodepage : parms.AppCodepage;
      const CodePage target = targetCcsid != 0 ? targetCcsid : parms.DbCodepage;
      const bool overridden = parms.InputOptions.has(InputOption::CodePageOverride);
      // Pieces of text in a page of several bytes a character go through a copy that holds back
      // a character that a piece cuts, so that one that the last piece cuts is seen; a whole
      // value's copy tells what of it is no character.
      const Encoding encoding = sqlnls_Encoding2(source);
      const bool cutsCharacters = form == LobValueForm::InPieces && !isWideSource(cell) &&
                                  (encoding == Encoding::Utf8 || encoding == Encoding::MultiByte ||
                                   encoding == Encoding::EbcdicMixed);
      if (!overridden && (source != target || cutsCharacters || isCheckable(source))) {
        converter_.emplace(source, target);
      }
      break;
    }
    case LobSource::ServerText: {
      const CodePage target = targetCcsid != 0 ? targetCcsid : parms.DbCodepage;
      serverText_ = isCheckable(target);
      if (serverText_) converter_.emplace(target, target);
      break;
    }
    case LobSource::Copy: break;
  }
}

bool cliLobPieceConverter::carries() const {
  return carriedCount_ > 0 || (converter_ && converter_->carries());
}

Zrc cliLobPieceConverter::incompleteEnd() const {
  if (readsHex()) return Zrc::NotANumber;  // half a digit pair
  return serverText_ ? Zrc::Unconvertible : Zrc::ValueTooLong;
}

Zrc cliLobPieceConverter::convert(ByteView piece, bool last, Sink sink) {
  if (hexDigitBytes_ > 0) return convertHex(piece, last, sink);
  if (!converter_) return piece.empty() ? Zrc::Ok : sink(piece);
  std::array<uint8_t, conversionRoom> room;
  do {
    const Converted done = converter_->sqlocpcv(piece, room, last);
    if (done.status == ConvertStatus::Unsupported) return Zrc::UnsupportedConversion;
    // What is no character of the source is refused, not replaced: bytes that its page doesn't
    // read (22021), and a character that the end of the value cuts (22001).
    if (done.malformed) return Zrc::Unconvertible;
    if (done.cut) return incompleteEnd();
    substituted_ = substituted_ || done.substituted;
    if (done.written > 0) {
      if (const Zrc rc = sink(ByteView(room).first(done.written)); failed(rc)) return rc;
    }
    piece = piece.subspan(done.consumed);
    if (done.status == ConvertStatus::Complete) break;
  } while (!piece.empty() || last);
  return Zrc::Ok;
}

// Two digits make a byte; a digit of UTF-16 text is one unit. What a piece leaves of a pair waits.
Zrc cliLobPieceConverter::convertHex(ByteView piece, bool last, Sink sink) {
  const size_t pairBytes = 2 * hexDigitBytes_;
  std::array<uint8_t, conversionRoom> room;
  size_t written = 0;
  const auto digitAt = [&](const uint8_t* unit) {
    if (hexDigitBytes_ == 1) return hexDigit(unit[0]);
    const auto code = loadNumber<uint16_t>(unit, wideOrder_);
    return code < 0x80 ? hexDigit(uint8_t(code)) : -1;
  };
  const auto put = [&](const uint8_t* pair) {
    const int high = digitAt(pair), low = digitAt(pair + hexDigitBytes_);
    if (high < 0 || low < 0) return Zrc::NotANumber;
    room[written++] = uint8_t(high << 4 | low);
    return Zrc::Ok;
  };
  const auto flush = [&] {
    const Zrc rc = written > 0 ? sink(ByteView(room).first(written)) : Zrc::Ok;
    written = 0;
    return rc;
  };
  if (carriedCount_ > 0) {
    const size_t taken = std::min(pairBytes - carriedCount_, piece.size());
    std::copy_n(piece.begin(), taken, carried_.begin() + ptrdiff_t(carriedCount_));
    carriedCount_ += taken;
    piece = piece.subspan(taken);
    if (carriedCount_ == pairBytes) {
      carriedCount_ = 0;
      if (const Zrc rc = put(carried_.data()); failed(rc)) return rc;
    }
  }
  while (piece.size() >= pairBytes) {
    if (const Zrc rc = put(piece.data()); failed(rc)) return rc;
    piece = piece.subspan(pairBytes);
    if (written == room.size()) {
      if (const Zrc rc = flush(); failed(rc)) return rc;
    }
  }
  std::ranges::copy(piece, carried_.begin() + ptrdiff_t(carriedCount_));
  carriedCount_ += piece.size();
  if (last && carriedCount_ > 0) return Zrc::NotANumber;
  return flush();
}

Zrc CLI_biLobWireLength(const CLIENT_CONV_ENTRY& cell, const CLIENTBI_PARMS& parms,
                        uint16_t targetCcsid, ByteView value, int64_t& length) {
  cliLobPieceConverter converter(cell, parms, targetCcsid);
  if (converter.readsHex()) {
    const size_t pair = sourceOf(cell) == LobSource::WideHex ? 4 : 2;
    if (value.size() % pair != 0) return Zrc::NotANumber;
    length = int64_t(value.size() / pair);
    return Zrc::Ok;
  }
  if (!converter.changesBytes()) {
    length = int64_t(value.size());
    return Zrc::Ok;
  }
  length = 0;
  return converter.convert(value, true, [&](ByteView bytes) {
    length += int64_t(bytes.size());
    return Zrc::Ok;
  });
}

std::optional<FileInputFailure> CLI_biLobFileWireLength(
    const CLIENT_CONV_ENTRY& cell, const CLIENTBI_PARMS& parms, uint16_t targetCcsid,
    const LobInputFile& file, uint64_t fileLength, int64_t& length, Zrc& failure) {
  length = int64_t(fileLength);
  failure = Zrc::Ok;
  cliLobPieceConverter converter(cell, parms, targetCcsid);
  if (!converter.changesBytes()) return std::nullopt;
  length = 0;
  const auto count = [&](ByteView bytes) {
    length += int64_t(bytes.size());
    return Zrc::Ok;
  };
  Bytes chunk(conversionRoom);
  const auto convert = [&](ByteView piece) { return converter.convert(piece, false, count); };
  const std::optional<FileInputFailure> why =
      clientbiWriteLobFile(file, fileLength, chunk, convert, failure);
  if (!why && !failed(failure)) failure = converter.convert({}, true, count);
  return why;
}

void CLI_biPostLobSubstitution(cliDiagArea& diag, int64_t row, int32_t parameter) {
  CLI_errPostSqlca(substitutionSqlca(), diag, row + 1, parameter);
}

namespace {

// A value from this length on is pumped into the socket as the request goes out, rather than
// written into the request, unless a chain holds the request for later.
constexpr int64_t shortestPumpedValue = 256 * 1024;

// What a value's bytes need once the callback has returned: the statement and connection outlive
// the exchange that sends them.
struct LobPumpContext {
  zn8UCinterface& uci;
  cliStmt& stmt;
  cliDbc& dbc;
  uint16_t ccsid;  // of the parameter on the server
};

// The bytes of one value of the list, from its first to its last, into `sink`: exactly as many as
// the row announced.
Zrc pumpLob(const LobPumpContext& context, const cliLobInputSlot& slot, LobInputSink sink) {
  int64_t sent = 0;
  const auto send = [&](ByteView bytes) {
    sent += int64_t(bytes.size());
    if (sent > slot.length) return Zrc::ValueTooLong;
    return sink(bytes);
  };
  Zrc rc = Zrc::Ok;
  if (slot.file) {
    // The file through a bounded chunk, converted where the row announced another length than
    // the file's own.
    LobInputFile file;
    std::optional<FileInputFailure> failure =
        clientbiGetSaneFileName(*slot.file, size_t(slot.row), file);
    cliLobPieceConverter converter(*slot.cell, context.dbc.biParms, context.ccsid);
    uint64_t fileLength = uint64_t(slot.length);
    if (!failure && converter.changesBytes()) failure = clientbiGetLobFileLength(file, fileLength);
    Bytes chunk(conversionRoom);
    const auto convert = [&](ByteView piece) { return converter.convert(piece, false, send); };
    if (!failure) failure = clientbiWriteLobFile(file, fileLength, chunk, convert, rc);
    if (failure && !failed(rc)) {
      if (failure == FileInputFailure::Changed) return Zrc::ValueTooLong;
      if (context.uci.pSqlca) *context.uci.pSqlca = lobFileInputSqlca(slot.parameter, *failure);
      return Zrc::SqlcaFilled;
    }
    if (!failed(rc)) rc = converter.convert({}, true, send);
    if (!failed(rc) && converter.takeSubstituted()) {
      CLI_biPostLobSubstitution(context.stmt.diag, slot.row, slot.parameter);
      context.dbc.flReplyStatus.set(ReplyStatus::Warning);
    }
  } else if (slot.buffer) {
    Bytes scratch(conversionRoom);
    slot.buffer->rewind();
    for (ByteView piece;
         !failed(rc = slot.buffer->clientbuffRead(piece, scratch)) && !piece.empty();) {
      if (rc = send(piece); failed(rc)) break;
    }
  } else {
    cliLobPieceConverter converter(*slot.cell, context.dbc.biParms, context.ccsid);
    rc = converter.convert(ByteView(slot.source, size_t(slot.valueLength)), true, send);
    if (!failed(rc) && converter.takeSubstituted()) {
      CLI_biPostLobSubstitution(context.stmt.diag, slot.row, slot.parameter);
      context.dbc.flReplyStatus.set(ReplyStatus::Warning);
    }
  }
  if (failed(rc)) return rc;
  // The row has announced the length; a value that came out shorter would damage the request.
  return sent == slot.length ? Zrc::Ok : Zrc::ValueTooLong;
}

// Whether the value's failures have all had their say before the request goes out: a pump that
// fails then ends the connection. A file was measured and the pieces given at execution were
// converted as they came, and so was a converted buffer to count its length; hexadecimal text
// meets a digit that is none only as it is converted.
bool mayPump(const BindIn& call, const cliLobInputSlot& slot) {
  if (slot.length < shortestPumpedValue || call.uci.request.has(RequestFlag::Chain)) return false;
  if (slot.file || slot.buffer) return true;
  const LobSource source = sourceOf(*slot.cell);
  return source != LobSource::Hex && source != LobSource::WideHex;
}

// The pieces of a value that the application is still giving, as it gives them: the request waits
// in the sender for each. A value given up ends short, and the request is then undone.
Zrc pumpGivenNow(cliDataAtExecEntry& given, bool leadsWithIndicator, LobInputSink sink) {
  bool led = !leadsWithIndicator;
  for (;;) {
    given.fWaited = true;
    if (!given.fEnded) given.pSender->yield();
    if (given.fGivenUp) return Zrc::Cancelled;
    if (!led && (given.iValueLen < 0 || !given.pPiece.empty() || given.fEnded)) {
      led = true;
      static constexpr uint8_t present[] = {0x00}, null[] = {0xFF};
      if (const Zrc rc = sink(given.iValueLen < 0 ? null : present); failed(rc)) return rc;
    }
    if (given.fEnded) return Zrc::Ok;
    if (const Zrc rc = sink(std::exchange(given.pPiece, {})); failed(rc)) return rc;
  }
}

// A value whose length the row did not give runs to the end of its object.
Zrc streamUnannounced(BindIn& call, const cliLobInputSlot& slot, bool leadsWithIndicator) {
  if (call.uci.request.has(RequestFlag::Chain)) return Zrc::NotSupported;
  const DDEntry& entry = call.dd[slot.ddIndex];
  const LobPumpContext context{call.uci, call.stmt, call.dbc, entry.ccsid};
  if (cliDataAtExecEntry* given = slot.given) {
    drdaStreamLobValue(call.uci, openEndedLobValue, [given, leadsWithIndicator](LobInputSink sink) {
      return pumpGivenNow(*given, leadsWithIndicator, sink);
    });
    return Zrc::Ok;
  }
  if (leadsWithIndicator) call.writer.indicator(WireIndicator::Present);
  drdaStreamLobValue(call.uci, openEndedLobValue,
                     [context, slot](LobInputSink sink) { return pumpLob(context, slot, sink); });
  return Zrc::Ok;
}

Zrc streamLob(BindIn& call, const cliLobInputSlot& slot) {
  const DDEntry& entry = call.dd[slot.ddIndex];
  const bool leadsWithIndicator =
      isNullable(entry.type) && call.uci.server.level >= firstLevelWithLobIndicator;
  if (slot.unannounced) return streamUnannounced(call, slot, leadsWithIndicator);
  if (leadsWithIndicator) call.writer.indicator(WireIndicator::Present);
  const LobPumpContext context{call.uci, call.stmt, call.dbc, entry.ccsid};
  if (mayPump(call, slot)) {
    drdaStreamLobValue(call.uci, uint64_t(slot.length),
                       [context, slot](LobInputSink sink) { return pumpLob(context, slot, sink); });
    return Zrc::Ok;
  }
  return pumpLob(context, slot, [&](ByteView bytes) {
    call.writer.clientbiWriteBytes(bytes);
    return Zrc::Ok;
  });
}

}  // namespace

Zrc CLI_callbDrdaInputLob(zn8UCinterface& uci) {
  BindIn call(uci);
  return runBindIn(call, [](BindIn& running) {
    if (running.stmt.fCancelPending) return Zrc::Cancelled;
    cliLobInputSlots& slots = running.dbc.pLobInputSlots;
    if (slots.streamed >= slots.used) return Zrc::ProtocolError;
    const cliLobInputSlot& slot = slots.slots[slots.streamed++];
    running.iRow = slot.row;
    running.column = slot.parameter;
    const Zrc rc = streamLob(running, slot);
    if (slots.streamed == slots.used) slots.used = slots.streamed = 0;
    return rc;
  });
}

}  // namespace zn8

extern "C" int32_t CLIO_CALLBACK_INPUTLOB(zn8::zn8UCinterface* uci) {
  return static_cast<int32_t>(zn8::CLI_callbDrdaInputLob(*uci));
}
