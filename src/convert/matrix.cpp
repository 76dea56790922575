// A connection's conversion matrices: the templates, adjusted to its server and its code pages.
// Connections alike in what the adjustment reads share one matrix, made once for the process.
#include <mutex>

#include "blocks/handles.h"
#include "convert/codes.h"
#include "convert/convert.h"
#include "convert/server_features.h"
#include "convert/templates.h"

namespace zn8 {
namespace {

using Matrix = CLIENT_CONV_MATRIX;
using enum CellFlag;

// All that the adjustment reads of a connection, and nothing else: the adjustment is a function
// of these alone, so two connections that agree in them get the same matrices.
struct MatrixInputs {
  AppType appType{};
  bool unicodeClients = false;  // the server takes Unicode clients, as asked or as it offers
  bool codePageOverrides = false;
  bool charToGraphic = false;
  bool bigint = false;
  bool decfloat = false;
  bool xml = false;
  bool midrange = false;
  bool binaryAsChar = false;
  bool fUnicodeClient = false;
  bool fUnicodeApp = false;
  bool fGraphicUnicodeServer = false;
  bool fNoMultiByteToGraphicConv = false;
  uint16_t serverGraphic = 0;
  CodePage cpLocalChar = 0;
  CodePage cpLocalGraphic = 0;
  CodePage cpServer = 0;
  int32_t overrideCharacterCodepage = 0;

