// The consumer's storage objects: values that a statement takes at execution, read from the
// object's stream in pieces and passed on as they come.
#include "diag/diag.h"
#include "exec/data_at_exec.h"
#include "exec/exec.h"
#include "oledb/bindings.h"

namespace zn8 {
namespace {

// Stream values go to the server in pieces of this size, through one buffer.
constexpr size_t pieceSize = 32 * 1024;

// Ends a sequence of stream values whose stream failed: the execution does not run.
SQLRETURN abandonStreams(cliStmt& stmt, cliDiagArea& diag) {
  CLI_miscCancelStmt(stmt, nullptr);
  return fail(diag, Msg::UnexpectedFailure);
}

// One storage object's bytes as the value of the parameter that waits for data. A stream with no
// bytes at all gives an empty value.
SQLRETURN sendStream(cliStmt& stmt, ISequentialStream* stream, Bytes& piece, bool& warned,
                     cliDiagArea& diag) {
  if (!stream) return abandonStreams(stmt, diag);
  bool sent = false;
  for (;;) {
    uint32_t read = 0;
    const StreamRead result = CLI_oledbReadStream(*stream, piece, read);
    if (result == StreamRead::Failed) return abandonStreams(stmt, diag);
    if (read == 0 && sent) return SQL_SUCCESS;
    const SQLRETURN put = CLI_execPutData(stmt, piece.data(), SQLLEN(read), diag);
    if (put == SQL_SUCCESS_WITH_INFO) {
      warned = true;
    } else if (put != SQL_SUCCESS) {
      return failed(put) ? put : SQL_ERROR;
    }
    sent = true;
    if (result == StreamRead::End) return SQL_SUCCESS;
  }
}

}  // namespace

StreamRead CLI_oledbReadStream(ISequentialStream& stream, std::span<uint8_t> buffer,
                               uint32_t& read) {
  read = 0;  // a stream that fails may write no count
  const auto room = uint32_t(std::min<size_t>(buffer.size(), UINT32_MAX));
  const HRESULT hr = stream.lpVtbl->Read(&stream, buffer.data(), room, &read);
  if (FAILED(hr) || read > room) return StreamRead::Failed;
  if (read == 0 || hr == S_FALSE) return StreamRead::End;
  return StreamRead::Data;
}

SQLRETURN CLI_oledbSendStreams(cliStmt& stmt, cliDiagArea& diag) {
  Bytes piece(pieceSize);
  bool warned = false;
  SQLPOINTER token = nullptr;
  SQLRETURN rc = CLI_execParamData(stmt, &token, diag);
  while (rc == SQL_NEED_DATA) {
    if (const SQLRETURN sent =
            sendStream(stmt, static_cast<ISequentialStream*>(token), piece, warned, diag);
        sent != SQL_SUCCESS) {
      return sent;
    }
    rc = CLI_execParamData(stmt, &token, diag);
  }
  return rc == SQL_SUCCESS && warned ? SQL_SUCCESS_WITH_INFO : rc;
}

}  // namespace zn8
