// What keywords do with their values. Most rows of the table combine a template below with a reader
// from values.h; the others name one of the functions that follow.
#pragma once

#include "config/processing.h"
#include "config/values.h"

namespace zn8::effects {

using Effect = KeywordOutcome(KeywordProcessing& processing, std::string_view value);

// Stores what `read` makes of the value; when it refuses the value, the field stays as it is.
template <auto field, auto read, KeywordOutcome ifRefused = KeywordOutcome::Open>
KeywordOutcome set(KeywordProcessing& processing, std::string_view value) {
  const auto parsed = std::optional(read(value));
  if (!parsed) return ifRefused;
  processing.store(field, *parsed);
  return KeywordOutcome::Recorded;
}

// Stores a text, and records it as it was cut.
template <auto field, size_t maxLength = values::whole>
KeywordOutcome setText(KeywordProcessing& processing, std::string_view value) {
  processing.store(field, value.substr(0, maxLength));
  processing.recordAs(value.substr(0, maxLength));
  return KeywordOutcome::Recorded;
}

// A value that `read` takes, kept only in the keyword list, where its reader (the catalog's
// queries) finds it. One of the address still makes the connect one by address, as it would if
// the value were stored there.
enum class Belongs : bool { ToConnection, ToAddress };

template <auto read, KeywordOutcome ifRefused = KeywordOutcome::Open,
          Belongs belongs = Belongs::ToConnection>
KeywordOutcome kept(KeywordProcessing& processing, std::string_view value) {
  if (!std::optional(read(value))) return ifRefused;
  if (belongs == Belongs::ToAddress) processing.address();
  return KeywordOutcome::Recorded;
}

// Likewise for a text, which is recorded as it was cut.
template <size_t maxLength = values::whole>
KeywordOutcome keptText(KeywordProcessing& processing, std::string_view value) {
  processing.recordAs(value.substr(0, maxLength));
  return KeywordOutcome::Recorded;
}

// A keyword of a feature that the driver doesn't have: taken as `kept` takes it, and noted as
// taken without effect.
template <auto read, KeywordOutcome ifRefused = KeywordOutcome::Open,
          Belongs belongs = Belongs::ToConnection>
KeywordOutcome accept(KeywordProcessing& processing, std::string_view value) {
  const KeywordOutcome outcome = kept<read, ifRefused, belongs>(processing, value);
  if (outcome == KeywordOutcome::Recorded) processing.noteWithoutEffect();
  return outcome;
}

// An identifier, in upper case as the server makes it.
template <auto field>
KeywordOutcome setUpper(KeywordProcessing& processing, std::string_view value) {
  processing.store(field, processing.upper(value));
  return KeywordOutcome::Recorded;
}

// A database's alias, whose letters are ASCII as its name's are.
template <auto field>
KeywordOutcome setAsciiUpper(KeywordProcessing& processing, std::string_view value) {
  processing.store(field, asciiUpper(value));
  return KeywordOutcome::Recorded;
}

template <auto word, auto bit, auto read>
KeywordOutcome setBit(KeywordProcessing& processing, std::string_view value) {
  processing.assign(word, bit, read(value));
  return KeywordOutcome::Recorded;
}

// Client information, which the connect passes on.
template <String cliConnectOptions::*field, ClientInfo which>
KeywordOutcome clientInfo(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 256;
  processing.assign(&cliConnectOptions::flClientInfoSet, which, true);
  return setText<field, maxLength>(processing, value);
}

// 1 and 2 choose the character and the wide character type; other numbers change nothing.
template <DescribeMap group, DescribeMap asChar, DescribeMap asWChar>
KeywordOutcome describeAs(KeywordProcessing& processing, std::string_view value) {
  if (const auto choice = values::within<1, 2>(value)) {
    processing.choose(&DbcConfig::describeMapWord, group, *choice == 1 ? asChar : asWChar);
  }
  return KeywordOutcome::Recorded;
}

// Likewise, but other numbers bring back the type's own default.
template <CDefaultMap group, CDefaultMap asChar, CDefaultMap asWChar>
KeywordOutcome defaultTo(KeywordProcessing& processing, std::string_view value) {
  processing.assign(&DbcConfig::cDefaultMapWord, group, false);
  if (const auto choice = values::within<1, 2>(value)) {
    processing.assign(&DbcConfig::cDefaultMapWord, *choice == 1 ? asChar : asWChar, true);
  }
  return KeywordOutcome::Recorded;
}

// Never recorded, so every source that gives the keyword applies it, and the last one wins.
template <Effect effect>
KeywordOutcome unrecorded(KeywordProcessing& processing, std::string_view value) {
  const KeywordOutcome outcome = effect(processing, value);
  return outcome == KeywordOutcome::Recorded ? KeywordOutcome::Open : outcome;
}

// Recorded in upper case: a word of ASCII, which the effect compares with its own.
template <Effect effect>
KeywordOutcome upperCased(KeywordProcessing& processing, std::string_view value) {
  const String upper = asciiUpper(value);
  processing.recordAs(upper);
  return effect(processing, upper);
}

// Kept in the keyword list, where its reader finds it.
inline KeywordOutcome recordOnly(KeywordProcessing&, std::string_view) {
  return KeywordOutcome::Recorded;
}

// Kept in the keyword list, which is all that the driver does with it.
inline KeywordOutcome ignored(KeywordProcessing& processing, std::string_view) {
  processing.noteWithoutEffect();
  return KeywordOutcome::Recorded;
}

inline KeywordOutcome noEffect(KeywordProcessing& processing, std::string_view) {
  processing.noteWithoutEffect();
  return KeywordOutcome::Open;
}

// Who connects, where to and how: connect_effects.cpp
Effect dsn, uid, pwd, newPwd, mode, trustedConnection, dbName, database, hostname, port, protocol,
    connectNode, connectType, syncPoint, maxConn, connectTimeout, authentication, security, attach,
    keystorePassword, serverCertificate, sqlcodeMap, fileDsn, saveFile, clientLocale, fetBufSize;

// What the server is told about the session: session_effects.cpp
Effect txnIsolation, clientWrkstnName, programName, programId, currentSchema, currentFunctionPath,
    explain, roundingMode, sessionTimeZone, clientTimeZone, libraryList, schemaList, ownerList,
    cliSchema, retCatalogAsCurrServer;

// How statements run: statement_effects.cpp
Effect earlyClose, deferredPrepare, describeCall, describeParam, describeLevel,
    describeInputOnPrepare, describeOutputLevel, retryOnError, appendForFetchOnly, commitOnEof,
    accessResolution, queryTimeout, retryParameterBinding, insertBuffering, arrayInputChain,
    lobCacheSize, lobInlineSize, dynamicDataFormat, streamGetData, streamPutData,
    allowInterleavedGetData, longDataCompat;

// Types, formats and code pages: type_effects.cpp
Effect mapGraphicDescribe, mapGraphicToWChar, mapCharToWChar, mapXmlDescribe, mapDecimalToNumeric,
    mapDecimalFloatDescribe, bitData, graphic, xmlDeclaration, dateTimeStringFormat, charToGraphic,
    codePageOverrides, promoteLongVarToLob, convertWCharToDbCodePage, disableUnicode;

// Diagnostics, trace and files: report_effects.cpp
Effect warningList, ignoreWarnList, appendApiName, appendRowCol, serverMsgTextSp, useServerMsgSp,
    dumpSqlcodes, traceRefreshInterval, tempDir, sqlOverrideFileName, brixelXml;

}  // namespace zn8::effects
