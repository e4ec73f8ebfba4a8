#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The framework's exception: one message string, thrown by value. Load, parse and
// set-up failures anywhere in the system are reported with it. (Qt has a class of
// the same name in qexception.h; never include Qt's umbrella headers, which pull it in.)
class QException : public std::exception {
public:
    explicit QException(QString message);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
