#include "CameraUploadQueue.h"

#include "CameraBatch.h"
#include "ImageSetStorage.h"
#include "LoadTimeline.h"
#include "QException.h"
#include "UsableCores.h"

#include <GL/glew.h>

#include <algorithm>
#include <new>

namespace {
// What a batch may hold: a few cameras of the usual sizes, one of large ones.
constexpr uint64_t kBatchBytes = 4u << 20;
constexpr uint32_t kMostCameras = 16;
// Sets whose storage takes longer to make than starting a thread for it does.
constexpr uint64_t kStorageThreadBytes = 32u << 20;

uint64_t colorBytesOf(const LightFieldImageSet& set) {
    return uint64_t(set.width) * set.height * 4 * set.imageCount;
}

// Makes those parts of a set's storage in the current context and waits for
// it, so that the loading context finds it complete; GL's errors there are the
// load's.
void makeStorageNow(const ImageSetStorage& storage, StorageParts parts) {
    storage.make(parts);
    glFinish();
    const GLenum error = glGetError();
    if (error == GL_OUT_OF_MEMORY) throw std::bad_alloc();
    if (error != GL_NO_ERROR)
        throw QException(
            QStringLiteral("GL error 0x%1 making texture storage").arg(error, 4, 16, QChar('0')));
}
// Keeps the active texture unit and what it binds on the targets the uploads
// use, for the scope's length.
class TextureBindingsKept {
public:
    TextureBindingsKept() {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &m_unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture2D);
        glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &m_array);
    }
    ~TextureBindingsKept() {
        glActiveTexture(GLenum(m_unit));
        glBindTexture(GL_TEXTURE_2D, GLuint(m_texture2D));
        glBindTexture(GL_TEXTURE_2D_ARRAY, GLuint(m_array));
    }
    TextureBindingsKept(const TextureBindingsKept&) = delete;
    TextureBindingsKept& operator=(const TextureBindingsKept&) = delete;

private:
    GLint m_unit = GL_TEXTURE0, m_texture2D = 0, m_array = 0;
};

} // namespace

struct CameraUploadQueue::Slot {
    CameraBatch batch;
    int64_t lastAt = 0;       // where its last camera's images start in the file
    bool prepared = false;    // under the queue's mutex
    std::exception_ptr error; // of prepare(), rethrown on the GL thread
};

// Consecutive cameras of a set, to be read into a slot once one is free.
struct CameraUploadQueue::Plan {
    std::shared_ptr<const CameraUploadLayout> layout;
    const LightFieldImageSet* set = nullptr;
    uint32_t first = 0, count = 0, placed = 0;
    std::vector<int64_t> colorAt, depthAt;
};

// A set whose storage is being made on the storage thread. The job there holds
// what it uses (ImageSetStorage); `set` only tells which set's batches wait for
// it, and is never followed.
struct CameraUploadQueue::Storage {
    const LightFieldImageSet* set;
    SharedContextThread::Ticket ticket;
};

CameraUploadQueue::CameraUploadQueue(int fd, int64_t fileSize, LightFieldStream::Progress progress,
                                     unsigned workers)
    : m_fd(fd), m_fileSize(fileSize), m_progress(std::move(progress)) {
    if (workers == 0) {
        const unsigned cores = usableCores();
        workers = std::clamp(cores > 1 ? cores - 1 : 1u, 2u, 4u);
    }
    // Each worker busy with one batch, one more waiting for it, and one being read.
    m_maxSlots = 2 * size_t(workers) + 1;
    for (unsigned w = 0; w < workers; ++w)
        m_workers.emplace_back([this] { work(); });
}

CameraUploadQueue::~CameraUploadQueue() {
    abandon();
}

void CameraUploadQueue::stopWorkers() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_toPrepare.clear();
    }
    m_workReady.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

void CameraUploadQueue::abandon() noexcept {
    stopWorkers();
    m_storageThread.reset();
    m_storage.clear();
}

void CameraUploadQueue::setStarted(LightFieldImageSet& set) {
    set.nameTextures();
    if (!set.colorArray) return;
    const bool large = colorBytesOf(set) >= kStorageThreadBytes;
    if (large && !m_storageThread) m_storageThread = SharedContextThread::start();
    auto storage = std::make_shared<const ImageSetStorage>(set);
    if (!large || !m_storageThread) {
        makeStorageNow(*storage, StorageParts::ColorAndDepth);
        return;
    }
    // With nothing to upload meanwhile (the file's first set), this thread makes
    // the depth arrays while the colour arrays are made there.
    const bool idle = m_inFlight.empty() && m_planned.empty() && !m_filling && m_storage.empty();
    const StorageParts there = idle ? StorageParts::Color : StorageParts::ColorAndDepth;
    m_storage.push_back(
        {&set, m_storageThread->post([storage, there] { makeStorageNow(*storage, there); })});
    if (idle) makeStorageNow(*storage, StorageParts::Depth);
}

