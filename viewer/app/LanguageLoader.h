#pragma once

#include <QString>

class QTranslator;

// Installs the translation of the language: "zh" (exactly) gives Chinese, anything else English.
// The translator lives until the process ends. Returns it, or nullptr when the catalogue could
// not be loaded or installed (the source texts, English, are shown then).
QTranslator* loadLanguage(const QString& language);
