#pragma once

#include "LightFieldImageSet.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CameraBatch;
struct CameraUploadLayout;

// The streamed load's way from the file to the textures. The GL thread goes
// through the file's records and puts each camera's place in the file into a
// batch of consecutive cameras; worker threads read full batches from the file
// and make them ready for upload, and the GL thread uploads them, in order,
// whenever one is ready or a batch is needed for the next cameras. The workers
// call no GL. A few batches exist at a time, so what the load holds beyond the
// textures stays small.
class CameraUploadQueue {
public:
    // Cameras are read from the open file `fd`. Workers default to the cores
    // there are, less the GL thread, at most four.
    explicit CameraUploadQueue(int fd, unsigned workers = 0);
    // Stops the workers; batches not yet uploaded are dropped.
    ~CameraUploadQueue();
    CameraUploadQueue(const CameraUploadQueue&) = delete;
    CameraUploadQueue& operator=(const CameraUploadQueue&) = delete;

    // Camera `camera` of `set` (its textures named) is at these offsets of the
    // file (the depth plane's -1 without one). Cameras come in order, set after set.
    void placed(LightFieldImageSet& set, uint32_t camera, int64_t colorAt, int64_t depthAt);
    // Uploads every camera placed so far, waiting for the workers as needed.
    void finish();

private:
    struct Slot;
    void submit();
    // Uploads the oldest batches handed to the workers: those ready, or (with
    // `wait`) at least the oldest one.
    void uploadReady(bool wait);
    void work();

    std::vector<std::thread> m_workers;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<Slot*> m_free;
    std::deque<Slot*> m_inFlight; // handed to the workers, oldest first (GL thread only)
    int m_fd;
    Slot* m_filling = nullptr;
    uint32_t m_filled = 0;
    std::shared_ptr<const CameraUploadLayout> m_layout;
    const LightFieldImageSet* m_layoutSet = nullptr;
    uint32_t m_batchCameras = 1;
    size_t m_maxSlots = 2;

    std::mutex m_mutex;
    std::condition_variable m_workReady, m_batchDone;
    std::deque<Slot*> m_toPrepare;
    bool m_stopping = false;
};
