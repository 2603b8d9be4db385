#pragma once
// A file's bytes read and written whole, and its path as the system calls
// take it: for tests that look into or damage the files they check.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace kavoth::test {

// Empty when the file cannot be read.
inline QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's content; false unless every byte was written.
inline bool Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace kavoth::test
