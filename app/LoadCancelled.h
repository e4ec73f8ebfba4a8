#pragma once

#include "QException.h"

// Thrown out of a load when the user presses Cancel in its progress dialog.
class LoadCancelled : public QException {
public:
    LoadCancelled() : QException(QStringLiteral("Loading cancelled")) {}
};
