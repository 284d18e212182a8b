#pragma once

#include <QString>

// The face every style sheet names, "Noto Sans SC Medium", built into the program's resources.
class ApplicationFont {
public:
    static const QString kFamily;
    static const QString kResourcePath; // ":/font/NotoSansSC-Medium.ttf"

    // Adds the font file to the application's fonts and makes its first family, without hinting,
    // the application font. When the file cannot be loaded it logs "Failed to load font!" and keeps
    // the default font; an installed Noto Sans CJK SC then stands in for the family, so Latin and
    // Chinese texts still share one face. Returns the font database id, or -1.
    static int install(const QString& path = kResourcePath);
};
