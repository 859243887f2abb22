#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace molvi {

// The result of an operation that can fail for more than one reason: a value,
// or the reason in the program's own words, short enough for one line on a
// card or a bar ("磁盘空间不足", "服务器返回404"). The log keeps the details;
// the reason is what the user reads.
template <typename T = void> class Outcome {
public:
    Outcome(T value)
        : m_value(std::move(value)) {}
    static Outcome failure(QString reason) { return Outcome(std::move(reason), Tag{}); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const T *operator->() const { return &*m_value; }
    // Empty when ok().
    const QString &reason() const { return m_reason; }

private:
    struct Tag {};
    Outcome(QString reason, Tag)
        : m_reason(std::move(reason)) {}
    std::optional<T> m_value;
    QString m_reason;
};

template <> class Outcome<void> {
public:
    Outcome() = default;
    static Outcome success() { return Outcome(); }
    static Outcome failure(QString reason) {
        Outcome outcome;
        outcome.m_failed = true;
        outcome.m_reason = std::move(reason);
        return outcome;
    }
    // Any outcome, its value dropped.
    template <typename T>
    Outcome(const Outcome<T> &other)
        : m_failed(!other.ok())
        , m_reason(other.reason()) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString &reason() const { return m_reason; }

private:
    bool m_failed = false;
    QString m_reason;
};

} // namespace molvi
