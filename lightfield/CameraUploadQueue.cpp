#include "CameraUploadQueue.h"

#include "CameraBatch.h"

#include <algorithm>

namespace {
// What a batch may hold: a few cameras of the usual sizes, one of large ones.
constexpr uint64_t kBatchBytes = 4u << 20;
constexpr uint32_t kMostCameras = 16;
} // namespace

struct CameraUploadQueue::Slot {
    CameraBatch batch;
    bool prepared = false;    // under the queue's mutex
    std::exception_ptr error; // of prepare(), rethrown on the GL thread
};

CameraUploadQueue::CameraUploadQueue(int fd, unsigned workers) : m_fd(fd) {
    if (workers == 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        workers = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
    }
    // Each worker busy with one batch, one more waiting for it, and one being read.
    m_maxSlots = 2 * size_t(workers) + 1;
    for (unsigned w = 0; w < workers; ++w)
        m_workers.emplace_back([this] { work(); });
}

CameraUploadQueue::~CameraUploadQueue() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_toPrepare.clear();
    }
    m_workReady.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void CameraUploadQueue::placed(LightFieldImageSet& set, uint32_t camera, int64_t colorAt,
                               int64_t depthAt) {
    if (m_filling &&
        (m_filling->batch.set() != &set || camera != m_filling->batch.first() + m_filled))
        submit();
    if (!m_filling) {
        if (m_layoutSet != &set) {
            m_layout = CameraBatch::layoutOf(set);
            m_layoutSet = &set;
            const uint64_t perCamera =
                std::max<uint64_t>(1, CameraBatch::bytesPerCamera(*m_layout));
            m_batchCameras =
                uint32_t(std::clamp<uint64_t>(kBatchBytes / perCamera, 1, kMostCameras));
        }
        if (m_free.empty() && m_slots.size() < m_maxSlots) {
            m_slots.push_back(std::make_unique<Slot>());
            m_free.push_back(m_slots.back().get());
        }
        while (m_free.empty())
            uploadReady(true);
        m_filling = m_free.back();
        m_free.pop_back();
        m_filled = 0;
        m_filling->batch.start(
            m_layout, camera,
            std::max(1u, CameraBatch::camerasFrom(*m_layout, camera, m_batchCameras)));
    }
    m_filling->batch.place(m_filled, m_fd, colorAt, depthAt);
    if (++m_filled == m_filling->batch.count()) submit();
    uploadReady(false);
}

void CameraUploadQueue::submit() {
    Slot* slot = m_filling;
    m_filling = nullptr;
    if (!slot) return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        slot->prepared = false;
        slot->error = nullptr;
        m_toPrepare.push_back(slot);
    }
    m_inFlight.push_back(slot);
    m_workReady.notify_one();
}

void CameraUploadQueue::uploadReady(bool wait) {
    while (!m_inFlight.empty()) {
        Slot* oldest = m_inFlight.front();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!oldest->prepared && !wait) return;
            m_batchDone.wait(lock, [oldest] { return oldest->prepared; });
        }
        m_inFlight.pop_front();
        m_free.push_back(oldest);
        if (oldest->error) std::rethrow_exception(oldest->error);
        oldest->batch.upload();
        wait = false;
    }
}

void CameraUploadQueue::finish() {
    submit();
    while (!m_inFlight.empty())
        uploadReady(true);
}

void CameraUploadQueue::work() {
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workReady.wait(lock, [this] { return m_stopping || !m_toPrepare.empty(); });
            if (m_stopping) return;
            slot = m_toPrepare.front();
            m_toPrepare.pop_front();
        }
        std::exception_ptr error;
        try {
            slot->batch.prepare();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            slot->error = error;
            slot->prepared = true;
        }
        m_batchDone.notify_all();
    }
}
