#pragma once

#include <QTemporaryDir>

#include <memory>

// Qt's GUI application looks for a sandbox marker in the runtime folder
// (XDG_RUNTIME_DIR) when it starts; without the variable, as in a root shell or
// a service, it warns on every run and makes /tmp/runtime-USER. Made before the
// application, this gives it a fresh folder only this process can enter, when
// the variable is unset; the folder is removed and the variable unset again
// when this goes (at once for a program that needs no runtime folder later).
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder();
    ~PrivateRuntimeFolder();
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

    // The folder made, or empty when XDG_RUNTIME_DIR was set already.
    QString path() const;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};
