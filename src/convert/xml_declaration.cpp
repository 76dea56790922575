// The prefix that an XML value receives on its way to the application: a byte-order mark, an XML
// declaration with or without its encoding attribute, or both, in the code page the text is
// delivered in. Each prefix is built once for a connection and then copied.
#include <algorithm>

#include "convert/converters.h"
#include "platform/nls/pages.h"

namespace zn8 {
namespace {

struct ByteOrderMark {
  std::initializer_list<CodePage> pages;
  std::string_view bytes;
};

// What the driver writes when the mark goes without the declaration.
const ByteOrderMark byteOrderMarks[] = {
    {{cpUtf16BE, cpUcs2Euro, cpUcs2}, "\xFE\xFF"},
    {{cpUtf16LE, cpUcs2EuroLE, cpUcs2LE}, "\xFF\xFE"},
    {{cpUtf32BE}, std::string_view("\x00\x00\xFE\xFF", 4)},
    {{cpUtf32LE}, std::string_view("\xFF\xFE\x00\x00", 4)},
};

std::string_view byteOrderMarkOf(CodePage page) {
  for (const ByteOrderMark& mark : byteOrderMarks)
    if (std::ranges::count(mark.pages, page) != 0) return mark.bytes;
  return {};  // UTF-8 included
}

// The name an XML parser expects: the byte order of UTF-16 is the mark's business.
std::optional<String> encodingNameOf(CodePage page) {
  if (isAnyUtf16(page)) return String("UTF-16");
  if (isUtf32(page)) return String("UTF-32");
  if (!isKnownCodePage(page)) return std::nullopt;
  return iconvName(page);
}

constexpr Flags<XmlDeclarationPart> partsOf(uint32_t parts) {
  return Flags<XmlDeclarationPart>::fromBits(parts);
}

Zrc build(CodePage page, uint32_t parts, Bytes& prefix) {
  const Flags<XmlDeclarationPart> asked = partsOf(parts);
  const std::string_view mark = byteOrderMarkOf(page);
  if (!asked.has(XmlDeclarationPart::Declaration)) {
    if (asked.has(XmlDeclarationPart::ByteOrderMark)) prefix.assign(mark.begin(), mark.end());
    return Zrc::Ok;
  }
  String text = "<?xml version=\"1.0\" ";
  if (asked.has(XmlDeclarationPart::Encoding)) {
    const std::optional<String> name = encodingNameOf(page);
    if (!name) return Zrc::UnsupportedConversion;
    text += "encoding=\"" + *name + "\" ";
  }
  text += "?>";
  const std::optional<String> converted = convertText(text, cpAscii, page);
  if (!converted) return Zrc::UnsupportedConversion;
  if (asked.has(XmlDeclarationPart::ByteOrderMark)) prefix.assign(mark.begin(), mark.end());
  prefix.insert(prefix.end(), converted->begin(), converted->end());
  return Zrc::Ok;
}

}  // namespace

Zrc clientboBuildXMLDeclaration(const CLIENTBO_PARMS& parms, CodePage page, uint32_t parts,
                                ByteView& prefix) {
  prefix = {};
  XmlDeclaration made{page, parts};
  if (Zrc rc = build(page, parts, made.prefix); failed(rc)) return rc;
  if (made.prefix.empty()) return Zrc::Ok;
  prefix = parms.xmlDeclarations.emplace_back(std::move(made)).prefix;
  return Zrc::Ok;
}

Zrc xmlDeclarationOf(const CLIENTBO_PARMS& parms, CodePage page, uint32_t parts, ByteView& prefix) {
  prefix = {};
  if (parts == 0) return Zrc::Ok;
  const auto& built = parms.xmlDeclarations;
  const auto found = std::ranges::find_if(
      built, [&](const XmlDeclaration& each) { return each.page == page && each.parts == parts; });
  if (found == built.end()) return clientboBuildXMLDeclaration(parms, page, parts, prefix);
  prefix = found->prefix;
  return Zrc::Ok;
}

}  // namespace zn8
