#pragma once

#include "LightFieldImageSet.h"
#include "LightFieldStream.h"
#include "SharedContextThread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CameraBatch;
struct CameraUploadLayout;

// The streamed load's way from the file to the textures. The GL thread goes
// through the file's records without waiting and puts each camera's place in
// the file into a batch of consecutive cameras; worker threads read batches
// from the file and make them ready for upload, and the GL thread uploads them
// in order. A few batches are read at a time, so what the load holds beyond
// the textures stays small. A large set's texture storage (which the software
// driver clears, about as long as uploading the set takes) is made on a thread
// with a shared context, while the sets before it upload and its first batches
// are read. The workers call no GL.
class CameraUploadQueue {
public:
    // Cameras are read from the open file `fd` of `fileSize` bytes; `progress`
    // hears how far the uploads have come through it. Workers default to the
    // cores the process may run on, less the GL thread, from two (the GL
    // thread waits for the driver much of the time) to four.
    CameraUploadQueue(int fd, int64_t fileSize, LightFieldStream::Progress progress = {},
                      unsigned workers = 0);
    // Told after each batch's upload (before the progress) that cameras 0 …
    // `camerasIn` − 1 of `set` are in its textures: batches go up in camera
    // order, a set's after the storage is complete.
    using Uploaded = std::function<void(const LightFieldImageSet& set, uint32_t camerasIn)>;
    void setUploaded(Uploaded uploaded) { m_uploaded = std::move(uploaded); }
    // Stops the workers; batches not yet uploaded are dropped.
    ~CameraUploadQueue();
    CameraUploadQueue(const CameraUploadQueue&) = delete;
    CameraUploadQueue& operator=(const CameraUploadQueue&) = delete;

    // A set's header was read: names its textures and has their storage made.
    void setStarted(LightFieldImageSet& set);
    // Camera `camera` of `set` is at these offsets of the file (the depth
    // plane's -1 without one). Cameras come in order, set after set.
    void placed(LightFieldImageSet& set, uint32_t camera, int64_t colorAt, int64_t depthAt);
    // Uploads every camera placed so far, waiting for the workers as needed.
    void finish();
    // Stops all work on the sets, when the load fails (before the sets go).
    void abandon() noexcept;

private:
    struct Slot;
    struct Plan;
    struct Storage;
    void submitPlan();
    // Hands planned batches to free workers' slots.
    void startPlanned();
    // Uploads the oldest batches handed to the workers: those ready, or (with
    // `wait`) at least the oldest one.
    void uploadReady(bool wait);
    void storageReady(const LightFieldImageSet* set);
    void work();
    void stopWorkers();

    std::vector<std::thread> m_workers;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<Slot*> m_free;
    std::deque<Slot*> m_inFlight; // handed to the workers, oldest first (GL thread only)
    std::deque<std::unique_ptr<Plan>> m_planned;
    std::unique_ptr<Plan> m_filling;
    int m_fd;
    int64_t m_fileSize;
    LightFieldStream::Progress m_progress;
    Uploaded m_uploaded;
    std::shared_ptr<const CameraUploadLayout> m_layout;
    const LightFieldImageSet* m_layoutSet = nullptr;
    uint32_t m_batchCameras = 1;
    size_t m_maxSlots = 2;
    std::unique_ptr<SharedContextThread> m_storageThread;
    std::vector<Storage> m_storage; // sets whose storage is made elsewhere

    std::mutex m_mutex;
    std::condition_variable m_workReady, m_batchDone;
    std::deque<Slot*> m_toPrepare;
    bool m_stopping = false;
};
