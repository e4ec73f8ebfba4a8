#include "LightFieldStream.h"

#include "QException.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {
[[noreturn]] void readError() {
    throw QException(QStringLiteral("Read error!"));
}
[[noreturn]] void writeError() {
    throw QException(QStringLiteral("Write error!"));
}
constexpr int64_t kProgressStep = 1 << 20; // report about once per MiB
} // namespace

LightFieldStream::LightFieldStream(QIODevice& device, Progress progress)
    : m_device(device), m_progress(std::move(progress)),
      m_total(device.isSequential() ? -1 : device.size()), m_position(0),
      m_start(device.isSequential() ? 0 : device.pos()) {}

uint64_t LightFieldStream::bytesLeft() const {
    if (m_total < 0) return std::numeric_limits<uint64_t>::max();
    const int64_t left = m_total - m_start - m_position;
    return left > 0 ? uint64_t(left) : 0;
}

void LightFieldStream::require(uint64_t bytes) const {
    if (bytes > bytesLeft()) readError();
}

bool LightFieldStream::countRecords(uint64_t count) {
    if (m_total < 0) return true;
    const uint64_t size = uint64_t(std::max<int64_t>(0, m_total - m_start));
    m_records = count > size - std::min(m_records, size) ? size + 1 : m_records + count;
    return m_records <= size;
}

void LightFieldStream::skip(uint64_t bytes) {
    require(bytes);
    if (!m_device.seek(m_device.pos() + int64_t(bytes))) readError();
    m_position += int64_t(bytes);
    reportProgress();
}

void LightFieldStream::read(void* data, uint64_t bytes) {
    require(bytes);
    char* out = static_cast<char*>(data);
    while (bytes > 0) {
        // QIODevice reads at most qint64 at once; large images come in one call.
        const int64_t chunk = int64_t(std::min<uint64_t>(bytes, uint64_t(1) << 30));
        const int64_t got = m_device.read(out, chunk);
        if (got != chunk) readError();
        out += chunk;
        bytes -= uint64_t(chunk);
        m_position += chunk;
    }
    reportProgress();
}

void LightFieldStream::reportProgress() {
    if (m_progress && (m_position - m_lastReported >= kProgressStep || int64_t(bytesLeft()) == 0)) {
        m_lastReported = m_position;
        m_progress(m_position, m_total);
    }
}

uint8_t LightFieldStream::readUint8() {
    uint8_t v;
    read(&v, 1);
    return v;
}

uint16_t LightFieldStream::readUint16() {
    uchar b[2];
    read(b, 2);
    return qFromLittleEndian<quint16>(b);
}

uint32_t LightFieldStream::readUint32() {
    uchar b[4];
    read(b, 4);
    return qFromLittleEndian<quint32>(b);
}

int32_t LightFieldStream::readInt32() {
    return int32_t(readUint32());
}

void LightFieldStream::write(const void* data, uint64_t bytes) {
    if (!data && bytes > 0) writeError();
    const char* in = static_cast<const char*>(data);
    while (bytes > 0) {
        const int64_t chunk = int64_t(std::min<uint64_t>(bytes, uint64_t(1) << 30));
        if (m_device.write(in, chunk) != chunk) writeError();
        in += chunk;
        bytes -= uint64_t(chunk);
    }
}

void LightFieldStream::writeUint16(uint16_t v) {
    uchar b[2];
    qToLittleEndian<quint16>(v, b);
    write(b, 2);
}

void LightFieldStream::writeUint32(uint32_t v) {
    uchar b[4];
    qToLittleEndian<quint32>(v, b);
    write(b, 4);
}

void LightFieldStream::readWords(void* words, uint64_t count) {
    read(words, count * 4);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        auto* w = static_cast<quint32*>(words);
        for (uint64_t i = 0; i < count; ++i)
            w[i] = qFromLittleEndian(w[i]);
    }
}

void LightFieldStream::writeWords(const void* words, uint64_t count) {
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        const auto* w = static_cast<const quint32*>(words);
        for (uint64_t i = 0; i < count; ++i)
            writeUint32(w[i]);
    } else {
        write(words, count * 4);
    }
}
