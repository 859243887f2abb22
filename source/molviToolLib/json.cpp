/*
 * Turns JSON text into ordered documents and back, and compares and prints them. parse feeds the
 * library's event parser into Builder, which grows the tree through place; readFile puts a
 * size-limited read in front of it, and writeFile passes the output of dump to a QSaveFile. equal
 * and changedNames share MemberLookup, so the order of members does not affect a comparison.
 * Failures of reading, parsing and writing leave as molvi::Error.
 */
#include "molviToolLib/json.h"

#include "molviToolLib/error.h"
#include "platform/platform.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace molvi::json {

std::string dump(const Json &value, std::string_view lineEnd) {
    std::string text;
    try {
        // Indent of 2 filled with blanks, no ASCII escaping, and strict handling, which throws on
        // invalid UTF-8 instead of replacing the bytes.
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
    // An upper bound rather than the exact size, since a line feed is counted in text.size() and
    // its replacement again. Ten bytes with two breaks and CR LF reserve 14 and use 12, so the
    // loop does not reallocate.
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

namespace {

// Objects with fewer members are searched in place; larger ones get a hash index.
constexpr std::size_t kIndexFrom = 16;

// Builds the document from the parser's events. Unlike the library's own
// builder it finds a member name in constant time (so large objects parse in
// linear time) and refuses nesting beyond kMaxDepth, so no recursive walk over
// the result can run out of stack.
// The object's members as the plain sequence they are stored in.
using Members = Json::object_t::Container;

// m_open holds the path from the root to the container being filled. Its pointers stay valid
// although arrays and objects reallocate as they grow: only the innermost container gains
// elements, and at that moment none of its children is open. An event method returns true to go on
// and false to stop the parser.
class Builder {
public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Json root;
    // Set by open or parse_error before they return false; parse reads it to word its Error.
    std::string failure;

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const string_t &) { return add(Json(value)); }
    // The event interface hands the text over by non-const reference, so it is moved out instead
    // of copied.
    bool string(string_t &value) { return add(Json(std::move(value))); }
    bool binary(binary_t &value) { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Comes before the events of the member's value. A nested object uses the name up in open,
    // before its own names overwrite m_key.
    bool key(string_t &name) {
        m_key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) {
        failure = e.what();
        return false;
    }

private:
    struct Open {
        Json *value;
        std::unordered_map<std::string, std::size_t> index;
    };

    bool open(Json::value_t type) {
        // Checked before the push: with 512 containers open the 513th is refused, so exactly 512
        // levels pass.
        if (m_open.size() >= kMaxDepth) {
            failure = QStringLiteral("JSON的嵌套超过%1层").arg(kMaxDepth).toStdString();
            return false;
        }
        // Place first, push second: place must still see the parent on top of m_open.
        Json *slot = place(Json(type));
        m_open.push_back({slot, {}});
        return true;
    }

    bool close() {
        m_open.pop_back();
        return true;
    }

    bool add(Json &&value) {
        place(std::move(value));
        return true;
    }

    // Puts `value` where the document goes on; a repeated member name keeps
    // its first place and takes the last value.
    Json *place(Json &&value) {
        // Nothing is open only for the document's outermost value.
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Open &top = m_open.back();
        if (top.value->is_array()) {
            auto &items = top.value->get_ref<Json::array_t &>();
            items.push_back(std::move(value));
            return &items.back();
        }
        Members &members = top.value->get_ref<Json::object_t &>();
        // Overwriting leaves the positions of all members as they were, so the index stays right.
        // {"a":1,"b":2,"a":3} ends as a = 3, then b = 2.
        if (const std::optional<std::size_t> at = find(top, members)) {
            members[*at].second = std::move(value);
            return &members[*at].second;
        }
        // The index appears with the 16th member: at size 15, 15 + 1 reaches kIndexFrom, the 15
        // stored names go in with their positions, and the new one gets position 15. From then on
        // each new name must be entered too, because find relies on a non-empty index alone.
        if (!top.index.empty() || members.size() + 1 >= kIndexFrom) {
            if (top.index.empty()) {
                top.index.reserve(members.size() * 2 + 1);
                for (std::size_t i = 0; i < members.size(); ++i)
                    top.index.emplace(members[i].first, i);
            }
            // Must precede the append: size() is still the new member's position, and m_key has
            // not been moved away yet.
            top.index.emplace(m_key, members.size());
        }
        // Appended behind the map's own search, which find() has done.
        members.emplace_back(std::move(m_key), std::move(value));
        return &members.back().second;
    }

    std::optional<std::size_t> find(const Open &top, const Members &members) const {
        if (!top.index.empty()) {
            const auto it = top.index.find(m_key);
            return it == top.index.end() ? std::nullopt : std::optional<std::size_t>(it->second);
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].first == m_key)
                return i;
        }
        return std::nullopt;
    }

    std::vector<Open> m_open;
    std::string m_key;
};

} // namespace

Json parse(const QByteArray &utf8) {
    // Checked here because the library's lexer would skip the mark silently.
    if (utf8.startsWith("\xEF\xBB\xBF")) {
        throw Error(QStringLiteral("文本以UTF-8字节顺序标记（BOM）开头"));
    }
    Builder builder;
    bool parsed = false;
    // Refusals come back as false with builder.failure set; the catch covers what is thrown
    // instead, such as a failed allocation.
    try {
        parsed = Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &builder);
    } catch (const std::exception &e) {
        throw Error(e.what());
    }
    if (!parsed) {
        throw Error(builder.failure.empty() ? std::string("JSON解析失败") : builder.failure);
    }
    // root is a member, which a plain return would copy; the move hands over the whole tree.
    return std::move(builder.root);
}

