#include "StyleSheetRule.h"

#include <QRegularExpression>

namespace styleSheetRule {

bool replaceFirst(QString& sheet, const QString& word, const QString& rule)
{
    // The word is escaped so that a property name can never make the pattern invalid.
    const QRegularExpression pattern("(\\b" + QRegularExpression::escape(word) + "[^;]*;)");
    const QRegularExpressionMatch match = pattern.match(sheet);
    if (!match.hasMatch()) {
        return false;
    }
    sheet.replace(match.capturedStart(1), match.capturedLength(1), rule);
    return true;
}

void replaceOrAppend(QString& sheet, const QString& word, const QString& rule, const QString& separator)
{
    if (!replaceFirst(sheet, word, rule)) {
        sheet += separator + rule;
    }
}

} // namespace styleSheetRule
