// Collecting a value in chunks, and spilling them to a file once memory has held its share.
#include "blocks/input_buffer.h"

#include <algorithm>
#include <cstring>

namespace zn8 {
namespace {

constexpr size_t longestTempDirectory = 259;

String spillDirectoryOf(std::string_view configured) {
  if (!configured.empty()) return String(configured);
  const std::optional<std::string_view> temp = environmentValue("TEMP");
  if (temp && !temp->empty() && temp->size() <= longestTempDirectory) return String(*temp);
  return ".";
}

}  // namespace

CLIENTBUFF::CLIENTBUFF(std::string_view spillDirectory, uint64_t threshold, CType cType)
    : directory_(spillDirectoryOf(spillDirectory)),
      slots_(size_t(threshold / CLIBUFF_CHUNK_SIZE + 1)),
      cType_(cType) {
  chunks_.emplace_back(CLIBUFF_CHUNK_SIZE);
}

// Once spilled, chunk 0 is the write buffer for the bytes not yet appended to the file.
Zrc CLIENTBUFF::nextChunk() {
  if (file_) {
    if (!file_.append(chunks_.front())) return Zrc::SpillFileFailed;
    inFile_ += fill_;
    fill_ = 0;
    return Zrc::Ok;
  }
  if (chunks_.size() < slots_) {
    chunks_.emplace_back(CLIBUFF_CHUNK_SIZE);
    fill_ = 0;
    return Zrc::Ok;
  }
  return clientbuffSpillToFile();
}

Zrc CLIENTBUFF::clientbuffSpillToFile() {
  file_ = SpillFile::create(directory_, "CLI");
  if (!file_) return Zrc::SpillFileNotMade;
  for (const Bytes& chunk : chunks_) {
    if (!file_.append(chunk)) {
      file_ = SpillFile();
      return Zrc::SpillFileFailed;
    }
  }
  inFile_ = total_;
  chunks_.resize(1);
  chunks_.shrink_to_fit();
  fill_ = 0;
  return Zrc::Ok;
}

Zrc CLIENTBUFF::clientbuffGetWritePtr(ByteSpan& to) {
  if (fill_ == CLIBUFF_CHUNK_SIZE) {
    if (const Zrc rc = nextChunk(); failed(rc)) return rc;
  }
  Bytes& chunk = file_ ? chunks_.front() : chunks_.back();
  to = ByteSpan(chunk).subspan(fill_);
  return Zrc::Ok;
}

Zrc CLIENTBUFF::clientbuffWrite(ByteView bytes) {
  while (!bytes.empty()) {
    ByteSpan to;
    if (const Zrc rc = clientbuffGetWritePtr(to); failed(rc)) return rc;
    const size_t count = std::min(to.size(), bytes.size());
    std::memcpy(to.data(), bytes.data(), count);
    clientbuffAdjBytesWritten(count);
    bytes = bytes.subspan(count);
  }
  return Zrc::Ok;
}

Zrc CLIENTBUFF::clientbuffEndWrite() {
  if (!writing_) return Zrc::Ok;
  if (file_ && total_ > inFile_) {
    if (!file_.append(ByteView(chunks_.front()).first(size_t(total_ - inFile_)))) {
      return Zrc::SpillFileFailed;
    }
    inFile_ = total_;
  }
  writing_ = false;
  readPosition_ = 0;
  return Zrc::Ok;
}

Zrc CLIENTBUFF::clientbuffRead(ByteView& piece, ByteSpan scratch) {
  piece = {};
  const uint64_t left = total_ - readPosition_;
  if (left == 0) return Zrc::Ok;
  if (!file_) {
    const size_t chunk = size_t(readPosition_ / CLIBUFF_CHUNK_SIZE);
    piece = ByteView(chunks_[chunk]).first(size_t(std::min<uint64_t>(left, CLIBUFF_CHUNK_SIZE)));
  } else {
    const size_t wanted = size_t(std::min<uint64_t>(left, scratch.size()));
    const std::optional<size_t> count = file_.readAt(readPosition_, scratch.first(wanted));
    if (!count || *count == 0) return Zrc::SpillFileFailed;
    piece = ByteView(scratch).first(*count);
  }
  readPosition_ += piece.size();
  return Zrc::Ok;
}

}  // namespace zn8
