// The data types: their codes on the wire and in describes, and the descriptors made from them.
#pragma once

#include "platform/drda/fields.h"
#include "platform/drda/framing.h"

namespace zn8::drda {

enum class TextClass : uint8_t { None, SingleByte, Mixed, Graphic, Xml };

TextClass textClassOf(SqlddType type);
uint16_t codePageOf(TextClass textClass, const CodePageSet& codePages);

// The description of row data or output values (FD:OCA triplets).
std::shared_ptr<dataDescriptor> readRowDescriptor(ByteView triplets, const Representation& sender);
// The same, named by the description that came beside the rows where it fits them (a procedure's
// result set has no describe of its own), and keeping the last descriptor made: a statement opened
// again is described by the same bytes and named by the same kept description, and its cursor
// then shares the descriptor kept, which no holder changes.
class RowDescriptorReader {
 public:
  std::shared_ptr<const dataDescriptor> read(ByteView triplets, const Representation& sender,
                                             const std::shared_ptr<const dataDescriptor>& named);
  // The number of the layout of the rows that the last descriptor read describes: drawn from one
  // count of the process for each descriptor that differs from the one before it, so that two
  // descriptors of one number have the same entries, byte order and code pages.
  uint64_t layout() const { return layout_; }

 private:
  uint64_t layout_ = 0;
  Bytes triplets_;
  Representation sender_;
  std::shared_ptr<const dataDescriptor> named_;
  std::shared_ptr<const dataDescriptor> read_;
};
// Returns false when an entry has a type that cannot be sent.
bool writeRowDescriptor(RequestWriter& writer, std::span<const DDEntry> entries);

// The columns or parameters of a describe, after its SQLCA.
std::shared_ptr<dataDescriptor> readDescription(FieldReader& reader);
// The same, keeping the last descriptions read: a statement prepared or called again (the driver's
// own catalog calls above all) is described by the same bytes, which are then not read again.
// Each caller gets a descriptor of its own.
class DescriptionReader {
 public:
  std::shared_ptr<dataDescriptor> read(FieldReader& reader);
  // The kept description itself, shared, for a holder that never changes it: a query's columns
  // as its cursor keeps them, which its open and its close then neither copy nor free.
  std::shared_ptr<const dataDescriptor> readKept(FieldReader& reader);

 private:
  // A call's reply holds two: the statement's and its result set's.
  static constexpr size_t kept = 2;
  struct Kept {
    Bytes bytes;
    Representation sender;
    std::shared_ptr<const dataDescriptor> read;
  };
  std::array<Kept, kept> kept_;
  size_t next_ = 0;  // the slot that the next description not kept replaces
};

}  // namespace zn8::drda
