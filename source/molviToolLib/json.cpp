#include "molviToolLib/json.h"

#include "molviToolLib/error.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace molvi::json {

std::string dump(const Json &value, std::string_view lineEnd) {
    std::string text;
    try {
        text = value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception &e) {
        throw Error(e.what());
    }
    if (lineEnd == "\n") {
        return text;
    }
    // The serializer escapes line feeds inside strings, so every raw '\n' is a
    // line break of the layout.
    std::string out;
    out.reserve(text.size() +
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) * lineEnd.size());
    for (const char c : text) {
        if (c == '\n') {
            out.append(lineEnd);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Json parse(const QByteArray &utf8) {
    if (utf8.startsWith("\xEF\xBB\xBF")) {
        throw Error(QStringLiteral("文本以UTF-8字节顺序标记（BOM）开头"));
    }
    try {
        return Json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const std::exception &e) {
        throw Error(e.what());
    }
}

Json readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("无法打开文件%1：%2").arg(path, file.errorString()));
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Error(QStringLiteral("无法读取文件%1：%2").arg(path, file.errorString()));
    }
    return parse(data);
}

void writeFile(const QString &path, const Json &value, std::string_view lineEnd) {
    const std::string text = dump(value, lineEnd);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw Error(QStringLiteral("无法写入文件%1：%2").arg(path, file.errorString()));
    }
    // flush() is checked on its own: commit() misses a short write of the
    // buffered tail (such as one cut by a full disk) and would keep it.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(QStringLiteral("无法写入文件%1：%2").arg(path, reason));
    }
    if (!file.commit()) {
        throw Error(QStringLiteral("无法写入文件%1：%2").arg(path, file.errorString()));
    }
}

bool equal(const Json &a, const Json &b) {
    if (a.is_number() && b.is_number()) {
        return a == b;
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !equal(it.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!equal(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

QStringList changedNames(const Json &a, const Json &b) {
    std::vector<std::string> names;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.find(it.key());
        if (other == b.end() || !equal(it.value(), *other)) {
            names.push_back(it.key());
        }
    }
    for (auto it = b.begin(); it != b.end(); ++it) {
        if (!a.contains(it.key())) {
            names.push_back(it.key());
        }
    }
    // UTF-8 byte order equals code-point order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    QStringList result;
    result.reserve(static_cast<int>(names.size()));
    for (const auto &name : names) {
        result.append(toQString(name));
    }
    return result;
}

namespace {

void appendText(QString &out, const Json &value, bool nested) {
    switch (value.type()) {
    case Json::value_t::null:
        out += QStringLiteral("None");
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case Json::value_t::string: {
        const QString s = toQString(value.get_ref<const std::string &>());
        if (nested) {
            QString quoted = s;
            quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('\''), QStringLiteral("\\'"));
            out += QLatin1Char('\'') + quoted + QLatin1Char('\'');
        } else {
            out += s;
        }
        break;
    }
    case Json::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto &item : value) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            appendText(out, item, true);
        }
        out += QLatin1Char(']');
        break;
    }
    case Json::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            appendText(out, Json(it.key()), true);
            out += QStringLiteral(": ");
            appendText(out, it.value(), true);
        }
        out += QLatin1Char('}');
        break;
    }
    default:
        out += toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
        break;
    }
}

} // namespace

QString valueText(const Json &value) {
    QString out;
    appendText(out, value, false);
    return out;
}

QString text(const Json &object, std::string_view name) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(std::string(name));
    if (it == object.end() || !it->is_string()) {
        return {};
    }
    return toQString(it->get_ref<const std::string &>());
}

} // namespace molvi::json