void CameraUploadQueue::storageReady(const LightFieldImageSet* set) {
    for (auto s = m_storage.begin(); s != m_storage.end(); ++s)
        if (s->set == set) {
            const SharedContextThread::Ticket ticket = s->ticket;
            m_storage.erase(s);
            m_storageThread->wait(ticket);
            LoadTimeline::note("storage-ready");
            return;
        }
}

void CameraUploadQueue::placed(LightFieldImageSet& set, uint32_t camera, int64_t colorAt,
                               int64_t depthAt) {
    if (m_filling && (m_filling->set != &set || camera != m_filling->first + m_filling->placed))
        submitPlan();
    if (!m_filling) {
        if (m_layoutSet != &set) {
            m_layout = CameraBatch::layoutOf(set);
            m_layoutSet = &set;
            const uint64_t perCamera =
                std::max<uint64_t>(1, CameraBatch::bytesPerCamera(*m_layout));
            m_batchCameras =
                uint32_t(std::clamp<uint64_t>(kBatchBytes / perCamera, 1, kMostCameras));
        }
        m_filling = std::make_unique<Plan>();
        m_filling->layout = m_layout;
        m_filling->set = &set;
        m_filling->first = camera;
        m_filling->count =
            std::max(1u, CameraBatch::camerasFrom(*m_layout, camera, m_batchCameras));
        m_filling->colorAt.resize(m_filling->count);
        m_filling->depthAt.resize(m_filling->count);
    }
    m_filling->colorAt[m_filling->placed] = colorAt;
    m_filling->depthAt[m_filling->placed] = depthAt;
    if (++m_filling->placed == m_filling->count) submitPlan();
    // Nothing goes up while the records are read: the caller gets the light
    // field once they are (a quick pass), and then sees every camera arrive,
    // the coarsest level's first. The workers meanwhile read the first batches.
}

void CameraUploadQueue::submitPlan() {
    if (m_filling) m_planned.push_back(std::move(m_filling));
    startPlanned();
}

void CameraUploadQueue::startPlanned() {
    while (!m_planned.empty()) {
        if (m_free.empty() && m_slots.size() < m_maxSlots) {
            m_slots.push_back(std::make_unique<Slot>());
            m_free.push_back(m_slots.back().get());
        }
        if (m_free.empty()) return;
        Slot* slot = m_free.back();
        m_free.pop_back();
        const std::unique_ptr<Plan> plan = std::move(m_planned.front());
        m_planned.pop_front();
        slot->batch.start(plan->layout, plan->first, plan->placed);
        for (uint32_t i = 0; i < plan->placed; ++i)
            slot->batch.place(i, m_fd, plan->colorAt[i], plan->depthAt[i]);
        slot->lastAt = plan->placed ? plan->colorAt[plan->placed - 1] : 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            slot->prepared = false;
            slot->error = nullptr;
            m_toPrepare.push_back(slot);
        }
        m_inFlight.push_back(slot);
        m_workReady.notify_one();
    }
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
        storageReady(oldest->batch.set());
        {
            // Pictures are drawn between the batches now: the upload leaves the
            // texture bindings as the drawing set them.
            const TextureBindingsKept kept;
            oldest->batch.upload();
        }
        // What went up is told after the next batches are started, which may
        // reuse this slot for one of them: it is taken from the slot first.
        const LightFieldImageSet* set = oldest->batch.set();
        const uint32_t camerasIn = oldest->batch.first() + oldest->batch.count();
        const int64_t lastAt = oldest->lastAt;
        startPlanned();
        if (m_uploaded && set) m_uploaded(*set, camerasIn);
        if (m_progress) m_progress(lastAt, m_fileSize);
        wait = false;
    }
}

void CameraUploadQueue::finish() {
    submitPlan();
    while (!m_inFlight.empty())
        uploadReady(true);
    for (const Storage& storage : m_storage)
        m_storageThread->wait(storage.ticket); // sets without cameras
    m_storage.clear();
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
