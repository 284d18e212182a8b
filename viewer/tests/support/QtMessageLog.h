#pragma once

#include <QString>
#include <QStringList>

// Collects Qt's debug output for assertions. Messages that reveal broken wiring or widgets used
// off the GUI thread fail the running test. Safe to call after the tests have ended.
namespace QtMessageLog {
void install();
// Every message since the last clear(), one line each.
QStringList messages();
void clear();
bool contains(const QString& text);
int count(const QString& text);
} // namespace QtMessageLog
