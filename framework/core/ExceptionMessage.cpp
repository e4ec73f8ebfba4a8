/*
 * Rethrows the exception being handled so that the catch clauses can sort it by type and turn it
 * into text.
 */
#include "ExceptionMessage.h"

#include "QException.h"

#include <exception>
#include <new>

QString currentExceptionMessage() {
    try {
        // With no exception being handled, this calls std::terminate().
        throw;
    } catch (const QException& e) {
        return e.message();
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (const QString& text) {
        return text;
    } catch (const std::bad_alloc&) {
        // what() says only "std::bad_alloc"; the literal needs no allocation.
        return QStringLiteral("not enough memory");
    } catch (const std::exception& e) {
        // Must stay the last handler: QException and std::bad_alloc derive from std::exception and
        // would end up here.
        return QString::fromUtf8(e.what());
    }
}
