#include "RegularFileOpen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::optional<QString> notRegular(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return QStringLiteral("a folder, not a file");
    if (!S_ISREG(info.st_mode)) return QStringLiteral("not a regular file");
    return std::nullopt;
}

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

std::optional<QString> openRegularFile(QFile& file, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? QStringLiteral("no such file") : systemReason();
    if (auto problem = notRegular(info)) return problem;

    // O_NONBLOCK: a FIFO swapped in after the check must not block the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return systemReason();
    const std::optional<QString> problem =
        ::fstat(fd, &info) == 0 ? notRegular(info) : std::optional<QString>(systemReason());
    if (problem) {
        ::close(fd);
        return problem;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return std::nullopt;
}
