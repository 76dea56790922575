// The consumer's storage objects: values that a statement takes at execution, read from the
// object's stream in pieces.
#include "diag/diag.h"
#include "exec/data_at_exec.h"
#include "exec/exec.h"
#include "oledb/bindings.h"

namespace zn8 {
namespace {

constexpr size_t pieceSize = 32 * 1024;

}  // namespace

StreamRead CLI_oledbReadStream(ISequentialStream& stream, std::span<uint8_t> buffer,
                               uint32_t& read) {
  read = 0;  // a stream that fails may write no count
  const auto room = uint32_t(std::min<size_t>(buffer.size(), UINT32_MAX));
  const HRESULT hr = stream.lpVtbl->Read(&stream, buffer.data(), room, &read);
  if (FAILED(hr) || read > room) return StreamRead::Failed;
  if (read == 0) return StreamRead::End;
  return StreamRead::Data;
}

SQLRETURN CLI_oledbSendStreams(cliStmt& stmt, cliDiagArea& diag) {
  Bytes piece(pieceSize);
  SQLRETURN warned = SQL_SUCCESS;
  for (;;) {
    SQLPOINTER token = nullptr;
    const SQLRETURN rc = CLI_execParamData(stmt, &token, diag);
    if (rc != SQL_NEED_DATA) return rc == SQL_SUCCESS ? warned : rc;
    auto* stream = static_cast<ISequentialStream*>(token);
    for (bool sent = false;; sent = true) {
      uint32_t read = 0;
      const StreamRead result =
          stream ? CLI_oledbReadStream(*stream, piece, read) : StreamRead::Failed;
      // A stream with no bytes at all is an empty value, which still has to be given.
      if (result == StreamRead::End && sent) break;
      if (result == StreamRead::Failed) {
        CLI_miscCancelStmt(stmt, nullptr);
        return fail(diag, Msg::UnexpectedFailure);
      }
      const SQLRETURN put = CLI_execPutData(stmt, piece.data(), SQLLEN(read), diag);
      if (failed(put)) return put;
      if (put == SQL_SUCCESS_WITH_INFO) warned = put;
      if (result == StreamRead::End) break;
      // A short read may still be followed by more; only an empty one ends the value.
    }
  }
}

}  // namespace zn8
