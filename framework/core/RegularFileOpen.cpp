/*
 * Decides whether a path names a regular file, opens it without waiting on one that is not, and
 * reads small ones whole. Refusals are FileRefusal values, from notRegular() for the wrong kind of
 * file and from systemReason() for a failed call; readSmallRegularFile() turns them into a
 * QException. In openRegularFile() the descriptor belongs to this code until QFile::open() takes
 * it with AutoCloseHandle, so failures before that close it by hand.
 */
#include "RegularFileOpen.h"

#include "QException.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Kind = FileRefusal::Kind;

std::optional<FileRefusal> notRegular(const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return FileRefusal{Kind::Folder, QStringLiteral("a folder, not a file")};
    // Said with what it is instead.
    const char* what = S_ISFIFO(info.st_mode)                           ? "a FIFO"
                       : S_ISSOCK(info.st_mode)                         ? "a socket"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                        : nullptr;
    if (!S_ISREG(info.st_mode))
        return FileRefusal{
            Kind::NotRegular,
            what ? QStringLiteral("not a regular file but %1").arg(QLatin1String(what))
                 : QStringLiteral("not a regular file")};
    return std::nullopt;
}

// Call it straight after the failed call, before anything else can overwrite errno.
FileRefusal systemReason() {
    if (errno == ENOENT) return {Kind::Missing, QStringLiteral("no such file")};
    return {Kind::System, QString::fromLocal8Bit(std::strerror(errno))};
}
} // namespace

std::optional<FileRefusal> regularFileProblem(const QString& path) {
    struct stat info {};
    // stat() follows symbolic links, so a link to a regular file counts as one.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return systemReason();
    return notRegular(info);
}

std::optional<FileRefusal> openRegularFile(QFile& file, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) return systemReason();
    // Checked before the open as well, because merely opening a device can set something off in
    // it.
    if (auto problem = notRegular(info)) return problem;

    // O_NONBLOCK: a FIFO swapped in after the check must not block the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return systemReason();
    // Settled before close(), which could change the errno that systemReason() reads.
    const std::optional<FileRefusal> problem =
        ::fstat(fd, &info) == 0 ? notRegular(info) : systemReason();
    if (problem) {
        ::close(fd);
        return problem;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileRefusal{Kind::System, file.errorString()};
    }
    return std::nullopt;
}

QByteArray readSmallRegularFile(const QString& path, qint64 maxBytes, const QString& what) {
    QFile file;
    if (const auto refused = openRegularFile(file, path))
        throw QException(QStringLiteral("cannot read it: %1").arg(refused->text));
    const auto tooLarge = [&](qint64 bytes) {
        return QException(QStringLiteral("%1 bytes is too large for %2").arg(bytes).arg(what));
    };
    // An oversized file is refused by its size before any of it is read.
    if (file.size() > maxBytes) throw tooLarge(file.size());
    // Read one byte past the bound: a file that grew since its size was taken.
    const QByteArray bytes = file.read(maxBytes + 1);
    // A failed read can return fewer bytes and would otherwise pass for a short file.
    if (file.error() != QFileDevice::NoError)
        throw QException(QStringLiteral("cannot read it: %1").arg(file.errorString()));
    // With maxBytes at 10 the read asks for 11: getting 11 means too large, 10 or fewer is the
    // whole file. The message then names 11, not the full size.
    if (bytes.size() > maxBytes) throw tooLarge(bytes.size());
    return bytes;
}
