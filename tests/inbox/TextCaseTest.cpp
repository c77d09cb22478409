/*
 * Holds the TextCase helpers to Qt's own case mapping, including letters whose mapping changes the
 * length of the text. The comparison helpers are checked twice per row, once against the table and
 * once against toUpper or toLower, so a wrong table entry shows up as well.
 */
#include "inbox/TextCase.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace zorvane;

// The texts mix plain ASCII with harder cases: "straße" grows from 6 to 7 characters in upper
// case, and the bold letters lie outside the 16-bit range and take surrogate pairs.
TEST(TextCase, AgreesWithQt) {
  const char *texts[] = {
      "",
      "owner/repo",
      "Owner/Repo-2",
      "APPROVED",
      "changes_requested",
      "MiXeD 123 [bot]",
      "@{}[]`~",
      "Ünïcode/Repo",
      "straße",
      "İstanbul",
      "ǅemal",
      "𝐀𝐁 bot",
      "ΣΊΣΥΦΟΣ",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    const QString s = QString::fromUtf8(text);
    EXPECT_EQ(TextCase::lower(s), s.toLower());
    EXPECT_EQ(TextCase::upper(s), s.toUpper());
  }
}

// Equal pointers mean that both strings share one buffer. constData does not detach, so the check
// itself causes no copy.
TEST(TextCase, UnchangedTextIsNotCopied) {
  const QString text = QString::fromLatin1("already/lower");
  EXPECT_EQ(TextCase::lower(text).constData(), text.constData());
}

TEST(TextCase, UpperEquals) {
  const struct {
    const char *text;
    const char *upper;
    bool equal;
  } cases[] = {
      {"approved", "APPROVED", true},
      {"APPROVED", "APPROVED", true},
      {"ApProVed", "APPROVED", true},
      {" APPROVED", "APPROVED", false},
      {"APPROVE", "APPROVED", false},
      {"", "", true},
      {"changeſ_requeſted", "CHANGES_REQUESTED", true}, // long s upper-cases to S
      {"straße", "STRASSE", true},                      // and sharp s to SS
      {"ﬁx", "FIX", true},
      {"approvéd", "APPROVED", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(TextCase::upperEquals(text, QLatin1String(c.upper)), c.equal);
    // Checks the expected column against Qt.
    EXPECT_EQ(text.toUpper() == QLatin1String(c.upper), c.equal);
  }
}

// Only case is ignored: a trailing blank or a missing letter still makes the texts differ.
TEST(TextCase, LowerEquals) {
  const struct {
    const char *text;
    const char *lower;
    bool equal;
  } cases[] = {
      {"wip", "wip", true},   {"WIP", "wip", true},    {"Needs Review", "needs review", true},
      {"WIP ", "wip", false}, {"WI", "wip", false},    {"", "", true},
      {"İ", "i̇", true}, // dotted capital I lower-cases to i plus a combining dot
      {"K", "k", true}, // the Kelvin sign lower-cases to k
      {"ÜBER", "über", true}, {"ÜBER", "uber", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    const QString lower = QString::fromUtf8(c.lower);
    EXPECT_EQ(TextCase::lowerEquals(text, lower), c.equal);
    EXPECT_EQ(text.toLower() == lower, c.equal);
  }
}
