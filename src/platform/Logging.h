#pragma once

#include <QLoggingCategory>

// Every log category lives under the application's one reverse-DNS name. Warnings and errors show;
// the informational and debug lines stay quiet until QT_LOGGING_RULES="dev.zorvane.app.*=true"
// turns them all on.
#define ZORVANE_LOG_SUBSYSTEM "dev.zorvane.app"

// In one .cpp: ZORVANE_LOGGING_CATEGORY(lcConfig, "config")
#define ZORVANE_LOGGING_CATEGORY(name, category) \
  Q_LOGGING_CATEGORY(name, ZORVANE_LOG_SUBSYSTEM "." category, QtWarningMsg)