  bool operator==(const MatrixInputs&) const = default;
};

bool supportsUnicodeClients(const cliDbc& dbc) {
  if (dbc.can(Capability::UnicodeClientGiven)) return dbc.can(Capability::UnicodeClient);
  return serverHas(dbc, ServerFeature::UnicodeClients);
}

MatrixInputs inputsOf(const cliDbc& dbc) {
  return {
      .appType = dbc.pEnvInfo->sAppType,
      .unicodeClients = supportsUnicodeClients(dbc),
      .codePageOverrides = dbc.can(Capability::CodePageOverrides),
      .charToGraphic = dbc.can(Capability::CharToGraphic),
      .bigint = serverHas(dbc, ServerFeature::Bigint),
      .decfloat = serverHas(dbc, ServerFeature::Decfloat),
      .xml = serverHas(dbc, ServerFeature::Xml),
      .midrange = dbc.serverIs(ServerType::Midrange),
      .binaryAsChar = dbc.cDefaultMapWord.has(CDefaultMap::BinaryAsChar),
      .fUnicodeClient = dbc.fUnicodeClient,
      .fUnicodeApp = dbc.fUnicodeApp,
      .fGraphicUnicodeServer = dbc.fGraphicUnicodeServer,
      .fNoMultiByteToGraphicConv = dbc.fNoMultiByteToGraphicConv,
      .serverGraphic = dbc.pConHandle ? dbc.pConHandle->server.codePages.graphic : uint16_t{0},
      .cpLocalChar = dbc.cpLocalChar,
      .cpLocalGraphic = dbc.cpLocalGraphic,
      .cpServer = dbc.cpServer,
      .overrideCharacterCodepage = dbc.options.iOverrideCharacterCodepage,
  };
}

void setCodePage(Matrix& m, const CharFamily& family, CType column, uint16_t codePage) {
  for (SqlddType type : family.rows()) m[type][column].ddCodepage = codePage;
}

// Makes the input values of one family and C type travel as another family.
void CLI_typSetCharFamilyTarget(Matrix& m, const CharFamily& source, CType column,
                                const CharFamily& target, uint16_t codePage,
                                Flags<CellFlag> flags) {
  for (SqlddType type : source.rows()) {
    CLIENT_CONV_ENTRY& cell = m[type][column];
    cell.ddType = nullable(type == source.lob ? target.lob : target.varying);
    cell.ddCodepage = codePage;
    cell.bitmask = type == source.fixed ? flags | LengthFollowsValue : flags;
  }
}

void substituteMissingNumbers(const MatrixInputs& dbc, Matrix& m) {
  if (!dbc.bigint) {
    constexpr uint8_t bigintDigits = 19;
    ConvRow asDecimal = m[SQLDD_DECIMAL];
    for (CLIENT_CONV_ENTRY& cell : asDecimal.cells) {
      cell.ddType = nullable(SQLDD_DECIMAL);
      cell.ddLength = decimalLength(bigintDigits, 0);
    }
    m[SQLDD_INT8_BE] = m[SQLDD_INT8_LE] = asDecimal;
  }
  if (!dbc.decfloat) m[SQLDD_DECFLOAT] = m[SQLDD_FLT8_IEEE_LE];
}

// Only the rows of types with a code page hold selectors.
void CLI_typResolveCodepageSelectors(const MatrixInputs& dbc, Matrix& m) {
  const CodePage selected[] = {0, dbc.cpLocalChar, dbc.cpLocalChar, dbc.cpLocalGraphic, cpUtf16BE};
  for (ConvRow& row : m.rows)
    for (CLIENT_CONV_ENTRY& cell : row.cells) cell.ddCodepage = uint16_t(selected[cell.ddCodepage]);
}

// Wide text reaches the server as Unicode, so that nothing is lost on the way.
void sendWideTextAsUnicode(const MatrixInputs& dbc, Matrix& m) {
  constexpr CType wide = CType::WChar;
  if (dbc.charToGraphic) {
    for (const CharFamily& family : {singleByteFamily, mixedFamily})
      CLI_typSetCharFamilyTarget(m, family, wide, graphicFamily, cpUtf8, LengthFollowsValue);
    if (dbc.serverGraphic != cpUtf16BE)
      CLI_typSetCharFamilyTarget(m, graphicFamily, wide, graphicFamily, cpUtf16BE,
                                 LengthFollowsValue);
    m[SQLDD_LVCDBCS][wide].ddLength = 2 * maxGraphicChars;
  } else if (dbc.unicodeClients && dbc.cpLocalChar != cpUtf8) {
    CLI_typSetCharFamilyTarget(m, singleByteFamily, wide, mixedFamily, cpUtf8,
                               {LengthFollowsValue, SentAsUtf8});
    CLI_typSetCharFamilyTarget(m, mixedFamily, wide, mixedFamily, cpUtf8, SentAsUtf8);
  }
}

// A server whose own page is UTF-8 may read LOB text in no other (Derby does not), so the
// application's text, in memory or in a file, is converted on the way and described as UTF-8,
// which loses nothing.
void sendLobTextAsUtf8(const MatrixInputs& dbc, Matrix& m) {
  if (dbc.cpServer != cpUtf8 || dbc.cpLocalChar == cpUtf8) return;
  for (SqlddType type : {SQLDD_LOBCSBCS, SQLDD_LOBCMIXED})
    for (CType column : {CType::Char, CType::Default, CType::FileHandle})
      m[type][column].ddCodepage = cpUtf8;
}

// An application page of single bytes has no graphic page to describe graphic values in, and a
// value sent under none goes as the bytes it is: a server whose own page is UTF-8 is told that
// graphic values are UTF-16, into which both kinds of text are converted. Wide text goes to such
// a server as UTF-16 under any application page: the page's own graphic page (that of Shift-JIS)
// would lose the characters that it lacks.
void describeGraphicTextAsUtf16(const MatrixInputs& dbc, Matrix& m) {
  if (dbc.cpServer != cpUtf8) return;
  setCodePage(m, graphicFamily, CType::WChar, cpUtf16BE);
  if (dbc.cpLocalGraphic == 0) setCodePage(m, graphicFamily, CType::Char, cpUtf16BE);
}

// Bytes for a text column are the server's own text, as that column read as bytes gives them, so
// they are described in the server's page whatever the application's.
void describeBytesInServersPage(const MatrixInputs& dbc, Matrix& m) {
  if (dbc.cpServer == 0) return;
  for (const CharFamily& family : {singleByteFamily, mixedFamily})
    setCodePage(m, family, CType::Binary, uint16_t(dbc.cpServer));
}

void overrideCharacterCodePage(Matrix& m, uint16_t codePage) {
  for (const CharFamily& family : {singleByteFamily, mixedFamily})
    for (CType column : {CType::Char, CType::WChar})
      CLI_typSetCharFamilyTarget(m, family, column, family, codePage, {});
}

void passGraphicThroughCharBuffers(Matrix& m, uint16_t codePage) {
  constexpr auto string = CLIENT_CONV_STRING_CONVERSIONS;
  constexpr SqlddType varying = nullable(SQLDD_VCDBCS);
  m[SQLDD_FCDBCS][CType::Char] = {string,          convCode("FCDBCS_X_CHAR_NOCONV"),
                                  maxGraphicChars, varying,
                                  codePage,        LengthFollowsValue};
  m[SQLDD_VCDBCS][CType::Char] = m[SQLDD_LVCDBCS][CType::Char] = {
      string, convCode("VCDBCS_X_CHAR_NOCONV"), maxGraphicChars, varying, codePage, {}};
  m[SQLDD_LOBCDBCS][CType::Char] = {CLIENT_CONV_LOB_CONVERSIONS,
                                    convCode("LOBCDBCS_X_CHAR_NOCONV"),
                                    maxLobGraphicChars,
                                    nullable(SQLDD_LOBCDBCS),
                                    codePage,
                                    {}};
}

void adjustGraphicRows(const MatrixInputs& dbc, Matrix& m) {
  if (dbc.unicodeClients) setCodePage(m, graphicFamily, CType::WChar, cpUtf16BE);

  if (dbc.fUnicodeClient) {
    const uint16_t codePage = dbc.serverGraphic;
    if (dbc.cpServer == cpUtf8 && dbc.charToGraphic) {
      const CellFlag encoding = dbc.cpLocalChar == cpUtf8 ? SentAsUtf8 : Transcoded;
      CLI_typSetCharFamilyTarget(m, graphicFamily, CType::Char, mixedFamily, codePage,
                                 {LengthFollowsValue, encoding});
    }
    setCodePage(m, graphicFamily, CType::Char, codePage);
  } else if (dbc.fUnicodeApp) {
    if (dbc.fGraphicUnicodeServer)
      for (CType column : {CType::Char, CType::DbChar})
        setCodePage(m, graphicFamily, column, cpUtf16BE);
  } else if (dbc.fGraphicUnicodeServer || dbc.fNoMultiByteToGraphicConv) {
    passGraphicThroughCharBuffers(m, uint16_t(dbc.cpLocalGraphic));
  } else {
    setCodePage(m, graphicFamily, CType::Char, uint16_t(dbc.cpLocalGraphic));
  }
}

void limitLengths(const MatrixInputs& dbc, Matrix& m) {
  const auto limit = [&](TypeList types, int32_t length) {
    for (SqlddType type : types)
      for (CLIENT_CONV_ENTRY& cell : m[type].cells) cell.ddLength = length;
  };
  limit({SQLDD_FBYTES, SQLDD_FCSBCS, SQLDD_FCMIXED}, maxFixedBytes);
  limit({SQLDD_FCDBCS}, maxFixedBytes / 2);
  if (!dbc.midrange) return;
  limit({SQLDD_VBYTES, SQLDD_LVBYTES, SQLDD_VCSBCS, SQLDD_LVCSBCS, SQLDD_VCMIXED, SQLDD_LVCMIXED},
        maxMidrangeVaryingBytes);
  limit({SQLDD_VCDBCS, SQLDD_LVCDBCS}, maxMidrangeVaryingBytes / 2);
}

void removeXml(Matrix& m) {
  using enum CLI_CTYPE_INDEX;
  for (CType column : {Binary, Default, FileHandle, ClientBuffer})
    m[SQLDD_XMLSTR_INTENC][column] = m[SQLDD_XMLSTR_EXTENC][column] = {};
  for (CType column : {Char, WChar, DbChar}) m[SQLDD_XMLSTR_EXTENC][column] = {};
}

// Binary buffers bound to character columns are converted as text.
void treatBinaryAsText(Matrix& m) {
  constexpr auto lob = CLIENT_CONV_BINARY_CHAR_LOB_CONVERSIONS;
  constexpr struct {
    SqlddType type;
    CLIENT_CONV_CODE function, conv;
  } rules[] = {
      {SQLDD_FCSBCS, convCode("FCSBCS_X_BINARY_CHAR"), convCode("FCSBCS_X_CHAR")},
      {SQLDD_VCSBCS, convCode("VCSBCS_X_BINARY_CHAR"), convCode("VCSBCS_X_CHAR")},
      {SQLDD_LVCSBCS, convCode("VCSBCS_X_BINARY_CHAR"), convCode("VCSBCS_X_CHAR")},
      {SQLDD_LOBCSBCS, lob, convCode("LOBCSBCS_X_CHAR")},
      {SQLDD_FCMIXED, convCode("FCMIXED_X_BINARY_CHAR"), convCode("FCMIXED_X_CHAR")},
      {SQLDD_VCMIXED, convCode("VCMIXED_X_BINARY_CHAR"), convCode("VCMIXED_X_CHAR")},
      {SQLDD_LVCMIXED, convCode("VCMIXED_X_BINARY_CHAR"), convCode("VCMIXED_X_CHAR")},
      {SQLDD_LOBCMIXED, lob, convCode("LOBCMIXED_X_CHAR")},
      {SQLDD_FCDBCS, convCode("FCDBCS_X_BINARY_CHAR"), convCode("FCDBCS_X_CHAR")},
      {SQLDD_VCDBCS, convCode("VCDBCS_X_BINARY_CHAR"), convCode("VCDBCS_X_CHAR")},
      {SQLDD_LVCDBCS, convCode("VCDBCS_X_BINARY_CHAR"), convCode("VCDBCS_X_CHAR")},
      {SQLDD_LOBCDBCS, lob, convCode("LOBCDBCS_X_CHAR")},
  };
  for (auto [type, function, conv] : rules) {
    m[type][CType::Binary].convFunction = function;
    m[type][CType::Binary].conv = conv;
  }
}

void CLI_typAdjustConvMatrix(const MatrixInputs& dbc, Matrix& m) {
  const bool overrides = dbc.codePageOverrides;
  substituteMissingNumbers(dbc, m);
  CLI_typResolveCodepageSelectors(dbc, m);
  describeGraphicTextAsUtf16(dbc, m);
  // A server whose own page is UTF-8 reads UTF-8 whether or not it takes other pages' overrides.
  if (overrides || dbc.cpServer == cpUtf8) sendWideTextAsUnicode(dbc, m);
  sendLobTextAsUtf8(dbc, m);
  if (const auto codePage = dbc.overrideCharacterCodepage; codePage > 0)
    overrideCharacterCodePage(m, uint16_t(codePage));
  if (overrides) adjustGraphicRows(dbc, m);
  limitLengths(dbc, m);
  if (!dbc.xml) removeXml(m);
  if (dbc.binaryAsChar) {
    treatBinaryAsText(m);
  } else {
    describeBytesInServersPage(dbc, m);
  }
  stageThroughNeighbours(m);
}

SharedMatrix adjustedCopy(const MatrixInputs& inputs, const Matrix& original) {
  auto matrix = std::make_shared<Matrix>(original);
  CLI_typAdjustConvMatrix(inputs, *matrix);
  return matrix;
}

struct MadeMatrices {
  MatrixInputs inputs;
  SharedMatrix input, output;
};

MadeMatrices make(const MatrixInputs& inputs) {
  MadeMatrices made{inputs, adjustedCopy(inputs, baseTemplate()), nullptr};
  switch (inputs.appType) {
    case AppType::AdoNet: made.output = adjustedCopy(inputs, adoNetOutputTemplate()); break;
    case AppType::OleDb: made.output = adjustedCopy(inputs, oleDbOutputTemplate()); break;
    default: break;
  }
  return made;
}

// The matrices made last for the process. They are never changed once made, so a connection
// shares them. They outlive every handle (a driver manager frees the environment with each
// connection), so they come from the heap rather than the pools, whose blocks are all gone when the
// last environment is. A few kinds of connection made in turn each find their own.
class MatrixCache {
 public:
  MadeMatrices find(const MatrixInputs& inputs) {
    const std::lock_guard guard(latch_);
    for (const MadeMatrices& made : made_)
      if (made.input && made.inputs == inputs) return made;
    if (closed_) return make(inputs);
    MadeMatrices& slot = made_[next_];
    next_ = (next_ + 1) % made_.size();
    slot = make(inputs);
    return slot;
  }

  // What is kept goes; the connections keep theirs, and later ones keep nothing here.
  void close() noexcept {
    const std::lock_guard guard(latch_);
    made_ = {};
    closed_ = true;
  }

 private:
  std::mutex latch_;
  std::array<MadeMatrices, 4> made_;
  size_t next_ = 0;
  bool closed_ = false;
};

// Emptied when the driver's statics end, at exit or at unload, but never destroyed, so that a
// connect that comes after them (from an exit handler) still finds it.
class LastingMatrixCache {
 public:
  LastingMatrixCache() = default;
  LastingMatrixCache(const LastingMatrixCache&) = delete;
  ~LastingMatrixCache() { cache_->close(); }

  MatrixCache* operator->() { return &*cache_; }

 private:
  Lasting<MatrixCache> cache_;
};

constinit LastingMatrixCache matrixCache;

}  // namespace

void CLI_typBuildConvMatrix(cliDbc& dbc) {
  const MadeMatrices made = matrixCache->find(inputsOf(dbc));
  dbc.inputMatrix = made.input;
  dbc.ownOutputMatrix = made.output;
  ++dbc.tablesMade;
}

}  // namespace zn8
