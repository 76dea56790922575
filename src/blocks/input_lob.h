// LOB parameter values: the converter that takes their pieces, the length that the row announces,
// and the callback that streams each value after the row.
#pragma once

#include <optional>
#include <utility>

#include "blocks/convert.h"
#include "blocks/input_buffer.h"
#include "platform/function_ref.h"
#include "platform/nls/nls.h"
#include "platform/os/coroutine.h"

namespace zn8 {

struct CLIENT_CONV_ENTRY;
struct LobInputFile;
struct cliDiagArea;
enum class FileInputFailure : int32_t;
struct zn8UCinterface;

// Whether a value comes whole from a bound buffer or in pieces, whose text must end with a whole
// character though it keeps its code page.
enum class LobValueForm : uint8_t { Whole, InPieces };

// Converts one LOB value from the application's C type into the bytes that the server takes, a
// piece at a time. A character, a UTF-16 unit or a hexadecimal digit that a piece cuts waits for
// the next piece.
class cliLobPieceConverter {
 public:
  cliLobPieceConverter(const CLIENT_CONV_ENTRY& cell, const CLIENTBI_PARMS& parms,
                       uint16_t targetCcsid, LobValueForm form = LobValueForm::Whole);

  using Sink = FunctionRef<Zrc(ByteView)>;
  Zrc convert(ByteView piece, bool last, Sink sink);

  // A partial unit waits, which the end of the value would leave incomplete.
  bool carries() const;
  // The value is hexadecimal text for a binary target, where a partial unit is a missing digit.
  bool readsHex() const { return hexDigitBytes_ > 0; }
  // What the server receives is not the application's bytes as they stand, or is read through
  // to see that it is text of its page.
  bool changesBytes() const { return readsHex() || converter_.has_value(); }
  // What the end of a value that leaves a partial unit gives: a missing digit (22002), a cut
  // character (22001), or, in the server's own bytes, what is no text (22021).
  Zrc incompleteEnd() const;
  // A character that the target code page lacks was replaced; the next call asks afresh.
  bool takeSubstituted() { return std::exchange(substituted_, false); }

 private:
  Zrc convertHex(ByteView piece, bool last, Sink sink);

  std::optional<Converter> converter_;  // for text that changes its code page
  size_t hexDigitBytes_ = 0;            // 1 or 2 for hexadecimal text; 0: none
  bool serverText_ = false;             // bytes for a text column, checked as its page's text
  ByteOrder wideOrder_ = ByteOrder::LittleEndian;
  std::array<uint8_t, 4> carried_{};
  size_t carriedCount_ = 0;
  bool substituted_ = false;
};

// A value that the application gives at execution, for one parameter of one parameter set.
struct cliDataAtExecEntry {
  int64_t iRow = 0;    // from 0
  int64_t iParam = 0;  // from 1
  void* pToken = nullptr;
  Bytes pValue;                   // the pieces of a value that is not a LOB, end to end
  int64_t iValueLen = 0;          // bytes put so far; -1: the value is NULL
  Owned<CLIENTBUFF> pClientBuff;  // the converted pieces of a LOB value
  // The parameter's type and code page that the pieces were converted for.
  SqlddType sServerType = SQLDD_NONE;
  uint16_t sCodePage = 0;
  // The conversion of the LOB value's pieces, which carries a cut character to the next.
  Owned<cliLobPieceConverter> pConvParms;
  // Interleaved streaming: the application said that this value comes later, so no piece can be
  // put for it before the request reaches it.
  bool fBufferedLater = false;

  // Streamed put data: the value goes to the server as its pieces come. The request runs in
  // `pSender` and waits there for each piece: `pPiece` holds the converted bytes that it takes
  // next, `fEnded` says that no more come, and `fGivenUp` that the value is not to be stored.
  bool fOnTheWire = false;
  Coroutine* pSender = nullptr;
  ByteView pPiece;
  bool fEnded = false;
  bool fGivenUp = false;
  bool fWaited = false;  // the request has reached the value
};

}  // namespace zn8
