#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace zorvane::test {

// Writes one GraphQL document as "<name>.graphql" into the build's documents
// folder, which the schema check validates against GitHub's published schema.
inline void emitGraphQLDocument(const QString &name, const QString &text) {
  const QString folder = QStringLiteral(ZORVANE_GRAPHQL_DOCUMENTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".graphql"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
  file.write(text.toUtf8());
}

} // namespace zorvane::test
