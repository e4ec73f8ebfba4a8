#include "ExceptionMessage.h"

#include "QException.h"

#include <exception>

QString currentExceptionMessage() {
    try {
        throw;
    } catch (const QException& e) {
        return e.message();
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (const QString& text) {
        return text;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}
