// The commands and objects that requests are made of.
#pragma once

#include "platform/drda/session.h"

namespace zn8::drda {

// The section for the layer's own statements: one beyond those that the driver hands out.
const cliSectionId& internalSection();

// The text behind a section of the static package; empty when there is none.
std::string_view staticStatement(uint16_t section);

// A name in the connection's name code page, padded with blanks to 18 bytes.
String paddedName(const Session& session, std::string_view name);

// The section that a reply names; one named in the same bytes as the last is copied from it.
cliSectionId readSection(Session& session, ByteView packageAndSection);

// How a scrollable cursor is moved: to a row counted from the current one, to a row by its
// number (negative: from the end), or to either end.
enum class ScrollOrientation : uint8_t { Relative = 1, Absolute = 2, After = 3, Before = 4 };
struct ScrollMove {
  ScrollOrientation orientation;
  int64_t row;
};
ScrollMove scrollMoveOf(const FetchRequest& fetch);

// Texts are in UTF-8.
class CommandWriter {
 public:
  CommandWriter(const zn8UCinterface& uci, RequestWriter& writer) : uci_(uci), writer_(writer) {}

  void prepare(const cliSectionId& section, std::string_view text, std::string_view attributes = {},
               DescribeLevel output = DescribeLevel::None);
  void describe(const cliSectionId& section, DescribeLevel level, bool input);
  // `rows` above 1: the rows of a multi-row execute. Returns the offset of their count, or 0.
  size_t execute(const cliSectionId& section, Flags<RequestFlag> flags,
                 std::string_view procedure = {}, uint32_t rows = 1);
  void executeImmediate(const cliSectionId& section, std::string_view text,
                        std::string_view attributes = {});
  void set(const cliSectionId& section, std::string_view text);
  void open(const cliSectionId& section, Flags<CursorAttr> attributes, int64_t rowLimit);
  // The open that `asked` describes, copied from the image of the section's last open when that
  // was written for the same; gives whether it was. A copy with parameters stands at their values.
  bool openAsLast(const cliSectionId& section, const Session::OpenKind& asked);
  // The same where the caller has found the image's kind to be the one asked, with the lengths kept
  // with the image where there are any: gives where the open must end for them to hold, 0 where
  // none were kept, and none where the image was not copied.
  std::optional<size_t> openAsLastEnded(const cliSectionId& section);
  // Keeps `written`, the head of the open of `section` just written for `asked`, for the next;
  // gives the keeping's identity, 0 when it is not kept.
  // With `ended`, the open was written whole after it, and its lengths are kept with it.
  uint64_t keepOpen(const cliSectionId& section, Session::OpenKind asked,
                    RequestWriter::Head written, bool ended);
  // False when an override has a type that cannot be described; the command is then unfinished.
  // A scrollable cursor moves as `fetch` says, and returns `rowLimit` rows from there.
  bool fetch(const ServerCursor& cursor, const FetchRequest& fetch, int64_t rowLimit);
  void close(const ServerCursor& cursor);
  // At most `length` bytes more of the value that the server keeps as `reference`.
  void getNextChunk(const ServerCursor& cursor, uint64_t reference, uint64_t length);
  void freeReference(const ServerCursor& cursor, uint64_t reference);
  void plain(CodePoint command);

 private:
  void begin(CodePoint command, const cliSectionId& section);
  void packageAndSection(const cliSectionId& section);
  void scroll(const FetchRequest& fetch, int64_t rowLimit);
  void text(CodePoint object, std::string_view text);
  bool outputOverride(const dataDescriptor& described, const dataDescriptor& overrides);
  void blocking(int64_t rowLimit);
  void askForRowDiagnostics();
  void askForMonitoring();
  uint32_t monitoringAsked() const;
  // Whether the kept open's image, which there is, may be copied for an open of `section`.
  bool mayCopyLastOpen(const cliSectionId& section) const;
  // Whether `kept` holds bytes written for `section`, in the session's present code pages.
  bool isKept(const Session::EncodedSection& kept, const cliSectionId& section) const;
  void keep(Session::EncodedSection& kept, const cliSectionId& section, ByteView written) const;

  const zn8UCinterface& uci_;
  RequestWriter& writer_;
};

}  // namespace zn8::drda
