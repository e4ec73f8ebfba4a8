#include "PrivateRuntimeFolder.h"

#include <QDir>

PrivateRuntimeFolder::PrivateRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    // mkdtemp: a new name, mode 0700, as the runtime folder must be.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/orbicon-runtime-XXXXXX"));
    if (!folder->isValid()) return; // Qt's own fallback and its warning then
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
    m_folder = std::move(folder);
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
    if (m_folder) qunsetenv("XDG_RUNTIME_DIR");
}

QString PrivateRuntimeFolder::path() const {
    return m_folder ? m_folder->path() : QString();
}