Json readFile(const QString &path, qint64 limit) {
    std::string data;
    std::string error;
    // A negative limit counts as 0 before the cast, which would otherwise turn -1 into a huge
    // size.
    switch (platform::readRegularFile(path.toStdString(),
                                      static_cast<std::size_t>(std::max<qint64>(0, limit)), data, error)) {
    case platform::ReadOutcome::Read:
        break;
    case platform::ReadOutcome::NotRegular:
        throw Error(QStringLiteral("%1不是普通文件").arg(path));
    case platform::ReadOutcome::TooLarge:
        throw Error(QStringLiteral("文件%1超过%2字节的上限").arg(path).arg(limit));
    case platform::ReadOutcome::Failed:
        throw Error(QStringLiteral("无法读取文件%1：%2").arg(path, QString::fromStdString(error)));
    }
    return parse(QByteArray::fromStdString(data));
}

void writeFile(const QString &path, const Json &value, std::string_view lineEnd) {
    // Serialised before the file is opened, so a value that cannot be written throws without
    // touching the folder.
    const std::string text = dump(value, lineEnd);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw Error(QStringLiteral("无法写入文件%1：%2").arg(path, file.errorString()));
    }
    // flush() is checked on its own: commit() misses a short write of the
    // buffered tail (such as one cut by a full disk) and would keep it.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.flush()) {
        // Taken before cancelWriting so the text describes the failed write. After the cancel the
        // temporary file is discarded and `path` keeps its old content.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(QStringLiteral("无法写入文件%1：%2").arg(path, reason));
    }
    if (!file.commit()) {
        throw Error(QStringLiteral("无法写入文件%1：%2").arg(path, file.errorString()));
    }
}

namespace {

// Looks members of one object up by name: in place for small objects, through
// a hash index for large ones, so comparing two objects is linear.
class MemberLookup {
public:
    // Keeps a reference to the object and, from 16 members on, views of its names and pointers to
    // its values, so the object must outlive the lookup and stay unchanged.
    explicit MemberLookup(const Json &object)
        : m_object(object) {
        if (object.is_object() && object.size() >= kIndexFrom) {
            m_index.reserve(object.size());
            for (auto it = object.begin(); it != object.end(); ++it)
                m_index.emplace(std::string_view(it.key()), &it.value());
        }
    }
    const Json *find(const std::string &name) const {
        // An empty index means fewer than 16 members or no object at all; for a non-object the
        // library's find gives end(), hence nullptr.
        if (m_index.empty()) {
            const auto it = m_object.find(name);
            return it == m_object.end() ? nullptr : &*it;
        }
        const auto it = m_index.find(std::string_view(name));
        return it == m_index.end() ? nullptr : it->second;
    }

private:
    const Json &m_object;
    std::unordered_map<std::string_view, const Json *> m_index;
};

} // namespace

bool equal(const Json &a, const Json &b) {
    // Numbers go first: the library stores 1 and 1.0 under different types, which the type test
    // below would call unequal.
    if (a.is_number() && b.is_number()) {
        return a == b;
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_object()) {
        // Once the sizes match and names are unique, finding each member of `a` in `b` proves that
        // `b` holds nothing more.
        if (a.size() != b.size()) {
            return false;
        }
        const MemberLookup other(b);
        for (auto it = a.begin(); it != a.end(); ++it) {
            const Json *value = other.find(it.key());
            if (!value || !equal(it.value(), *value)) {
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

// Expects two objects. The first pass takes names of `a` that `b` lacks or holds with another
// value, the second adds names found only in `b`. {"x":1,"y":2} against {"y":3,"z":4} gives x, y,
// z.
QStringList changedNames(const Json &a, const Json &b) {
    std::vector<std::string> names;
    const MemberLookup inA(a);
    const MemberLookup inB(b);
    for (auto it = a.begin(); it != a.end(); ++it) {
        const Json *other = inB.find(it.key());
        if (!other || !equal(it.value(), *other)) {
            names.push_back(it.key());
        }
    }
    for (auto it = b.begin(); it != b.end(); ++it) {
        if (!inA.find(it.key())) {
            names.push_back(it.key());
        }
    }
    // UTF-8 byte order equals code-point order.
    std::sort(names.begin(), names.end());
    // unique drops only neighbouring duplicates, so it relies on the sort before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    QStringList result;
    result.reserve(static_cast<int>(names.size()));
    for (const auto &name : names) {
        result.append(toQString(name));
    }
    return result;
}

namespace {

// Calls itself once per nesting level, with `nested` true for whatever sits inside a list or
// object; only then are texts quoted.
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
            // Backslashes go first; in the other order the one put before a quote would be doubled
            // as well. The text it's becomes 'it\'s'.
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
            // Wrapped as a Json text so that a name gets the same quoting as a value.
            appendText(out, Json(it.key()), true);
            out += QStringLiteral(": ");
            appendText(out, it.value(), true);
        }
        out += QLatin1Char('}');
        break;
    }
    default:
        // Numbers end up here; the indent of -1 keeps the output on one line.
        out += toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
        break;
    }
}

} // namespace

// {"a":[1,"b",null]} gives {'a': [1, 'b', None]}, while a text on its own comes out without
// quotes.
QString valueText(const Json &value) {
    QString out;
    appendText(out, value, false);
    return out;
}

QString text(const Json &object, std::string_view name) {
    // A mismatch of shape is no error here, so a caller cannot tell a missing member from one that
    // holds an empty text.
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
