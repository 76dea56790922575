// The protocol's half of a cursor, and the package sections that statements run in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/cursor_attr.h"
#include "platform/drda/data_descriptor.h"
#include "platform/flags.h"

namespace zn8 {

// The package of the driver's own statements. The layer holds their texts and prepares them when
// they are executed, so no server needs it bound.
inline constexpr std::string_view staticPackageName = "SYSSTAT";

// A section of a package in the connection's database. Names may have trailing blanks.
struct cliSectionId {
  String collection = "NULLID";
  String package;
  String token = "SYSLVL01";  // the consistency token; this one is that of the dynamic packages
  uint16_t number = 0;
  bool operator==(const cliSectionId&) const = default;
};

// What the server said when it opened a query. The cursor manager's CCB derives from it.
struct ServerCursor {
  cliSectionId SectionId;
  std::optional<cliSectionId> CallSectionId;  // only for a result set: the CALL that returned it
  uint64_t iQueryToken = 0;                   // tells the open instances of a section apart
  // The session's keeping of the section's bytes that the open was written from
  // (Session::EncodedSection::identity); 0: none.
  uint64_t iSectionIdentity = 0;
  Flags<CursorAttr> bfAttributes;                   // as granted
  std::shared_ptr<const dataDescriptor> pResultDD;  // how the rows lie in the query blocks
  // The number of that layout (RowDescriptorReader::layout()), while `pResultDD` is as the server
  // described the rows; 0: none.
  uint64_t iRowLayout = 0;
  std::shared_ptr<const dataDescriptor> pDescription;  // a result set's columns, where given
  String szCursorName;                                 // a result set's name, where given
  // The types that the next fetch asks the server to send in place of the described ones: a LOB
  // column as a locator, an XML column as streamed data. Its other entries have type SQLDD_NONE.
  std::shared_ptr<const dataDescriptor> pOverrideDD;
};

enum class FetchType : uint32_t {
  None = 0,
  Next = 1,
  Prior = 2,
  First = 3,
  Last = 4,
  Before = 5,
  After = 6,
  Current = 7,
  Absolute = 8,
  Relative = 9,
  Bookmark = 10,
  RefreshRow = 11,
  RefreshAll = 12,
};

enum class FetchFlag : uint32_t {
  Insensitive = 0x1,
  Sensitive = 0x2,
  PositionOnly = 0x8,  // no data are wanted
  Reposition = 0x80,   // the client has dropped its buffered rows
  FromServer = 0x100,  // the rows as the server has them now, never those that the client holds
};

// On a forward-only cursor None, Next, "absolute 1" and "relative 1" all continue the query.
struct FetchRequest {
  FetchType type = FetchType::Next;
  int64_t offset = 0;
  Flags<FetchFlag> flags;
  int16_t extraBlocks = 0;  // query blocks that the server may add to its reply
};

}  // namespace zn8
