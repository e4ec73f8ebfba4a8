#pragma once

#include <QIODevice>

#include <cstdint>
#include <functional>

// Reads and writes the little-endian fields of a light field file. Reading knows
// how many bytes the device has left, so a count or size from the file can be
// checked before anything is allocated for it; short reads and writes throw
// QException "Read error!" / "Write error!".
class LightFieldStream {
public:
    // Called with the bytes read so far and the device's size.
    using Progress = std::function<void(int64_t done, int64_t total)>;

    explicit LightFieldStream(QIODevice& device, Progress progress = {});

    void read(void* data, uint64_t bytes);
    uint8_t readUint8();
    uint16_t readUint16();
    uint32_t readUint32();
    int32_t readInt32();
    // Throws "Read error!" unless the device holds at least this many more bytes.
    void require(uint64_t bytes) const;
    uint64_t bytesLeft() const;
    // Counts image records (the image of one camera in one set) against the
    // device's size: each must stand for at least one byte of it, so that images
    // of no bytes cannot make the per-image arrays, texture names and draw lists
    // outnumber what the file holds. False once the records counted exceed it.
    bool countRecords(uint64_t count);
    // Passes over bytes without reading them ("Read error!" when the device has fewer).
    void skip(uint64_t bytes);
    // Where in the device the next byte is read from.
    int64_t devicePosition() const { return m_device.pos(); }

    void write(const void* data, uint64_t bytes);
    void writeUint8(uint8_t v) { write(&v, 1); }
    void writeUint16(uint16_t v);
    void writeUint32(uint32_t v);
    void writeInt32(int32_t v) { writeUint32(uint32_t(v)); }

    // Arrays of 32-bit words (floats, indices) move as raw bytes; on a big-endian
    // host they are turned to and from the file's little-endian order.
    void readWords(void* words, uint64_t count);
    void writeWords(const void* words, uint64_t count);

private:
    void reportProgress();

    QIODevice& m_device;
    Progress m_progress;
    int64_t m_total;    // device size; -1 for a sequential device
    int64_t m_position; // bytes read through this stream from where it started
    int64_t m_start;
    int64_t m_lastReported = 0;
    uint64_t m_records = 0;
};
