// Server types and capabilities, from what a server says of itself.
#include "conn/identify.h"

#include <gtest/gtest.h>

#include "conn/code_sets.h"

namespace zn8 {
namespace {

using enum ServerType;

// Checks how what a server says of itself becomes a ServerType and then a set of capabilities. The
// product id is read into a level, signature and level together pick the type, and type and level
// are applied onto whatever capabilities were already chosen. The capability tests share one
// helper, which also compares the two functions that apply them. Locale names and their code pages
// are tested apart from this.
constexpr std::string_view open = "QZN8/LINUXX8664";

// The matrix's answer, which the answer kept for the same server and keywords must equal, the
// first time and when it is kept.
Capabilities capabilitiesOf(std::string_view signature, std::string_view productId,
                            Capabilities chosen = {}) {
  const ServerLevel level = levelOfProduct(productId);
  // value() throws for a pair that has no type, such as "QZN8/NTX" with "SQL11010", so callers
  // pass only pairs that have one.
  const ServerFacts server{.type = serverTypeOf(signature, level).value(), .level = level};
  for (int time = 0; time < 2; ++time) {
    // Both functions write into their argument, so each pass starts from fresh copies of `chosen`;
    // a reused copy would already hold the bits under test.
    Capabilities kept = chosen;
    applyServerCapabilities(kept, server);
    Capabilities walked = chosen;
    applyCapabilities(walked, server);
    EXPECT_EQ(kept.words(), walked.words()) << productId << " time " << time;
  }
  applyCapabilities(chosen, server);
  return chosen;
}

TEST(Identify, EachFamilyAndLevelHasItsType) {
  const struct {
    std::string_view signature, productId;
    // Empty where the pair has no type: "SQL11010" is OpenV11 under `open`, but nothing under
    // "QZN8/NTX".
    std::optional<ServerType> type;
  } cases[] = {
      // clang-format off
      {"QZN8", "DSN05010", HostV5},  {"QZN8", "DSN06010", HostV6},  {"QZN8", "DSN07019", HostV7},
      {"QZN8", "DSN08014", HostV7},  {"QZN8", "DSN08015", HostV8},  {"QZN8", "DSN09014", HostV8},
      {"QZN8", "DSN09015", HostV9},  {"QZN8", "DSN10011", HostV8},  {"QZN8", "DSN10012", HostV9},
      {"QZN8", "DSN10015", HostV10}, {"QZN8", "DSN11010", HostV10}, {"QZN8", "DSN11014", HostV7},
      {"QZN8", "DSN1101B", HostV11}, {"QZN8", "DSN12010", HostV11}, {"QZN8", "DSN12011", HostV7},
      {"DSN12015", "DSN12015", HostV12},    {"QZN8", "DSN13011", HostV12},
      {"QSQ04050", "QSQ04050", MidrangeV4}, {"QSQ05040", "QSQ05040", MidrangeV5},
      {"QSQ07010", "QSQ07010", MidrangeV6}, {"ARI07010", "ARI07010", AltHost},
      {open, "SQL07026", OpenV7},    {"SQL08010", "SQL08010", OpenV8}, {open, "SQL09010", OpenV91},
      {open, "SQL09020", OpenV95},   {open, "SQL09070", OpenV97},      {open, "SQL10053", OpenV10},
      {open, "SQL10054", OpenV11},   {open, "SQL11010", OpenV11},
      {"Apache Derby", "CSS10140", Derby},  {"Velmoran/UNIX64", "VMN12100", Velmoran},
      {"QZN8/NTX", "SQL11010", {}},  {"SQL10054", "SQL10054", {}},     {"", "", {}},
      // clang-format on
  };
  for (const auto& [signature, productId, type] : cases) {
    EXPECT_EQ(serverTypeOf(signature, levelOfProduct(productId)), type) << productId;
  }
}

// Each row names a level without the capability and a later one with it. Having it is not a matter
// of one minimum level: AnonBlockAsCall is there at SQL09072, gone at SQL09082 and back at
// SQL09083.
TEST(Identify, CapabilitiesChangeAtTheirLevel) {
  const struct {
    std::string_view signature, without, with;
    Capability capability;
  } cases[] = {
      {open, "SQL07025", "SQL07026", Capability::CatalogProcs},
      {open, "SQL08019", "SQL08020", Capability::SetLockTimeout},
      {open, "SQL09071", "SQL09072", Capability::AnonBlockAsCall},
      {open, "SQL09082", "SQL09083", Capability::AnonBlockAsCall},
      {"QZN8", "DSN08014", "DSN08015", Capability::SetSchema},
      {"QZN8/MIDRANGE", "QSQ05020", "QSQ05030", Capability::ExtendedDescribe},
      {"QZN8/MIDRANGE", "QSQ05040", "QSQ06010", Capability::ClientInfo},
      {"Velmoran/NT64", "VMN11490", "VMN11500", Capability::CompoundSql},
  };
  for (const auto& [signature, without, with, capability] : cases) {
    EXPECT_FALSE(capabilitiesOf(signature, without).has(capability)) << without;
    EXPECT_TRUE(capabilitiesOf(signature, with).has(capability)) << with;
  }
}

TEST(Identify, WhatAKeywordChoseOutweighsTheFamilyDefault) {
  // The same server without the keywords first, whose answer is kept.
  capabilitiesOf(open, "SQL11010");
  Capabilities chosen;
  // The Given bit is set but CharToGraphic is not, so the choice is "off" and must stay off.
  // CodePageOverrides is not set here and has to come from the server's facts.
  chosen.set(Capability::CharToGraphicGiven);
  chosen.set(Capability::StreamPutData);
  const Capabilities result = capabilitiesOf(open, "SQL11010", chosen);
  EXPECT_FALSE(result.has(Capability::CharToGraphic));
  EXPECT_TRUE(result.has(Capability::StreamPutData));
  EXPECT_TRUE(result.has(Capability::CodePageOverrides));
}

// The match is case-sensitive: "utf8" gives 1208 and "UTF8" nothing. A modifier such as "@euro"
// does not get in the way.
TEST(ClientLocale, NamesItsCodePage) {
  EXPECT_EQ(codePageOfLocale("en_US.utf8"), 1208u);
  EXPECT_EQ(codePageOfLocale("de_DE.8859-1@euro"), 819u);
  EXPECT_EQ(codePageOfLocale("en_US.UTF8"), std::nullopt);
  EXPECT_EQ(codePageOfLocale("C"), std::nullopt);
}

}  // namespace
}  // namespace zn8
