#pragma once

// Attaches the program's logger to a file in the test HOME and hands back the
// messages written since the last mark.
#include "molviToolLib/log.h"

#include <QDir>
#include <QFile>
#include <QStringList>

class LogCapture {
public:
    LogCapture()
        : m_path(QDir::homePath() + "/capture.log") {
        static bool attached = molvi::log.attachFile(QDir::homePath() + "/capture.log");
        Q_UNUSED(attached);
        molvi::log.detachConsole();
        mark();
    }

    void mark() { m_offset = QFile(m_path).size(); }

    // Message texts (after "]:") of the lines written since mark().
    QStringList messages() const {
        QStringList out;
        for (const QString &line : lines())
            out << line.mid(line.indexOf("]:") + 2);
        return out;
    }

    // Whole lines written since mark().
    QStringList lines() const {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_offset);
        return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }

private:
    QString m_path;
    qint64 m_offset = 0;
};
