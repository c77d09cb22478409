#include "inbox/TextCase.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace zorvane;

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

TEST(TextCase, UnchangedTextIsNotCopied) {
  const QString text = QString::fromLatin1("already/lower");
  EXPECT_EQ(TextCase::lower(text).constData(), text.constData());
}
