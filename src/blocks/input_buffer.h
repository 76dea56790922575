// The client data buffer: a parameter value that is put together on the client, in pieces, before
// it is sent. It keeps chunks in memory up to a threshold and moves them to a private spill file
// beyond it, so that a value of any size can be collected in bounded memory.
#pragma once

#include "blocks/c_types.h"
#include "platform/os/memory.h"
#include "platform/os/os.h"
#include "platform/zrc.h"

namespace zn8 {

class CLIENTBUFF {
 public:
  static constexpr size_t CLIBUFF_CHUNK_SIZE = 32000;

  // Chunks beyond `threshold` bytes go to a file in `spillDirectory` (empty: TEMP, else ".").
  CLIENTBUFF(std::string_view spillDirectory, uint64_t threshold, CType cType);

  // ---- Writing ----
  // The free part of the chunk being written, never empty; a full chunk is kept or spilled first.
  Zrc clientbuffGetWritePtr(ByteSpan& to);
  // Keeps `count` bytes of the room that `clientbuffGetWritePtr` gave.
  void clientbuffAdjBytesWritten(size_t count) {
    fill_ += count;
    total_ += count;
  }
  Zrc clientbuffWrite(ByteView bytes);
  // The bytes not yet in the spill file go there, and reading starts from the beginning.
  Zrc clientbuffEndWrite();

  // ---- Reading ----
  // The next piece, which is empty at the end. A spilled value is read into `scratch`.
  Zrc clientbuffRead(ByteView& piece, ByteSpan scratch);
  void rewind() { readPosition_ = 0; }

  uint64_t size() const { return total_; }
  bool spilled() const { return static_cast<bool>(file_); }
  bool writing() const { return writing_; }
  CType cType() const { return cType_; }

 private:
  Zrc nextChunk();
  Zrc clientbuffSpillToFile();

  String directory_;
  size_t slots_;  // chunks that memory may hold
  CType cType_;
  Vector<Bytes> chunks_;
  SpillFile file_;
  uint64_t total_ = 0;
  uint64_t inFile_ = 0;  // bytes already in the spill file
  size_t fill_ = 0;      // of the last chunk
  uint64_t readPosition_ = 0;
  bool writing_ = true;
};

}  // namespace zn8
