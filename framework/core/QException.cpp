/*
 * Keeps a UTF-8 copy whose bytes what() can point into.
 */
#include "QException.h"

#include <utility>

QException::QException(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
