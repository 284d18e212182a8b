#pragma once

#include <QString>

// Small edits of style-sheet text by rule, for the controls that recolour themselves.
namespace styleSheetRule {

// Replaces the first rule that begins with the word `word` (the word, then everything up to and
// including the next semicolon) by `rule`. Returns whether there was such a rule; the sheet is
// unchanged otherwise.
bool replaceFirst(QString& sheet, const QString& word, const QString& rule);

// replaceFirst, or else appends `separator` and `rule`.
void replaceOrAppend(QString& sheet, const QString& word, const QString& rule, const QString& separator = QString());

} // namespace styleSheetRule
