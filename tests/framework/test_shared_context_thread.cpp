// GL work on a thread with a shared context: what a job makes is complete and
// usable in the loading context once wait() returns, a job's failure reaches
// the wait for it alone, a job lets go of what it held before its wait returns,
// and where no shared context can be had there is none.
#include "CurrentGLContext.h"
#include "GLTestSupport.h"
#include "GLTexture.h"
#include "SharedContextThread.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

TEST(SharedContextThread, StorageMadeByAJobIsFilledAndReadInTheLoadingContext) {
    gltest::GLWindow window(8, 8);
    const void* loading = CurrentGLContext::id();
    {
        std::unique_ptr<SharedContextThread> thread = SharedContextThread::start();
        ASSERT_TRUE(thread);
        GLTexture texture; // named here, given storage and pixels there
        const GLuint name = texture.id();
        const std::array<uint8_t, 16> pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        const auto made = thread->post([name, &pixels] {
            glBindTexture(GL_TEXTURE_2D, name);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            glFinish();
        });
        thread->wait(made);
        std::array<uint8_t, 16> read{};
        glBindTexture(GL_TEXTURE_2D, name);
        GLint immutable = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(immutable, GL_TRUE);
        EXPECT_EQ(read, pixels);
    }
    // Ending the thread leaves the loading context current.
    EXPECT_EQ(CurrentGLContext::id(), loading);
}

TEST(SharedContextThread, AFailedJobFailsItsOwnWaitOnly) {
    gltest::GLWindow window(8, 8);
    std::unique_ptr<SharedContextThread> thread = SharedContextThread::start();
    ASSERT_TRUE(thread);
    const auto failing = thread->post([] { throw std::runtime_error("no room"); });
    int ran = 0;
    const auto next = thread->post([&ran] { ++ran; });
    thread->wait(next);
    EXPECT_EQ(ran, 1);
    EXPECT_THROW(thread->wait(failing), std::runtime_error);
}

// Something a job holds that takes a while to go, and says when it has gone.
struct SlowToGo {
    explicit SlowToGo(std::atomic<bool>* gone) : gone(gone) {}
    SlowToGo(const SlowToGo&) = delete;
    SlowToGo& operator=(const SlowToGo&) = delete;
    std::atomic<bool>* gone;
    ~SlowToGo() {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        *gone = true;
    }
};

TEST(SharedContextThread, AJobLetsGoOfWhatItHeldBeforeItsWaitReturns) {
    // What a job holds goes on the thread that ran it, before the poster goes
    // on: after wait() nothing of the job is left to go later, elsewhere.
    gltest::GLWindow window(8, 8);
    std::unique_ptr<SharedContextThread> thread = SharedContextThread::start();
    ASSERT_TRUE(thread);
    std::atomic<bool> gone{false};
    auto held = std::make_shared<SlowToGo>(&gone);
    const auto job = thread->post([held] { (void)held->gone; });
    held.reset();
    thread->wait(job);
    EXPECT_TRUE(gone);
}

TEST(SharedContextThread, NoneOffTheApplicationsThread) {
    gltest::GLWindow window(8, 8);
    bool made = true;
    std::thread other([&made] { made = bool(SharedContextThread::start()); });
    other.join();
    EXPECT_FALSE(made);
}
