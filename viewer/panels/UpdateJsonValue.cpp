/*
 * Writes values into members of a JSON file's root objects. Each QVariant is turned into a
 * nlohmann value by toJson, every update is applied to one parsed document, and the document is
 * written once through writeConfigFileText. Both updateJsonValue overloads funnel into
 * updateJsonValues with a single update; the QJsonValue one goes through its QVariant form. The
 * file is not rewritten when it is missing, unreadable or not an object, or when no update could
 * be applied.
 */
#include "UpdateJsonValue.h"

#include "tavrion/CameraConfigParams.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace {

using nlohmann::json;

constexpr const char* kSourceUnit = "viewer/panels/UpdateJsonValue";

// Picks the JSON kind from the variant's type id, so signed, unsigned and floating values keep
// their kind: a float 7.0f becomes the floating-point 7.0 and an int 7 the integer 7. Arrays and
// objects go through Qt's JSON text and are parsed back; any other type becomes JSON null.
json toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    default: {
        const QJsonValue other = QJsonValue::fromVariant(value);
        if (other.isArray() || other.isObject()) {
            return json::parse(QJsonDocument::fromVariant(value).toJson().toStdString());
        }
        return nullptr;
    }
    }
}

} // namespace

bool updateJsonValue(const QString& filePath, const QString& root, const QString& key, const QJsonValue& value,
                     tavrion::ConfigFileOutput* output)
{
    return updateJsonValue(filePath, root, key, value.toVariant(), output);
}

bool updateJsonValue(const QString& filePath, const QString& root, const QString& key, const QVariant& value,
                     tavrion::ConfigFileOutput* output)
{
    // Exactly one update goes in, so this is true only when that one was written.
    return updateJsonValues(filePath, {JsonValueUpdate{root, key, value}}, output) == 1;
}

int updateJsonValues(const QString& filePath, const std::vector<JsonValueUpdate>& updates,
                     tavrion::ConfigFileOutput* output)
{
    QFile file(filePath);
    if (QFileInfo(filePath).isDir() || !file.open(QIODevice::ReadOnly)) {
        qWarning() << "无法打开 JSON 文件进行读取:" << filePath;
        return 0;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    json document;
    try {
        document = json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const json::parse_error& e) {
        qWarning() << "JSON 解析失败:" << e.what() << "at offset" << static_cast<qulonglong>(e.byte);
        return 0;
    }
    if (!document.is_object()) {
        qWarning() << "JSON 根节点不是对象";
        return 0;
    }

    // Each update as a call of its own would see the file the ones before it left.
    std::vector<const JsonValueUpdate*> applied;
    // The root is looked up again for each update, so a root created by an earlier update is found
    // by a later update with the same root.
    for (const JsonValueUpdate& update : updates) {
        const std::string rootName = update.root.toStdString();
        const auto member = document.find(rootName);
        if (member != document.end() && !member->is_object()) {
            qWarning().noquote() << "字段 '" + update.root + "' 不是一个 JSON 对象，无法写入子键";
            continue;
        }
        try {
            json value = toJson(update.value);
            // Text that cannot be written fails this update alone, not the others in the file.
            (void)json{{update.key.toStdString(), value}}.dump();
            // The root is created only after the value converted and dumped, so a failing update
            // never leaves an empty root member behind.
            if (member == document.end()) {
                qWarning() << "根字段不存在，将自动创建:" << update.root;
                document[rootName] = json::object();
            }
            document[rootName][update.key.toStdString()] = std::move(value);
        } catch (const std::exception& e) {
            qWarning() << "无法打开 JSON 文件进行写入:" << filePath << e.what();
            continue;
        }
        applied.push_back(&update);
    }
    // With nothing applied, the file is not rewritten at all.
    if (applied.empty()) {
        return 0;
    }

    std::string text;
    try {
        // The whole text is produced before the file is touched, so an exception here writes
        // nothing.
        text = document.dump(4);
    } catch (const std::exception& e) {
        qWarning() << "无法打开 JSON 文件进行写入:" << filePath << e.what();
        return 0;
    }
    // Written only over a file that is still there: the current file is never created here.
    if (!QFileInfo::exists(filePath) ||
        !tavrion::writeConfigFileText(filePath.toLocal8Bit().toStdString(), text, kSourceUnit, output)) {
        qWarning() << "无法打开 JSON 文件进行写入:" << filePath;
        return 0;
    }
    // Logged only after a successful write, so these lines list exactly the values now in the
    // file.
    for (const JsonValueUpdate* update : applied) {
        qDebug() << "Update JSON: [" << update->root << "][" << update->key << "] =" << update->value;
    }
    return static_cast<int>(applied.size());
}
