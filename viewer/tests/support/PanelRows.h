#pragma once

// What the settings panels' tests do to rows and files: type into a number field, read its border,
// find a row of a box by its parameter name, read and write a whole file.
#include "SettingBaseWithComboBox.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"
#include "TrLineEditBase.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelrows {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The number field's border declaration, e.g. "border: 1px solid #FF6058;".
inline QString borderOf(QWidget* row)
{
    const QString sheet = row->findChild<TrLineEditBase*>("le_tr_line_edit")->styleSheet();
    return QRegularExpression("(\\bborder[^;]*;)").match(sheet).captured(1);
}

// As the operator types: every text change goes through the row's parsing.
inline void typeInto(SettingBaseWithLineEdit* row, const QString& text)
{
    row->findChild<TrLineEditBase*>("le_tr_line_edit")->setText(text);
}

// The row of that kind and parameter name in the box; null when there is none (or no box).
template <class Row>
Row* rowOf(SettingItemBox* box, const std::string& name)
{
    if (box == nullptr) {
        return nullptr;
    }
    for (Row* row : box->findChildren<Row*>()) {
        if (row->key() == name) {
            return row;
        }
    }
    return nullptr;
}

// The parameter names of a box's rows, top to bottom.
inline std::vector<std::string> rowNames(SettingItemBox* box)
{
    std::vector<std::string> names;
    auto* layout = box->findChild<QVBoxLayout*>("verticalLayout");
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        if (auto* n = qobject_cast<SettingBaseWithLineEdit*>(w)) {
            names.push_back(n->key());
        } else if (auto* s = qobject_cast<SettingBaseWithSwitchButton*>(w)) {
            names.push_back(s->key());
        } else if (auto* c = qobject_cast<SettingBaseWithComboBox*>(w)) {
            names.push_back(c->key());
        }
    }
    return names;
}

} // namespace panelrows
